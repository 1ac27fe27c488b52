// The application's start-up, its frame loop and its restart, driven through
// the main scene on a manual clock with the neighbouring services recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "StartupFixture.h"
#include "app/host/App.h"
#include "app/host/ILHelp.h"
#include "app/host/ILScriptor.h"
#include "app/startup/graphics/GraphicsTier.h"
#include "core/lang/Lang.h"
#include "app/startup/app/AppNeighbours.h"
#include "app/startup/app/HotModules.h"
#include "app/startup/app/Main.h"
#include "core/lang/LangFactory.h"
#include "core/lang/SystemLanguageConfig.h"
#include "core/threads/MagicThread.h"
#include "core/timers/MainTimer.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/SceneManager.h"
#include "engine/objects/SceneObject.h"
#include "net/connection/LoginSocket.h"
#include "net/connection/NetDispatcher.h"
#include "net/connection/NetMgr.h"
#include "resources/packs/ResourcesPack.h"
#include "runtime/Builder.h"
#include "ui/panels/UISystem.h"

namespace {

using BF::App;
using BF::AppNeighbours;
namespace fs = std::filesystem;

// The record that nearly all tests here compare. It stands outside the fixture because the logic
// type and the start scene's probe are made by the runtime and know no fixture. It outlives a
// test, so the fixture clears it on construction.
std::vector<std::string> g_calls;

// The hot logic type: its Init records each of its steps.
class Logic : public rt::Instance {
public:
    // Takes three steps: the first records the call and step1, the second step2, the third the
    // end. The text "(app)" appears only if the argument is the current App, so a wrong argument
    // shows up as "(?)".
    rt::Routine Init(App* app) {
        g_calls.push_back(app == App::my() ? "logic.Init(app)" : "logic.Init(?)");
        for (int i = 1; i <= 2; ++i) {
            g_calls.push_back("logic.step" + std::to_string(i));
            co_yield nullptr;
        }
        g_calls.push_back("logic.end");
    }
    void OnDestroy() { g_calls.push_back("logic.OnDestroy"); }
    void OnApplicationQuit() { g_calls.push_back("logic.OnApplicationQuit"); }
};

// The start scene's probe: makes the thread hopper as the start scene does.
class StartProbe final : public engine::Behaviour {
protected:
    void Awake() override {
        g_calls.push_back("start.Awake");
        BF::MagicThread::CreateInstance();
    }
};

// The fixture calls this for each test, but the static makes the module and registers it just once
// in the process. The scenes name both types as text, so registration must come before a scene is
// loaded.
const rt::Module& LogicModule() {
    static const rt::Module* module = [] {
        rt::ModuleBuilder m("AppLoopTests");
        rt::Class<Logic>(m, "AppLoopTests.Logic")
            .Method("Init", &Logic::Init)
            .Method("OnDestroy", &Logic::OnDestroy)
            .Method("OnApplicationQuit", &Logic::OnApplicationQuit);
        engine::ComponentClass<StartProbe>(m, "AppLoopTests.StartProbe").Base<engine::Behaviour>();
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return r.module;
    }();
    return *module;
}

// A service of a subsystem not in this build: a non-null slot value that
// owns nothing (only its address is compared).
template <class T>
std::shared_ptr<T> Token() {
    // Each T has its own static, so tokens of different types have different addresses. The
    // pointer is built from an empty owner: it compares as non-null but owns nothing and points to
    // no real T, so it must not be dereferenced. The recording slots therefore leave their service
    // parameter unused.
    static int token;
    return std::shared_ptr<T>(std::shared_ptr<void>(), reinterpret_cast<T*>(&token));
}

// A language whose readiness the test decides through done. Start-up asks isDone and waits for it,
// so leaving done false stands for a translation that never loads.
class FakeLang final : public BF::ILang {
public:
    std::string code() const override { return "fake"; }
    std::string To(std::string_view v) override { return std::string(v); }
    bool isDone() const override { return done; }
    void Release() override {}
    engine::SystemLanguage systemLanguage() const override { return engine::SystemLanguage::ChineseTraditional; }
    int32_t index() const override { return 1; }
    bool done = false;
};

const char* kStartScene = R"({"objects": [
  {"id": 1, "name": "Start", "components": [{"id": 2, "type": "AppLoopTests.StartProbe"}]}]})";
const char* kMainScene = R"({"objects": [
  {"id": 1, "name": "Main", "components": [{"id": 2, "type": "BF.Main", "fields": {"logicType": "AppLoopTests.Logic"}}]}]})";

// Fills the App's slots with recorders, so a test can compare the exact order of start-up, frame
// and tear-down calls without the real services. Tests that need a probe or a failure replace
// single slots afterwards.
class AppLoop : public startuptest::StartupTest {
public:
    // Public because a test body belongs to a derived class, and the coroutine in one of them
    // calls this through a plain AppLoop pointer, which protected access would refuse.
    void Rec(std::string s) { g_calls.push_back(std::move(s)); }

protected:
    AppLoop() {
        // The type lookup gets the test module's types before any scene loads; BF.Main finds its
        // logicType by name.
        zel::IL::Help::Init(LogicModule().Types());
        g_calls.clear();
        // This is the built-in language, so by default start-up creates no language and has
        // nothing to wait for.
        BF::SystemLanguageConfig::lang = engine::SystemLanguage::ChineseSimplified;
        folder = fs::temp_directory_path() / ("app_loop_" + std::to_string(::getpid()));
        fs::create_directories(folder / "Data");
        // The length 5 is given because the data contains a zero byte; as a plain C string it
        // would end after the first byte. Start-up stops if this table is missing, so each test
        // needs it.
        std::ofstream(folder / "Data" / "FieldNames.bytes", std::ios::binary) << std::string("\x01\x00\x02hp", 5);
        BF::ResourcesPack::InitExterPath(folder.string() + "/");
        // The build list is static. Emptying it first gives the start scene index 0 and the main
        // scene index 1, which the LoadScene(1) calls rely on.
        engine::SceneManager::ClearBuild();
        engine::SceneManager::AddToBuild("start", kStartScene);
        engine::SceneManager::AddToBuild("main", kMainScene);
        FillSlots();
    }
    // The slots go first: their lambdas hold this fixture, and nothing that ends with the player
    // may call into them any more. The folder is deleted last, after the resource pack has been
    // released.
    ~AppLoop() override {
        AppNeighbours::Clear();
        BF::HotModules::Restore();
        BF::LangFactory::onCreateLang = nullptr;
        BF::Lang::SetLang(nullptr);
        BF::SystemLanguageConfig::lang = engine::SystemLanguage::ChineseSimplified;
        player.reset();
        BF::ResourcesPack::Release();
        engine::SceneManager::ClearBuild();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // Sets every recorder again on each call, so a test that has put a throwing function into a
    // slot can get the normal state back by calling this once more.
    void FillSlots() {
        using N = AppNeighbours;
        N::physicsManual = [this] { Rec("physics.manual"); };
        N::physics3DSimulate = [this](float) { Rec("physics3D"); };
        N::physics2DSimulate = [this](float) { Rec("physics2D"); };
        N::createNetDispatcher = [this] {
            // The main queue is made just before, the event bus after.
            App* a = App::my();
            Rec(std::string("netDispatcher.new main:") + (a->mainDispatcher() ? "1" : "0") +
                " events:" + (a->eventSet() ? "1" : "0"));
            return Token<BF::Network::NetDispatcher>();
        };
        N::netDispatcherUpdate = [this](BF::Network::NetDispatcher&) { Rec("netDispatcher"); };
        N::netDispatcherDestroy = [this](BF::Network::NetDispatcher&) { Rec("netDispatcher.Destroy"); };
        N::createNetMgr = [this] { Rec("netMgr.new"); return Token<BF::Network::NetMgr>(); };
        N::netMgrRelease = [this](BF::Network::NetMgr&) { Rec("netMgr.Release"); };
        N::createSocket = [this] { Rec("socket.new"); return Token<BF::Network::ILoginSocket>(); };
        N::socketClose = [this](BF::Network::ILoginSocket&) { Rec("socket.Close"); };
        N::ioServiceRelease = [this] { Rec("ioService.Release"); };
        // The hot modules take a frame; the test's logic type is registered already.
        BF::HotModules::initDefault = [this]() -> rt::Routine {
            Rec("hot.InitDefault");
            co_yield nullptr;
            Rec("hot.loaded");
        };
        BF::HotModules::releaseAll = [this] { Rec("hot.ReleaseAll"); };
        N::netProtoResetType = [this] { Rec("NetProto.ResetType"); };
        N::createSoundMgr = [this] {
            App* a = App::my();
            // Puts the App's state at the moment of the call into the text. A test that expects
            // "events:1 frames:0" so checks that the event bus existed already and the frame
            // manager did not, although neither has a recorder of its own.
            Rec(std::string("soundMgr.new events:") + (a->eventSet() ? "1" : "0") +
                " frames:" + (a->frameMgr() ? "1" : "0"));
            return Token<BF::SoundMgr>();
        };
        N::soundUpdate = [this](BF::SoundMgr&) { Rec("sound"); };
        N::soundRelease = [this](BF::SoundMgr&) { Rec("sound.Release"); };
        N::soundDestroy = [this](BF::SoundMgr&) { Rec("sound.Destroy"); };
        N::createTweenDriver = [this] {
            App* a = App::my();
            Rec(std::string("tween.new coroutine:") + (a->coroutine() ? "1" : "0"));
            tweenObject = engine::SceneObject::Create("Tweens");
            // This slot hands out an engine handle and not a shared pointer, so Token does not fit
            // and a real component on a real object is needed.
            return engine::Handle<engine::Component>(tweenObject->AddComponent<StartProbeless>());
        };
        N::tweenUpdate = [this](engine::Component&) { Rec("tween"); };
        N::tweenLateUpdate = [this](engine::Component&) { Rec("tween.late"); };
        N::animatorSetManual = [this] { Rec("animators.manual"); };
        N::animatorSetUpdateNow = [this](float) { Rec("animators"); };
        N::animatorSetDestroyAll = [this] { Rec("animators.DestroyAll"); };
        N::skeletonManual = [this] { Rec("skeletons.manual"); };
        N::skeletonUpdate = [this](float) { Rec("skeletons"); };
        N::skeletonLateUpdate = [this](float) { Rec("skeletons.late"); };
        N::skeletonDestroyAll = [this] { Rec("skeletons.DestroyAll"); };
        N::setupCameras = [this](App&) { Rec("cameras"); };
        N::findLight = [this](App&) { Rec("light"); };
        N::destroyCameras = [this](App&) { Rec("cameras.Destroy"); };
        N::destroyLight = [this](App&) { Rec("light.Destroy"); };
        // Read anew each time the App asks, so a test can press the key by setting the flag after
        // start-up.
        N::escapeKeyUp = [this] { return escape; };
        // The fake UI root: ends when the test says so.
        N::initUISystem = [this](App& app, std::function<void()> onEnd) {
            Rec("ui.init");
            // The object is a handle that reads as empty if it was destroyed, and only then is a
            // new one made. An object that is still there gets a further UISystem component at
            // each start.
            if (!uiObject) uiObject = engine::SceneObject::Create("UIRoot");  // kept across restarts
            app.uiSystem(engine::Handle<BF::UISystem>(uiObject->AddComponent<BF::UISystem>()));
            // Start-up waits until this function is called. Keeping it lets a test hold start-up
            // at the UI root for as long as it likes.
            uiEnd = std::move(onEnd);
        };
        N::uiManualUpdate = [this](BF::UISystem&) { Rec("ui"); };
        N::uiManualLateUpdate = [this](BF::UISystem&) { Rec("ui.late"); };
        N::uiDestroySelf = [this](BF::UISystem&) { Rec("ui.DestroySelf"); };
        N::eventHandlerRelease = [this] { Rec("EventHandler.Release"); };
        N::virtualZUpdateRelease = [this] { Rec("VirtualZUpdate.Release"); };
        N::shadowUpdateRelease = [this] { Rec("ShadowUpdate.Release"); };
        N::globalBoxCollider2DRelease = [this] { Rec("GlobalBoxCollider2D.Release"); };
    }

    // Loads the main scene and ends the fake UI start at once.
    void StartToRunning() {
        // The load runs the first steps, one frame takes start-up to the UI root, and uiEnd lets
        // it go on. The logic's Init then needs three frames, step1, step2 and end, and the fourth
        // is spare. The record is cleared at the end, so that a test sees only what it causes
        // itself.
        ASSERT_TRUE(engine::SceneManager::LoadScene(1));
        Frame();
        ASSERT_TRUE(uiEnd);
        uiEnd();
        for (int i = 0; i < 4; ++i) Frame();
        // The end need not be the last entry: the frame loop goes on recording its own calls after
        // it.
        ASSERT_EQ(g_calls.back() == "logic.end" || Contains("logic.end"), true);
        g_calls.clear();
    }
    bool Contains(const std::string& s) const { return std::find(g_calls.begin(), g_calls.end(), s) != g_calls.end(); }

    // A component with no behaviour of its own for the tween driver.
    class StartProbeless final : public engine::Behaviour {};

    fs::path folder;
    engine::SceneObject* tweenObject = nullptr;
    // A handle and not a plain pointer, since this object may outlive one App or be destroyed in
    // between.
    engine::Handle<engine::SceneObject> uiObject;
    // Empty until start-up reaches the UI root, so testing it shows how far start-up has come.
    std::function<void()> uiEnd;
    bool escape = false;
};

// Follows start-up through its three waits: for the hot modules, for the UI root and for each step
// of the logic's Init. Whatever comes before a wait must be recorded in the same frame, and
// nothing beyond it may appear.
TEST_F(AppLoop, InitCreatesServicesInOrderAndWaitsAtItsFrameBoundaries) {
    ASSERT_TRUE(engine::SceneManager::LoadScene(1));
    App* app = App::my();
    ASSERT_NE(app, nullptr);
    // Steps 1 to 7 run inside the scene load, up to the hot modules' wait;
    // the rest up to the UI root's wait in the next frame.
    const std::vector<std::string> init = {
        "physics.manual", "animators.manual", "skeletons.manual",
        "netDispatcher.new main:1 events:0", "netMgr.new", "socket.new",
        "soundMgr.new events:1 frames:0", "tween.new coroutine:1", "hot.InitDefault"};
    // No frame has run yet, so all of this happened within LoadScene. "hot.loaded" is not among
    // it, because that routine yields once first.
    EXPECT_EQ(g_calls, init);
    g_calls.clear();
    Frame();
    // The frame loop runs beside the unfinished start-up and records into the same list. Its calls
    // are filtered out here, so that the rest shows the start-up steps alone, in their order.
    const std::vector<std::string> perFrame = {"physics3D", "physics2D", "netDispatcher", "sound", "ui",
                                               "tween", "skeletons", "animators", "tween.late",
                                               "skeletons.late", "ui.late"};
    std::vector<std::string> rest;
    for (auto& c : g_calls)
        if (std::find(perFrame.begin(), perFrame.end(), c) == perFrame.end()) rest.push_back(c);
    EXPECT_EQ(rest, (std::vector<std::string>{"hot.loaded", "NetProto.ResetType", "cameras", "light", "ui.init"}));
    // The App hands out the shared instances and has not made a second set; a timer registered on
    // either side is then stepped by the same loop.
    EXPECT_EQ(app->mainTimer(), BF::MainTimer::Instance());
    EXPECT_EQ(app->frameMgr(), BF::TimerMgrObj::Instance());
    EXPECT_EQ(app->coroutine(), BF::MainCoroutine::Instance());
    EXPECT_FALSE(BF::Bloom::DefaultOpen());

    // The UI root never ends: start-up waits at step 13, the loop runs on.
    g_calls.clear();
    Frame();
    Frame();
    EXPECT_FALSE(Contains("logic.Init(app)"));
    EXPECT_TRUE(Contains("netDispatcher"));

    // Its end lets the next frame step the logic type's Init, once a frame.
    uiEnd();
    // One inner list for each frame after the UI root's end. The first joins the call and its
    // first step, because a routine runs up to its first yield. The last is empty: the finished
    // routine is not started again.
    const std::vector<std::vector<std::string>> frames = {
        {"logic.Init(app)", "logic.step1"}, {"logic.step2"}, {"logic.end"}, {}};
    // Only entries that begin with "logic." are compared; the frame loop's own calls are of no
    // interest here.
    for (const auto& expected : frames) {
        g_calls.clear();
        Frame();
        std::vector<std::string> logic;
        for (auto& c : g_calls)
            if (c.rfind("logic.", 0) == 0) logic.push_back(c);
        EXPECT_EQ(logic, expected);
    }
}

// Simplified Chinese is built in, so nothing is created and start-up reaches the UI root in the
// first frame. For Traditional Chinese a language is created and start-up stays there until it
// reports done.
TEST_F(AppLoop, ALanguageOtherThanTheBuiltInOneIsWaitedFor) {
    struct Case {
        engine::SystemLanguage lang;
        bool creates;
    };
    for (Case c : {Case{engine::SystemLanguage::ChineseSimplified, false},
                   Case{engine::SystemLanguage::ChineseTraditional, true}}) {
        SCOPED_TRACE(static_cast<int>(c.lang));
        g_calls.clear();
        auto lang = std::make_shared<FakeLang>();
        // Holds this round's lang by reference, so it may be called only during the round. The
        // next round replaces it, and the fixture's destructor removes the last one.
        BF::LangFactory::onCreateLang = [&](engine::SystemLanguage) {
            Rec("lang.new");
            return lang;
        };
        BF::SystemLanguageConfig::lang = c.lang;
        ASSERT_TRUE(engine::SceneManager::LoadScene(1));
        Frame();  // the hot modules' frame
        EXPECT_EQ(Contains("lang.new"), c.creates);
        EXPECT_EQ(Contains("ui.init"), !c.creates);
        if (c.creates) {
            // A frame with done still false must change nothing; only the frame after done is set
            // reaches the UI root.
            Frame();
            EXPECT_FALSE(Contains("ui.init"));
            lang->done = true;
            Frame();
            EXPECT_TRUE(Contains("ui.init"));
        }
        // Tear down for the next case.
        App::my()->BeginRestart();
        // The first frame carries out the restart and the second brings in the start scene, so the
        // next case loads the main scene into a settled state.
        Frame();
        Frame();
        EXPECT_EQ(App::my(), nullptr);
    }
}

// The wait has a limit of 10 s on the test's clock. After 5 s start-up still waits; the next frame
// makes it 5 + 6 = 11 s, so it goes on without the language and logs that.
TEST_F(AppLoop, ALanguageThatNeverGetsReadyHoldsStartUpTenSeconds) {
    auto lang = std::make_shared<FakeLang>();  // its translation file is missing: never done
    BF::LangFactory::onCreateLang = [&](engine::SystemLanguage) { return lang; };
    BF::SystemLanguageConfig::lang = engine::SystemLanguage::ChineseTraditional;
    ASSERT_TRUE(engine::SceneManager::LoadScene(1));
    Frame();  // the hot modules' frame; the language is made
    Frame(5.0);
    EXPECT_FALSE(Contains("ui.init"));
    Frame(6.0);
    EXPECT_TRUE(Contains("ui.init"));
    EXPECT_TRUE(log.Contains("is not ready after 10 s, start-up goes on"));
}

// Puts one recorder into each place that work can be hooked to, then compares a single frame as a
// whole. A call that is missing, doubled or moved fails it.
TEST_F(AppLoop, UpdateAndLateUpdateStepEveryFilledSlotInOrder) {
    StartToRunning();
    App* app = App::my();
    ASSERT_NE(app, nullptr);
    escape = true;
    app->frameMgr()->AddUpdate([this] { Rec("frame"); });
    app->frameMgr()->AddLateUpdate([this] { Rec("frame.late"); });
    // The fixture is passed as a parameter and not captured. Parameters are copied into the
    // coroutine's frame, but captures live in the lambda, which is gone at the end of this
    // statement, before the second step runs.
    app->coroutine()->BeginCoroutine([](AppLoop* t) -> rt::Routine {
        co_yield nullptr;  // its first step runs at once
        t->Rec("coroutine");
        co_return;
    }(this));
    App::__AddMainThread__([this] { Rec("mainDispatcher"); });
    // With a delay of 0 it is due in the next frame, which places the main timer between the main
    // queue and the sound.
    app->mainTimer()->Register(0.0f, 1, [this] { Rec("timer"); });
    auto a = app->onEscapeKeyUp.Add([this] { Rec("onEscapeKeyUp"); });
    auto b = app->onUpdate.Add([this] { Rec("onUpdate"); });
    auto c = app->onLateUpdate.Add([this] { Rec("onLateUpdate"); });
    g_calls.clear();
    Frame();
    const std::vector<std::string> expected = {
        "physics3D", "physics2D", "netDispatcher", "mainDispatcher", "timer", "sound", "ui", "frame",
        "coroutine", "tween", "skeletons", "onEscapeKeyUp", "onUpdate",
        // late update
        "frame.late", "tween.late", "animators", "skeletons.late", "ui.late", "onLateUpdate"};
    EXPECT_EQ(g_calls, expected);
}

// A restart asked for in onUpdate is carried out before that frame ends. The test checks the order
// in which services are let go, and for those without a recorder it checks which are gone at a
// given step.
TEST_F(AppLoop, ARestartInOnUpdateTearsDownInTheSameFrame) {
    // The main scene is loaded directly here, so the start scene's probe has not made the thread
    // hopper. Without one, "hopper:0" in the expected list would prove nothing.
    BF::MagicThread::CreateInstance();
    StartToRunning();
    App* app = App::my();
    auto link = app->onUpdate.Add([app] { app->BeginRestart(); });
    // Probes of the framework's own services between the recorded steps:
    // what is released already when each of them runs.
    using N = AppNeighbours;
    auto has = [](bool set) { return std::string(set ? "1" : "0"); };
    // These slots are replaced only after start-up, since they describe the tear-down. At this
    // step the UI is gone already, but the coroutine runner is still there: "ui:0 coroutine:1".
    N::netMgrRelease = [this, has](BF::Network::NetMgr&) {
        Rec("netMgr.Release ui:" + has(App::my()->uiSystem() != nullptr) + " coroutine:" +
            has(App::my()->coroutine() != nullptr));
    };
    // Shows that the coroutine runner and the main queue have gone by now, while the event bus is
    // still there.
    N::netDispatcherDestroy = [this, has](BF::Network::NetDispatcher&) {
        App* a = App::my();
        Rec("netDispatcher.Destroy coroutine:" + has(a->coroutine() != nullptr) + " main:" +
            has(a->mainDispatcher() != nullptr) + " events:" + has(a->eventSet() != nullptr));
    };
    // By the time the socket closes, the event bus and the frame manager are gone as well.
    N::socketClose = [this, has](BF::Network::ILoginSocket&) {
        App* a = App::my();
        Rec("socket.Close events:" + has(a->eventSet() != nullptr) + " frames:" + has(a->frameMgr() != nullptr));
    };
    N::animatorSetDestroyAll = [this, has] {
        Rec("animators.DestroyAll tween:" + has(App::my()->tweenDriver() != nullptr) +
            " hopper:" + has(BF::MagicThread::Instance() != nullptr) +
            " frameSingleton:" + has(BF::TimerMgrObj::Instance() != nullptr));
    };
    // The last step of the tear-down; the text changes if the App is gone already, so the plain
    // entry in the expected list proves that it is still reachable.
    BF::HotModules::releaseAll = [this] { Rec(App::my() ? "hot.ReleaseAll" : "hot.ReleaseAll without App"); };
    Frame();
    EXPECT_EQ(App::my(), nullptr);
    // The texts carry the probes' digits. A service released too early or too late changes its
    // digit, the entry no longer matches the filter below, and the comparison fails for want of
    // it.
    const std::vector<std::string> teardown = {
        "logic.OnDestroy", "ui.DestroySelf", "netMgr.Release ui:0 coroutine:1",
        "netDispatcher.Destroy coroutine:0 main:0 events:1", "socket.Close events:0 frames:0", "ioService.Release", "sound.Destroy",
        "cameras.Destroy", "light.Destroy", "animators.DestroyAll tween:0 hopper:0 frameSingleton:0",
        "skeletons.DestroyAll", "EventHandler.Release", "VirtualZUpdate.Release", "ShadowUpdate.Release",
        "GlobalBoxCollider2D.Release", "hot.ReleaseAll"};
    std::vector<std::string> seen;
    for (auto& c : g_calls)
        if (std::find(teardown.begin(), teardown.end(), c) != teardown.end()) seen.push_back(c);
    EXPECT_EQ(seen, teardown);
    // The frame manager and the coroutine runner belong to one App and go with it; the next one
    // gets new ones. The main timer is kept.
    EXPECT_EQ(BF::TimerMgrObj::Instance(), nullptr);
    EXPECT_EQ(BF::MainCoroutine::Instance(), nullptr);
    EXPECT_NE(BF::MainTimer::Instance(), nullptr);  // outlives the restart
    EXPECT_FALSE(Contains("start.Awake"));

    // The start scene comes in the next frame, after the old thread hopper
    // went: the one it makes stays.
    Frame();
    EXPECT_TRUE(Contains("start.Awake"));
    Frame();
    EXPECT_NE(BF::MagicThread::Instance(), nullptr);
    EXPECT_NE(engine::SceneObject::Find("Start"), nullptr);
    EXPECT_EQ(engine::SceneObject::Find("Main"), nullptr);
}

// Hot code that throws while the App is torn down (the main type's Release,
// say) is logged; the tear-down ends and the start scene still comes.
TEST_F(AppLoop, ARestartGoesOnWhenTheHotReleaseThrows) {
    BF::HotModules::releaseAll = [] { throw std::runtime_error("hot release failed"); };
    StartToRunning();
    App* app = App::my();
    auto link = app->onUpdate.Add([app] { app->BeginRestart(); });
    Frame();
    EXPECT_EQ(App::my(), nullptr);
    // Logged exactly once: the failed release is neither swallowed nor tried again.
    EXPECT_EQ(log.Count(engine::LogType::Exception, "hot release failed"), 1u);
    Frame();
    EXPECT_TRUE(Contains("start.Awake"));
    EXPECT_EQ(engine::SceneObject::Find("Main"), nullptr);
}

// BeginRestart only leaves a request, and the update is what acts on it. Asked for in the late
// update, it comes too late for this frame: the App lives on to its end and is torn down in the
// next one.
TEST_F(AppLoop, ARestartFromALateListenerWaitsForTheNextUpdate) {
    StartToRunning();
    App* app = App::my();
    auto link = app->onLateUpdate.Add([app] { app->BeginRestart(); });
    Frame();
    EXPECT_EQ(App::my(), app);
    EXPECT_FALSE(Contains("logic.OnDestroy"));
    Frame();
    EXPECT_EQ(App::my(), nullptr);
    EXPECT_TRUE(Contains("logic.OnDestroy"));
}

// The App hooks into the player's event only when it has listeners of its own. The late update
// compares the two states, so adding or removing a listener takes effect within the same frame,
// before rendering.
TEST_F(AppLoop, BeforeRenderIsAttachedOnlyWhileItHasListeners) {
    StartToRunning();
    App* app = App::my();
    EXPECT_FALSE(app->isOnBeforeRender);
    int called = 0;
    auto link = app->onBeforeRender.Add([&] { ++called; });
    Frame();  // attached in the late update, raised before rendering
    EXPECT_TRUE(app->isOnBeforeRender);
    EXPECT_EQ(called, 1);
    link->disconnect();
    Frame();
    // The App has unhooked itself in that late update, so the listener was not called again and
    // the player's event has no listener left.
    EXPECT_FALSE(app->isOnBeforeRender);
    EXPECT_EQ(called, 1);
    EXPECT_EQ(player->onBeforeRender.GetRuntimeListenerCount(), 0);
}

TEST_F(AppLoop, AMissingFieldNameTableEndsStartUp) {
    fs::remove(folder / "Data" / "FieldNames.bytes");
    // The path is set up again once the file is gone, so that the resource pack starts from the
    // folder as it is now.
    BF::ResourcesPack::InitExterPath(folder.string() + "/");
    ASSERT_TRUE(engine::SceneManager::LoadScene(1));
    EXPECT_TRUE(log.Contains("FieldNames.bytes not find!"));
    EXPECT_TRUE(log.Contains("App.Init: no field-name table, start-up stops"));
    App* app = App::my();
    // The App object stays even though its start-up has stopped before the main queue was made.
    // The frame loop and the restart below must therefore cope with services that are null.
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->mainDispatcher(), nullptr);
    EXPECT_FALSE(Contains("netMgr.new"));
    // The frame loop runs on over the empty slots, and a restart still works.
    Frame();
    Frame();
    app->BeginRestart();
    Frame();
    EXPECT_EQ(App::my(), nullptr);
}

// A module the loader refused (or a missing main type) ends start-up right
// after the module load, with the reason, instead of in a later step.
TEST_F(AppLoop, HotCodeThatCannotStartEndsStartUpAfterTheModuleLoad) {
    // Stands for a loader that finished but refused a module. Start-up asks for the failure after
    // the load, so "hot.loaded" is still recorded, but the step after it is not.
    BF::HotModules::loadFailure = [] {
        return std::optional<BF::HotModules::Failure>(BF::HotModules::Failure{
            "Logic.dll", true, "Data/Logic.dll: module 0 was refused: bad signature"});
    };
    ASSERT_TRUE(engine::SceneManager::LoadScene(1));
    Frame();
    Frame();
    EXPECT_TRUE(Contains("hot.loaded"));
    EXPECT_FALSE(Contains("NetProto.ResetType"));
    EXPECT_FALSE(Contains("ui.init"));
    EXPECT_TRUE(
        log.Contains("App.Init: the hot code cannot start, start-up stops: Data/Logic.dll: module 0 was "
                     "refused: bad signature"));
    // The main scene was loaded directly and no start scene came before it, so the reason for the
    // stop ends up in the log and not in an error box.
    EXPECT_TRUE(log.Contains("App.Init: no start scene to show the error box"));
}

// Hot code without its message types ("TQ.Module.All") ends start-up there
// with the error's text, instead of a routine that stops with the screen up.
TEST_F(AppLoop, HotCodeWithoutItsMessageTypesEndsStartUpThere) {
    AppNeighbours::netProtoResetType = [] {
        throw std::runtime_error("NetProto.Help.ResetType: type TQ.Module.All not find!");
    };
    ASSERT_TRUE(engine::SceneManager::LoadScene(1));
    Frame();
    Frame();
    EXPECT_FALSE(Contains("cameras"));
    EXPECT_FALSE(Contains("ui.init"));
    EXPECT_TRUE(
        log.Contains("App.Init: the hot code cannot start, start-up stops: NetProto.Help.ResetType: type "
                     "TQ.Module.All not find!"));
}

// A step after the message types that throws ends start-up in the error box
// with the step and the reason, as the earlier steps do, instead of a routine
// that stops with the loading screen up until the launcher's time limit.
TEST_F(AppLoop, AStepAfterTheMessageTypesThatThrowsEndsStartUpWithItsReason) {
    // The step is the name that must appear in the log, arm makes just that step throw, and later
    // names a call that would prove that start-up went on regardless.
    struct Case {
        const char* step;
        std::function<void()> arm;
        const char* later;  // a call of a later step that must not come
    };
    // The armed functions refer to this local, so they may run only while the test body does.
    // FillSlots or the fixture's destructor takes them out of the slots again.
    auto boom = [] { throw std::runtime_error("boom"); };
    const Case cases[] = {
        {"the language",
         [&] {
             // The language step is skipped for the built-in language, so another one must be set
             // or the throwing function would not be called.
             BF::SystemLanguageConfig::lang = engine::SystemLanguage::ChineseTraditional;
             BF::LangFactory::onCreateLang = [&](engine::SystemLanguage) -> std::shared_ptr<BF::ILang> {
                 boom();
                 return nullptr;
             };
         },
         "cameras"},
        {"the cameras", [&] { AppNeighbours::setupCameras = [&](App&) { boom(); }; }, "light"},
        {"the light", [&] { AppNeighbours::findLight = [&](App&) { boom(); }; }, "ui.init"},
        {"the UI root", [&] { AppNeighbours::initUISystem = [&](App&, std::function<void()>) { boom(); }; },
         "logic.Init(app)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        g_calls.clear();
        log.Clear();
        // Puts the recorders back over the slot in which the previous case left a function that
        // throws.
        FillSlots();
        c.arm();
        ASSERT_TRUE(engine::SceneManager::LoadScene(1));
        // One frame passes the hot modules' wait and reaches the step that fails; the other two
        // would show it if start-up went on after that.
        for (int i = 0; i < 3; ++i) Frame();
        EXPECT_FALSE(Contains(c.later));
        EXPECT_TRUE(log.Contains(std::string("App.Init: start-up stops: ") + c.step + " failed: boom"));
        EXPECT_TRUE(log.Contains("App.Init: no start scene to show the error box"));
        // Tear down for the next case.
        BF::LangFactory::onCreateLang = nullptr;
        // Back to the built-in language, so that the cases after the first reach their own step
        // without making a language.
        BF::SystemLanguageConfig::lang = engine::SystemLanguage::ChineseSimplified;
        App::my()->BeginRestart();
        Frame();
        Frame();
        EXPECT_EQ(App::my(), nullptr);
    }
}

// Quitting is not the tear-down: the hot logic hears of it first, then the socket is closed, and
// the sound gets Release and not Destroy. The UI, the cameras and the rest are not touched.
TEST_F(AppLoop, QuittingClosesTheSocketAndReleasesSound) {
    StartToRunning();
    App* app = App::my();
    app->OnApplicationQuit();
    EXPECT_TRUE(App::isQuit());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"logic.OnApplicationQuit", "socket.Close", "sound.Release"}));
    // Both slots are emptied, so a later tear-down finds no socket or sound to let go a second
    // time.
    EXPECT_EQ(app->socket(), nullptr);
    EXPECT_EQ(app->soundMgr(), nullptr);
    // Both quit flags are static and would make the next test begin in an application that has
    // quit already.
    App::isQuit(false);
    zel::ILScriptor::isQuit = false;
}

}  // namespace

namespace {

TEST_F(AppLoop, WithoutAUISystemStartUpWaitsAtTheUIRoot) {
    // An empty slot, as in a build without a UI. Nothing calls the end function then, so start-up
    // stays at the UI root while the frame loop goes on.
    AppNeighbours::initUISystem = nullptr;
    ASSERT_TRUE(engine::SceneManager::LoadScene(1));
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_FALSE(Contains("logic.Init(app)"));
    EXPECT_TRUE(Contains("light"));
    EXPECT_EQ(App::my()->uiSystem(), nullptr);
    // Five frames and at most one message: the wait must not log its error again in every frame.
    EXPECT_LE(log.Errors("App.InitUISystem: no UI system in this build"), 1u);
}

}  // namespace

// ---------------------------------------------------------------------------
// The network services of this build in their slots.

namespace {

// A transport that only counts its closes.
class CountingTransport final : public BF::Network::ISocketClient {
public:
    // Keeps the event object it was given, as the interface hands it out again. It does not
    // connect or send; its one result is the number of closes.
    explicit CountingTransport(std::shared_ptr<BF::Network::SocketClientEvent> e) : events(std::move(e)) {}
    std::shared_ptr<BF::Network::SocketClientEvent> mDispatcher() const override { return events; }
    void mDispatcher(std::shared_ptr<BF::Network::SocketClientEvent> e) override { events = std::move(e); }
    std::string remote_ip() const override { return {}; }
    std::string mAddress() const override { return {}; }
    int mPort() const override { return 0; }
    const rt::Object& user_token() const override { return token; }
    void user_token(rt::Object v) override { token = std::move(v); }
    void SendMessageSync(BF::Network::IPacket&) override {}
    bool isConnected() const override { return false; }
    void Connect() override {}
    void Close() override { ++closes; }
    std::shared_ptr<BF::Network::SocketClientEvent> events;
    rt::Object token;
    int closes = 0;
};

TEST_F(AppLoop, TheNetworkServicesAreMadeSteppedAndReleasedInTheirPlaces) {
    using namespace BF::Network;
    // Replaces the recorders of the network slots with this build's own services. It must come
    // before start-up, which makes the services through these slots.
    AppNeighbours::UseNetwork();
    std::shared_ptr<CountingTransport> transport;
    // Keeps the transport that the socket asks for, so that its closes can be counted later. The
    // function is stored in a static and refers to a local of this test, so it is taken out again
    // at the end.
    LoginSocket::SetTransportFactory([&](const std::string&, std::shared_ptr<SocketClientEvent> e) {
        transport = std::make_shared<CountingTransport>(std::move(e));
        return transport;
    });
    StartToRunning();
    App* app = App::my();
    // Own references to the queue, the router and the socket: the App lets go of its own on
    // quitting or in the tear-down, and the checks afterwards still need the objects.
    std::shared_ptr<NetDispatcher> queue = app->netDispatcher();
    std::shared_ptr<NetMgr> mgr = app->netMgr();
    auto socket = std::dynamic_pointer_cast<LoginSocket>(app->socket());
    ASSERT_TRUE(queue && mgr && socket);
    EXPECT_EQ(socket->netMgr(), mgr);  // the router made before it

    // Network results run before the work posted to the main queue.
    App::__AddMainThread__([this] { Rec("main"); });
    // Posted second but expected first, so the order must come from the frame loop, which steps
    // the network queue before the main queue, and not from the order of posting.
    queue->Message([this] { Rec("net"); });
    g_calls.clear();
    Frame();
    const std::vector<std::string> order = {"net", "main"};
    std::vector<std::string> seen;
    for (auto& c : g_calls)
        if (c == "net" || c == "main") seen.push_back(c);
    EXPECT_EQ(seen, order);

    // Quitting closes the socket and clears its slot.
    socket->Connect("127.0.0.1:1", 5, [](bool) {});
    // The transport is made by Connect, not together with the socket; without this step there
    // would be nothing for the quit to close.
    ASSERT_TRUE(transport);
    app->OnApplicationQuit();
    EXPECT_EQ(app->socket(), nullptr);
    EXPECT_EQ(socket->state(), LoginState::Null);
    EXPECT_EQ(socket->socket(), nullptr);
    // Exactly one close: quitting must neither leave the transport open nor close it twice.
    EXPECT_EQ(transport->closes, 1);
    // The quit flags are cleared here already, because the test goes on with the same App and now
    // tears it down.
    App::isQuit(false);
    zel::ILScriptor::isQuit = false;

    // Tear-down drops the pending requests and what waits in the queue.
    mgr->AddMessageRec(mgr->GetNextSN(), nullptr, [](const rt::Object&) {}, false);
    // Posted after this frame's drain, just before the restart.
    bool ran = false;
    // The frame has stepped the network queue before onUpdate is raised, so this message is still
    // waiting when the tear-down comes. That ran stays false shows that the queue was emptied
    // without running it.
    auto link = app->onUpdate.Add([&] {
        queue->Message([&ran] { ran = true; });
        app->BeginRestart();
    });
    Frame();
    EXPECT_EQ(App::my(), nullptr);
    // The request added above was left without an answer, so only the tear-down can have removed
    // it.
    EXPECT_EQ(mgr->rpcHandlerCount(), 0);
    EXPECT_EQ(queue->PostedCount(), 0);
    EXPECT_FALSE(ran);
    LoginSocket::SetTransportFactory({});
}

}  // namespace
