// The scene camera driven by a scripted host on a manual clock: bounds and
// sizes, the mover, drag, zoom, size drift, timed changes, depth cameras, the
// UI test and the late step's error handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "camera/CameraManager.h"
#include "camera/CameraTargets.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/tween/Tween.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/system/Screen.h"

namespace {

using namespace BF;
using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;

class ScriptedHost final : public CameraHost {
public:
    Vector3 at;
    bool down = false, held = false, up = false, overUI = false;
    int touches = 1;
    float wheel = 0;
    std::vector<float> pinches;  // answers of successive TouchScale calls
    Vector3 mousePosition() override { return at; }
    bool GetMouseButtonDown(int b) override { return b == 0 && down; }
    bool GetMouseButton(int b) override { return b == 0 && held; }
    bool GetMouseButtonUp(int b) override { return b == 0 && up; }
    int touchCount() override { return touches; }
    Vector2 mouseScrollDelta() override { return {0, wheel}; }
    float TouchScale(PinchState& s) override {
        const bool first = !s.hasValue;
        s.hasValue = true;
        if (first || pinches.empty()) return 0;
        const float v = pinches.front();
        pinches.erase(pinches.begin());
        return v;
    }
    bool isContain() override { return overUI; }
};

class ThrowingTarget final : public CameraTarget {
public:
    bool fail = true;
    int reads = 0;
    Vector2 targetPosition() const override {
        ++const_cast<ThrowingTarget*>(this)->reads;
        if (fail) throw std::runtime_error("target lost");
        return position_;
    }
    using CameraTarget::targetPosition;
};

class CameraManagerTest : public enginetest::EngineTest {
protected:
    CameraManagerTest() {
        engine::Screen::SetResolution(1600, 900);  // 16:9
        TimerMgrObj::CreateInstance();
        TimeReal::SetFrameSource([this] { return FrameTimes{dt, dt, now}; });
        Tick(1.f / 30);
        go = SceneObject::Create("defaultCamera");
        terrain = go->AddComponent<engine::Camera>();
        terrain->orthographic(true);
        terrain->orthographicSize(5);
        terrain->cullingMask(1);
        cm = go->AddComponent<CameraManager>();
        cm->cameras.terrain = terrain;
        for (int32_t l : {29, 30, 31}) cm->depthCameraLayers.Add(l);
        cm->Init();
        CameraInput::host(&host);
        target = MakeCameraObject<CameraTarget>();
        target->canDragCamera(true);
        target->canScaleCamer(true);
    }
    ~CameraManagerTest() override {
        CameraInput::host(nullptr);
        engine::Object::DestroyImmediate(go);
        engine::Object::DestroyImmediate(target);
        TimeReal::SetFrameSource(nullptr);
        TimerMgrObj::Instance()->DestroySelf();
        engine::Screen::Reset();
    }
    void Tick(float seconds) {
        dt = seconds;
        now += seconds;
        TimeReal::Update();
    }
    // One camera step with the pointer at pixel `p` and button 0 as given.
    void Step(Vector2 p, bool down, bool held, bool up) {
        host.at = {p.x, p.y, 0};
        host.down = down, host.held = held, host.up = up;
        Tick(1.f / 30);
        cm->Step();
    }
    void Follow(Vector2 p, MoveMode mode = MoveMode::Immediate) {
        target->mode(mode);
        target->targetPosition(p);
        cm->cameraTarget(ObjectRef<ICameraTarget>(target));
    }
    Vector2 At() const {
        const Vector3 p = go->transform()->position();
        return {p.x, p.y};
    }

    testsupport::LogCapture log;
    ScriptedHost host;
    SceneObject* go = nullptr;
    engine::Camera* terrain = nullptr;
    CameraManager* cm = nullptr;
    CameraTarget* target = nullptr;
    float dt = 0, now = 0;
};

TEST_F(CameraManagerTest, BoundsOfTheDefaultRangeAndNarrowOrLowMaps) {
    EXPECT_NEAR(cm->left, 8.8889f, 1e-3f);
    EXPECT_NEAR(cm->right, 41.111f, 1e-3f);
    EXPECT_FLOAT_EQ(cm->bottom, 5);
    EXPECT_FLOAT_EQ(cm->top, 45);
    Vector2 p{-100, 100};
    cm->ClampCameraPoistion(p);
    EXPECT_NEAR(p.x, 8.8889f, 1e-3f);
    EXPECT_FLOAT_EQ(p.y, 45);

    // 10 wide, 8 high: the view shrinks to the map's width; y pins to top.
    auto* range = MakeCameraObject<MapRangeAction>();
    range->sceneRect = xRect(0, 0, 10, 8);
    cm->SetMoveRect(ObjectRef<IMapRange>(range), 5);
    EXPECT_NEAR(cm->viewPort2SceneSize().x, 10, 1e-4f);
    EXPECT_NEAR(cm->orthographicSize(), 2.8125f, 1e-4f);
    EXPECT_NEAR(cm->left, 5, 1e-4f);
    EXPECT_NEAR(cm->right, 5, 1e-4f);
    range->sceneRect = xRect(0, 0, 40, 4);
    cm->SetMoveRect(ObjectRef<IMapRange>(range), 5);
    EXPECT_GT(cm->bottom, cm->top);
    p = {20, 0};
    cm->ClampCameraPoistion(p);
    EXPECT_FLOAT_EQ(p.y, cm->top);

    // A range not yet filled keeps the size and warns.
    range->sceneRect = xRect(0, 0, 0, 0);
    cm->SetMoveRect(ObjectRef<IMapRange>(range), 5);
    EXPECT_FLOAT_EQ(cm->orthographicSize(), 5);
    EXPECT_EQ(log.Count(engine::LogType::Warning, "map range of width"), 1u);
    engine::Object::DestroyImmediate(range);
}

TEST_F(CameraManagerTest, MoverJumpsOrEasesAndSnaps) {
    Follow({20, 20});
    EXPECT_EQ(At(), Vector2(20, 20));
    target->targetPosition({30, 20});
    Step({}, false, false, false);
    EXPECT_EQ(At(), Vector2(30, 20));  // Immediate

    target->mode(MoveMode::Smooth);
    target->targetPosition({39, 20});
    Step({}, false, false, false);
    EXPECT_NEAR(At().x, 31, 1e-3f);  // a ninth of 9
    // A new goal within 0.01 of the current one changes nothing.
    cm->move.SetPosition({39.005f, 20});
    EXPECT_FLOAT_EQ(cm->move.currentPosition.x, 39);
    // A long frame covers no more than a 30 fps frame.
    Tick(1);
    cm->move.LateUpdate(1);
    EXPECT_NEAR(At().x, 31 + 8.f / 9, 1e-3f);
    for (int i = 0; i < 200 && !cm->move.isDone; ++i) cm->move.LateUpdate(1.f / 30);
    EXPECT_EQ(At(), Vector2(39, 20));
    EXPECT_FLOAT_EQ(go->transform()->position().z, -900);
}

TEST_F(CameraManagerTest, DragStepsClampAndClicks) {
    Follow({20, 20});
    int clicks = 0;
    std::vector<bool> drags;
    target->onClick([&] { ++clicks; });
    target->onDragCamera([&](bool v) { drags.push_back(v); });
    const float unit = cm->unitViewPort2SceneSize().x;  // world units per pixel

    // Within 1 px: a click, no drag.
    Step({100, 100}, true, true, false);
    Step({101, 100}, false, true, false);
    Step({101, 100}, false, false, true);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(drags.empty());
    EXPECT_EQ(target->targetPosition(), Vector2(20, 20));

    // Drag 100 px right: the centre moves left by 100 units-per-pixel.
    Step({100, 100}, true, true, false);
    Step({200, 100}, false, true, false);
    EXPECT_NEAR(target->targetPosition().x, 20 - 100 * unit, 1e-3f);
    // Far past the right bound of the centre (to its left edge), then back:
    // no overshoot is kept.
    Step({5000, 100}, false, true, false);
    EXPECT_NEAR(target->targetPosition().x, cm->left, 1e-4f);
    Step({4990, 100}, false, true, false);
    EXPECT_NEAR(target->targetPosition().x, cm->left + 10 * unit, 1e-4f);
    // onCanDragCamera answering true holds the camera but keeps the press.
    cm->onCanDragCamera([](DragInfo&) { return true; });
    Step({4000, 100}, false, true, false);
    EXPECT_NEAR(target->targetPosition().x, cm->left + 10 * unit, 1e-4f);
    EXPECT_TRUE(cm->isDragDowned);
    cm->onCanDragCamera(nullptr);
    // A second finger ends the press (drag end, no click).
    std::vector<Vector2> ups;
    cm->onDragUp([&](DragInfo& d) { ups.push_back(d.currentPosition); });
    host.touches = 2;
    Step({4000, 100}, false, true, false);
    EXPECT_FALSE(cm->isDragDowned);
    EXPECT_EQ(drags, (std::vector<bool>{true, false}));
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0], Vector2(4000, 100));  // the position of the last held frame
}

TEST_F(CameraManagerTest, ZoomByWheelAndPinchAndDriftBack) {
    Follow({25, 25});
    host.wheel = 1;
    Step({}, false, false, false);
    EXPECT_FLOAT_EQ(cm->orthographicSize(), 6);
    host.wheel = 0;

    host.touches = 2;
    host.pinches = {50, 100};
    Step({}, false, false, false);  // first pinch frame
    EXPECT_FLOAT_EQ(cm->orthographicSize(), 6);
    Step({}, false, false, false);
    EXPECT_FLOAT_EQ(cm->orthographicSize(), 5.5f);
    Step({}, false, false, false);
    EXPECT_FLOAT_EQ(cm->orthographicSize(), 4.5f);

    // Drift back up to the minimum, exactly.
    host.touches = 1;
    cm->checkMinCameraSize(true);
    cm->orthographicSize(3);
    for (int i = 0; i < 100; ++i) Step({}, false, false, false);
    EXPECT_EQ(cm->orthographicSize(), 3.75f);

    // Over the UI nothing zooms; with no host at all the pointer counts as over it.
    host.overUI = true;
    host.wheel = 1;
    Step({}, false, false, false);
    EXPECT_EQ(cm->orthographicSize(), 3.75f);
    host.overUI = false;
    CameraInput::host(nullptr);
    EXPECT_TRUE(cm->isPointerOverUI());
    CameraInput::host(&host);
}

TEST_F(CameraManagerTest, TimedMovesAndSizes) {
    std::vector<std::string> calls;
    cm->SetOrthographicSize(4, -1, [&] { calls.push_back("now"); });
    EXPECT_EQ(calls, std::vector<std::string>{"now"});
    EXPECT_FLOAT_EQ(cm->orthographicSize(), 4);
    EXPECT_FALSE(cm->isOrthographicSizing);

    Follow({25, 25});
    cm->SetOrthographicSize(6, 1, [&] { calls.push_back("first"); });
    cm->SetOrthographicSize(3, 1, [&] { calls.push_back("second"); });
    EXPECT_EQ(calls.back(), "first");  // a replaced size change calls its own
    // While sizing, the wheel and a drag are ignored.
    host.wheel = 5;
    Step({100, 100}, true, true, false);
    Step({300, 100}, false, true, false);
    EXPECT_EQ(target->targetPosition(), Vector2(25, 25));
    host.wheel = 0;
    for (int i = 0; i < 40; ++i) Step({}, false, false, false);
    EXPECT_FLOAT_EQ(cm->orthographicSize(), 3);
    EXPECT_EQ(calls.back(), "second");
    EXPECT_FALSE(cm->isOrthographicSizing);
    // Timed changes follow the tween driver's default ease: halfway through
    // time an out-quad change has gone three quarters of the way.
    cm->SetOrthographicSize(5, 1, nullptr);
    for (int i = 0; i < 15; ++i) Step({}, false, false, false);
    EXPECT_NEAR(cm->orthographicSize(), 3 + 2 * engine::EvaluateEase(engine::DefaultEase, 0.5f), 0.02f);
    cm->SetOrthographicSize(3, -1, nullptr);

    int moved = 0;
    cm->SetTargetPosition({30, 30}, 1, [&] { calls.push_back("dropped"); });
    cm->SetTargetPosition({20, 20}, 1, [&] { ++moved; });  // drops the first callback
    for (int i = 0; i < 40; ++i) Step({}, false, false, false);
    EXPECT_EQ(target->targetPosition(), Vector2(20, 20));
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "dropped"), 0);
    cm->SetTargetPosition({22, 22}, -1, [&] { ++moved; });
    EXPECT_EQ(moved, 2);
    bool bg = false;
    cm->SetSceneBG("bg", [&] { bg = true; });
    EXPECT_FALSE(bg);
}

TEST_F(CameraManagerTest, DepthCamerasShareLayersFromThePool) {
    int32_t layer = -1;
    engine::Camera* five = cm->OpenCamera(5, layer);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(layer, 31);
    EXPECT_EQ(five->cullingMask(), int32_t(1u << 31));
    EXPECT_EQ(five->depth(), 5);
    EXPECT_EQ(five->clearFlags(), engine::CameraClearFlags::Depth);
    EXPECT_EQ(five->sceneObject()->name(), "depth:5");
    EXPECT_EQ(cm->OpenCamera(5, layer), five);
    EXPECT_EQ(cm->OpenCamera(6, layer)->cullingMask(), 1 << 30);
    EXPECT_EQ(cm->clickMask(), int32_t((1u << 31) | (1u << 30)));
    EXPECT_FALSE(cm->isPointerOverUI());  // never over the UI while a depth camera is open

    // Size changes reach the open depth cameras.
    cm->orthographicSize(4);
    EXPECT_FLOAT_EQ(five->orthographicSize(), 4);

    EXPECT_TRUE(cm->CloseCamera(5));
    EXPECT_TRUE(five->sceneObject()->activeSelf());
    EXPECT_TRUE(cm->CloseCamera(5));
    EXPECT_FALSE(five->sceneObject()->activeSelf());
    EXPECT_EQ(cm->depthCameraLayers[cm->depthCameraLayers.Count() - 1], 31);
    EXPECT_FALSE(cm->CloseCamera(5));
    EXPECT_EQ(log.Count(engine::LogType::Error, "5 refCount <= 0"), 1u);
    EXPECT_FALSE(cm->CloseCamera(77));  // never opened: no message
    EXPECT_EQ(log.Count(engine::LogType::Error), 1u);

    EXPECT_NE(cm->OpenCamera(7, layer), nullptr);
    EXPECT_NE(cm->OpenCamera(8, layer), nullptr);
    EXPECT_EQ(cm->OpenCamera(9, layer), nullptr);  // pool empty
    EXPECT_EQ(layer, 0);
    EXPECT_EQ(log.Count(engine::LogType::Error, "相机深度:9没有层再分配过去!"), 1u);
    Frame();
    EXPECT_EQ(go->transform()->Find("depth:9"), nullptr);
}

TEST_F(CameraManagerTest, TopCameraEffectFollowsTheBlurMask) {
    std::vector<std::pair<bool, bool>> bloom;  // (enabled, only blur mask)
    cm->setBloom = [&](bool e, bool only) { bloom.push_back({e, only}); };
    cm->sourceBloomEnable = true;
    int32_t layer = 0;
    cm->OpenCamera(5, layer);  // the blur-mask slot is empty: counts as disabled
    cm->CloseCamera(5);
    bool mask = true;
    cm->blurMaskEnabled = [&] { return mask; };
    cm->OpenCamera(5, layer);
    cm->OpenCamera(5, layer);  // not a first open: no refresh
    EXPECT_EQ(bloom, (std::vector<std::pair<bool, bool>>{{false, false}, {true, false}, {true, true}}));
}

TEST_F(CameraManagerTest, StoredLayersOutsideTheMaskAreRefused) {
    SceneObject* other = SceneObject::Create("camera2");
    auto* c = other->AddComponent<engine::Camera>();
    auto* m = other->AddComponent<CameraManager>();
    m->cameras.terrain = c;
    for (int32_t l : {3, 32, -1}) m->depthCameraLayers.Add(l);
    m->Init();
    ASSERT_EQ(m->depthCameraLayers.Count(), 1u);
    EXPECT_EQ(m->depthCameraLayers[0], 3);
    EXPECT_EQ(log.Count(engine::LogType::Error, "outside 0..31"), 2u);
    engine::Object::DestroyImmediate(other);
}

TEST_F(CameraManagerTest, AThrowingStepIsLoggedAndRunsAgain) {
    auto* bad = MakeCameraObject<ThrowingTarget>();
    bad->fail = false;
    cm->cameraTarget(ObjectRef<ICameraTarget>(bad));
    bad->fail = true;
    bad->reads = 0;
    TimerMgrObj::Instance()->LateUpdate();
    EXPECT_GE(log.Count(engine::LogType::Exception), 1u);
    const int afterFirst = bad->reads;
    bad->fail = false;
    TimerMgrObj::Instance()->LateUpdate();
    EXPECT_GT(bad->reads, afterFirst);
    cm->cameraTarget(nullptr);
    engine::Object::DestroyImmediate(bad);
}

}  // namespace
