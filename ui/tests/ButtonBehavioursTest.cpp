// Pressed looks, slide-dropped clicks and countdown buttons, driven by a
// scripted pointer through the framework's event dispatch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "core/tasks/MainCoroutine.h"
#include "core/timers/TimeReal.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Image.h"
#include "ui/widgets/ButtonPressEffect.h"
#include "uiinput/EmptyGraphic.h"
#include "uiinput/GraphicMaterial.h"
#include "uiinput/GreyObject.h"
#include "uiinput/tests/UiEventFixture.h"

namespace buttonstest {
namespace {

using namespace engine;
using BF::ButtonPressEffect;

// Puts one button at a time under a scripted pointer and runs whole frames by hand. A test makes
// its button with Make, moves or presses the pointer, and calls Tick so that the event system and
// the coroutines see the change. The coroutine runner and the time source are shared by the whole
// process, so the constructor and destructor have to set them up and put them back around each
// test.
class ButtonsTest : public uievents::UiEventTest {
protected:
    ButtonsTest() {
        Screen::SetResolution(256, 256);
        BF::MainCoroutine::CreateInstance();
        Build(uievents::Flavour::Framework);
        MouseAt({128, 128});
        Start();
    }
    ~ButtonsTest() override {
        BF::TimeReal::SetFrameSource({});
        BF::TimeReal::Update();
        BF::TimeReal::SetFrameSource(nullptr);
        BF::MainCoroutine::ReleaseInstance();
    }
    // The order matters: the new frame time is in place before anything reads it, the pointer
    // events are dispatched next, and the coroutines run last, so they see what the events did.
    // The time source captures dt by value because it stays installed after Tick returns. The
    // default of 0.25 has an exact binary form, so eight ticks add up to exactly 2 s.
    void Tick(float dt = 0.25f) {
        Frame(dt);
        BF::TimeReal::SetFrameSource([dt] { return BF::FrameTimes{dt, dt, 0.0f}; });
        BF::TimeReal::Update();
        system->ManualUpdate();
        BF::MainCoroutine::Instance()->Update();
    }
    // A drawn button of 100 x 100 at the screen centre, its components added
    // before it wakes so that their fields are set first.
    template <class T>
    T* Make(const std::function<void(SceneObject&, T&)>& set = nullptr) {
        // On the 256 x 256 screen the button covers 78 to 178 on both axes, so all the pointer
        // positions used in these tests lie on it. The Tick at the end lets the new button go
        // through one full frame before the test touches it.
        RectTransform* rt = Child(canvas, "Btn", {100, 100});
        rt->sceneObject()->SetActive(false);
        rt->sceneObject()->AddComponent<Image>();
        T* c = rt->sceneObject()->AddComponent<T>();
        if (set) set(*rt->sceneObject(), *c);
        rt->sceneObject()->SetActive(true);
        Tick();
        return c;
    }
    // Each pointer change gets a Tick of its own, so that the press, the move and the release are
    // dispatched as separate events and the move falls between the other two.
    void Click(Vector2 from, Vector2 to, int button = 0) {
        MouseAt(from);
        Tick();
        Press(button);
        Tick();
        MouseAt(to);
        Tick();
        Release(button);
        Tick();
    }
    testsupport::LogCapture logs;
};

TEST_F(ButtonsTest, PressShrinksTheTargetAndKeepsTheHitBoxOnScreen) {
    auto* p = Make<ButtonPressEffect>();
    RectTransform* box = p->RaycastBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->sceneObject()->name(), "RaycastBox");
    EXPECT_EQ(box->GetSiblingIndex(), 0);
    EXPECT_NE(box->sceneObject()->GetComponent<BF::EmptyGraphic>(), nullptr);
    int selects = 0, deselects = 0;
    p->onPointerSelect.AddListener([&] { ++selects; });
    p->onPointerDeselect.AddListener([&] { ++deselects; });
    Press();
    Tick();
    EXPECT_EQ(p->transform()->localScale(), (Vector3{0.95f, 0.95f, 0.95f}));
    // The box is a child of the shrunken button, so it is scaled by the inverse: 100 * 0.95 / 0.95
    // = 100. Without this, a press near the rim would leave the pointer outside the button.
    EXPECT_EQ(box->localScale(), (Vector3{1.0f / 0.95f, 1.0f / 0.95f, 0.0f}));
    Release();
    Tick();
    EXPECT_EQ(p->transform()->localScale(), (Vector3{1, 1, 1}));
    EXPECT_EQ(box->localScale(), (Vector3{1, 1, 0})) << "z stays 0 after release";
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(deselects, 1);
    EXPECT_EQ(p->RaycastBox(), box) << "found again, not made twice";
    Object::DestroyImmediate(p->sceneObject());  // its release look runs while the counters live
}

TEST_F(ButtonsTest, GreyedButtonIgnoresThePressButStillRaisesDeselect) {
    auto* p = Make<ButtonPressEffect>([](SceneObject& go, ButtonPressEffect&) {
        go.AddComponent<BF::GraphicMaterial>();
        go.AddComponent<BF::GreyObject>();
    });
    ASSERT_TRUE(p->IsGrey());
    int selects = 0, deselects = 0;
    p->onPointerSelect.AddListener([&] { ++selects; });
    p->onPointerDeselect.AddListener([&] { ++deselects; });
    Press();
    Tick();
    EXPECT_EQ(p->transform()->localScale(), (Vector3{1, 1, 1}));
    Release();
    Tick();
    EXPECT_EQ(selects, 0);
    // The two halves of a press are not symmetric for a grey button: listeners can get a deselect
    // with no select before it, so they must not count on pairs.
    EXPECT_EQ(deselects, 1);
    Object::DestroyImmediate(p->sceneObject());
}

// Calls the handlers directly, so that two presses can come before one release. If the second
// press saved the look again, the release would bring back the pressed one: the object shown,
// state 1 and the scale 0.95.
TEST_F(ButtonsTest, TwoPressesKeepTheLookFromBeforeTheFirst) {
    SceneObject* shown = SceneObject::CreateUI("Shown");
    shown->SetActive(false);
    auto* srGo = SceneObject::Create("SR");
    auto* sr = srGo->AddComponent<BF::StateRoot>();
    // State 0 is the normal look and state 1 the pressed one. The element list is empty, since
    // only the state number is checked.
    sr->States = rt::ArrayOf<rt::Ref<BF::SR::StateConfig>>::New(2);
    for (int i = 0; i < 2; ++i) sr->States.Set(size_t(i), rt::New<BF::SR::StateConfig>());
    sr->elements = rt::ListOf<rt::Ref<BF::SR::Element>>::New();
    auto* p = Make<ButtonPressEffect>([&](SceneObject&, ButtonPressEffect& e) {
        e.useShow = true;
        e.obj_show = shown;
        e.stateSelect = sr;
    });
    PointerEventData e;
    p->OnPointerDown(e);
    EXPECT_TRUE(shown->activeSelf());
    EXPECT_EQ(sr->CurrentState(), 1);
    p->OnPointerDown(e);
    p->OnPointerUp(e);
    EXPECT_FALSE(shown->activeSelf());
    EXPECT_EQ(sr->CurrentState(), 0);
    EXPECT_EQ(p->transform()->localScale(), (Vector3{1, 1, 1}));
    // These two objects are made outside the canvas, so the test removes them itself.
    Object::DestroyImmediate(shown);
    Object::DestroyImmediate(srGo);
}

TEST_F(ButtonsTest, TargetDestroyedMidPressIsNoCrash) {
    RectTransform* target = Child(canvas, "Target", {10, 10});
    // The scale goes to a separate object here, so the button's own scale stays 1 throughout. The
    // target is destroyed between press and release, and the release must cope with having nothing
    // to restore.
    auto* p = Make<ButtonPressEffect>([&](SceneObject&, ButtonPressEffect& e) { e.ScaleTarget(target); });
    Press();
    Tick();
    EXPECT_EQ(target->localScale(), (Vector3{0.95f, 0.95f, 0.95f}));
    Object::DestroyImmediate(target->sceneObject());
    Release();
    Tick();
    EXPECT_EQ(p->transform()->localScale(), (Vector3{1, 1, 1}));
}

TEST_F(ButtonsTest, ButtonExDropsALeftClickThatSlidFourPixels) {
    auto* b = Make<BF::ButtonEx>();
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    // Starting from (100, 100), a left click survives a slide of 3.9 pixels and is dropped from 4
    // on. The move to (97, 97) is only 3 on each axis but sqrt(18) = 4.24 in a straight line, so
    // it is dropped too. Button 1 has no such limit and clicks even after about 45 pixels.
    struct Row {
        Vector2 to;
        int button;
        bool clicks;
    } rows[] = {
        {{103, 100}, 0, true}, {{104, 100}, 0, false}, {{100, 103.9f}, 0, true},
        {{97, 97}, 0, false},  {{104, 100}, 1, true},  {{140, 120}, 1, true},
    };
    for (const Row& r : rows) {
        clicks = 0;
        Click({100, 100}, r.to, r.button);
        EXPECT_EQ(clicks, r.clicks ? 1 : 0) << r.to.x << "," << r.to.y << " button " << r.button;
    }
    Object::DestroyImmediate(b->sceneObject());
}

// Adds a countdown to a plain Button with the label "OK" and a two-state root, where state 1 is
// the locked look. The countdown's fields are filled inside Make's callback, before the button
// wakes. Clicks are counted in a member so that each test can tell a countdown that only unlocks
// from one that also presses.
class DelayTest : public ButtonsTest {
protected:
    DelayTest() {
        auto* srGo = SceneObject::Create("SR");
        sr = srGo->AddComponent<BF::StateRoot>();
        sr->States = rt::ArrayOf<rt::Ref<BF::SR::StateConfig>>::New(2);
        for (int i = 0; i < 2; ++i) sr->States.Set(size_t(i), rt::New<BF::SR::StateConfig>());
        sr->elements = rt::ListOf<rt::Ref<BF::SR::Element>>::New();
        b = Make<Button>([&](SceneObject& go, Button&) {
            RectTransform* label = Child(go.transform(), "Label", {80, 20});
            label->sceneObject()->AddComponent<Text>()->SetText("OK");
            d = go.AddComponent<BF::ButtonDelay>();
            d->button = go.GetComponent<Button>();
            d->buttonText = label->sceneObject()->GetComponent<Text>();
            d->sr = sr;
        });
        b->onClick.AddListener([this] { ++clicks; });
    }
    std::string Label() const { return d->buttonText->GetText(); }
    BF::StateRoot* sr = nullptr;
    Button* b = nullptr;
    BF::ButtonDelay* d = nullptr;
    int clicks = 0;
};

TEST_F(DelayTest, DisabledCountsDownAndUnlocksWithoutPressing) {
    d->SetDelayToDisabled(2);
    EXPECT_EQ(sr->CurrentState(), 1);
    EXPECT_EQ(Label(), "OK(2)");
    std::vector<std::string> labels;
    // Each tick takes off 0.25 s. At 1.5 the label shows 2 and at 0.5 it shows 1; rounding halves
    // to even would show 0 at 0.5. On the eighth tick nothing remains and the plain label returns.
    for (int i = 0; i < 8; ++i) {
        Tick();
        labels.push_back(Label());
    }
    // Remaining 1.75 .. 0 shown with format "0" (halves away from zero).
    EXPECT_EQ(labels, (std::vector<std::string>{"OK(2)", "OK(2)", "OK(1)", "OK(1)", "OK(1)", "OK(1)", "OK(0)",
                                                "OK"}));
    EXPECT_EQ(sr->CurrentState(), 0);
    EXPECT_EQ(clicks, 0);
}

TEST_F(DelayTest, InvokeClicksAtTheEndEvenWhenTheButtonIsNotInteractable) {
    d->SetDelayToInvoke(2);
    EXPECT_EQ(sr->CurrentState(), 0);
    // Seven ticks make 1.75 s, so nothing may happen yet; the eighth reaches 2 s and raises the
    // click. The countdown raises it itself, so the interactable flag, which stops a pointer, does
    // not stop it.
    b->interactable(false);
    for (int i = 0; i < 7; ++i) Tick();
    EXPECT_EQ(clicks, 0);
    Tick();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Label(), "OK");
}

TEST_F(DelayTest, DisablingMidCountResetsLabelAndState) {
    d->SetDelayToDisabled(2);
    Tick();
    d->enabled(false);
    EXPECT_EQ(Label(), "OK");
    EXPECT_EQ(sr->CurrentState(), 0);
    // Ten ticks are 2.5 s, more than the 1.75 s that were left, so a countdown still running would
    // show itself here by changing the label or clicking.
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_EQ(Label(), "OK");
    EXPECT_EQ(clicks, 0);
    d->enabled(true);
    // A delay that is not a number is refused with one log entry and leaves the button unlocked.
    // The count covers the whole test, so it also shows that disabling and enabling logged
    // nothing.
    d->SetDelayToDisabled(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(sr->CurrentState(), 0);
    EXPECT_EQ(logs.count(), 1u);
}

}  // namespace
}  // namespace buttonstest
