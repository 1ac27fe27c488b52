// A piece dragged over drop targets by a scripted pointer through the
// framework's dispatch, on a camera canvas seen one unit a pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "app/host/ILScriptor.h"
#include "engine/physics/Colliders.h"
#include "engine/tween/Tween.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "ui/widgets/DragDropItem.h"
#include "uiinput/tests/UiEventFixture.h"

namespace dragdroptest {
namespace {

using namespace engine;

// Two empty script types that differ only in their registered names. The tests expect a target
// hosting TQ.DeployItem to be reported and one hosting TQ.Other to be passed over.
class Deploy : public rt::Instance {};
class Other : public rt::Instance {};

// The fixture's constructor calls this for every test. The static initialiser runs once per
// process, so the module is added to the shared registry a single time.
void RegisterHotTypes() {
    static const bool done = [] {
        rt::ModuleBuilder m("DragDropItemTests");
        rt::Class<Deploy>(m, "TQ.DeployItem");
        rt::Class<Other>(m, "TQ.Other");
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return true;
    }();
    (void)done;
}

class DragDropItemTest : public uievents::UiEventTest {
protected:
    // The hot types are registered before Host creates one, and Start runs last, once the piece,
    // its collider and its callbacks are in place.
    DragDropItemTest() {
        RegisterHotTypes();
        TweenDriver::SetManualUpdate(true);
        Build(uievents::Flavour::Framework);
        // A half height of 32 shows 64 units centred on (32, 32), so canvas position (20, 0) lies
        // at world and screen (52, 32). Targets are given in canvas positions and pointers in
        // pixels; the two differ by 32 on both axes.
        camera->orthographicSize(32);
        camera->transform()->position(Vector3{32, 32, -10});
        canvas->renderMode(RenderMode::ScreenSpaceCamera);
        canvas->worldCamera(camera);
        plane = Child(canvas, "Plane", {64, 64}, {0, 0});
        pieceGo = Item<void>("Piece", {0, 0}, {8, 8}, plane);
        Collide(pieceGo);
        Host<Deploy>(pieceGo);  // never its own target
        piece = pieceGo->AddComponent<BF::DragDropItem>();
        piece->m_DraggingPlane = plane;
        piece->graphic = pieceGo->GetComponent<Image>();
        piece->modelPivot = pieceGo->transform();
        // A null argument is recorded as "none", so a test can tell a call over nothing from no
        // call.
        piece->MoveCallBack = [this](SceneObject* go) { moved.push_back(go ? go->name() : "none"); };
        piece->EndCallBack = [this](SceneObject* go) { ended.push_back(go ? go->name() : "none"); };
        MouseAt({32, 32});
        Start();
    }
    // The tween driver is static state shared between tests: tweens still running are killed
    // before manual mode ends, or their callbacks could reach into a destroyed fixture.
    ~DragDropItemTest() override {
        TweenDriver::KillAll();
        TweenDriver::SetManualUpdate(false);
    }
    // The collider copies sizeDelta at this moment, so the rect must have its size before the
    // call.
    static void Collide(SceneObject* go) {
        auto* c = go->AddComponent<BoxCollider2D>();
        c->size(static_cast<RectTransform*>(go->transform())->sizeDelta());
    }
    template <class T>
    static void Host(SceneObject* go) {
        go->AddComponent<zel::ILScriptor>()->SetInstance(rt::Object(rt::New<T>()));
    }
    // A drop target 12 x 12 at canvas position `pos`.
    template <class T>
    SceneObject* Target(const std::string& name, Vector2 pos, bool graphic = true) {
        // Without a graphic the object is a bare rect that still gets its collider and host, so
        // only the missing graphic can make the drag pass it over.
        SceneObject* go =
            graphic ? Item<void>(name, pos, {12, 12}) : Child(canvas, name, {12, 12}, pos)->sceneObject();
        Collide(go);
        if constexpr (!std::is_same_v<T, void>) Host<T>(go);
        return go;
    }
    // The path starts at the fixture's pointer position (32, 32) and takes four equal moves, one
    // frame each: for p = (52, 32) x runs 37, 42, 47, 52.
    void DragTo(Vector2 p) {
        Press();
        Step();
        for (int i = 1; i <= 4; ++i) {
            MouseAt(Vector2{32, 32} + (p - Vector2{32, 32}) * (float(i) / 4));
            Step();
        }
        Release();
        Step();
    }

    RectTransform* plane = nullptr;
    SceneObject* pieceGo = nullptr;
    BF::DragDropItem* piece = nullptr;
    std::vector<std::string> moved, ended;
    testsupport::LogCapture logs;
};

TEST_F(DragDropItemTest, DropOnOverlappingTargetsGetsTheFirstDeployItemInRaycastOrder) {
    Target<Deploy>("Bare", {20, 0}, false);  // no graphic: skipped
    Target<Other>("Other", {20, 0});
    // The drop is at canvas (20, 0). First spans x 15 to 27 and Second 13 to 25, so both hold the
    // pointer and hit order decides. The first move, at canvas x 5, touches neither.
    Target<Deploy>("First", {21, 0});
    Target<Deploy>("Second", {19, 1});
    DragTo({52, 32});
    EXPECT_EQ(pieceGo->transform()->parent(), plane);
    EXPECT_EQ(pieceGo->transform()->position().x, 52);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], "First");
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.back(), "First");
    EXPECT_EQ(moved.front(), "none");  // a quarter of the way: over nothing but itself
}

TEST_F(DragDropItemTest, DropOnEmptySpaceGetsNone) {
    Target<Deploy>("Far", {-20, -20});
    DragTo({32, 56});
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], "none");
}

TEST_F(DragDropItemTest, HitsBeyondTheTenthAreNotSeen) {
    for (int i = 0; i < 10; ++i) Target<Other>("Other" + std::to_string(i), {20, 0});
    Target<Deploy>("Eleventh", {20, 0});
    // The piece itself is one of the ten hits: the eleventh target is out of reach.
    DragTo({52, 32});
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], "none");
    // By name, at a screen point.
    EXPECT_EQ(piece->FindColliderGameObject({52, 50, 0}), nullptr);
}

TEST_F(DragDropItemTest, KeepsTheGrabPointUnderThePointer) {
    MouseAt({35, 30});  // 3 right and 2 below the centre
    Press();
    Step();
    MouseAt({45, 40});
    Step();
    MouseAt({50, 50});
    Step();
    // The pointer at (50, 50) less the grab offset (3, -2) puts the centre at (47, 52).
    EXPECT_EQ(pieceGo->transform()->position().x, 47);
    EXPECT_EQ(pieceGo->transform()->position().y, 52);
    Release();
    Step();
    // The piece stays where it was dropped.
    EXPECT_EQ(pieceGo->transform()->position().x, 47);
}

TEST_F(DragDropItemTest, MoveToPosTwiceRunsOnlyTheSecondCallback) {
    std::vector<int> done;
    piece->MoveToPos({10, 0, 0}, 0.5f, [&] { done.push_back(1); });
    piece->MoveToPos({-10, 4, 0}, 0.5f, [&] { done.push_back(2); });
    // Eight steps of 0.125 make 1 second, twice the duration, so a surviving first tween would
    // also have ended and recorded 1.
    for (int i = 0; i < 8; ++i) TweenDriver::Instance()->ManualUpdate(0.125f, 0.125f);
    EXPECT_EQ(done, std::vector<int>{2});
    EXPECT_EQ(pieceGo->transform()->localPosition(), (Vector3{-10, 4, 0}));
}

TEST_F(DragDropItemTest, LongPressHeldStillFiresOnceAndTheReleaseIsNoClick) {
    std::vector<std::string> got;
    piece->onLongPress.AddListener([&] { got.push_back("long"); });
    piece->onClick.AddListener([&] { got.push_back("click"); });
    piece->onPointUp.AddListener([&] { got.push_back("up"); });
    Press();
    Step(0.1);
    // The button is held over eleven steps of 0.1 s, yet "long" must come once. The second press
    // below lasts one step and ends as a plain click, with "up" ahead of "click".
    for (int i = 0; i < 10; ++i) Step(0.1);
    Release();
    Step(0.1);
    EXPECT_EQ(got, (std::vector<std::string>{"long", "up"}));
    got.clear();
    Press();
    Step(0.1);
    Release();
    Step(0.1);
    EXPECT_EQ(got, (std::vector<std::string>{"up", "click"}));
}

// Bad input: no camera, a pointer that is not a number, a callback that
// throws, the plane destroyed: logged, never a crash.
TEST_F(DragDropItemTest, MissingPartsAndBadPointsAreLogged) {
    piece->EndCallBack = [](SceneObject*) { throw std::runtime_error("boom"); };
    DragTo({40, 40});
    EXPECT_TRUE(logs.Contains("EndCallBack failed: boom"));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(piece->FindColliderScenelet({nan, 0, 0}), nullptr);
    PointerEventData e;
    e.position = {nan, nan};
    piece->OnDrag(e);
    EXPECT_TRUE(logs.Contains("not finite"));
    piece->graphic = nullptr;
    EXPECT_EQ(piece->FindColliderScenelet({32, 32, 0}), nullptr);
    EXPECT_TRUE(logs.Contains("no camera"));
    piece->m_DraggingPlane = nullptr;
    piece->OnBeginDrag(e);
    EXPECT_TRUE(logs.Contains("no drag plane"));
    // A NaN duration with no callback: nothing is expected of the call but that it returns.
    piece->MoveToPos({0, 0, 0}, nan, nullptr);
}

TEST_F(DragDropItemTest, TargetsAndCamerasDestroyedMidDragAreSurvived) {
    Target<Deploy>("Doomed", {10, 0});
    // The callback destroys the target it is given.
    piece->MoveCallBack = [this](SceneObject* go) {
        moved.push_back(go ? go->name() : "none");
        // The target covers canvas x 4 to 16 and the moves reach 2.5, 5, 7.5 and 10, so it is hit
        // on the second move and destroyed there; the drop at 10 finds nothing.
        if (go) Object::DestroyImmediate(go);
    };
    DragTo({42, 32});
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], "none");
    EXPECT_NE(std::find(moved.begin(), moved.end(), "Doomed"), moved.end());
    Object::DestroyImmediate(camera->sceneObject());
    EXPECT_EQ(piece->FindColliderScenelet({32, 32, 0}), nullptr);
    EXPECT_TRUE(logs.Contains("no camera"));
}

}  // namespace
}  // namespace dragdroptest
