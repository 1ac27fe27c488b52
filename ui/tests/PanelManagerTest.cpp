// The panel manager: loads, the live-panel limit, canvas pooling, the
// late-frame rules, the lock screen and bad panel assets.
#include <gtest/gtest.h>

#include <sstream>

#include "PanelTestPanels.h"
#include "engine/animation/Skeleton.h"
#include "engine/objects/Transform.h"
#include "engine/ui/canvas/Image.h"
#include "runtime/Registry.h"
#include "scene/SceneUpdates.h"

namespace paneltest {
namespace {

using State = BF::UIPanelBase::State;

// Starts the manager and then holds back every asset until a test calls Deliver. A test can so act
// between the request of a load and its arrival, which is where showing, hiding and removing may
// cross. Tests that don't need the gap turn autoDeliver on again.
class PanelLoads : public PanelTest {
protected:
    void SetUp() override {
        ui.Start();
        ui.autoDeliver = false;
    }
};

// The first show asks for the asset. The hide and the second show only change what happens on
// arrival, so one request is made and the panel is shown with "second".
TEST_F(PanelLoads, OneRequestPerTypeWithTheLastArgumentsAndNoEarlierHide) {
    ui.AddPanel<TestPanel>("A");
    rt::Object seen;
    // The hook is static and writes to a local, so it is set back to null before `seen` goes. Its
    // second argument is the object passed to ShowPanel.
    BF::UIPanelBase::s_Show = rt::Delegate::FromFunction(
        [&seen](std::span<const rt::Object> args) -> rt::Object {
            seen = args[1];
            return {};
        },
        "Test", "Show");
    ui.ui->ShowPanel("A", rt::Object(std::string("first")), true);
    ui.ui->HidePanel("A");
    ui.ui->ShowPanel("A", rt::Object(std::string("second")), false);
    EXPECT_EQ(ui.Requests("A"), 1u);
    EXPECT_TRUE(ui.ui->CheckIsLoadingPanel("A"));
    ASSERT_TRUE(ui.Deliver("A"));
    EXPECT_FALSE(ui.ui->CheckIsLoadingPanel("A"));
    ASSERT_NE(ui.Panel("A"), nullptr);
    EXPECT_EQ(seen.As<std::string>(), "second");
    BF::UIPanelBase::s_Show = nullptr;

    // Hidden while loading: the asset is not instantiated.
    ui.AddPanel<TestPanel>("B");
    ui.ui->ShowPanel("B");
    ui.ui->HidePanel("B");
    // The load still completes and is cleared from the loading list, but the last word was hide,
    // so no panel is made and the count stays at A alone.
    ASSERT_TRUE(ui.Deliver("B"));
    EXPECT_EQ(ui.Panel("B"), nullptr);
    EXPECT_FALSE(ui.ui->CheckIsLoadingPanel("B"));
    EXPECT_EQ(ui.ui->PanelCount(), 1);
}

// The hot code finds these hooks by their text names, so renaming a field breaks it without any
// compile error. The lists below catch that.
TEST_F(PanelLoads, HooksAreStaticFieldsTheHotCodeSetsByName) {
    const rt::Type* type = rt::Registry::Instance().FindType("BF.UISystem");
    ASSERT_NE(type, nullptr);
    const rt::FieldInfo* hook = type->GetField("s_ShowPanelAsync");
    ASSERT_NE(hook, nullptr);
    std::vector<std::string> seen;
    // The field is static, so the target object is empty. The hook receives the manager, the panel
    // name and, as its fourth argument, the animation flag.
    hook->SetValue(rt::Object(), rt::Object(rt::Delegate::FromFunction(
                                     [this, &seen](std::span<const rt::Object> args) -> rt::Object {
                                         seen.push_back(engine::UnboxObject(args[0]) == ui.ui.get() ? "manager" : "?");
                                         seen.push_back(args[1].As<std::string>());
                                         seen.push_back(args[3].As<bool>() ? "anim" : "no anim");
                                         return {};
                                     },
                                     "Test", "ShowPanelAsync")));
    ui.ui->ShowPanel("Hooked", rt::Object(), false);
    EXPECT_EQ(seen, (std::vector<std::string>{"manager", "Hooked", "no anim"}));
    // A set hook takes the place of the built-in load: no asset is asked for.
    EXPECT_EQ(ui.Requests("Hooked"), 0u);
    for (const char* name : {"s_ManualUpdate", "s_ManualLateUpdate", "s_UpdateByFullPanel", "s_UpdateByExclusivePanel",
                             "s_UpdateByBlur", "s_UpdateByPanelHeader", "s_CurrentHideMainPanel", "s_isContain",
                             "s_PointerOverScenelet", "s_DestroyPanel", "s_CreatePanelCanvas", "s_FreePanelCanvas",
                             "s_OnPanelLoadEnd"})
        EXPECT_NE(type->GetField(name), nullptr) << name;
    const rt::Type* panel = rt::Registry::Instance().FindType("BF.UIPanelBase");
    ASSERT_NE(panel, nullptr);
    for (const char* name : {"s_OnEscapeKey", "s_InitCanvas", "s_Init", "s_InitAnimatorSet", "s_UpdateZ", "s_Show",
                             "s_PlayOpenSound", "s_Hide", "s_OnDisable", "s_DestroySelf", "s_OnDestroy",
                             "s_OnCloseBtnClick", "s_OnAnimPlayEnd", "s_isCanHidePanel", "s_HideImp", "s_HidePanel"})
        EXPECT_NE(panel->GetField(name), nullptr) << name;
}

// Shown panels don't count as candidates for removal, so four can be live at once. When E is asked
// for, only the panel hidden longest goes: C, hidden one second before A.
TEST_F(PanelLoads, TheLimitRemovesOnlyHiddenPanelsOldestFirst) {
    for (const char* t : {"A", "B", "C", "D", "E"}) ui.AddPanel<TestPanel>(t);
    ui.autoDeliver = true;
    ui.ui->ShowPanel("A");
    ui.ui->ShowPanel("B");
    ui.ui->ShowPanel("C");
    // Three shown: a fourth load removes nothing.
    ui.ui->ShowPanel("D");
    EXPECT_EQ(ui.ui->PanelCount(), 4);
    // Two hidden, C longer ago than A: C goes before the load is asked.
    ui.Panel("C")->Hide(false);
    // Time has to pass between the two hides, or neither panel would be the older one.
    Step(1.0);
    ui.Panel("A")->Hide(false);
    Step(1.0);
    ui.autoDeliver = false;
    ui.ui->ShowPanel("E");
    // E has not been delivered yet, so C was removed when the load was requested and not on its
    // arrival.
    EXPECT_EQ(ui.Panel("C"), nullptr);
    EXPECT_NE(ui.Panel("A"), nullptr);
    EXPECT_EQ(ui.Requests("E"), 1u);
}

// A's canvas goes back first and B's second, so the first one taken out is B's and the next A's.
TEST_F(PanelLoads, CanvasesComeBackLastInFirstOut) {
    ui.AddPanel<TestPanel>("A");
    ui.AddPanel<TestPanel>("B");
    ui.autoDeliver = true;
    ui.ui->ShowPanel("A");
    ui.ui->ShowPanel("B");
    // Handles, because the panels are destroyed below while their canvases live on in the pool.
    engine::Handle<engine::Canvas> a(ui.Panel("A")->parentCanvas.get());
    engine::Handle<engine::Canvas> b(ui.Panel("B")->parentCanvas.get());
    ASSERT_TRUE(a && b && a != b);
    EXPECT_TRUE(ui.ui->DestroyPanel("A"));
    EXPECT_TRUE(ui.ui->DestroyPanel("B"));
    // There is no live B any more, so a second removal reports false.
    EXPECT_FALSE(ui.ui->DestroyPanel("B"));
    EXPECT_FALSE(a->sceneObject()->activeSelf());
    engine::Canvas* first = ui.ui->CreatePanelCanvas();
    engine::Canvas* second = ui.ui->CreatePanelCanvas();
    EXPECT_EQ(first, b.get());
    EXPECT_EQ(second, a.get());
    EXPECT_TRUE(first->sceneObject()->activeSelf());
    // A pooled canvas destroyed meanwhile is passed over.
    ui.ui->FreePanelCanvas(first);
    // The pool now holds B's canvas with A's on top. A's is destroyed, so the next request skips
    // its entry and returns B's.
    ui.ui->FreePanelCanvas(second);
    engine::Object::DestroyImmediate(second->sceneObject());
    EXPECT_EQ(ui.ui->CreatePanelCanvas(), b.get());
}

// A panel that destroys or hides itself inside its own init must not stay registered, remain
// marked as loading or keep the canvas it was given.
TEST_F(PanelLoads, APanelGoneDuringInitGivesItsCanvasBack) {
    struct Case {
        const char* name;
        std::function<void(engine::SceneObject&, TestPanel&)> build;
    } cases[] = {
        {"destroyed", [](engine::SceneObject&, TestPanel& p) { p.destroyInInit = true; }},
        {"hidden", [](engine::SceneObject&, TestPanel& p) { p.hideInInit = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.AddPanel<TestPanel>(c.name, c.build);
        ui.ui->ShowPanel(c.name);
        ASSERT_TRUE(ui.Deliver(c.name));
        EXPECT_EQ(ui.Panel(c.name), nullptr);
        EXPECT_FALSE(ui.ui->CheckIsLoadingPanel(c.name));
        // No canvas is left active with its camera on: each went back to the pool.
        std::vector<engine::Canvas*> canvases;
        // The false leaves out inactive canvases. Pooled ones are inactive, so anything found here
        // would be a canvas that was not given back.
        ui.ui->PanelRoot()->sceneObject()->GetComponentsInChildren<engine::Canvas>(canvases, false);
        EXPECT_TRUE(canvases.empty());
        ASSERT_FALSE(ui.ui->panelCanvasPools.empty());
        // The entry still points to a living canvas, which did not go down with the panel.
        EXPECT_NE(ui.ui->panelCanvasPools.back().get(), nullptr);
    }
}

// Old and new share one type name, so the late teardown of the old panel must not remove the entry
// that now belongs to the new one.
TEST_F(PanelLoads, AnOldPanelGoingAtTheFrameEndSparesItsSuccessorOfTheSameType) {
    ui.AddPanel<TestPanel>("A");
    ui.autoDeliver = true;
    ui.ui->ShowPanel("A");
    engine::Handle<BF::UIPanelBase> old(ui.Panel("A"));
    ASSERT_TRUE(old);
    // Removed and shown again in one frame: the old object goes only at the
    // frame's end, after the new one is live.
    EXPECT_TRUE(ui.ui->DestroyPanel("A"));
    ui.ui->ShowPanel("A");
    engine::Handle<BF::UIPanelBase> fresh(ui.Panel("A"));
    ASSERT_TRUE(fresh);
    // The old object is still alive here, so two different addresses prove that a new panel was
    // made instead of the old one being used again.
    ASSERT_NE(fresh.get(), old.get());
    // Ends the frame, which is when the old object really goes and its destroy handling runs.
    Step();
    EXPECT_FALSE(old);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(ui.Panel("A"), fresh.get());
    EXPECT_EQ(fresh->state, State::Show);
    EXPECT_EQ(ui.ui->PanelCount(), 1);
}

TEST_F(PanelLoads, APanelDestroyedByItsOwnCloseDuringRemovalGivesItsCanvasBack) {
    ui.AddPanel<TestPanel>("A");
    ui.autoDeliver = true;
    ui.ui->ShowPanel("A");
    ASSERT_NE(ui.Panel("A"), nullptr);
    // The listener destroys the panel at once, in the middle of DestroyPanel. From that moment the
    // manager can't rely on the panel to find its canvas.
    ui.app->eventSet()->E().Subscribe<BF::UIPanelBase*>(
        BF::EventKey::Create(BF::PanelEvent::Close, "ALL_PANEL"),
        [](BF::UIPanelBase* p) { engine::Object::DestroyImmediate(p->sceneObject()); });
    EXPECT_TRUE(ui.ui->DestroyPanel("A"));
    EXPECT_EQ(ui.Panel("A"), nullptr);
    std::vector<engine::Canvas*> canvases;
    ui.ui->PanelRoot()->sceneObject()->GetComponentsInChildren<engine::Canvas>(canvases, false);
    EXPECT_TRUE(canvases.empty());
    // Exactly one entry: the canvas came back, and it did not come back twice.
    ASSERT_EQ(ui.ui->panelCanvasPools.size(), 1u);
}

// Three kinds of bad request: a name without an asset, an asset without a panel component and an
// empty name. The first two log one error each, and a good panel still loads afterwards.
TEST_F(PanelLoads, BadAssetsAreLoggedAndTheManagerGoesOn) {
    ui.AddPlain("NoPanel");
    ui.AddPanel<TestPanel>("Good");
    ui.autoDeliver = true;
    ui.ui->ShowPanel("Missing");
    ui.ui->ShowPanel("NoPanel");
    ui.ui->ShowPanel("");
    ui.ui->HidePanel("");
    EXPECT_EQ(ui.ui->GetByType(""), nullptr);
    // No touch (a mouse, or nothing): the pointer is over no UI object.
    EXPECT_EQ(ui.ui->PointerOverScenelet(), nullptr);
    EXPECT_FALSE(ui.ui->isContain());
    EXPECT_EQ(log.Errors("Resources not found panel name is:Missing"), 1u);
    EXPECT_EQ(log.Errors("type:NoPanel not find Compoment!"), 1u);
    // Failed loads must leave the loading list too, or the name would count as loading from then
    // on.
    EXPECT_EQ(ui.ui->LoadingCount(), 0);
    EXPECT_EQ(ui.ui->PanelCount(), 0);
    ui.ui->ShowPanel("Good");
    ASSERT_NE(ui.Panel("Good"), nullptr);
    EXPECT_EQ(ui.Panel("Good")->state, State::Show);
    // HideAllPanel spares the dialog and GM panels.
    ui.AddPanel<TestPanel>("UIDialogPanel");
    ui.AddPanel<TestPanel>("UIGMShowPanel");
    ui.ui->ShowPanel("UIDialogPanel");
    ui.ui->ShowPanel("UIGMShowPanel");
    // Only "Good" is hidden; the two spared panels are known by their type names.
    ui.ui->HideAllPanel();
    EXPECT_EQ(ui.Panel("Good")->state, State::Hide);
    EXPECT_EQ(ui.Panel("UIDialogPanel")->state, State::Show);
    EXPECT_EQ(ui.Panel("UIGMShowPanel")->state, State::Show);
}

// ---- the late-frame rules

// Panels bottom to top, "Name[:full][:excl][:blur][*]" ("*": still opening);
// the expected vetoes per panel ("F" full screen, "M" exclusive, "-" none).
struct RuleCase {
    const char* name;
    std::vector<std::string> panels;
    // One entry per panel in the order of `panels`, with F before M, as in "A:FM B:-". It is
    // compared as text with the string the test builds.
    std::string vetoes;
    std::string blur;  // the blur panel, or empty
};

// Gives only the log capture. Each test makes its own UIRoot, because the blur control, header,
// bottom bar and lock screen have to be in place before Start.
class LateRules : public enginetest::EngineTest {
protected:
    testsupport::LogCapture log;
};

// Each row shows its panels bottom to top, runs one late frame and compares the vetoes. In
// "exclusive above full screen" A lies below both B and D and gets FM, C lies above B but below D
// and gets only M, and E on top stays free.
TEST_F(LateRules, FullScreenExclusiveAndBlur) {
    const RuleCase cases[] = {
        {"nothing special", {"A", "B"}, "A:- B:-", ""},
        {"full screen covers below", {"A", "B:full", "C"}, "A:F B:- C:-", ""},
        {"full screen still opening covers nothing", {"A", "B:full*"}, "A:- B:-", ""},
        {"exclusive without full screen", {"A", "B:excl", "C"}, "A:M B:- C:-", ""},
        {"exclusive above full screen", {"A", "B:full", "C", "D:excl", "E"}, "A:FM B:- C:M D:- E:-", ""},
        {"exclusive below full screen is ignored", {"A:excl", "B:full"}, "A:F B:-", ""},
        {"exclusive counts while opening", {"A", "B:excl*"}, "A:M B:-", ""},
        {"blur on top", {"A", "B:blur"}, "A:- B:-", "B"},
        {"blur below a full screen", {"A:blur", "B:full"}, "A:F B:-", ""},
        {"blur below an exclusive panel", {"A:blur", "B:excl"}, "A:M B:-", ""},
        {"blur above an exclusive panel", {"A:excl", "B:blur"}, "A:- B:-", "B"},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each row, so that no panel or veto carries over from the row before.
        uitest::UIRoot ui;
        engine::SceneObject* blurObject = engine::SceneObject::Create("Blur");
        blurObject->transform()->SetParent(ui.root->transform(), false);
        FakeBlur* blur = blurObject->AddComponent<FakeBlur>();
        ui.ui->control = blur;
        ui.Start();
        std::vector<std::string> names;
        for (const std::string& desc : c.panels) {
            // Cuts at the colon and then at the star. "B:full*" becomes "B" at the first cut, and
            // a name with only a star would lose it at the second.
            const std::string n = desc.substr(0, desc.find(':')).substr(0, desc.find('*'));
            names.push_back(n);
            // The description is captured by copy, so the setup does not depend on when it is run.
            ui.AddPanel<TestPanel>(n, [desc](engine::SceneObject&, TestPanel& p) {
                p.isFullScreen = desc.find(":full") != std::string::npos;
                p.isExclusive = desc.find(":excl") != std::string::npos;
                // Written for every panel, so a panel without ":blur" has it switched off rather
                // than left at its default.
                p.startBlurExcep = desc.find(":blur") != std::string::npos;
                p.withAnim = desc.find('*') != std::string::npos;
            });
            ui.ui->ShowPanel(n);
        }
        ui.LateFrame();
        std::ostringstream got;
        for (const std::string& n : names) {
            BF::UIPanelBase* p = ui.Panel(n);
            ASSERT_NE(p, nullptr);
            std::string v;
            // Each rule has its own key in showPanelByZ, so both vetoes can hold at once and
            // lifting one leaves the other.
            if (p->showPanelByZ.HasFalse(BF::UISystem::fullScreen)) v += "F";
            if (p->showPanelByZ.HasFalse(BF::UISystem::monopolyScreen)) v += "M";
            // The position is 0 before the first entry, so no space is put in front of it.
            got << (got.tellp() ? " " : "") << n << ":" << (v.empty() ? "-" : v);
        }
        EXPECT_EQ(got.str(), c.vetoes);
        EXPECT_EQ(blur->blur, !c.blur.empty());
        // No blur panel reads as an empty string, which is how the table writes it.
        EXPECT_EQ(blur->panel ? blur->panel->panelType : std::string(), c.blur);
        // Both updates are expected to be off exactly in the rows where a full-screen panel covers
        // another one.
        const bool full = c.vetoes.find('F') != std::string::npos;
        EXPECT_EQ(BF::VirtualZUpdate::IsDisable.Get(0), full);
        EXPECT_EQ(BF::ShadowUpdate::IsDisable.Get(0), full);
    }
    // These switches are static and outlive the roots, so they are set back for the tests that
    // follow.
    BF::VirtualZUpdate::IsDisable.Set(0, false);
    BF::ShadowUpdate::IsDisable.Set(0, false);
}

// Follows two panels through showing, loading, covering and closing, and checks after each late
// frame who owns the header, the bottom bar and the bloom.
TEST_F(LateRules, MainPanelHeaderBottomBloomAndTheLoadingOverlay) {
    uitest::UIRoot ui;
    FakeHeader* header = ui.root->AddComponent<FakeHeader>();
    FakeBottom* bottom = ui.root->AddComponent<FakeBottom>();
    rt::Ref<BF::Waiting> waiting = rt::MakeRef<BF::Waiting>();
    // Set before Start, because Start calls the header's Init, the first entry in its log.
    ui.ui->mPanelHeader = header;
    ui.ui->mPanelBottom = bottom;
    ui.ui->waiting = waiting;
    ui.Start();
    EXPECT_EQ(header->log, std::vector<std::string>{"Init"});
    // Emptied so that the next comparison sees only what the late frame did.
    header->log.clear();

    // The main panel hides while a panel asking for it is visible.
    ui.AddPanel<TestPanel>("UIMainPanel", [](engine::SceneObject&, TestPanel& p) {
        p.startBlurExcep = false;
        auto gold = rt::MakeRef<BF::PanelHeaderEntry>();
        gold->partName = "gold";
        p.headers = rt::ListOf<rt::Ref<BF::PanelHeaderEntry>>::New();
        p.headers.Add(gold);
        p.bloomType = BF::UIPanelBase::BloomType::Open;
    });
    ui.AddPanel<TestPanel>("Bag", [](engine::SceneObject&, TestPanel& p) {
        p.startBlurExcep = false;
        // While the bag is visible the main panel has to give way.
        p.isHideMainPanel = true;
        p.showBottomState = 2;
        p.bloomType = BF::UIPanelBase::BloomType::Ignore;
    });
    ui.ui->ShowPanel("UIMainPanel");
    ASSERT_NE(ui.Panel("UIMainPanel"), nullptr);
    ASSERT_EQ(ui.Panel("UIMainPanel")->headers.Count(), 1u);
    ui.LateFrame();
    ASSERT_EQ(header->log, std::vector<std::string>{"Show:UIMainPanel"});
    EXPECT_TRUE(ui.ui->isOpenBloom);  // the main panel opens the bloom
    EXPECT_TRUE(bottom->log.empty());

    // Bag's asset is held back, so the frames below run with a load under way.
    ui.autoDeliver = false;
    ui.ui->ShowPanel("Bag");
    ui.LateFrame();
    EXPECT_EQ(waiting->count, 1);
    ui.LateFrame();
    // A second frame with the same load does not raise the count again. Otherwise the single
    // release after delivery would not bring it back to 0.
    EXPECT_EQ(waiting->count, 1);
    EXPECT_EQ(engine::Skeletons::updateSpacing(), 5);
    ASSERT_TRUE(ui.Deliver("Bag"));
    ui.LateFrame();
    EXPECT_EQ(waiting->count, 0);
    // The wider skeleton spacing of 5 lasts only as long as the load.
    EXPECT_EQ(engine::Skeletons::updateSpacing(), 0);
    BF::UIPanelBase* main = ui.Panel("UIMainPanel");
    EXPECT_TRUE(main->temporaryHide());
    // The main panel is put out of view through its z position and keeps its place among the live
    // panels.
    EXPECT_FLOAT_EQ(main->transform()->localPosition().z, BF::UIPanelBase::ZHideValue);
    // The bag owns the bottom bar; the hidden main panel gives up the header.
    EXPECT_EQ(bottom->log, std::vector<std::string>{"Show:Bag"});
    ASSERT_FALSE(header->log.empty());
    EXPECT_EQ(header->log.back(), "Hide");
    // Ignore passes the bloom decision down to the main panel.
    EXPECT_TRUE(ui.ui->isOpenBloom);

    // The bag goes: the main panel comes back and refreshes its header entry.
    ui.Panel("Bag")->Hide(false);
    // The late frame works out the owners anew, so the main panel returns and takes the header
    // back without a call of its own.
    ui.LateFrame();
    EXPECT_FALSE(main->temporaryHide());
    EXPECT_EQ(bottom->log.back(), "Hide");
    EXPECT_EQ(header->log.back(), "Show:UIMainPanel");
    main->headers[0]->isNeedRefresh = true;
    main->needRefreshHeader = true;
    ui.LateFrame();
    // Only the marked entry is shown again: the last log line is the part's, not another
    // "Show:UIMainPanel".
    EXPECT_EQ(header->log.back(), "part.Show:gold");
}

TEST_F(LateRules, LockScreenUnlocksFrom280AndCapsTheThumb) {
    uitest::UIRoot ui;
    engine::SceneObject* lock = engine::SceneObject::CreateUI("Lock");
    lock->transform()->SetParent(ui.root->transform(), false);
    lock->AddComponent<engine::Canvas>();
    engine::SceneObject* thumb = engine::SceneObject::CreateUI("Thumb");
    thumb->transform()->SetParent(lock->transform(), false);
    engine::Image* image = thumb->AddComponent<engine::Image>();
    ui.ui->lockScreen.lockRoot = lock;
    ui.ui->lockScreen.thumbRoot = thumb;
    ui.ui->lockScreen.thumb = image;
    ui.Start();
    auto& ls = ui.ui->lockScreen;
    // Looks the position up at each call, so the checks see where the thumb is after the latest
    // drag.
    auto thumbX = [&] { return dynamic_cast<engine::RectTransform*>(thumb->transform())->anchoredPosition().x; };
    EXPECT_FALSE(ls.isLocked());
    ui.ui->BeginLock();
    ASSERT_TRUE(ls.isLocked());
    // While dragging, the thumb stands at 50 plus the drag, kept between 50 and 350: 279 gives
    // 329, -40 gives 50, and 1000 gives 350 instead of 1050. A release at 279 stays locked, and
    // one at 280 unlocks.
    struct Step {
        float drag;
        float thumbWhileDragging;
        bool lockedAfterRelease;
    } steps[] = {{279, 329, true}, {-40, 50, true}, {1000, 350, true}, {280, 330, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.drag);
        ls.Drag(s.drag);
        EXPECT_FLOAT_EQ(thumbX(), s.thumbWhileDragging);
        // A release at 1000 would be past 280 and unlock the screen, but the last row needs it
        // still locked.
        if (s.drag == 1000) continue;  // not released
        ls.EndDrag(s.drag);
        // The thumb goes back to 50 on release, whether the screen unlocks or not.
        EXPECT_FLOAT_EQ(thumbX(), 50);
        EXPECT_EQ(ls.isLocked(), s.lockedAfterRelease);
    }
}

}  // namespace
}  // namespace paneltest
