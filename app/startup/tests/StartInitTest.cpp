// The start scene's component: creation, the message box, the loading
// screen's bar, the SDK wait, per-frame stepping and destruction.
#include "StartSceneFixture.h"
#include "engine/loop/Application.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/text/Font.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/RawImage.h"
#include "resources/assets/SpritesLoad.h"

namespace {

using BF::StartInit;
using BF::StartStage;
using BF::StartWatch;
using starttest::StartScene;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class StartInitTest : public StartScene {};

// Lets the release hook below, a lambda without captures, reach the fixture's call list. It points
// into the running test, so it is set before the hook goes in and means nothing once that test is
// over.
std::vector<std::string>* gCalls = nullptr;

TEST_F(StartInitTest, CreationOpensTheLogMakesTheServicesAndSetsUpTheScreen) {
    // Both settings start at values other than -1, so reading -1 after the load shows that
    // creation wrote them.
    engine::Application::targetFrameRate(60);
    engine::Screen::sleepTimeout(30);
    StartInit* si = Load();
    ASSERT_NE(si, nullptr);
    // The list is filled by the fixture's openLog hook. A single entry means the log was opened
    // once and nothing else was recorded.
    EXPECT_EQ(calls, std::vector<std::string>{"log"});
    EXPECT_EQ(StartInit::load_count, 1);
    EXPECT_NE(BF::MainTimer::Instance(), nullptr);
    EXPECT_NE(BF::TimerMgrObj::Instance(), nullptr);
    EXPECT_NE(BF::MainCoroutine::Instance(), nullptr);
    EXPECT_NE(BF::MagicThread::Instance(), nullptr);
    EXPECT_TRUE(BF::WaitForSeconds::HasMainTimer());
    EXPECT_EQ(engine::Application::targetFrameRate(), -1);
    EXPECT_EQ(engine::Screen::sleepTimeout(), -1);
    EXPECT_EQ(EngineLines(engine::LogType::Log, "systemLanguage:"), 1u);
    // The box is hidden, the status line empty and the bar hidden.
    EXPECT_FALSE(si->dialog->isVisable());
    EXPECT_FALSE(si->dialog->root->activeSelf());
    // The bar is checked twice, in StartWatch's record and on the scene object, because the two
    // could drift apart.
    EXPECT_EQ(StartWatch::screen().text, "");
    EXPECT_FALSE(StartWatch::screen().barVisible);
    EXPECT_FALSE(si->progress->sceneObject()->activeSelf());
    // The age-tips buttons open and close their panel.
    si->btn_ageTips->Press();
    EXPECT_TRUE(si->ageTipsGo->activeSelf());
    si->btn_ageTipsClose->Press();
    EXPECT_FALSE(si->ageTipsGo->activeSelf());
    // The object survives the next scene load.
    engine::SceneManager::AddToBuild("other", R"({"objects": [{"id": 1, "name": "Other"}]})");
    // The start scene holds index 0, so the scene added last is index 1.
    ASSERT_TRUE(engine::SceneManager::LoadScene(1));
    EXPECT_EQ(StartInit::instance(), si);
}

// Runs a restart twice, once with the first start component already destroyed and once with it
// still alive when the second is created. In both, the old assets must be released before the new
// hopper exists, and one start component must remain.
TEST_F(StartInitTest, ASecondCreationReleasesAssetsBeforeAnythingElseAndTheHopperIsLiveAfterwards) {
    struct Case {
        const char* name;
        bool firstGone;  // the first start ended (login panel shown) before the restart
    } cases[] = {{"after the login panel", true}, {"before the login panel", false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // Takes load_count back to zero, so the second load of each case counts as 2. The openLog
        // hook survives this, as the "log" entry expected below shows.
        StartInit::ResetStatics();
        StartInit* first = Load();
        ASSERT_NE(first, nullptr);
        // The first creation releases nothing.
        EXPECT_EQ(calls, std::vector<std::string>{"log"});
        // The raw pointer can't tell whether the component still lives; the handle gives null once
        // it is destroyed.
        engine::Handle<StartInit> firstHandle(first);
        // What a restart's tear-down leaves: the hopper released.
        if (c.firstGone) engine::Object::DestroyImmediate(first->sceneObject());
        BF::MagicThread::ReleaseInstance();
        Frame();
        gCalls = &calls;
        // Notes whether a hopper exists at the moment of release. "hopper:0" proves the release
        // came before the second creation made its own.
        BF::AssetManager::s_SpritesRelease = [] {
            gCalls->push_back(std::string("DestroyAll hopper:") + (BF::MagicThread::Instance() ? "1" : "0"));
        };
        StartInit* second = Load();
        // Put back right after the load and before the next ASSERT, which could leave the test
        // early with the hook still in place.
        BF::AssetManager::s_SpritesRelease = &BF::SpritesLoad::Release;
        ASSERT_NE(second, nullptr);
        // The first "log" is the first creation's. The second creation opens its log, then
        // releases the old assets.
        EXPECT_EQ(calls, (std::vector<std::string>{"log", "log", "DestroyAll hopper:0"}));
        EXPECT_EQ(StartInit::load_count, 2);
        Frame();
        EXPECT_FALSE(firstHandle.get());
        // Destroying a start component can set the stage to Abandoned, so the first one's end must
        // not overwrite the stage of the second.
        EXPECT_NE(BF::StartWatch::stage(), BF::StartStage::Abandoned);
        EXPECT_EQ(StartInit::instance(), second);
        EXPECT_NE(BF::MagicThread::Instance(), nullptr);
        // The argument true counts inactive objects too, so a leftover that was only switched off
        // would show up.
        EXPECT_EQ(engine::FindObjectsOfType<StartInit>(true).size(), 1u);
        // One start component steps the frame callbacks, once a frame.
        int frames = 0;
        // Returning true keeps the callback registered. If two start components were stepping the
        // timers, two frames would count 4 instead of 2.
        BF::TimerMgrObj::Instance()->AddUpdate([&] { ++frames; return true; });
        Frame();
        Frame();
        EXPECT_EQ(frames, 2);
        EXPECT_NE(BF::MagicThread::Instance(), nullptr);
        engine::Object::DestroyImmediate(second->sceneObject());
        Frame();
        // The callback holds a reference to frames, which ends with this pass of the loop. Kept,
        // it would write to a dead variable in the next case.
        BF::TimerMgrObj::ReleaseInstance();  // with this case's callback
    }
}

// The limit is -1 itself: -1 and -2 hide the bar, while -0.99 shows it although it is negative.
TEST_F(StartInitTest, ProgressOfMinusOneOrLessHidesTheBarAnyOtherValueShowsIt) {
    StartInit* si = Load();
    ASSERT_NE(si, nullptr);
    struct Case {
        float progress;
        bool shown;
    } cases[] = {{-1.0f, false}, {-0.99f, true}, {-2.0f, false}, {0.0f, true}, {0.5f, true}, {1.0f, true}};
    for (auto& c : cases) {
        // Each call must add exactly one change to the record, even when the bar stays as visible
        // as it was.
        const uint64_t before = StartWatch::screen().changes;
        si->UpdateSliderAndText("step", c.progress, 3.0f);
        EXPECT_EQ(si->progress->sceneObject()->activeSelf(), c.shown) << c.progress;
        EXPECT_EQ(StartWatch::screen().barVisible, c.shown) << c.progress;
        EXPECT_EQ(StartWatch::screen().changes, before + 1);
        EXPECT_EQ(si->text->text, "step");
        // The slider is read back only while shown. It takes the value unclamped: -0.99 comes back
        // as -0.99, not 0.
        if (c.shown) {
            EXPECT_FLOAT_EQ(si->progress->GetValue(), c.progress);
        }
    }
}

// One mebibyte is 1048576 bytes. 3 * 1048576 / 2 = 1572864 bytes gives 1.5, 104857 bytes falls
// just below a tenth and is raised to 0.1, and 50 MiB is cut to 5. Zero and negative counts also
// give 0.1, so the result is always above zero.
TEST_F(StartInitTest, SpeedIsMebibytesPerSecondClampedToATenthAndFive) {
    struct Case {
        int64_t bytes;
        float mb;
    } cases[] = {{0, 0.1f}, {-5, 0.1f}, {104857, 0.1f}, {1048576, 1.0f}, {3 * 1048576 / 2, 1.5f},
                 {5 * 1048576, 5.0f}, {50 * 1048576, 5.0f}};
    for (auto& c : cases) EXPECT_FLOAT_EQ(StartInit::Speed(c.bytes), c.mb) << c.bytes;
}

TEST_F(StartInitTest, TheBoxRunsItsButtonFunctionsAndClosesOnTrue) {
    StartInit* si = Load();
    ASSERT_NE(si, nullptr);
    // Takes over the static sound hook until the end of the test, so the switches recorded are
    // those of this box.
    starttest::SwitchRecorder layouts;
    StartInit::Dialog& box = *si->dialog;
    // Two states: 0 is the one-button layout, 1 the two-button layout.
    box.sr = layouts.Make(si->sceneObject(), 2);
    int okRuns = 0, cannelRuns = 0;
    bool allow = false;

    // An action closes on every press.
    box.Show("T", "C", "OK", [&] { ++okRuns; });
    EXPECT_TRUE(box.isVisable());
    EXPECT_EQ(box.title->text, "T");
    EXPECT_EQ(box.content->text, "C");
    EXPECT_EQ(box.okText->text, "OK");
    EXPECT_EQ(StartWatch::box().title, "T");
    EXPECT_FALSE(StartWatch::box().twoButtons);
    si->dialog->ok->Press();
    EXPECT_EQ(okRuns, 1);
    EXPECT_FALSE(box.isVisable());
    EXPECT_FALSE(StartWatch::box().visible);

    // A predicate closes only on true; shown again while visible it takes the new texts.
    box.Show("T2", "C2", "Again", [&] { ++okRuns; return allow; });
    si->dialog->ok->Press();
    EXPECT_TRUE(box.isVisable());
    // Showing again replaces the function along with the texts. The press below runs the new one
    // once, which brings okRuns to 3.
    box.Show("T3", "C3", "Third", [&] { ++okRuns; return allow; });
    EXPECT_EQ(box.title->text, "T3");
    allow = true;
    si->dialog->ok->Press();
    EXPECT_FALSE(box.isVisable());
    EXPECT_EQ(okRuns, 3);

    // Two buttons switch the layout to state 1; each button runs its own function.
    box.Show("Q", "Sure?", "Yes", "No", [&] { ++okRuns; }, [&] { ++cannelRuns; return false; });
    EXPECT_EQ(box.cannelText->text, "No");
    EXPECT_TRUE(StartWatch::box().twoButtons);
    EXPECT_EQ(StartWatch::box().cannelText, "No");
    si->dialog->cannel->Press();
    EXPECT_EQ(cannelRuns, 1);
    EXPECT_TRUE(box.isVisable());
    si->dialog->ok->Press();
    EXPECT_FALSE(box.isVisable());
    // Hidden, the functions are forgotten: a stray press runs nothing.
    si->dialog->cannel->Press();
    EXPECT_EQ(cannelRuns, 1);
    // The layout was switched only when it was not there already: the
    // switcher starts at 0, so only the two-button box switched (to 1).
    EXPECT_EQ(layouts.switches, (std::vector<int>{1}));
    // A press whose function shows the box again (a retry that failed at
    // once) leaves the new box standing with its own function.
    int retries = 0;
    // The function refers to itself so it can hand itself to the new box. The first press makes
    // retries 1 and shows the box again from inside the press; the second makes it 2, shows
    // nothing, and the box closes.
    std::function<void()> retry = [&] {
        ++retries;
        if (retries < 2) box.Show("Failed", "again", "Retry", retry);
    };
    box.Show("Failed", "first", "Retry", retry);
    si->dialog->ok->Press();
    EXPECT_TRUE(box.isVisable());
    EXPECT_TRUE(StartWatch::box().visible);
    EXPECT_EQ(box.content->text, "again");
    si->dialog->ok->Press();
    EXPECT_EQ(retries, 2);
    EXPECT_FALSE(box.isVisable());
    // Without a switcher the box keeps its layout and still works.
    box.sr = nullptr;
    box.Show("T", "C", "OK", [&] { ++okRuns; });
    si->dialog->ok->Press();
    EXPECT_FALSE(box.isVisable());
}

TEST_F(StartInitTest, AFailingSdkHoldsTheSequenceUntilARetrySucceeds) {
    // Scripted before the load, so the answer is ready whenever start-up asks for the SDK.
    ScriptSdk("failed");
    StartInit* si = Load();
    ASSERT_NE(si, nullptr);
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_FALSE(si->isRealSDKCreateEnd);
    EXPECT_EQ(StartWatch::stage(), StartStage::WaitSDK);
    ASSERT_TRUE(StartWatch::box().visible);
    EXPECT_EQ(StartWatch::box().title, "SDK创建失败!");
    EXPECT_EQ(StartWatch::box().content, "BF.VorpaSDK!");
    EXPECT_EQ(StartWatch::box().okText, "重试");
    // Five frames and still one creation: the sequence waits for the player's press and doesn't
    // retry by itself.
    EXPECT_EQ(sdkCreates, 1);
    // A failing retry shows the box again; a succeeding one lets the sequence on.
    PressOk(*si);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(sdkCreates, 2);
    EXPECT_TRUE(StartWatch::box().visible);
    EXPECT_EQ(StartWatch::stage(), StartStage::WaitSDK);
    // The answer changes before the press, since the retry gets whatever is scripted at that
    // moment.
    ScriptSdk("");
    PressOk(*si);
    EXPECT_FALSE(StartWatch::box().visible);
    // ServerInfo is the sign that the sequence has left WaitSDK; ten frames are the limit for
    // getting there.
    ASSERT_TRUE(FramesUntil([&] { return Reached(StartStage::ServerInfo); }, 10));
    EXPECT_TRUE(si->isRealSDKCreateEnd);
    EXPECT_EQ(sdkCreates, 3);
}

TEST_F(StartInitTest, ItsFrameCallsStepTheServicesOnlyWhileThereIsNoApp) {
    StartInit* si = Load();
    ASSERT_NE(si, nullptr);
    int frames = 0, lates = 0;
    // Both callbacks return true to stay registered, so each counter grows by one for every frame
    // in which the start component steps the timers.
    BF::TimerMgrObj::Instance()->AddUpdate([&] { ++frames; return true; });
    BF::TimerMgrObj::Instance()->AddLateUpdate([&] { ++lates; return true; });
    Frame(0.1);
    Frame(0.1);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(lates, 2);
    {
        // The App lives only inside this block. While it exists the start component leaves the
        // timers alone, so two frames add nothing; after the block the count goes on from 2 to 3.
        BF::App app;
        Frame(0.1);
        Frame(0.1);
        EXPECT_EQ(frames, 2);
        EXPECT_EQ(lates, 2);
    }
    Frame(0.1);
    EXPECT_EQ(frames, 3);
}

TEST_F(StartInitTest, DestructionReleasesTheScreensArtOnceButKeepsTheSharedEmptySprite) {
    StartInit* si = Load();
    ASSERT_NE(si, nullptr);
    // Fetched now because si dies together with its object.
    engine::SceneObject* root = si->sceneObject();
    auto* keptTex = engine::Texture2D::Create(4, 4);
    // Built like the "bg" sprite below except for the name, and likewise shown by two images. This
    // one must outlive the screen, the other must not.
    auto* kept = engine::Sprite::Create(keptTex, engine::Rect(0, 0, 4, 4), {0.5f, 0.5f}, 100.0f, "UISprite");
    auto* bgTex = engine::Texture2D::Create(4, 4);
    auto* bg = engine::Sprite::Create(bgTex, engine::Rect(0, 0, 4, 4), {0.5f, 0.5f}, 100.0f, "bg");
    auto* rawTex = engine::Texture2D::Create(2, 2);
    auto* font = engine::Font::Create("Screen", {});
    // Two images share one sprite, one image hides on an inactive object,
    // the kept sprite is shown twice, two texts share the font.
    auto addChild = [&](const char* name, bool active) {
        engine::SceneObject* go = engine::SceneObject::Create(name);
        go->transform()->SetParent(root->transform());
        go->SetActive(active);
        return go;
    };
    addChild("a", true)->AddComponent<engine::Image>()->sprite = engine::Handle<engine::Sprite>(bg);
    addChild("b", false)->AddComponent<engine::Image>()->sprite = engine::Handle<engine::Sprite>(bg);
    addChild("c", true)->AddComponent<engine::Image>()->sprite = engine::Handle<engine::Sprite>(kept);
    addChild("d", true)->AddComponent<engine::Image>()->sprite = engine::Handle<engine::Sprite>(kept);
    addChild("e", true)->AddComponent<engine::Image>();  // no sprite
    addChild("f", true)->AddComponent<engine::RawImage>()->texture = engine::Handle<engine::Texture>(rawTex);
    // The status line and the box title share one font, which must be released once although it is
    // reached twice.
    si->text->font = engine::Handle<engine::Font>(font);
    si->dialog->title->font = engine::Handle<engine::Font>(font);
    // Handles turn null when their object is destroyed, so they can be asked afterwards, unlike
    // the raw pointers.
    engine::Handle<engine::Object> hKept(kept), hKeptTex(keptTex), hBg(bg), hBgTex(bgTex), hRaw(rawTex), hFont(font);
    // Cleared last, so the error checks below cover the destruction alone and nothing from the
    // set-up.
    reports.clear();
    log.Clear();

    engine::Object::DestroyImmediate(root);
    EXPECT_EQ(StartInit::instance(), nullptr);
    EXPECT_TRUE(hKept.get());
    EXPECT_TRUE(hKeptTex.get());
    EXPECT_FALSE(hBg.get());
    EXPECT_FALSE(hBgTex.get());
    EXPECT_FALSE(hRaw.get());
    EXPECT_FALSE(hFont.get());
    EXPECT_EQ(log.Count(engine::LogType::Exception), 0u);
    EXPECT_EQ(Errors(), 0u);
    EXPECT_EQ(StartWatch::stage(), StartStage::Abandoned);
    // The screen left these two alive, so the test has to destroy them itself.
    engine::Object::DestroyImmediate(kept);
    engine::Object::DestroyImmediate(keptTex);
}

}  // namespace

namespace {
// The start scene with a disabled ScreenFull on a background, as the
// StartInit's screenFull.
std::string StartSceneWithScreenFull() {
    std::string s = starttest::kStartScene;
    // Both search texts must occur in kStartScene exactly as written, since replace throws when
    // find finds nothing. The first edit adds the reference to id 52, the second adds the object
    // that carries it, as a sibling of the age-tips panel.
    const std::string fields = R"("ageTipsGo": {"ref": 44})";
    s.replace(s.find(fields), fields.size(), fields + R"(, "screenFull": {"ref": 52})");
    const std::string last = R"({"id": 44, "name": "AgeTipsPanel", "active": false})";
    s.replace(s.find(last), last.size(),
              last + R"(, {"id": 50, "name": "Bg", "components": [{"id": 51, "type": "OrrinEngine.UI.RawImage"},)"
                     R"( {"id": 52, "type": "BF.ScreenFull", "enabled": false, "fields": {"image": {"ref": 51}}}]})");
    return s;
}
}  // namespace

// The display (2400 x 1080) and the screen (2000 x 1000) differ in both directions, so a mixed-up
// pair would show in the text. The cover starts disabled in the scene, so finding it enabled is
// creation's doing.
TEST_F(StartInitTest, CreationRecordsTheScreenAndEnablesTheScreenCover) {
    engine::Screen::currentResolution({2400, 1080, 60});
    engine::Screen::SetResolution(2000, 1000);
    // Connected before the load, because the sizes are recorded during creation.
    BF::StartSlots::UseScreenInfo();
    engine::SceneManager::ClearBuild();
    engine::SceneManager::AddToBuild("start", StartSceneWithScreenFull());
    StartInit* si = Load();
    ASSERT_NE(si, nullptr);
    EXPECT_EQ(BF::ScreenInfo::toString(), "srcW:2400 srcH:1080 w:2000 h:1000");
    ASSERT_NE(si->screenFull.get(), nullptr);
    EXPECT_TRUE(si->screenFull->enabled());
    EXPECT_EQ(BF::StartSlots::screenInfoHeight(), 1000);
    // StartScene's destructor touches neither the recorded sizes nor the screen, so both are put
    // back here for the next test.
    BF::ScreenInfo::width = BF::ScreenInfo::height = BF::ScreenInfo::srcWidth = BF::ScreenInfo::srcHeight = 0;
    engine::Screen::Reset();
}
