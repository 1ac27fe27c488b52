// Turning figures through a real scene camera, the timeline receivers, the
// late-frame followers, the model copies on a tween path and the editor's
// nearest-walkable marker, on a manual frame clock.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "anim/Path.h"
#include "app/host/App.h"
#include "camera/CameraHelpers.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/math/Mathf.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Gizmos.h"
#include "grids/diamond/DimaondGridData.h"
#include "pathfinding/AStartFindTask.h"
#include "pathfinding/FollowTarget.h"
#include "pathfinding/PointPath.h"
#include "pathfinding/STLFindPathTask.h"
#include "pathfinding/SceneTargetSetDir.h"

namespace {

using namespace BF;
using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;

// Fixture that gives each test a scene camera with a main and a role camera, a log capture and a
// clock that moves only when the test steps it. Objects made through Make are destroyed with the
// fixture.
class Facing : public enginetest::EngineTest {
protected:
    // The frame source captures this and reads dt on each TimeReal::Update, so a test changes the
    // frame time just by assigning dt. The members are initialised before this body runs, so the
    // first Update already sees 0.1.
    Facing() {
        TimerMgrObj::CreateInstance();
        TimeReal::SetFrameSource([this] { return FrameTimes{dt, dt, 1}; });
        TimeReal::Update();
        auto* mainGo = Make("main");
        auto* roleGo = Make("role");
        camera = Make("sceneCamera")->AddComponent<SceneCamera>();
        camera->mainCamera = mainGo->AddComponent<engine::Camera>();
        camera->roleCamera = roleGo->AddComponent<engine::Camera>();
    }
    // Destroys objects newest first and before the timer manager that steps them. The handle check
    // skips objects a test has already destroyed. The frame source has to be cleared because its
    // lambda holds this fixture's address.
    ~Facing() override {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (*it) engine::Object::DestroyImmediate(it->get());
        TimeReal::SetFrameSource(nullptr);
        TimerMgrObj::Instance()->DestroySelf();
    }
    SceneObject* Make(const char* name) {
        SceneObject* go = SceneObject::Create(name);
        made.emplace_back(go);
        return go;
    }
    // Time advances first, so the timers run with this frame's dt rather than the previous one.
    void Step() {
        TimeReal::Update();
        TimerMgrObj::Instance()->Update();
    }
    void Late() { TimerMgrObj::Instance()->LateUpdate(); }
    // The heading the camera shows on a transform (camera at rest: its y turn).
    static float Shown(engine::Transform* t) { return engine::Mathf::Repeat(t->localEulerAngles().y, 360); }
    // SetDirty comes after the last Add, so the path is marked as changed once its whole point set
    // is in place.
    zel::Animator::TweenPath* Path(std::vector<Vector3> pts) {
        auto* tween = Make("path")->AddComponent<zel::Animator::TweenPath>();
        for (auto p : pts) tween->path->points.Add(p);
        tween->path->SetDirty();
        return tween;
    }

    // Declared before app, so it is constructed earlier and destroyed later, and covers the
    // application's start and end as well.
    testsupport::LogCapture log;
    App app;
    float dt = 0.1f;
    SceneCamera* camera = nullptr;
    std::vector<engine::Handle<SceneObject>> made;
};

// ---- SceneTargetSetDir

TEST_F(Facing, StartsDisabledAndATurnToTheCurrentHeadingSnapsAtOnce) {
    auto* dir = Make("figure")->AddComponent<SceneTargetSetDir>();
    dir->sceneCamera = camera;
    EXPECT_FALSE(dir->enabled());
    dir->SetAngle(40);
    EXPECT_NEAR(Shown(dir->transform()), 40, 1e-3);
    // A turn of zero degrees still enables the component; the first step then snaps, clears the
    // velocity and disables it again.
    dir->RotTo(40, 270);
    EXPECT_TRUE(dir->enabled());
    Step();
    EXPECT_FALSE(dir->enabled());
    EXPECT_EQ(dir->angle, 40);
    EXPECT_EQ(dir->currentVelocity, 0);
}

// The rows cross 0 in both directions and include turns that need many frames. From 90 to 300 the
// short way is -150 degrees; at 45 degrees a second and 0.1 s a frame the cap is 4.5 degrees, so
// it takes at least 34 frames.
TEST_F(Facing, TurnsTheShortWayUnderTheSpeedCapAndSnapsAtTheEnd) {
    struct Case {
        float from, to, speed;
    } cases[] = {{10, 350, 270}, {350, 10, 270}, {0, 170, 90}, {90, 300, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        auto* dir = Make("figure")->AddComponent<SceneTargetSetDir>();
        dir->sceneCamera = camera;
        dir->SetAngle(c.from);
        dir->RotTo(c.to, c.speed);
        const float total = std::fabs(engine::Mathf::DeltaAngle(c.from, c.to));
        float last = c.from, travelled = 0;
        int frames = 0;
        // The frame limit turns a heading that never settles into a failed check instead of an
        // endless loop.
        while (dir->enabled() && frames < 1000) {
            Step();
            // DeltaAngle keeps a step across 0 small: 2 to 358 counts as -4. Summing absolute
            // steps also exposes overshoot, since swinging back would add to the total.
            const float step = engine::Mathf::DeltaAngle(last, dir->angle);
            EXPECT_LE(std::fabs(step), c.speed * dt + 1e-3f);  // the cap
            travelled += std::fabs(step);
            last = dir->angle;
            ++frames;
        }
        EXPECT_FALSE(dir->enabled());
        EXPECT_EQ(dir->angle, c.to);
        EXPECT_NEAR(travelled, total, 0.05f);  // never the long way round
        EXPECT_NEAR(Shown(dir->transform()), engine::Mathf::Repeat(c.to, 360), 1e-2);
    }
}

// NaN compares false with everything, so a heading that became NaN could never be found close to
// its target and the turn would not end. The single error expected at the end belongs to the
// refused target; the bad speed and frame time add none with that text.
TEST_F(Facing, ABadFrameTimeOrSpeedLeavesNoNaNHeading) {
    auto* dir = Make("figure")->AddComponent<SceneTargetSetDir>();
    dir->SetAngle(0);
    dir->RotTo(90, NAN);
    dt = NAN;
    Step();
    EXPECT_TRUE(std::isfinite(dir->angle));
    dt = 0.1f;
    for (int i = 0; i < 100 && dir->enabled(); ++i) Step();
    EXPECT_EQ(dir->angle, 90);  // no usable cap: an uncapped turn, which still ends
    dir->RotTo(NAN, 90);        // refused, logged
    EXPECT_EQ(dir->setAngle, 90);
    EXPECT_EQ(log.Errors("not a number"), 1u);
}

TEST_F(Facing, ACameraDestroyedMidTurnIsSkipped) {
    auto* dir = Make("figure")->AddComponent<SceneTargetSetDir>();
    dir->sceneCamera = camera;
    dir->RotTo(90, 270);
    // Destroys the component that dir still refers to. The turn itself must go on, with only the
    // display through the camera left out. The fixture's camera pointer must not be used after
    // this.
    engine::Object::DestroyImmediate(camera->sceneObject());
    Step();
    EXPECT_GT(dir->angle, 0);
}

// ---- SetTargetDir and TargetPathMove

TEST_F(Facing, SetTargetDirTurnsTheFigureThroughTheCamera) {
    auto* dir = Make("figure")->AddComponent<SetTargetDir>();
    dir->sceneCamera = camera;
    dir->SetFloat(135);
    EXPECT_EQ(dir->angle, 135);
    EXPECT_NEAR(Shown(dir->transform()), 135, 1e-3);
    // The heading is read in the role camera's frame and shown in the main
    // camera's: turning the role camera by 30 shows 30 less.
    camera->roleCamera->transform()->eulerAngles({0, 30, 0});
    // The value is the same as before but the role camera has turned, so the call must work out
    // the heading again: 135 - 30 = 105.
    dir->SetFloat(135);
    EXPECT_NEAR(Shown(dir->transform()), 105, 1e-2);
}

TEST_F(Facing, TargetPathMoveEndsOnTheLastPointAndSmoothsOnlyAfterTheFirstCall) {
    auto* dir = Make("figure")->AddComponent<SetTargetDir>();
    dir->sceneCamera = camera;
    dir->transform()->position({0, 0, -3});
    auto* mover = Make("mover")->AddComponent<TargetPathMove>();
    mover->target = dir;
    mover->tweenPath = Path({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
    // Live paths are counted against this baseline, so paths held elsewhere do not upset the
    // checks.
    const int32_t before = PointPath::LiveCount();
    mover->SetFloat(1);
    EXPECT_EQ(PointPath::LiveCount(), before + 1);  // one path, built on first use
    EXPECT_EQ(dir->transform()->position(), (Vector3{4, 4, -3}));
    EXPECT_NEAR(dir->angle, 0, 1e-3);  // facing +y, set without smoothing
    Frame(0.1);                        // the engine's frame time for the smoothing
    // The two segments are 4 long each, so 0.25 of 8 is 2 units along the first one: (2, 0), with
    // the figure's own z of -3 kept. The heading must lie strictly between the old 0 and the new
    // 90.
    mover->SetFloat(0.25f);            // on the first segment, facing +x (90)
    EXPECT_EQ(dir->transform()->position(), (Vector3{2, 0, -3}));
    EXPECT_GT(dir->angle, 0);
    EXPECT_LT(dir->angle, 90);  // smoothed from the previous heading
    mover->enabled(false);
    mover->enabled(true);  // enabling again forgets the heading
    mover->SetFloat(0.25f);
    EXPECT_NEAR(dir->angle, 90, 1e-3);
    engine::Object::DestroyImmediate(mover);
    EXPECT_EQ(PointPath::LiveCount(), before);  // its reference went back
}

TEST_F(Facing, TargetPathMoveWithoutATargetOrPathDoesNothing) {
    auto* mover = Make("mover")->AddComponent<TargetPathMove>();
    mover->SetFloat(0.5f);  // no target
    auto* dir = Make("figure")->AddComponent<SetTargetDir>();
    mover->target = dir;
    // The target is now set but the path is not, so this reaches a later case than the call above.
    mover->SetFloat(0.5f);  // no tween path: an empty path, nothing moves
    EXPECT_EQ(dir->transform()->position(), (Vector3{0, 0, 0}));
    mover->SetFloat(NAN);
    EXPECT_EQ(dir->angle, 0);
}

// ---- FixEulerAngles and FollowTarget

TEST_F(Facing, FixEulerAnglesStandsJustInFrontOfItsParentUnturned) {
    auto* parent = Make("parent");
    parent->transform()->position({1, 2, 5});
    parent->transform()->eulerAngles({0, 0, 45});
    auto* child = SceneObject::Create("child");
    child->transform()->SetParent(parent->transform(), false);
    child->transform()->localPosition({3, 0, 0});
    auto* fix = child->AddComponent<FixEulerAngles>();
    // The offset of 3 turned by 45 degrees puts the child near (3.12, 4.12, 5). The late call must
    // keep x and y, move z to the parent's 5 - 0.5 and undo the inherited turn.
    const Vector3 before = child->transform()->position();
    Late();
    Late();  // the list's late call runs from the frame after it registered
    const Vector3 p = child->transform()->position();
    EXPECT_NEAR(p.x, before.x, 1e-4);
    EXPECT_NEAR(p.y, before.y, 1e-4);
    EXPECT_NEAR(p.z, 4.5f, 1e-4);
    const Vector3 e = child->transform()->eulerAngles();
    // DeltaAngle accepts a turn reported as just under 360 as well as one near 0.
    EXPECT_NEAR(engine::Mathf::DeltaAngle(0, e.z), 0, 1e-3);
    EXPECT_EQ(fix->tt, child->transform());
}

TEST_F(Facing, FollowTargetTakesTheTargetsPlaceWithAndWithoutFixedZ) {
    auto* lead = Make("lead");
    auto* follower = Make("follower")->AddComponent<FollowTarget>();
    follower->target = lead->transform();
    lead->transform()->position({3, 4, 7});
    Late();
    Late();
    // With isFixZ left at its default only x and y follow and z is held at -20; once it is off,
    // the target's z of 7 is taken too.
    EXPECT_EQ(follower->transform()->position(), (Vector3{3, 4, -20}));
    follower->isFixZ = false;
    lead->transform()->position({-1, 2, 7});
    // One late call is enough now, because the follower registered frames ago.
    Late();
    EXPECT_EQ(follower->transform()->position(), (Vector3{-1, 2, 7}));
    engine::Object::DestroyImmediate(lead);  // destroyed mid-step: skipped
    Late();
    EXPECT_EQ(follower->transform()->position(), (Vector3{-1, 2, 7}));
}

// ---- TweenPathModel

TEST_F(Facing, TweenPathModelKeepsOneCopyOnEachPoint) {
    auto* model = Make("model");
    auto* host = Make("host")->AddComponent<TweenPathModel>();
    host->scene = camera;
    host->model = model;
    host->tweenPath = Path({{0, 0, 0}, {1, 2, 0}, {3, 4, 0}});
    // Without this the five children would count as copies of another template and be replaced,
    // and the test would not show the trimming from five to three.
    host->lastModel = model;  // the children below are its copies
    for (int i = 0; i < 5; ++i) SceneObject::Create("old")->transform()->SetParent(host->transform(), false);
    // Called directly, so the result does not depend on when the timer list first runs the
    // component.
    host->LateUpdateNow();
    ASSERT_EQ(host->transform()->childCount(), 3);
    EXPECT_EQ(host->transform()->GetChild(2)->position(), (Vector3{3, 4, -10}));
    EXPECT_NEAR(Shown(host->transform()->GetChild(1)), 30, 1e-3);

    // A template swap destroys the old copies and makes new ones.
    auto* other = Make("other");
    // Held through a handle because the swap is going to destroy this object. The old copies must
    // leave the parent at once: if they stayed until the frame's end, the count below would be 6,
    // not 3.
    engine::Handle<SceneObject> firstCopy = host->transform()->GetChild(0)->sceneObject();
    host->model = other;
    host->LateUpdateNow();
    ASSERT_EQ(host->transform()->childCount(), 3);
    EXPECT_NE(host->transform()->GetChild(0)->sceneObject(), firstCopy.get());
    EXPECT_EQ(firstCopy->transform()->parent(), nullptr);  // out, destroyed at the frame's end
    EXPECT_EQ(host->lastModel, other);

    // Without a camera every copy goes.
    host->scene = nullptr;
    host->LateUpdateNow();
    EXPECT_EQ(host->transform()->childCount(), 0);
}

// ---- FindNearWalker

TEST_F(Facing, FindNearWalkerMarksTheNearestWalkableCellOnlyOnAGrid) {
    auto info = DiamondInfo::Get(0);
    auto walk = rt::New<DimaondGridData::Grid>(16, 16);
    walk->multiple = 2;
    walk->SetAllTrue();
    AStartFindTaskArgs args;
    args.walkGrid = walk;
    args.diamond = info;
    args.sourcePosition = info->GetPosition2D(0, 0, 1);
    std::vector<SceneDiamondPort> ports;
    // Only the address is stored, so ports must outlive every use of args.
    args.ports = &ports;
    auto terrain = rt::New<SceneTerrainList::Terrain>();
    terrain->id = 1;
    terrain->size = {0, 0, 8, 8};
    auto task = rt::New<AStartFindTask>(args);
    terrain->startFindTask = task;
    auto router = rt::New<STLFindPathTask>();
    router->Reset({terrain}, nullptr, info, args.sourcePosition);

    auto* finder = Make("finder")->AddComponent<FindNearWalker>();
    finder->scenes = router;
    // Taken from the task's own mapping on a fully walkable grid, so the nearest walkable cell is
    // the finder's own and the marker must appear right there, at the finder's z.
    const Vector2 on = task->ToWorldPos(6, 6);
    finder->transform()->position({on.x, on.y, -4});
    engine::Gizmos::Clear();
    finder->OnDrawGizmos();  // outside the editor: nothing
    EXPECT_TRUE(engine::Gizmos::shapes().empty());

    // The editor flag and the shape list are shared by the whole process, so the test clears the
    // list between draws and puts the flag back at the end.
    engine::Gizmos::isEditor(true);
    finder->OnDrawGizmos();
    ASSERT_EQ(engine::Gizmos::shapes().size(), 1u);
    // Refers into the shape list, so it must not be read after the Clear below.
    const auto& s = engine::Gizmos::shapes()[0];
    EXPECT_EQ(s.kind, engine::Gizmos::Kind::Sphere);
    EXPECT_EQ(s.radius, 0.02f);
    EXPECT_NEAR(s.from.x, on.x, 1e-4);
    EXPECT_NEAR(s.from.y, on.y, 1e-4);
    EXPECT_EQ(s.from.z, -4);

    engine::Gizmos::Clear();
    finder->transform()->position({-900, -900, 0});  // on no terrain
    finder->OnDrawGizmos();
    EXPECT_TRUE(engine::Gizmos::shapes().empty());
    engine::Gizmos::isEditor(false);
    // The router goes first, since its terrain still refers to the task.
    router->Release();
    task->Release();
}

}  // namespace
