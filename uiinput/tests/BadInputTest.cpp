// Faults during delivery: throwing handlers and hooks, objects destroyed or
// the event system disabled mid-delivery, raycasters destroyed during a
// raycast, pointer positions that are not numbers or off screen.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "UiEventFixture.h"

namespace uievents {
namespace {

using V = std::vector<std::string>;

class Thrower : public Behaviour, public IPointerDownHandler {
public:
    void OnPointerDown(PointerEventData&) override { throw std::runtime_error("down failed"); }
};

// Runs an action on pointer down.
class OnDown : public Behaviour, public IPointerDownHandler {
public:
    std::function<void()> action;
    void OnPointerDown(PointerEventData&) override {
        if (action) action();
    }
};

class BadInputTest : public UiEventTest {
protected:
    void SetUp() override {
        Build(Flavour::Framework);
        a = Item("A", {-16, 0});
        Start();
        MouseAt({16, 32});
        Step();
        Take();
    }
    void Click() {
        Press();
        Step();
        Release();
        Step();
    }
    SceneObject* a = nullptr;
};

TEST_F(BadInputTest, AThrowingHandlerOrHookIsReportedAndTheFrameGoesOn) {
    a->AddComponent<Thrower>();
    BF::EventHandler::pointerUpHandler().Add(
        [](SceneObject*, BaseEventData&) -> bool { throw std::runtime_error("hook failed"); }, 0);
    Click();
    EXPECT_EQ(Take(), (V{"A:Down", "A:InitDrag", "A:Up", "A:Click"}));
    EXPECT_EQ(Errors("down failed"), 1u);
    EXPECT_EQ(Errors("hook failed"), 1u);
}

TEST_F(BadInputTest, DestroyingThePressedObjectMidDelivery) {
    auto* d = a->AddComponent<OnDown>();
    d->action = [this] { Object::DestroyImmediate(a); };
    Press();
    Step();
    Release();
    Step();
    MouseAt({48, 32});
    Step();
    EXPECT_EQ(Take(), (V{"A:Down"}));
    EXPECT_EQ(static_cast<BF::StandaloneInputModule*>(module)->PointerOverGameObject(-1), nullptr);
}

TEST_F(BadInputTest, DisablingTheEventSystemMidDelivery) {
    auto* d = a->AddComponent<OnDown>();
    d->action = [this, d] {
        d->action = nullptr;
        system->enabled(false);
    };
    Press();
    Step();
    Release();
    Step();
    // The press in progress ends; switching off left everything hovered.
    EXPECT_EQ(Take(), (V{"A:Down", "A:Exit", "A:InitDrag"}));
    system->enabled(true);
    Step();
    Step();
    Click();
    EXPECT_EQ(Take(), (V{"A:Enter", "A:Down", "A:InitDrag", "A:Up", "A:Click"}));
}

TEST_F(BadInputTest, ARaycasterDestroyedDuringARaycast) {
    auto* hot = SceneObject::Create("Hot")->AddComponent<BF::HotRaycaster>();
    bool destroyed = false;
    hot->onRaycast = [&](PointerEventData&, std::vector<RaycastResult>&) {
        if (!destroyed) {
            destroyed = true;
            Object::DestroyImmediate(canvas->sceneObject()->GetComponent<BF::GraphicRaycaster>());
        }
    };
    // The hot raycaster sorts before the canvas's: it was registered later but ranks by
    // priority, and the raycast order is registration order; either way nothing breaks.
    Click();
    Click();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(BadInputTest, NaNAndOffScreenPointers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    MouseAt({nan, 3});
    Step();
    EXPECT_EQ(Errors("refused"), 1u) << "the source refuses a position that is not a number";
    MouseAt({-500, 1e9f});
    Click();
    EXPECT_EQ(Take(), (V{"A:Exit"}));
    InputSource::PhoneProfile(true);
    Touch t;
    t.fingerId = 0;
    t.position = {nan, nan};
    t.phase = TouchPhase::Began;
    InputSource::SetTouches({t});
    Step();
    t.phase = TouchPhase::Ended;
    InputSource::SetTouches({t});
    Step();
    EXPECT_TRUE(Take().empty());
}

}  // namespace
}  // namespace uievents

namespace uievents {
namespace {

class DestroyOnEnter : public Behaviour, public IPointerEnterHandler {
public:
    void OnPointerEnter(PointerEventData&) override { Object::DestroyImmediate(sceneObject()); }
};

TEST_F(BadInputTest, AnEnteredObjectThatDestroysItself) {
    SceneObject* b = Item<DestroyOnEnter>("B", {16, 0});
    Item("B1", {0, 0}, {10, 10}, b->transform());
    MouseAt({48, 32});
    Step();  // entering B destroys B and its child in the middle of the enter walk
    MouseAt({16, 32});
    Step();
    EXPECT_EQ(Take(), (V{"A:Exit", "B1:Enter", "A:Enter"}));
    EXPECT_EQ(static_cast<BF::StandaloneInputModule*>(module)->PointerOverGameObject(-1), a);
}

}  // namespace
}  // namespace uievents
