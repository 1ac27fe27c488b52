// Notch detection, panel-root insets, full-screen backgrounds and the
// notch-dependent state switchers.
#include <cmath>

#include "PanelTestPanels.h"
#include "ScreenAdaptFixture.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/layout/LayoutFitters.h"
#include "runtime/Registry.h"
#include "runtime/Type.h"
#include "ui/panels/PanelSeams.h"
#include "ui/screen/ScreenAdapt.h"

namespace screentest {
namespace {

using BF::iPhoneX;
using engine::Rect;
using engine::ScreenOrientation;

// Sets the engine's screen, builds UI under a canvas, steps frames and reads back offsets,
// components and switcher states to check how a notch changes the layout. The notch answer, the
// extra margins and the list of enabled switchers are static, so objects in one test share them,
// and a test that asks about several screens must reset them in between. The order is screen
// first, then objects, then Step, since backgrounds and switchers follow a change on a frame. The
// expected numbers assume a canvas scale of 1.
class SafeArea : public ScreenTest {
protected:
    // A panel root stretched over a canvas, with a full-screen background.
    struct Panel {
        RectTransform* root;
        RectTransform* bg;
        iPhoneX* x;
    };
    // Anchors go first because offsets are measured from them. With anchors at 0 and 1 and both
    // offsets zero, the rect equals its parent's, which is the shape the background search takes
    // as full screen.
    static void Stretch(RectTransform* rt) {
        rt->anchorMin = Vector2(0, 0);
        rt->anchorMax = Vector2(1, 1);
        rt->offsetMin(Vector2(0, 0));
        rt->offsetMax(Vector2(0, 0));
    }
    // The component is added last, so the background already exists when its first frame searches
    // the children. The Image matters too: a full-screen child without a graphic or an XBG mark is
    // only searched, not moved.
    Panel MakePanel(engine::Canvas* canvas) {
        SceneObject* root = UI("Panel", canvas->transform());
        Stretch(Rt(root));
        SceneObject* bg = UI("Bg", root->transform());
        Stretch(Rt(bg));
        bg->AddComponent<engine::Image>();
        auto* x = root->AddComponent<iPhoneX>();
        return {Rt(root), Rt(bg), x};
    }
    // Builds a switcher with the given number of empty states. The states are needed as soon as it
    // is enabled, because enabling applies the stored notch answers at once.
    template <class T>
    T* Switcher(engine::Transform* parent, int states) {
        SceneObject* go = UI("Switch", parent);
        // Kept inactive until the fields are filled; otherwise the component would be enabled with
        // no States array and no elements list.
        go->SetActive(false);
        auto* s = go->AddComponent<T>();
        s->States = rt::ArrayOf<rt::Ref<BF::SR::StateConfig>>::New(size_t(states));
        for (int i = 0; i < states; ++i) s->States.Set(size_t(i), rt::New<BF::SR::StateConfig>());
        s->elements = rt::ListOf<rt::Ref<BF::SR::Element>>::New();
        s->isSetStart = true;
        go->SetActive(true);
        return s;
    }
};

// Each row is one screen and its expected answer. Any one sign is enough: a long aspect (2000/1000
// = 2.0, while 1920/1080 = 1.78 falls short of 1.9), a cut-out, or a safe area smaller than the
// screen. Values that are not numbers are logged and do not count. The last safe area spans -100
// to 2100 on a 1920 wide screen; it is logged but still counts as a notch.
TEST_F(SafeArea, NotchDetection) {
    struct Case {
        int w, h;
        std::vector<Rect> cutouts;
        std::optional<Rect> safe;
        bool notched;
        const char* logged;  // an error expected, or none
    } cases[] = {
        {2000, 1000, {}, {}, true, nullptr},  // 2:1 reaches 1.9
        {1920, 1080, {}, {}, false, nullptr},
        {1920, 1080, {Rect(900, 1040, 120, 40)}, {}, true, nullptr},
        {1920, 1080, {}, Rect(0, 80, 1920, 1000), true, nullptr},
        {1920, 1080, {Rect(NAN, 0, 10, 10)}, {}, false, "cut-out"},
        {1920, 1080, {}, Rect(0, 0, NAN, 1080), false, "safe area"},
        {1920, 1080, {}, Rect(-100, 0, 2200, 1080), true, "beyond the screen"},
    };
    for (const Case& c : cases) {
        // A positive answer is kept, so without this reset the first row's result would carry over
        // into the rows that expect false.
        iPhoneX::ResetStatics();
        engine::Screen::Reset();
        SetScreen(c.w, c.h);
        engine::Screen::cutouts(c.cutouts);
        if (c.safe) engine::Screen::safeArea(*c.safe);
        // Drops messages from the setup and earlier rows, so the count below belongs to one query
        // of this screen.
        log.Clear();
        EXPECT_EQ(iPhoneX::isPhoneX(), c.notched) << c.w << "x" << c.h << " " << c.cutouts.size();
        // The stored form of the answer is 1 for notched and -1 for not notched.
        EXPECT_EQ(iPhoneX::isPhoneXValue, c.notched ? 1 : -1);
        if (c.logged) {
            EXPECT_EQ(log.Errors(c.logged), 1u) << c.logged;
        }
        EXPECT_EQ(BF::PanelSlots::isPhoneX(), c.notched);
    }
    // Only a positive answer is kept: a later cut-out is seen; forcing counts too.
    iPhoneX::ResetStatics();
    // The last row left its oversized safe area on the screen, which would make the plain 1920 x
    // 1080 screen count as notched.
    engine::Screen::Reset();
    SetScreen(1920, 1080);
    EXPECT_FALSE(iPhoneX::isPhoneX());
    iPhoneX::IsForceIPhoneX(true);
    EXPECT_TRUE(iPhoneX::isPhoneX());
    iPhoneX::IsForceIPhoneX(false);
    engine::Screen::cutouts({Rect(0, 0, 10, 10)});
    EXPECT_TRUE(iPhoneX::isPhoneX());
    const std::string info = iPhoneX::DebugInfo();
    EXPECT_NE(info.find("cutouts:1"), std::string::npos) << info;
    EXPECT_NE(info.find("Screen.safeArea:"), std::string::npos) << info;
    EXPECT_NE(info.find("isPhoneXValue:1"), std::string::npos) << info;
}

TEST_F(SafeArea, NotchedPanelsAreInsetAndBackgroundsReachBeyondTheEdges) {
    SetScreen(2000, 1000);
    engine::Canvas* canvas = MakeCanvas();
    Panel p = MakePanel(canvas);
    Step();  // the first frame: backgrounds
    // The root loses 55 on each side, 2000 - 110 = 1890 wide. The background is its child, so it
    // must win back those 55 and add 5 to pass the screen edge: -(55 + 5) = -60, giving 1890 + 120
    // = 2010. Vertically there is no inset to win back, so only the 5 remains.
    EXPECT_EQ(p.root->offsetMin(), Vector2(55, 0));
    EXPECT_EQ(p.root->offsetMax(), Vector2(-55, 0));
    EXPECT_EQ(p.bg->offsetMin(), Vector2(-60, -5));
    EXPECT_EQ(p.bg->offsetMax(), Vector2(60, 5));

    // The margin is static and is added to the basic inset: 55 + 10 = 65 for the root, and -(65 +
    // 5) = -70 for its background.
    iPhoneX::LeftExpond = 10;
    Panel q = MakePanel(canvas);
    Step();
    EXPECT_EQ(q.root->offsetMin(), Vector2(65, 0));
    EXPECT_EQ(q.bg->offsetMin(), Vector2(-70, -5));
    // The shared margin takes effect at the next Refresh of the others.
    EXPECT_EQ(p.root->offsetMin(), Vector2(55, 0));
    // The result tells whether the object carries an iPhoneX; p's root does, so it is refreshed
    // and picks up the new margin.
    EXPECT_TRUE(BF::PanelSlots::refreshSafeArea(*p.root->sceneObject()));
    EXPECT_EQ(p.root->offsetMin(), Vector2(65, 0));
    EXPECT_FALSE(BF::PanelSlots::refreshSafeArea(*p.bg->sceneObject()));  // no iPhoneX there
}

TEST_F(SafeArea, BackgroundWalk) {
    SetScreen(2000, 1000);
    engine::Canvas* canvas = MakeCanvas();
    SceneObject* root = UI("Panel", canvas->transform());
    Stretch(Rt(root));
    // A full-screen holder without a graphic is searched; its marked child is a background.
    SceneObject* holder = UI("Holder", root->transform());
    Stretch(Rt(holder));
    SceneObject* marked = UI("Marked", holder->transform());
    Stretch(Rt(marked));
    marked->AddComponent<BF::XBG>();
    // A fitted background gets the aspect cover instead of offsets.
    SceneObject* fitted = UI("Fitted", root->transform());
    Stretch(Rt(fitted));
    fitted->AddComponent<engine::Image>();
    fitted->AddComponent<engine::AspectRatioFitter>();
    // Not full screen: left alone, and not searched.
    SceneObject* part = UI("Part", root->transform());
    SceneObject* inner = UI("Inner", part->transform());
    Stretch(Rt(inner));
    inner->AddComponent<engine::Image>();

    // Added after the whole tree is built, because the search runs on the component's first frame.
    root->AddComponent<iPhoneX>();
    Step();
    // Holder fills the root exactly, so Marked needs the same offsets as a direct child. Holder
    // itself has to stay at zero, or the two shifts would add up.
    EXPECT_EQ(Rt(marked)->offsetMin(), Vector2(-60, -5));
    EXPECT_EQ(Rt(holder)->offsetMin(), Vector2(0, 0));
    EXPECT_EQ(Rt(fitted)->offsetMin(), Vector2(0, 0));
    EXPECT_NE(fitted->GetComponent<BF::AspectFullScreen>(), nullptr);
    // The fitter is replaced, not joined, by AspectFullScreen, so two components do not both size
    // the same rect.
    EXPECT_EQ(fitted->GetComponent<engine::AspectRatioFitter>(), nullptr);
    EXPECT_EQ(Rt(inner)->offsetMin(), Vector2(0, 0));
}

TEST_F(SafeArea, OnANonNotchedScreenTheComponentRemovesItself) {
    SetScreen(1920, 1080);
    engine::Canvas* canvas = MakeCanvas();
    SceneObject* root = UI("Panel", canvas->transform());
    Stretch(Rt(root));
    // An odd offset that serves as a trace: if the component wrote any inset before removing
    // itself, the 3s would be gone.
    Rt(root)->offsetMin(Vector2(3, 3));
    root->AddComponent<iPhoneX>();
    Step();
    EXPECT_EQ(root->GetComponent<iPhoneX>(), nullptr);
    EXPECT_EQ(Rt(root)->offsetMin(), Vector2(3, 3));
}

TEST_F(SafeArea, StateSwitchersFollowTheNotchAndTheLandscapeSide) {
    SetScreen(2400, 1080);
    engine::Screen::orientation(ScreenOrientation::LandscapeLeft);
    engine::Canvas* canvas = MakeCanvas();
    // Three states for this one: 0 without a notch, 1 with the notch on the left, 2 on the right.
    // The iPhoneXSR below has two, since it ignores the side.
    auto* lr = Switcher<BF::iPhoneXLR>(canvas->transform(), 3);
    auto* sr = Switcher<BF::iPhoneXSR>(canvas->transform(), 2);
    EXPECT_FALSE(lr->isSetStart);
    EXPECT_EQ(lr->CurrentState(), 0);  // the stored answers: not notched yet
    Step();
    EXPECT_EQ(lr->CurrentState(), 1);
    EXPECT_EQ(sr->CurrentState(), 1);

    engine::Screen::orientation(ScreenOrientation::LandscapeRight);
    // Turning the screen alone changes nothing; the switchers are updated by the shared late-frame
    // callback, so a Step has to pass.
    EXPECT_EQ(lr->CurrentState(), 1);
    Step();
    EXPECT_EQ(lr->CurrentState(), 2);
    EXPECT_EQ(sr->CurrentState(), 1);

    // The static orientation overrides the engine's. Here Left wins while the screen says
    // LandscapeRight, and next Right wins while the screen says LandscapeLeft.
    iPhoneX::orientation = iPhoneX::Orientation::Left;
    Step();
    EXPECT_EQ(lr->CurrentState(), 1);
    iPhoneX::orientation = iPhoneX::Orientation::Right;
    engine::Screen::orientation(ScreenOrientation::LandscapeLeft);
    EXPECT_FALSE(iPhoneX::isLeftPhoneX());
    Step();
    EXPECT_EQ(lr->CurrentState(), 2);

    // A switcher enabled later takes the stored answers at once.
    auto* late = Switcher<BF::iPhoneXLR>(canvas->transform(), 3);
    EXPECT_EQ(late->CurrentState(), 2);

    // One callback serves all enabled switchers. It exists as long as the shared list has entries
    // and goes when the last one is disabled.
    EXPECT_TRUE(BF::LHScreen::late_update_frame);
    for (auto* s : std::initializer_list<BF::LHScreen*>{lr, sr, late}) s->sceneObject()->SetActive(false);
    EXPECT_TRUE(BF::LHScreen::lists.empty());
    EXPECT_FALSE(BF::LHScreen::late_update_frame);
}

TEST_F(SafeArea, PanelLoadsAndRefreshIPhoneXsInsetNotchedPanels) {
    SetScreen(2000, 1000);
    uitest::UIRoot root;
    root.Start();
    root.AddPanel<paneltest::TestPanel>("UIShopPanel", [](SceneObject& go, paneltest::TestPanel&) {
        Rt(&go)->anchorMin = Vector2(0, 0);  // the asset stretches its root
        Rt(&go)->anchorMax = Vector2(1, 1);
        go.AddComponent<iPhoneX>();
    });
    root.ui->ShowPanel("UIShopPanel");
    BF::UIPanelBase* panel = BF::UISystem::Get("UIShopPanel");
    ASSERT_NE(panel, nullptr);
    RectTransform* rt = Rt(panel);
    // No Step comes between showing the panel and this check, so the insets must be in place once
    // ShowPanel returns.
    EXPECT_EQ(rt->offsetMin(), Vector2(55, 0));
    EXPECT_EQ(rt->offsetMax(), Vector2(-55, 0));
    // The shared margins reach every panel at once through RefreshIPhoneXs,
    // with the insets Refresh gives on a notched device.
    iPhoneX::RightExpond = 20;
    iPhoneX::RefreshIPhoneXs();
    // 55 + 20 = 75; the right offset is negative because it points inward from the right edge.
    EXPECT_EQ(rt->offsetMax(), Vector2(-75, 0));
}

TEST_F(SafeArea, OverlayKeepsItsInstanceAndMirrorsForTheRightSide) {
    SceneObject* go = UI("Overlay");
    auto* o = go->AddComponent<BF::IPhoneXOverlay>();
    EXPECT_EQ(BF::IPhoneXOverlay::instance.get(), o);
    o->isRightLandscape = true;
    Step();
    // A negative x scale flips the overlay left to right; the flag is read on the next frame, not
    // when it is set.
    EXPECT_EQ(go->transform()->localScale(), engine::Vector3(-1, 1, 1));
    o->isRightLandscape = false;
    Step();
    EXPECT_EQ(go->transform()->localScale(), engine::Vector3(1, 1, 1));
    // Only the component is destroyed here; its object stays in the fixture's list and is cleaned
    // up there.
    engine::Object::DestroyImmediate(o);
    EXPECT_EQ(BF::IPhoneXOverlay::instance.get(), nullptr);
}

// A switcher whose state change (run while it is being enabled) disables it
// again is not left in the shared list, and the shared callback ends with it.
TEST_F(SafeArea, StateSwitcherDisabledByItsOwnStateChangeLeavesTheList) {
    SetScreen(2400, 1080);
    engine::Canvas* canvas = MakeCanvas();
    auto* lr = Switcher<BF::iPhoneXLR>(canvas->transform(), 3);
    Step();  // the stored answers are now: notched
    ASSERT_EQ(lr->CurrentState(), 1);
    lr->sceneObject()->SetActive(false);
    ASSERT_TRUE(BF::LHScreen::lists.empty());
    SceneObject* go = lr->sceneObject();
    // Added while the switcher is off, so it first runs inside the SetActive(true) below and
    // switches the object off in the middle of its own enabling.
    lr->onStateChange.AddListener([go] { go->SetActive(false); });
    go->SetActive(true);
    EXPECT_FALSE(lr->isActiveAndEnabled());
    EXPECT_TRUE(BF::LHScreen::lists.empty());
    EXPECT_FALSE(BF::LHScreen::late_update_frame);

    // One switcher's change disabling a later one in the same late frame: the
    // later one has left the list and is not switched.
    auto* first = Switcher<BF::iPhoneXLR>(canvas->transform(), 3);
    auto* second = Switcher<BF::iPhoneXLR>(canvas->transform(), 3);
    // Both must start at 1, or the final 1 of the second would not show that it was left out.
    ASSERT_EQ(second->CurrentState(), 1);
    SceneObject* secondGo = second->sceneObject();
    // The first switcher joined the list earlier, so its change to 2 comes before the second one's
    // turn. The loop therefore has to cope with the list shrinking while it runs.
    first->onStateChange.AddListener([secondGo] { secondGo->SetActive(false); });
    engine::Screen::orientation(ScreenOrientation::LandscapeRight);
    Step();
    EXPECT_EQ(first->CurrentState(), 2);
    EXPECT_EQ(second->CurrentState(), 1);
}

// The hot-update code sets margins and applies insets through the static
// operations by name.
TEST_F(SafeArea, StaticOperationsAreCallableByName) {
    SetScreen(2000, 1000);
    engine::Canvas* canvas = MakeCanvas();
    Panel p = MakePanel(canvas);
    Step();
    const rt::Type* type = rt::Registry::Instance().FindType("BF.iPhoneX");
    ASSERT_NE(type, nullptr);
    // Returns null after recording a failure, so each block below is skipped when its name is not
    // registered and the others still run.
    auto method = [&](const char* name) {
        const rt::MethodInfo* m = type->GetMethod(name);
        EXPECT_NE(m, nullptr) << name;
        return m;
    };
    // Static methods take an empty object as their target.
    const rt::Object none;
    if (auto* m = method("Set")) {
        auto size = rt::New<iPhoneX::SideSize>();
        size->left = 30;
        // Set replaces the insets instead of adding to them: the 55 from the first frame becomes
        // 30. A null size, passed next, counts as no inset at all.
        m->Call(none, engine::Handle<RectTransform>(p.root), size);
        EXPECT_EQ(p.root->offsetMin(), Vector2(30, 0));
        m->Call(none, engine::Handle<RectTransform>(p.root), rt::Ref<iPhoneX::SideSize>());
        EXPECT_EQ(p.root->offsetMin(), Vector2(0, 0));
    }
    if (auto* m = method("isFullScreen")) {
        EXPECT_TRUE(m->Call(none, engine::Handle<RectTransform>(p.bg)).As<bool>());
        EXPECT_FALSE(m->Call(none, engine::Handle<RectTransform>()).As<bool>());
    }
    if (auto* m = method("SetFullScreen")) {
        // This one needs an instance, hence the boxed component as target. The offsets are still
        // 55 + 5 although Set has just cleared the root's.
        m->Call(engine::Box(p.x), engine::Handle<RectTransform>(p.bg), Vector2(0, 0), Vector2(0, 0));
        EXPECT_EQ(p.bg->offsetMin(), Vector2(-60, -5));
    }
    if (auto* m = method("CheckIsPhoneX")) m->Call(none);
    EXPECT_EQ(iPhoneX::isPhoneXValue, 1);
}

}  // namespace
}  // namespace screentest
