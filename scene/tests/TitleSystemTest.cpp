// Name plates on the screen-space canvas: projection and clip range, the zoom
// window, hidden and destroyed targets, double binds, destroyed plates,
// missing cameras and bad input, and the visibility votes; 3D plates with
// their sorted orders, pool and title layer; and a picture of a 2D plate.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/timers/TimerMgrObj.h"
#include "core/uitools/Layer.h"
#include "engine/log/EngineLog.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/RawImage.h"
#include "engine/ui/canvas/tests/UiFixture.h"
#include "grids/diamond/IVirtualZ.h"
#include "scene/SceneCamera.h"
#include "scene/TitleSystem.h"

namespace {

using BF::btState;
using BF::FixPosition;
using BF::Title2DSystem;
using engine::Vector2;
using engine::Vector3;

// Keeps the engine's expected error lines off the console.
struct QuietConsole {
    // The initialiser list reads the current console setting before the body turns it off, so the
    // destructor can put back what was there, even when the console was already silent.
    QuietConsole() : was(engine::EngineLog::ConsoleOn()) { engine::EngineLog::SetConsole(false); }
    ~QuietConsole() { engine::EngineLog::SetConsole(was); }
    bool was;
};

// Stands in for the game's scene camera so that a test can swap or remove the camera under the
// system. The pointer is not owned, so a test that destroys the camera object must also set it to
// null before the next step.
class FakeSceneCamera : public BF::ISceneCamera {
public:
    bool active() override { return true; }
    // Answers null while no camera is set, which is how the tests reach the path where nothing can
    // be projected.
    engine::Camera* mainCamera() override { return camera; }
    Vector3 position() override { return camera ? camera->transform()->position() : Vector3(); }
    Vector2 viewPort2SceneSize() override { return {10, 10}; }
    engine::Camera* tileCamera() override { return camera; }
    engine::Camera* camera = nullptr;
};

// The bounds are plain public fields, so a test holding the shared pointer can change the window
// after the bind and see whether the system reads it afresh on each step.
struct Window : BF::IFollowCameraSize {
    Window(float lo, float hi) : lo_(lo), hi_(hi) {}
    float minSize() const override { return lo_; }
    float maxSize() const override { return hi_; }
    float lo_, hi_;
};

// Where a 2D plate is put when it must not be seen. It is moved far off the canvas rather than
// deactivated, so the tests compare positions to tell shown from hidden.
const Vector2 kParked{-10000, -10000};

// Builds a scene camera with easy numbers, a separate UI camera and a canvas that carries the 2D
// system. Ten world units fill 100 pixels, so one unit is 10 pixels and the origin is at (50, 50).
// The camera slot, the timer object and the log subscription outlive a single test, so the
// destructor undoes each of them.
class Plates2D : public enginetest::EngineTest {
protected:
    Plates2D() {
        BF::TimerMgrObj::CreateInstance();
        // The scene camera: 5 units of orthographic size on 100 × 100 pixels,
        // 10 units in front of the z = 0 plane: (0, 0, 0) lands on (50, 50).
        auto* go = engine::SceneObject::Create("Camera");
        // The camera sits at z = -10, so a target's depth is its z plus 10. The depth cases in the
        // clip test rest on this.
        go->transform()->position({0, 0, -10});
        cam = go->AddComponent<engine::Camera>();
        cam->orthographic(true);
        cam->orthographicSize(5);
        // The target texture fixes the pixel size at 100 × 100, so the expected canvas points do
        // not depend on the real screen.
        cam->targetTexture(engine::RenderTexture::Create(100, 100, 24));
        sceneCamera.camera = cam;
        previousCamera = BF::SceneCameraSlot::current;
        // The slot is global and the lambda captures this fixture, so the earlier value is saved
        // first and must be put back before the fixture goes away.
        BF::SceneCameraSlot::current = [this] { return &sceneCamera; };

        auto* uiCamGo = engine::SceneObject::Create("UICamera");
        uiCam = uiCamGo->AddComponent<engine::Camera>();
        auto* root = engine::SceneObject::CreateUI("Titles");
        canvas = root->AddComponent<engine::Canvas>();
        canvas->renderMode(engine::RenderMode::ScreenSpaceCamera);
        canvas->worldCamera(uiCam);
        sys = root->AddComponent<Title2DSystem>();
        // Collects the text of engine errors only, so tests can compare the whole list and so
        // prove both the wording and that nothing else was logged.
        token =
            engine::EngineLog::Subscribe([this](const std::string& c, const std::string&, engine::LogType t) {
                if (t == engine::LogType::Error) engineErrors.push_back(c);
            });
    }
    ~Plates2D() override {
        // The subscriber writes into a member of this fixture, so it has to be taken off before
        // the members are destroyed.
        engine::EngineLog::Unsubscribe(token);
        BF::SceneCameraSlot::current = previousCamera;
        engine::RenderTexture::active(nullptr);
        BF::TimerMgrObj::Instance()->DestroySelf();
    }
    // One game tick: an engine frame, then the timer's update and late update. Plates are placed
    // in the late update, so a change to a target or camera shows in a plate's position only after
    // a step.
    void Step() {
        Frame(0.1);
        BF::TimerMgrObj::Instance()->Update();
        BF::TimerMgrObj::Instance()->LateUpdate();
    }
    engine::RectTransform* Plate(const std::string& name = "plate") {
        return dynamic_cast<engine::RectTransform*>(engine::SceneObject::CreateUI(name)->transform());
    }
    // The caller shares ownership with the system, so a test can keep the pointer and move or hide
    // the point after it is bound.
    std::shared_ptr<FixPosition> Fix(int32_t id, Vector3 p) {
        auto f = std::make_shared<FixPosition>(id);
        f->position(p);
        return f;
    }
    static Vector2 At(engine::RectTransform* t) { return t->anchoredPosition(); }

    engine::Camera* cam = nullptr;
    engine::Camera* uiCam = nullptr;
    engine::Canvas* canvas = nullptr;
    Title2DSystem* sys = nullptr;
    FakeSceneCamera sceneCamera;
    std::function<BF::ISceneCamera*()> previousCamera;
    engine::EngineLog::Token token = 0;
    std::vector<std::string> engineErrors;
    // As the last member it is built before the constructor body runs and destroyed after the
    // destructor body, so the console stays quiet through both setup and teardown.
    QuietConsole quiet;
};

// Walks points through both ends of the clip range. At z = 990 the depth is exactly 1000 and still
// shows, at 995 it is 1005 and parks. At -9.8 the depth is 0.2, short of the near plane, and at
// -20 the point is behind the camera.
TEST_F(Plates2D, PlatesSitOverTheProjectedPointInsideTheClipRange) {
    struct Case {
        Vector3 target;
        bool shown;
        Vector2 at;
    };
    // Near 0.3 and far 1000, both included; depth is 10 + z.
    const Case cases[] = {
        {{0, 0, 0}, true, {50, 50}},   {{2.5f, -1, 0}, true, {75, 40}}, {{0, 0, 990}, true, {50, 50}},
        {{0, 0, 995}, false, kParked}, {{0, 0, -9.8f}, false, kParked}, {{0, 0, -20}, false, kParked},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target.x << "," << c.target.y << "," << c.target.z);
        auto* plate = Plate();
        // Bind answers the target's own id on success, and each case uses a fresh id so that no
        // case depends on how the last one was removed.
        ASSERT_EQ(sys->Bind(Fix(id, c.target), plate), id);
        Step();
        EXPECT_NEAR(At(plate).x, c.at.x, 1e-3f);
        EXPECT_NEAR(At(plate).y, c.at.y, 1e-3f);
        EXPECT_EQ(plate->parent(), sys->transform());
        // Remove has to succeed for parked plates too: being hidden does not unpin a target.
        EXPECT_TRUE(sys->Remove(id));
        ++id;
    }
}

TEST_F(Plates2D, TheCanvasScaleFactorDividesTheScreenPoint) {
    // The projected point (75, 50) is in pixels, while anchored positions are in canvas units, so
    // a scale factor of 2 gives (37.5, 25).
    canvas->scaleFactor(2);
    auto* plate = Plate();
    sys->Bind(Fix(7, {2.5f, 0, 0}), plate);
    Step();
    EXPECT_NEAR(At(plate).x, 37.5f, 1e-3f);
    EXPECT_NEAR(At(plate).y, 25, 1e-3f);
}

TEST_F(Plates2D, TheZoomWindowScalesAndParks) {
    struct Case {
        float lo, hi, size;
        bool parked;
        float scale;
    };
    // Below the lower bound the scale stays 1. Inside the window it is the lower bound over the
    // camera size, so 4 / 6 = 0.6667. The upper bound itself already parks the plate, as size 8
    // shows, and a parked plate is expected at scale 1.
    const Case cases[] = {
        {4, 8, 3, false, 1}, {4, 8, 6, false, 0.6666667f}, {4, 8, 8, true, 1},
        {4, 8, 20, true, 1}, {0, 0, 50, false, 1},  // maxSize 0: no window
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << "/" << c.hi << " at " << c.size);
        cam->orthographicSize(c.size);
        auto* plate = Plate();
        ASSERT_EQ(sys->Bind(Fix(id, {0, 0, 0}), plate, std::make_shared<Window>(c.lo, c.hi)), id);
        Step();
        EXPECT_EQ(At(plate) == kParked, c.parked);
        EXPECT_FLOAT_EQ(plate->localScale().x, c.scale);
        // The z scale is checked along with x because the plate is to be scaled evenly, not only
        // in the plane of the canvas.
        EXPECT_FLOAT_EQ(plate->localScale().z, c.scale);
        sys->Remove(id++);
    }
}

TEST_F(Plates2D, ATitleTargetHidesShowsAndUnpinsWithItsObject) {
    auto* obj = engine::SceneObject::Create("Hero");
    obj->transform()->position({1, 0, 0});
    // The offset is added to the object's position: (1, 0, 0) plus (0, 0.5, 0) projects to (60,
    // 55).
    auto target = std::make_shared<BF::TitleTarget>(42, obj->transform(), Vector3(0, 0.5f, 0));
    auto* plate = Plate();
    ASSERT_EQ(sys->Bind(target, plate), 42);
    Step();
    EXPECT_EQ(At(plate), Vector2(60, 55));

    obj->SetActive(false);
    // The target's state changes as soon as the object is deactivated, but the plate moves only on
    // the following step.
    EXPECT_EQ(target->state(), btState::Hide);
    Step();
    EXPECT_EQ(At(plate), kParked);

    obj->SetActive(true);
    Step();
    EXPECT_EQ(At(plate), Vector2(60, 55));

    // Destroying the object marks the target as destroyed at once. The next step then drops the
    // pin and its slot, and with nothing left the system disables itself, so a later Remove finds
    // no such id.
    engine::Object::DestroyImmediate(obj);
    EXPECT_EQ(target->state(), btState::Destroy);
    Step();
    EXPECT_EQ(sys->pinnedCount(), 0u);
    EXPECT_EQ(sys->listCount(), 0u);
    EXPECT_FALSE(sys->enabled());
    EXPECT_FALSE(sys->Remove(42));
}

// Follows the link between a target and the marker component it puts on the object. Each side
// points at the other, so whichever goes first has to cut the link.
TEST_F(Plates2D, TitleTargetDestroyIsFinalAndDropsTheMarker) {
    auto* obj = engine::SceneObject::Create("Hero");
    {
        BF::TitleTarget target(5, obj->transform(), {});
        ASSERT_NE(target.tt(), nullptr);
        EXPECT_EQ(target.tt()->tt(), &target);
        // Destroy takes the marker off the object straight away, so toggling the object afterwards
        // has nothing left to report and the target cannot come back to a shown state.
        target.Destroy();
        EXPECT_EQ(target.state(), btState::Destroy);
        EXPECT_EQ(obj->GetComponent<BF::TitleTarget::TT>(), nullptr);
        obj->SetActive(false);
        obj->SetActive(true);
        EXPECT_EQ(target.state(), btState::Destroy);
        // A marker that outlives its target stops reporting to it.
        target.Reset(6, obj->transform(), {});
    }
    // The target left scope above while its marker stayed on the object. Toggling the object now
    // makes the marker react with no target, which must not reach the dead one.
    obj->SetActive(false);
    obj->SetActive(true);
    auto* marker = obj->GetComponent<BF::TitleTarget::TT>();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->tt(), nullptr);
}

TEST_F(Plates2D, AFixedPositionStaysPutWhileTheCameraMoves) {
    auto fix = Fix(3, {1, 1, 0});
    auto* plate = Plate();
    sys->Bind(fix, plate);
    Step();
    EXPECT_EQ(At(plate), Vector2(60, 60));
    // Moving the camera 2 units right shifts the picture 20 pixels left, so the plate goes from x
    // = 60 to 40 while the point itself stays where it was set.
    cam->transform()->position({2, 0, -10});
    Step();
    EXPECT_EQ(fix->position(), Vector3(1, 1, 0));
    EXPECT_EQ(fix->z(), nullptr);
    EXPECT_EQ(At(plate), Vector2(40, 60));
    fix->state(btState::Hide);
    Step();
    EXPECT_EQ(At(plate), kParked);
}

// When a transform is bound directly its instance id serves as the key. A second bind answers that
// same id but changes nothing: the first plate and the first offset stay in force.
TEST_F(Plates2D, ATransformBoundTwiceKeepsOneIdAndLogs) {
    auto* obj = engine::SceneObject::Create("Tree");
    auto* first = Plate("first");
    auto* second = Plate("second");
    const int32_t id = sys->Bind(obj->transform(), first, Vector3(0, 1, 0));
    EXPECT_EQ(id, obj->transform()->GetInstanceID());
    EXPECT_EQ(sys->Bind(obj->transform(), second, Vector3(0, 2, 0)), id);
    EXPECT_EQ(engineErrors, std::vector<std::string>{"id:" + std::to_string(id) + " repate!"});
    EXPECT_EQ(sys->pinnedCount(), 1u);
    // The refused plate must not be moved under the system, as nothing would place or release it
    // there.
    EXPECT_NE(second->parent(), sys->transform());
    Step();
    // The result uses the first offset of 1 unit. Had the second bind replaced it, the plate would
    // be at y = 70.
    EXPECT_EQ(At(first), Vector2(50, 60));
    // Removing by transform finds the same id, and the second call answers false because the pin
    // is already gone.
    EXPECT_TRUE(sys->Remove(obj->transform()));
    EXPECT_FALSE(sys->Remove(obj->transform()));
}

TEST_F(Plates2D, ADestroyedPlatesIdBindsAgain) {
    auto fix = Fix(9, {0, 0, 0});
    auto* plate = Plate();
    sys->Bind(fix, plate);
    Step();
    // Here the plate dies and its target lives on, so the step must notice the dead plate and free
    // the id although the target still reports itself as normal.
    engine::Object::DestroyImmediate(plate->sceneObject());
    Step();
    EXPECT_EQ(sys->pinnedCount(), 0u);
    auto* again = Plate();
    EXPECT_EQ(sys->Bind(fix, again), 9);
    EXPECT_TRUE(engineErrors.empty());
    Step();
    EXPECT_EQ(At(again), Vector2(50, 50));
}

// While no camera projects, the late step does not drop destroyed plates;
// their ids still bind again at once.
TEST_F(Plates2D, ADestroyedPlatesIdBindsAgainWithoutACamera) {
    sceneCamera.camera = nullptr;
    auto fix = Fix(9, {0, 0, 0});
    auto* plate = Plate();
    sys->Bind(fix, plate);
    Step();
    engine::Object::DestroyImmediate(plate->sceneObject());
    auto* again = Plate();
    EXPECT_EQ(sys->Bind(fix, again), 9);
    EXPECT_TRUE(engineErrors.empty());
    // The new plate takes the place of the dead one, so there is one pin and not two for the same
    // id.
    EXPECT_EQ(sys->pinnedCount(), 1u);
    sceneCamera.camera = cam;
    Step();
    EXPECT_EQ(At(again), Vector2(50, 50));
}

// A target of the hot-update code that unpins itself while it is read.
class SelfRemoving : public FixPosition {
public:
    SelfRemoving(int32_t id, BF::IBindSys* s) : FixPosition(id), sys(s) {}
    // Reading the state calls back into the system while it is going through its plates, so the
    // system must not keep using an entry it held from before the call.
    btState state() override {
        sys->Remove(GetInstanceID());
        return btState::Normal;
    }
    // Not owned; the system must outlive the target's last state read.
    BF::IBindSys* sys;
};

// The neighbour with id 5 must survive the removal that happens in the middle of the pass. The pin
// count is right after one step, and the slot list is checked after a second.
TEST_F(Plates2D, ATargetThatUnpinsItselfWhileReadIsDropped) {
    auto* plate = Plate();
    sys->Bind(std::make_shared<SelfRemoving>(4, sys), plate);
    sys->Bind(Fix(5, {}), Plate());
    Step();
    EXPECT_EQ(sys->pinnedCount(), 1u);
    Step();
    EXPECT_EQ(sys->listCount(), 1u);
}

TEST_F(Plates2D, TheLastPlateDisablesTheSystemAndTheNextBindEnablesIt) {
    sys->Bind(Fix(1, {}), Plate());
    sys->Bind(Fix(2, {}), Plate());
    Step();
    EXPECT_TRUE(sys->Remove(1));
    Step();
    // Removing one of two plates must not stop the system, as the other still has to follow its
    // target.
    EXPECT_TRUE(sys->enabled());
    EXPECT_TRUE(sys->Remove(2));
    Step();
    EXPECT_FALSE(sys->enabled());
    EXPECT_EQ(sys->listCount(), 0u);
    auto* plate = Plate();
    sys->Bind(Fix(3, {}), plate);
    // Bind enables the system at once, without waiting for a step. Otherwise a system that had
    // switched itself off would never place the new plate.
    EXPECT_TRUE(sys->enabled());
    Step();
    EXPECT_EQ(At(plate), Vector2(50, 50));
}

// A false vote switches off the object of the canvas's camera, but positions are still worked out,
// so the plates are already right when the camera comes back.
TEST_F(Plates2D, TheVoteHidesTheCanvasCameraAndPlatesKeepMoving) {
    const int32_t fullScreen = BF::BoolValue::GetIndex("fullScreen");
    auto fix = Fix(1, {0, 0, 0});
    auto* plate = Plate();
    sys->Bind(fix, plate);
    BF::IBindSys& bind = *sys;
    // The vote is cast through the interface and withdrawn through the system's own field, which
    // shows that both reach the same vote. The same index must be used for both calls.
    bind.activeVote().AddFalse(fullScreen);
    EXPECT_FALSE(sys->active.value());
    EXPECT_FALSE(uiCam->sceneObject()->activeSelf());
    fix->position({1, 0, 0});
    Step();
    EXPECT_EQ(At(plate), Vector2(60, 50));
    sys->active.RemoveFalse(fullScreen);
    EXPECT_TRUE(uiCam->sceneObject()->activeSelf());
    EXPECT_EQ(bind.trans(), sys->transform());
}

TEST_F(Plates2D, BadTargetsAndMissingCamerasParkPlates) {
    testsupport::LogCapture log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto* a = Plate();
    auto* b = Plate();
    auto* c = Plate();
    // NaN and infinity are each tried on their own plate, next to a good one, so that a bad target
    // is seen to park only itself.
    sys->Bind(Fix(1, {nan, 0, 0}), a);
    sys->Bind(Fix(2, {0, inf, 0}), b);
    sys->Bind(Fix(3, {0, 0, 0}), c);
    Step();
    EXPECT_EQ(At(a), kParked);
    EXPECT_EQ(At(b), kParked);
    EXPECT_EQ(At(c), Vector2(50, 50));

    // A size of 0 leaves nothing to project with. Two steps run in this state and one error is
    // expected, so the message is not repeated every tick.
    cam->orthographicSize(0);
    Step();
    Step();
    EXPECT_EQ(At(c), kParked);
    EXPECT_EQ(log.Errors("camera's size is 0"), 1u);
    cam->orthographicSize(5);
    Step();
    EXPECT_EQ(At(c), Vector2(50, 50));
    // A camera of size 0 parks the plates but leaves the canvas enabled. Only the loss of the
    // camera, tested next, disables it.
    EXPECT_TRUE(canvas->enabled());

    engine::Object::DestroyImmediate(cam->sceneObject());
    // The fake holds a raw pointer to the camera just destroyed, so it must be cleared before the
    // next step reads it.
    sceneCamera.camera = nullptr;
    Step();
    Step();
    EXPECT_EQ(At(c), kParked);
    EXPECT_FALSE(canvas->enabled());
    EXPECT_EQ(log.Errors("no camera to project with"), 1u);
}

// Refusal is answered with 0, which is why a target whose own id is 0 cannot be bound either.
TEST_F(Plates2D, BadBindsAreRefusedAndLogged) {
    testsupport::LogCapture log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(sys->Bind(std::shared_ptr<BF::ITarget>(), Plate()), 0);
    EXPECT_EQ(sys->Bind(Fix(1, {}), nullptr), 0);
    EXPECT_EQ(sys->Bind(nullptr, Plate(), Vector3()), 0);
    EXPECT_EQ(sys->Bind(Fix(0, {}), Plate()), 0);
    struct Case {
        float lo, hi;
    };
    // Each window is unusable: a lower bound that is zero, negative or NaN, or an upper bound that
    // is negative, NaN or infinite. An upper bound of 0 is not in the list because it means that
    // there is no window.
    for (const Case& c : {Case{0, 8}, Case{-1, 8}, Case{4, -1}, Case{nan, 8}, Case{4, nan},
                          Case{4, std::numeric_limits<float>::infinity()}}) {
        SCOPED_TRACE(testing::Message() << c.lo << "/" << c.hi);
        EXPECT_EQ(sys->Bind(Fix(5, {}), Plate(), std::make_shared<Window>(c.lo, c.hi)), 0);
    }
    // Four refusals for missing or zero arguments and six for windows make ten lines, so each
    // refusal is logged once.
    EXPECT_EQ(log.Errors("Title2DSystem.Bind"), 10u);
    EXPECT_EQ(sys->pinnedCount(), 0u);
}

// A window is the camera's own and may be changed after the bind: an unusable
// one is not followed (logged once), instead of scaling plates to 0 or NaN.
TEST_F(Plates2D, AWindowThatTurnsUnusableIsNotFollowed) {
    testsupport::LogCapture log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Size 6 lies inside the window from 4 to 8, so the starting scale is 4 / 6. That is the value
    // the plate has to hold while the window is bad.
    cam->orthographicSize(6);
    auto window = std::make_shared<Window>(4, 8);
    auto* plate = Plate();
    ASSERT_EQ(sys->Bind(Fix(1, {}), plate, window), 1);
    Step();
    EXPECT_FLOAT_EQ(plate->localScale().x, 0.6666667f);
    struct Case {
        float lo, hi;
    };
    for (const Case& c : {Case{0, 8}, Case{-4, 8}, Case{nan, 8}, Case{4, nan}, Case{4, -1}}) {
        SCOPED_TRACE(testing::Message() << c.lo << "/" << c.hi);
        // The window object is shared with the system, so writing to it here changes what the
        // bound plate reads. Followed blindly, a lower bound of 0 would scale the plate to 0 / 6,
        // and -4 would turn it over.
        window->lo_ = c.lo;
        window->hi_ = c.hi;
        Step();
        Step();
        EXPECT_FLOAT_EQ(plate->localScale().x, 0.6666667f);
        EXPECT_EQ(At(plate), Vector2(50, 50));
    }
    // Ten steps ran over five different bad windows, and the error still appears once.
    EXPECT_EQ(log.Errors("size window"), 1u);
    window->lo_ = 3;
    window->hi_ = 8;
    Step();
    // A good window is followed again without a new bind: 3 / 6 = 0.5.
    EXPECT_FLOAT_EQ(plate->localScale().x, 0.5f);
}

// A plate pinned to a target that is hidden from the start is parked, not
// left at the canvas's corner where the bind put it.
TEST_F(Plates2D, APlateBoundToAHiddenTargetIsParked) {
    // The target is hidden before it is bound, so the plate has never been shown and the system
    // cannot rely on seeing a change from normal to hidden.
    auto fix = Fix(1, {});
    fix->state(btState::Hide);
    auto* plate = Plate();
    sys->Bind(fix, plate);
    Step();
    EXPECT_EQ(At(plate), kParked);
    fix->state(btState::Normal);
    Step();
    EXPECT_EQ(At(plate), Vector2(50, 50));
}

// A pinned id is answered (and the double bind logged) whatever window comes along.
TEST_F(Plates2D, ASecondBindOfAPinnedIdAnswersItEvenWithABadWindow) {
    testsupport::LogCapture log;
    ASSERT_EQ(sys->Bind(Fix(1, {}), Plate()), 1);
    // For a new id a window from 0 to 8 is refused with 0. The check for a pinned id comes first,
    // so this answers 1 and logs the double bind instead of the window.
    EXPECT_EQ(sys->Bind(Fix(1, {}), Plate(), std::make_shared<Window>(0, 8)), 1);
    EXPECT_EQ(engineErrors, std::vector<std::string>{"id:1 repate!"});
    EXPECT_EQ(log.Errors("size window"), 0u);
}

// Pins and unpins while nothing is projected leave no slots behind.
TEST_F(Plates2D, UnpinnedSlotsGoWithoutACamera) {
    sceneCamera.camera = nullptr;
    // With slots freed only on the projecting path, the list would grow by one each round and end
    // at 50.
    for (int32_t id = 1; id <= 50; ++id) {
        sys->Bind(Fix(id, {}), Plate());
        Step();
        sys->Remove(id);
        Step();
    }
    EXPECT_EQ(sys->listCount(), 0u);
    EXPECT_FALSE(sys->enabled());
}

// A camera with no pixels would pile every plate on the corner.
TEST_F(Plates2D, ACameraWithoutPixelsParksPlates) {
    testsupport::LogCapture log;
    auto* plate = Plate();
    sys->Bind(Fix(1, {}), plate);
    Step();
    EXPECT_EQ(At(plate), Vector2(50, 50));
    // A view of zero width has no pixels to project onto, so the plate parks and the error is
    // logged once over the two steps. Restoring the full rect brings it back with no new bind.
    cam->rect(engine::Rect(0, 0, 0, 1));
    Step();
    Step();
    EXPECT_EQ(At(plate), kParked);
    EXPECT_EQ(log.Errors("pixels"), 1u);
    cam->rect(engine::Rect(0, 0, 1, 1));
    Step();
    EXPECT_EQ(At(plate), Vector2(50, 50));
}

}  // namespace

namespace {

using BF::Title3DSystem;

// A depth-sort object whose order the test sets.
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
    bool isContain(const BF::xRect&, Vector3&) override { return false; }
    int32_t order = 0;
    rt::Object data;
};

// A fixed point carrying a depth-sort object.
class SortedFix : public FixPosition {
public:
    // The depth object is not owned, so the test keeps it alive for as long as the target may be
    // read.
    SortedFix(int32_t id, Vector3 p, BF::IVirtualZ* z) : FixPosition(id), z_(z) { position(p); }
    BF::IVirtualZ* z() override { return z_; }
    BF::IVirtualZ* z_;
};

// Sets up the 3D system, which places plates in the world instead of on a canvas. The title mask,
// the camera slot and the depth factory are all static, so they are saved before being changed and
// put back in the destructor. A null factory makes the system use its own way of setting orders.
class Plates3D : public enginetest::EngineTest {
protected:
    Plates3D() {
        BF::TimerMgrObj::CreateInstance();
        auto* go = engine::SceneObject::Create("Camera");
        go->transform()->position({0, 0, -10});
        cam = go->AddComponent<engine::Camera>();
        cam->orthographic(true);
        sceneCamera.camera = cam;
        previousCamera = BF::SceneCameraSlot::current;
        BF::SceneCameraSlot::current = [this] { return &sceneCamera; };
        previousMask = BF::Layer::titleMask();
        // Gives titles layer 5 alone, so the culling mask test can tell the title bit from the
        // others.
        BF::Layer::titleMask(1 << 5);
        previousFactory = Title3DSystem::createPanelDepth;
        Title3DSystem::createPanelDepth = nullptr;
        sys = engine::SceneObject::Create("Titles3D")->AddComponent<Title3DSystem>();
        sys->worldCamera = cam;
        // Plates stand 1 unit nearer the camera than their targets, so a target at z = 4 puts its
        // plate at z = 3.
        sys->zOffset = -1;
    }
    ~Plates3D() override {
        Title3DSystem::createPanelDepth = previousFactory;
        BF::Layer::titleMask(previousMask);
        BF::SceneCameraSlot::current = previousCamera;
        BF::TimerMgrObj::Instance()->DestroySelf();
    }
    void Step() {
        Frame(0.1);
        BF::TimerMgrObj::Instance()->Update();
        BF::TimerMgrObj::Instance()->LateUpdate();
    }
    // A plate with a canvas and two child canvases at orders 3 and 10 above it.
    engine::RectTransform* Plate(std::vector<engine::Canvas*>* canvases = nullptr) {
        auto* go = engine::SceneObject::CreateUI("plate");
        auto* root = go->AddComponent<engine::Canvas>();
        root->sortingOrder(0);
        std::vector<engine::Canvas*> all{root};
        for (int32_t order : {3, 10}) {
            auto* child = engine::SceneObject::CreateUI("child");
            child->transform()->SetParent(go->transform(), false);
            auto* c = child->AddComponent<engine::Canvas>();
            // Without this flag a nested canvas takes its parent's order, and the children's own 3
            // and 10 would not count.
            c->overrideSorting(true);
            c->sortingOrder(order);
            all.push_back(c);
        }
        if (canvases) *canvases = all;
        return dynamic_cast<engine::RectTransform*>(go->transform());
    }

    engine::Camera* cam = nullptr;
    Title3DSystem* sys = nullptr;
    FakeSceneCamera sceneCamera;
    std::function<BF::ISceneCamera*()> previousCamera;
    Title3DSystem::DepthFactory previousFactory;
    int32_t previousMask = 0;
    QuietConsole quiet;
    static std::shared_ptr<FixPosition> Fix3(int32_t id) { return std::make_shared<FixPosition>(id); }
};

// The root canvas goes one above the target: 25 + 1 = 26. The children keep their distance from
// the root, giving 26 + 3 = 29 and 26 + 10 = 36.
TEST_F(Plates3D, ASortedPlateTakesTheOrderAboveItsTargetAndFollowsIt) {
    sys->isSorted = true;
    OrderZ z;
    z.order = 25;
    std::vector<engine::Canvas*> canvases;
    auto* plate = Plate(&canvases);
    ASSERT_EQ(sys->Bind(std::make_shared<SortedFix>(1, Vector3(2, 3, 4), &z), plate), 1);
    EXPECT_EQ(canvases[0]->renderMode(), engine::RenderMode::WorldSpace);
    EXPECT_EQ(canvases[0]->worldCamera(), cam);
    Step();
    EXPECT_EQ(plate->position(), Vector3(2, 3, 3));
    EXPECT_EQ(canvases[0]->sortingOrder(), 26);
    EXPECT_EQ(canvases[1]->sortingOrder(), 29);
    EXPECT_EQ(canvases[2]->sortingOrder(), 36);
    // At 40 the last child must be 41 + 10 = 51. Adding to the order set in the previous step, and
    // not to the original one, would make the orders climb on every change.
    z.order = 40;
    Step();
    EXPECT_EQ(canvases[0]->sortingOrder(), 41);
    EXPECT_EQ(canvases[2]->sortingOrder(), 51);
}

// Under a veto the late step does not drop destroyed plates; their ids
// still bind again at once.
TEST_F(Plates3D, ADestroyedPlatesIdBindsAgainUnderAVeto) {
    const int32_t fullScreen = BF::BoolValue::GetIndex("fullScreen");
    // The vote goes in before the bind and no step runs until it is withdrawn, so the second bind
    // alone has to deal with the dead plate.
    sys->active.AddFalse(fullScreen);
    auto fix = Fix3(1);
    fix->position({2, 3, 4});
    auto* plate = Plate();
    sys->Bind(fix, plate);
    engine::Object::DestroyImmediate(plate->sceneObject());
    auto* again = Plate();
    EXPECT_EQ(sys->Bind(fix, again), 1);
    EXPECT_EQ(sys->pinnedCount(), 1u);
    sys->active.RemoveFalse(fullScreen);
    Step();
    EXPECT_EQ(again->position(), Vector3(2, 3, 3));
    EXPECT_EQ(sys->listCount(), 1u);
    EXPECT_EQ(sys->poolCount(), 0u);  // the first record was reused
}

TEST_F(Plates3D, TheFactoryMakesTheDepthKeeper) {
    struct Depth : BF::IPanelDepth {
        // Records every call, so the test sees both the value passed and how often it is passed.
        void SetDepth(int32_t d) override { depths->push_back(d); }
        std::vector<int32_t>* depths;
    };
    std::vector<int32_t> depths;
    Title3DSystem::createPanelDepth = [&](engine::SceneObject*) {
        auto d = std::make_unique<Depth>();
        d->depths = &depths;
        return d;
    };
    sys->isSorted = true;
    OrderZ z;
    z.order = 7;
    sys->Bind(std::make_shared<SortedFix>(1, Vector3(), &z), Plate());
    Step();
    // The keeper gets the target's order plus one, 7 + 1 = 8, and is called once for the single
    // step.
    EXPECT_EQ(depths, std::vector<int32_t>{8});
}

// The sorted flag is left at its default, so the target's order of 25 is ignored and the canvases
// keep 0, 3 and 10.
TEST_F(Plates3D, UnsortedPlatesKeepTheirOrders) {
    OrderZ z;
    z.order = 25;
    std::vector<engine::Canvas*> canvases;
    sys->Bind(std::make_shared<SortedFix>(1, Vector3(), &z), Plate(&canvases));
    Step();
    EXPECT_EQ(canvases[0]->sortingOrder(), 0);
    EXPECT_EQ(canvases[1]->sortingOrder(), 3);
    EXPECT_EQ(canvases[2]->sortingOrder(), 10);
}

TEST_F(Plates3D, APlateWithoutACanvasIsRefused) {
    testsupport::LogCapture log;
    auto* bare = dynamic_cast<engine::RectTransform*>(engine::SceneObject::CreateUI("bare")->transform());
    EXPECT_EQ(sys->Bind(Fix3(1), bare), 0);
    EXPECT_EQ(log.Errors("has no canvas"), 1u);
    EXPECT_EQ(sys->pinnedCount(), 0u);
    // The plate is refused before it is moved under the system, so the caller gets it back
    // untouched.
    EXPECT_EQ(bare->parent(), nullptr);
}

// A 3D plate is hidden by disabling its canvas, not by moving it away. When its object is
// destroyed, the pin and slot go and the record moves to the pool for the next bind.
TEST_F(Plates3D, HiddenTargetsDisableTheCanvasAndDestroyedOnesUnpin) {
    auto* obj = engine::SceneObject::Create("Hero");
    std::vector<engine::Canvas*> canvases;
    auto target = std::make_shared<BF::TitleTarget>(8, obj->transform(), Vector3());
    sys->Bind(target, Plate(&canvases));
    Step();
    EXPECT_TRUE(canvases[0]->enabled());
    obj->SetActive(false);
    Step();
    EXPECT_FALSE(canvases[0]->enabled());
    obj->SetActive(true);
    Step();
    EXPECT_TRUE(canvases[0]->enabled());
    engine::Object::DestroyImmediate(obj);
    Step();
    EXPECT_EQ(sys->pinnedCount(), 0u);
    EXPECT_EQ(sys->listCount(), 0u);
    EXPECT_EQ(sys->poolCount(), 1u);
    EXPECT_FALSE(sys->enabled());
    // The next bind takes the pooled record and enables the system.
    EXPECT_EQ(sys->Bind(Fix3(9), Plate()), 9);
    EXPECT_EQ(sys->poolCount(), 0u);
    EXPECT_TRUE(sys->enabled());
}

// Unlike the 2D system, a veto here also stops the plates from moving. It hides them by taking the
// title layer out of the camera's culling mask, leaving the other layers drawn.
TEST_F(Plates3D, TheFullScreenVoteSwitchesTheTitleLayerAndFreezesPlates) {
    const int32_t fullScreen = BF::BoolValue::GetIndex("fullScreen");
    cam->cullingMask(1 << 0 | 1 << 5);
    auto fix = std::make_shared<FixPosition>(1);
    auto* plate = Plate();
    sys->Bind(fix, plate);
    Step();
    sys->active.AddFalse(fullScreen);
    // Only bit 5 is cleared; bit 0 was set by the test and has to survive both the veto and its
    // end.
    EXPECT_EQ(cam->cullingMask(), 1 << 0);
    fix->position({5, 5, 5});
    Step();
    // The plate stays at the place given before the veto, the origin with the z offset of -1,
    // although its target has moved. The next step after the veto catches up to (5, 5, 4).
    EXPECT_EQ(plate->position(), Vector3(0, 0, -1));
    sys->active.RemoveFalse(fullScreen);
    EXPECT_EQ(cam->cullingMask(), 1 << 0 | 1 << 5);
    Step();
    EXPECT_EQ(plate->position(), Vector3(5, 5, 4));
}

// A sorted target whose depth object read unpins its own plate.
class UnpinsOnZ : public FixPosition {
public:
    UnpinsOnZ(int32_t id, BF::IBindSys* s, BF::IVirtualZ* z) : FixPosition(id), sys(s), z_(z) {}
    // The plate is unpinned before the order is handed back, so the caller receives a valid depth
    // object for a plate it no longer holds.
    BF::IVirtualZ* z() override {
        sys->Remove(GetInstanceID());
        return z_;
    }
    BF::IBindSys* sys;
    BF::IVirtualZ* z_;
};

TEST_F(Plates3D, ATargetThatUnpinsItselfWhileItsDepthIsReadIsDropped) {
    sys->isSorted = true;
    OrderZ z;
    z.order = 25;
    std::vector<engine::Canvas*> canvases;
    auto target = std::make_shared<UnpinsOnZ>(1, sys, &z);
    sys->Bind(target, Plate(&canvases));
    sys->Bind(Fix3(2), Plate());
    Step();
    EXPECT_EQ(sys->pinnedCount(), 1u);
    // The order that was read must not be applied after the unpin: the root canvas stays at 0 and
    // does not become 26.
    EXPECT_EQ(canvases[0]->sortingOrder(), 0);
    Step();
    EXPECT_EQ(sys->listCount(), 1u);
}

// Pins and unpins under a veto leave no slots behind.
TEST_F(Plates3D, UnpinnedSlotsGoUnderAVeto) {
    sys->active.AddFalse(BF::BoolValue::GetIndex("fullScreen"));
    for (int32_t id = 1; id <= 50; ++id) {
        sys->Bind(Fix3(id), Plate());
        Step();
        sys->Remove(id);
        Step();
    }
    EXPECT_EQ(sys->listCount(), 0u);
    // The pool ends with one record and not 50, because each bind takes back the record that the
    // previous round released.
    EXPECT_EQ(sys->poolCount(), 1u);
}

TEST_F(Plates3D, BadPositionsHideThePlateAndTwiceBoundIdsLog) {
    std::vector<engine::Canvas*> canvases;
    auto fix = std::make_shared<FixPosition>(1);
    fix->position({std::numeric_limits<float>::quiet_NaN(), 0, 0});
    sys->Bind(fix, Plate(&canvases));
    Step();
    // A NaN coordinate disables the canvas but keeps the pin, so the id is still taken when it is
    // bound again below.
    EXPECT_FALSE(canvases[0]->enabled());
    std::vector<std::string> errors;
    // Subscribed only after the step and without a filter on type, so the list shows that the
    // second bind logs this one line and nothing else.
    const auto token = engine::EngineLog::Subscribe(
        [&](const std::string& c, const std::string&, engine::LogType t) { errors.push_back(c); });
    EXPECT_EQ(sys->Bind(fix, Plate()), 1);
    engine::EngineLog::Unsubscribe(token);
    EXPECT_EQ(errors, std::vector<std::string>{"id:1 repate!"});
    EXPECT_EQ(sys->pinnedCount(), 1u);
}

}  // namespace

// ---- a picture ----------------------------------------------------------------

namespace {

// Draws a real frame through the UI fixture and reads pixels back, so it covers the path from the
// projected point to the screen and not just the anchored position.
class PlatePicture : public uitest::UiTest {};

TEST_F(PlatePicture, APlateIsDrawnOverItsTargetsProjectedPoint) {
    BF::TimerMgrObj::CreateInstance();
    QuietConsole quiet;
    // The scene camera on the 64 × 64 screen: 5 units of orthographic size,
    // 6.4 pixels a unit; (2.5, -1, 0) lands on (48, 25.6).
    auto* camGo = engine::SceneObject::Create("Camera");
    camGo->transform()->position({0, 0, -10});
    auto* cam = camGo->AddComponent<engine::Camera>();
    cam->orthographic(true);
    cam->orthographicSize(5);
    cam->clearFlags(engine::CameraClearFlags::SolidColor);
    cam->backgroundColor(engine::Color(0, 0, 0, 1));
    FakeSceneCamera sceneCamera;
    sceneCamera.camera = cam;
    auto previous = BF::SceneCameraSlot::current;
    // The lambda refers to a camera on this function's stack, so the earlier value has to be put
    // back before the test returns.
    BF::SceneCameraSlot::current = [&] { return &sceneCamera; };

    engine::Canvas* canvas = MakeCanvas("Titles");
    auto* sys = canvas->sceneObject()->AddComponent<Title2DSystem>();
    engine::RectTransform* plate = Child(canvas, "plate", {4, 4});
    plate->sceneObject()->AddComponent<engine::RawImage>()->color(engine::Color(1, 0, 0, 1));
    auto target = std::make_shared<FixPosition>(1);
    target->position({2.5f, -1, 0});
    ASSERT_EQ(sys->Bind(target, plate), 1);
    // The late update between the two frames is what moves the plate; the second frame then draws
    // it at its new place for the pixel reads.
    Frame();
    BF::TimerMgrObj::Instance()->LateUpdate();
    Frame();
    const engine::Color32 red(255, 0, 0, 255), black(0, 0, 0, 255);
    // The 4 × 4 plate centred on (48, 25.6) covers 46 to 50 across and 23.6 to 27.6 up. So (46,
    // 24) is just inside its corner and (43, 25) is clear of its left edge. The screen's centre
    // must be black, which rules out a plate left unmoved there.
    EXPECT_EQ(ScreenPixel(48, 25), red);
    EXPECT_EQ(ScreenPixel(46, 24), red);
    EXPECT_EQ(ScreenPixel(43, 25), black);
    EXPECT_EQ(ScreenPixel(32, 32), black);

    BF::SceneCameraSlot::current = previous;
    BF::TimerMgrObj::Instance()->DestroySelf();
}

}  // namespace
