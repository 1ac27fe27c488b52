// Sorted 3D name plates take the UI's panel depths once the types register.
#include <gtest/gtest.h>

#include <memory>

#include "EngineFixture.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/Canvas.h"
#include "grids/diamond/IVirtualZ.h"
#include "runtime/Registry.h"
#include "scene/TitleSystem.h"
#include "ui/panels/PanelDepth.h"

namespace {

class OrderZ : public BF::IVirtualZ {
public:
    float interval() const override { return -1; }
    bool isVZDestroy() const override { return false; }
    bool isVZPause() const override { return false; }
    void isVZPause(bool) override {}
    bool canUnite() const override { return false; }
    float zValue() const override { return 0; }
    int32_t sortingOrder() const override { return order; }
    void SetZ(float, int32_t) override {}
    const rt::Object& vzCustomData() const override { return data; }
    void vzCustomData(rt::Object v) override { data = std::move(v); }
    bool isContain(const BF::xRect&, engine::Vector3&) override { return false; }
    int32_t order = 25;
    rt::Object data;
};

// Hands the bound plate its target through z(). The pointer is raw and not owned, so the OrderZ
// must outlive its use by the system.
class SortedFix : public BF::FixPosition {
public:
    SortedFix(int32_t id, BF::IVirtualZ* z) : FixPosition(id), z_(z) {}
    BF::IVirtualZ* z() override { return z_; }
    BF::IVirtualZ* z_;
};

class TitleDepth : public enginetest::EngineTest {};

TEST_F(TitleDepth, SortedPlatesGetPanelDepthsAboveTheirTarget) {
    BF::TimerMgrObj::CreateInstance();
    (void)rt::Registry::Instance().FrameworkErrors();  // the framework's types registered
    // Stops the test at once if type registration left this hook unset, since the panel depths
    // checked below depend on it.
    ASSERT_TRUE(BF::Title3DSystem::createPanelDepth);
    auto* sys = engine::SceneObject::Create("Titles3D")->AddComponent<BF::Title3DSystem>();
    sys->isSorted = true;
    auto* go = engine::SceneObject::CreateUI("plate");
    auto* root = go->AddComponent<engine::Canvas>();
    auto* childGo = engine::SceneObject::CreateUI("bar");
    childGo->transform()->SetParent(go->transform(), false);
    auto* child = childGo->AddComponent<engine::Canvas>();
    // Gives the child a sorting order of its own, 4, so that it differs from the root canvas and
    // takes a separate depth step.
    child->overrideSorting(true);
    child->sortingOrder(4);
    OrderZ z;
    ASSERT_EQ(
        sys->Bind(std::make_shared<SortedFix>(3, &z), dynamic_cast<engine::RectTransform*>(go->transform())),
        3);
    // The sorting orders are read only after a frame and the timer manager's late update have both
    // run.
    Frame(0.1);
    BF::TimerMgrObj::Instance()->LateUpdate();
    // Panel depths space differing canvases by their own step.
    EXPECT_EQ(root->sortingOrder(), 26);
    // The child lands one step above the root's 26, which is itself one above the target's 25; its
    // earlier 4 plays no part in the sum.
    EXPECT_EQ(child->sortingOrder(), 26 + BF::PanelDepth::space);
    BF::TimerMgrObj::Instance()->DestroySelf();
}

}  // namespace
