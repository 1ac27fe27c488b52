// An effect's renderers follow the sorting order of the canvas that holds it.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "core/timers/TimerMgrObj.h"
#include "core/uitools/UIHelper.h"
#include "core/uitools/UISeams.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Renderer.h"
#include "engine/ui/canvas/Canvas.h"
#include "uiinput/UIEventSystem.h"
#include "uiinput/UIFxRQGraphic.h"

namespace {

using namespace BF;
using engine::SceneObject;

class Driver : public engine::Behaviour {
protected:
    void LateUpdate() override {
        if (auto& m = TimerMgrObj::Instance()) m->LateUpdate();
    }
};

class FxSorting : public enginetest::EngineTest {
protected:
    FxSorting() {
        TimerMgrObj::CreateInstance();
        SceneObject::Create("driver")->AddComponent<Driver>();
        canvas = SceneObject::CreateUI("canvas")->AddComponent<engine::Canvas>();
        canvas->sortingOrder(10);
    }
    ~FxSorting() override { TimerMgrObj::Instance()->DestroySelf(); }
    // An effect under the canvas with a mesh renderer on itself and an inactive child.
    SceneObject* Effect() {
        SceneObject* fx = SceneObject::Create("fx");
        fx->transform()->SetParent(canvas->transform(), false);
        fx->AddComponent<engine::MeshRenderer>();
        SceneObject* child = SceneObject::Create("child");
        child->transform()->SetParent(fx->transform(), false);
        inner = child->AddComponent<engine::MeshRenderer>();
        child->SetActive(false);
        return fx;
    }
    engine::Canvas* canvas = nullptr;
    engine::MeshRenderer* inner = nullptr;
};

TEST_F(FxSorting, FollowsTheCanvasOrderAcrossAChange) {
    SceneObject* fx = Effect();
    auto* s = fx->AddComponent<UIFxRQGraphic>();
    s->relativeSortingOrder = 2;
    Frame();
    auto* own = fx->GetComponent<engine::MeshRenderer>();
    EXPECT_EQ(s->canvas.get(), canvas);  // the nearest canvas above it
    EXPECT_EQ(own->sortingOrder(), 12);
    EXPECT_EQ(inner->sortingOrder(), 12);  // inactive ones too
    canvas->sortingOrder(20);
    Frame();
    EXPECT_EQ(own->sortingOrder(), 22);
    EXPECT_EQ(s->lastOrderInLayer, 22);
    // A renderer added later is not collected.
    SceneObject* late = SceneObject::Create("late");
    late->transform()->SetParent(fx->transform(), false);
    auto* lateR = late->AddComponent<engine::MeshRenderer>();
    canvas->sortingOrder(30);
    Frame();
    EXPECT_EQ(own->sortingOrder(), 32);
    EXPECT_EQ(lateR->sortingOrder(), 0);
    // The canvas it follows gone: the component switches itself off.
    auto* other = SceneObject::CreateUI("other")->AddComponent<engine::Canvas>();
    s->canvas = other;
    Frame();
    EXPECT_EQ(own->sortingOrder(), 2);
    engine::Object::DestroyImmediate(other->sceneObject());
    Frame();
    EXPECT_FALSE(s->enabled());
}

TEST_F(FxSorting, TheUIToolsSlotBindsAnEffect) {
    const UIToolSlots before = UIToolSlots::current();
    InstallRaycasterSlots();
    SceneObject* fx = Effect();
    fx->transform()->SetParent(nullptr, false);  // no canvas above it
    auto* other = SceneObject::CreateUI("other")->AddComponent<engine::Canvas>();
    other->sortingOrder(4);
    ASSERT_TRUE(UIToolSlots::current().SetEffectSorting);
    UIToolSlots::current().SetEffectSorting(fx, other, 3);
    UIToolSlots::current().SetEffectSorting(nullptr, other, 3);  // logged, nothing done
    Frame();
    ASSERT_NE(fx->GetComponent<UIFxRQGraphic>(), nullptr);
    EXPECT_EQ(fx->GetComponent<engine::MeshRenderer>()->sortingOrder(), 7);
    // No canvas at all: it switches itself off.
    SceneObject* lone = SceneObject::Create("lone");
    auto* ls = lone->AddComponent<UIFxRQGraphic>();
    Frame();
    EXPECT_FALSE(ls->enabled());
    UIToolSlots::Install(before);
}

}  // namespace
