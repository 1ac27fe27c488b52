// Panel states, events, depths and visibility by Z.
#include <gtest/gtest.h>

#include <memory>

#include "PanelTestPanels.h"
#include "anim/tests/AnimFixture.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/Transform.h"
#include "runtime/Builder.h"

DURU_REGISTER_TYPES(RegisterPanelTestTypes) {
    using namespace paneltest;
    engine::ComponentClass<TestPanel>(m, "Test.TestPanel")
        .Base<BF::UIPanelBase>()
        .Field("withAnim", &TestPanel::withAnim)
        .Field("canHide", &TestPanel::canHide)
        .Field("throwInInit", &TestPanel::throwInInit)
        .Field("destroyInInit", &TestPanel::destroyInInit)
        .Field("hideInInit", &TestPanel::hideInInit);
    engine::ComponentClass<FakeHeader>(m, "Test.FakeHeader").Base<engine::Behaviour>();
    engine::ComponentClass<FakeBottom>(m, "Test.FakeBottom").Base<engine::Behaviour>();
    engine::ComponentClass<FakeBlur>(m, "Test.FakeBlur").Base<engine::Behaviour>();
}

namespace paneltest {
namespace {

using State = BF::UIPanelBase::State;

class PanelStates : public PanelTest {
protected:
    void SetUp() override {
        ui.Start();
        ui.RecordEvents();
    }
    TestPanel* Show(const std::string& type, bool anim = true) {
        ui.ui->ShowPanel(type, rt::Object(), anim);
        return ui.Panel<TestPanel>(type);
    }
    void AddAnimated(const std::string& type, bool playClose) {
        ui.AddPanel<TestPanel>(type, [playClose](engine::SceneObject&, TestPanel& p) {
            p.withAnim = true;
            p.playCloseAnim = playClose;
        });
    }
};

// One walk through the state table with an open/close animation.
TEST_F(PanelStates, StateTableWithAnAnimation) {
    AddAnimated("A", true);
    struct Step {
        const char* action;
        State state;
        std::vector<std::string> events;  // fired by this step
        std::vector<std::string> calls;   // animation and panel calls of this step
    } steps[] = {
        {"show", State::ShowAniming, {"Open:A"}, {"A.PlayOpen", "A.OnShow"}},
        {"end", State::Show, {"Open:A"}, {}},
        {"hide", State::Hiding, {}, {"A.PlayClose"}},
        // Showing while it closes turns back from where it is; Open waits for the open end.
        {"show", State::ShowAniming, {}, {"A.NowToOpenEnd", "A.OnRefresh"}},
        {"end", State::Show, {"Open:A"}, {}},
        {"hide", State::Hiding, {}, {"A.PlayClose"}},
        {"end", State::Hide, {"Close:A"}, {}},
        // Hide in Hiding without animation jumps to the close end.
        {"show", State::ShowAniming, {"Open:A"}, {"A.PlayOpen", "A.OnShow"}},
        {"hide", State::Hiding, {}, {"A.NowToCloseEnd"}},
        {"hide!", State::Hide, {"Close:A"}, {"A.SetCloseEndNow"}},
        // A show without animation during the open jumps to its end.
        {"show", State::ShowAniming, {"Open:A"}, {"A.PlayOpen", "A.OnShow"}},
        {"show!", State::Show, {}, {"A.SetOpenEndNow", "A.OnRefresh"}},
    };
    TestPanel* p = nullptr;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.action) + " -> " + BF::UIPanelBase::StateName(s.state));
        ui.events.clear();
        Calls().clear();
        const std::string a = s.action;
        if (a == "show") p = Show("A");
        if (a == "show!") p->Show(rt::Object(), false);
        if (a == "hide") ui.ui->HidePanel("A", true);
        if (a == "hide!") p->Hide(false);
        if (a == "end") p->anim()->End();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->state, s.state);
        EXPECT_EQ(ui.events, s.events);
        EXPECT_EQ(Calls(), s.calls);
    }
}

// The same road with a real animator set of one 1 s section on the panel's
// root, played through the factory's adapter and stepped by hand.
TEST_F(PanelStates, StateTableWithARealAnimatorSet) {
    animtest::RegisterTestTypes();
    zel::Animator::UpdateFactory::isAutoUpdate = false;
    ui.AddPanel<TestPanel>("Set", [](engine::SceneObject& go, TestPanel& p) {
        p.playCloseAnim = true;
        ASSERT_NE(animtest::AddTimedSet(go, 1.0f), nullptr);
    });
    TestPanel* p = Show("Set");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->openOrCloseAnimator, nullptr);
    struct Step {
        const char* action;  // "step" advances the sets by `seconds`
        float seconds;
        State state;
        std::vector<std::string> events;
    } steps[] = {
        {"step", 0.5f, State::ShowAniming, {}},
        {"step", 0.6f, State::Show, {"Open:Set"}},
        {"hide", 0, State::Hiding, {}},
        {"step", 0.5f, State::Hiding, {}},
        {"show", 0, State::ShowAniming, {}},
        {"step", 0.7f, State::Show, {"Open:Set"}},
        {"hide", 0, State::Hiding, {}},
        {"step", 1.1f, State::Hide, {"Close:Set"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.action) + " " + std::to_string(s.seconds));
        ui.events.clear();
        const std::string a = s.action;
        if (a == "step") zel::Animator::UpdateFactory::UpdateNow(s.seconds);
        if (a == "hide") p->Hide(true);
        if (a == "show") Show("Set");
        EXPECT_EQ(p->state, s.state);
        EXPECT_EQ(ui.events, s.events);
    }
    zel::Animator::UpdateFactory::isAutoUpdate = true;
}

TEST_F(PanelStates, HideVetoesAndCloseAnimationWish) {
    struct Case {
        const char* name;
        bool playClose;
        bool canHide;
        bool ended;          // the open animation has ended before the hide
        State afterHide;
    } cases[] = {
        {"no close animation: hides at once", false, true, true, State::Hide},
        {"no close animation while opening", false, true, false, State::Hide},
        {"veto while opening", true, false, false, State::ShowAniming},
        {"veto when shown", true, false, true, State::Show},
        {"close animation", true, true, true, State::Hiding},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string type = std::string("P") + std::to_string(&c - cases);
        AddAnimated(type, c.playClose);
        TestPanel* p = Show(type);
        ASSERT_NE(p, nullptr);
        p->canHide = c.canHide;
        if (c.ended) p->anim()->End();
        p->Hide(true);
        EXPECT_EQ(p->state, c.afterHide);
    }
    // The veto does not hold a panel that is already closing.
    AddAnimated("Closing", true);
    TestPanel* p = Show("Closing");
    p->anim()->End();
    p->Hide(true);
    ASSERT_EQ(p->state, State::Hiding);
    p->canHide = false;
    p->Hide(false);
    EXPECT_EQ(p->state, State::Hide);
}

TEST_F(PanelStates, HideBeforeShowOnlyLogsAndDeactivationHides) {
    // An Inited panel, never shown.
    engine::SceneObject* go = engine::SceneObject::CreateUI("Lonely");
    go->transform()->SetParent(ui.root->transform(), false);
    TestPanel* lonely = go->AddComponent<TestPanel>();
    lonely->Init(nullptr);
    ASSERT_EQ(lonely->state, State::Inited);
    lonely->Hide(true);
    EXPECT_EQ(lonely->state, State::Inited);
    EXPECT_EQ(log.Errors("Lonely HideImp state:Inited is error!"), 1u);

    // Deactivating a shown panel hides it at once.
    ui.AddPanel<TestPanel>("B");
    TestPanel* b = Show("B");
    ASSERT_EQ(b->state, State::Show);
    ui.events.clear();
    b->sceneObject()->SetActive(false);
    EXPECT_EQ(b->state, State::Hide);
    EXPECT_EQ(ui.events, std::vector<std::string>{"Close:B"});
}

// A listener that destroys the panel at once inside its Open event: the
// show stops there (no sound, no further steps on the panel) and the
// panel's canvas goes back to the pool.
TEST_F(PanelStates, APanelDestroyedInItsOwnOpenEventIsLeftAlone) {
    std::vector<std::string> sounds;
    BF::PanelSlots::playOnceSound = [&sounds](const std::string& s) { sounds.push_back(s); };
    struct Case {
        const char* type;
        bool withAnim;
        int openToDestroy;  // which Open of the panel destroys it
    } cases[] = {{"OnShow", false, 1}, {"AtOpenEnd", true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        sounds.clear();
        ui.AddPanel<TestPanel>(c.type, [&c](engine::SceneObject&, TestPanel& p) { p.withAnim = c.withAnim; });
        auto opens = std::make_shared<int>(0);
        const std::string type = c.type;
        const int nth = c.openToDestroy;
        auto& bus = ui.app->eventSet()->E();
        bus.Subscribe<BF::UIPanelBase*>(BF::EventKey::Create(BF::PanelEvent::Open, "ALL_PANEL"),
                                        [opens, nth, type](BF::UIPanelBase* p) {
                                            if (p->panelType == type && ++*opens == nth)
                                                engine::Object::DestroyImmediate(p->sceneObject());
                                        });
        TestPanel* p = Show(c.type);
        if (c.withAnim) {
            ASSERT_NE(p, nullptr);
            sounds.clear();
            p->anim()->End();
        }
        EXPECT_EQ(ui.Panel(c.type), nullptr);
        EXPECT_TRUE(sounds.empty());
        std::vector<engine::Canvas*> canvases;
        ui.ui->PanelRoot()->sceneObject()->GetComponentsInChildren<engine::Canvas>(canvases, false);
        EXPECT_TRUE(canvases.empty());
        Step();
    }
}

TEST_F(PanelStates, DepthsClimbAndFixedDepthStays) {
    ui.AddPanel<TestPanel>("A");
    ui.AddPanel<TestPanel>("B");
    ui.AddPanel<TestPanel>("C");
    ui.AddPanel<TestPanel>("Fixed", [](engine::SceneObject&, TestPanel& p) { p.defaultDepth = 5; });
    TestPanel* a = Show("A");
    TestPanel* b = Show("B");
    TestPanel* f = Show("Fixed");
    TestPanel* c = Show("C");
    EXPECT_EQ(a->depth(), 11);
    EXPECT_EQ(b->depth(), 12);
    EXPECT_EQ(c->depth(), 13);
    EXPECT_EQ(f->depth(), 5);
    // The pooled canvas sits at Z = -depth x 100, and stays there frame after
    // frame although it carries its own camera.
    EXPECT_FLOAT_EQ(c->parentCanvas->transform()->localPosition().z, -1300.0f);
    for (int i = 0; i < 100; ++i) Step();
    EXPECT_FLOAT_EQ(c->parentCanvas->transform()->localPosition().z, -1300.0f);
    EXPECT_FLOAT_EQ(a->parentCanvas->transform()->localPosition().z, -1100.0f);
    // Re-showing the top keeps its depth; re-showing a lower one moves it above.
    Show("C");
    EXPECT_EQ(c->depth(), 13);
    Show("A");
    EXPECT_EQ(a->depth(), 14);
    EXPECT_EQ(f->depth(), 5);
    // The cameras follow the depth.
    a->cameraPanelDepth.EachPanel([](engine::Camera* cam) { EXPECT_FLOAT_EQ(cam->depth(), 14.0f); });
}

TEST_F(PanelStates, AHiddenPanelStaysActiveFarAwayWithCamerasOff) {
    ui.AddPanel<TestPanel>("A");
    TestPanel* a = Show("A");
    a->Hide(false);
    ASSERT_EQ(a->state, State::Hide);
    EXPECT_TRUE(a->sceneObject()->activeSelf());
    EXPECT_FLOAT_EQ(a->transform()->localPosition().z, BF::UIPanelBase::ZHideValue);
    a->cameraPanelDepth.EachPanel([](engine::Camera* cam) { EXPECT_FALSE(cam->enabled()); });
    ASSERT_TRUE(a->m_Raycaster);
    EXPECT_FALSE(a->m_Raycaster->enabled());
    // Shown again: back at Z 0 with everything on, no re-activation needed.
    Show("A");
    EXPECT_FLOAT_EQ(a->transform()->localPosition().z, 0.0f);
    a->cameraPanelDepth.EachPanel([](engine::Camera* cam) { EXPECT_TRUE(cam->enabled()); });
    EXPECT_TRUE(a->m_Raycaster->enabled());
}

// Panel events carry the panel as a UIPanelBase*: a subscriber of the
// panel's own class receives it, one of another class is refused.
TEST_F(PanelStates, ASubscriberOfThePanelsOwnClassReceivesItsEvents) {
    ui.AddPanel<TestPanel>("A");
    auto& bus = ui.app->eventSet()->E();
    TestPanel* seen = nullptr;
    int other = 0;
    auto own = bus.Subscribe<TestPanel*>(BF::EventKey::Create(BF::PanelEvent::Open, "A"), [&](TestPanel* p) { seen = p; });
    auto wrong = bus.Subscribe<FakeHeader*>(BF::EventKey::Create(BF::PanelEvent::Open, "A"), [&](FakeHeader*) { ++other; });
    TestPanel* a = Show("A", false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(seen, a);
    EXPECT_EQ(other, 0);
}

TEST_F(PanelStates, AFullScreenPanelNeverBlurs) {
    engine::SceneObject* blurObject = engine::SceneObject::Create("Blur");
    FakeBlur* blur = blurObject->AddComponent<FakeBlur>();
    ui.ui->control = blur;
    ui.AddPanel<TestPanel>("Full", [](engine::SceneObject&, TestPanel& p) {
        p.isFullScreen = true;
        p.startBlurExcep = true;
    });
    TestPanel* full = Show("Full");
    EXPECT_FALSE(full->startBlurExcep);
    EXPECT_FALSE(full->isBlurExcep());
    ui.LateFrame();
    EXPECT_FALSE(blur->blur);
    engine::Object::DestroyImmediate(blurObject);
}

TEST_F(PanelStates, ThrowingHooksAndOnInitAreLoggedAndTheManagerGoesOn) {
    ui.AddPanel<TestPanel>("Bad", [](engine::SceneObject&, TestPanel& p) { p.throwInInit = true; });
    TestPanel* bad = Show("Bad");
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(log.Errors("Panel:Bad Init Error!"), 1u);
    EXPECT_EQ(bad->state, State::Show);

    // A hook that throws: logged, the method answers its default (false).
    BF::UIPanelBase::s_isCanHidePanel = rt::Delegate::FromFunction(
        [](std::span<const rt::Object>) -> rt::Object { throw std::runtime_error("hook failed"); }, "Test",
        "isCanHidePanel");
    bad->Hide(false);
    EXPECT_EQ(bad->state, State::Show);
    EXPECT_GE(log.Errors("s_isCanHidePanel hook error!"), 1u);
    // A hook that answers replaces the method and receives the panel first.
    BF::UIPanelBase* seen = nullptr;
    BF::UIPanelBase::s_isCanHidePanel = rt::Delegate::FromFunction(
        [&seen](std::span<const rt::Object> args) -> rt::Object {
            seen = dynamic_cast<BF::UIPanelBase*>(engine::UnboxObject(args[0]));
            return rt::Object(true);
        },
        "Test", "isCanHidePanel");
    bad->Hide(false);
    EXPECT_EQ(seen, bad);
    EXPECT_EQ(bad->state, State::Hide);

    // Whatever is thrown, the canvas-order hook and the depth-list actions
    // are logged and go no further; the shared list is left empty.
    BF::UIPanelBase::s_InitCanvas = rt::Delegate::FromFunction(
        [](std::span<const rt::Object>) -> rt::Object { throw 7; }, "Test", "InitCanvas");
    EXPECT_NO_THROW(BF::UIPanelBase::InitCanvas(bad->sceneObject()));
    EXPECT_EQ(log.Errors("s_InitCanvas hook error!"), 1u);
    EXPECT_NO_THROW(BF::UIPanelBase::GetMaxDepthPanel([](BF::UIPanelBase::PanelList&) { throw 7; }));
    EXPECT_NO_THROW(BF::UIPanelBase::GetMaxDepthPanelExFix([](BF::UIPanelBase::PanelList&) { throw 7; }));
    EXPECT_TRUE(BF::UIPanelBase::TempList().empty());
}

}  // namespace
}  // namespace paneltest
