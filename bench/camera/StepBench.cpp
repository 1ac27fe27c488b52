// The scene camera's per-frame step while it follows a smoothly moving
// target over a map range, with a scripted pointer that drags and zooms by
// the wheel. The step makes no objects (allocs_per_step).
#include <benchmark/benchmark.h>

#include <memory>

#include "../support/AllocCounter.h"
#include "camera/CameraManager.h"
#include "camera/CameraTargets.h"
#include "core/timers/TimeReal.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/system/Screen.h"

namespace {

// Drives a camera manager through a repeatable drag, wheel and follow pattern and times its step.
// The scripted pointer derives every answer from one frame counter, which the timed loop advances
// before each step, so the input calls within a step agree with each other. The loop also moves
// the target, so following and pointer input are exercised together. The pointer is a local handed
// to the global camera input by address, so it is detached before the function returns.
class Pointer final : public BF::CameraHost {
public:
    int frame = 0;
    engine::Vector3 mousePosition() override { return {float(100 + frame % 50), 100, 0}; }
    // A drag lasts 50 frames: pressed at 0, held from 0 to 48, released at 49, while x runs from
    // 100 to 149.
    bool GetMouseButtonDown(int) override { return frame % 50 == 0; }
    bool GetMouseButton(int) override { return frame % 50 != 49; }
    bool GetMouseButtonUp(int) override { return frame % 50 == 49; }
    int touchCount() override { return 1; }
    engine::Vector2 mouseScrollDelta() override { return {0, frame % 10 == 0 ? 0.1f : 0.f}; }
    bool isContain() override { return false; }
};

void StepWithTarget(benchmark::State& state) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    engine::Screen::SetResolution(1600, 900);
    // A fixed frame time of 1/30 s keeps the steps independent of how fast the machine runs the
    // loop.
    BF::TimeReal::SetFrameSource([] { return BF::FrameTimes{1.f / 30, 1.f / 30, 1}; });
    BF::TimeReal::Update();
    auto* go = engine::SceneObject::Create("defaultCamera");
    auto* cam = go->AddComponent<engine::Camera>();
    cam->orthographic(true);
    cam->orthographicSize(5);
    auto* cm = go->AddComponent<BF::CameraManager>();
    // Assigned before Init, so the camera is already in place when Init runs.
    cm->cameras.terrain = cam;
    cm->Init();
    cm->checkMaxCameraSize(true);
    cm->SetMaxCameraSize(6, 1);
    auto* target = BF::MakeCameraObject<BF::CameraTarget>();
    target->canDragCamera(true);
    target->canScaleCamer(true);
    target->targetPosition({25, 25});
    cm->cameraTarget(BF::ObjectRef<BF::ICameraTarget>(target));
    Pointer pointer;
    BF::CameraInput::host(&pointer);
    // The untimed step takes frame 0, the press; the first timed step is frame 1.
    cm->Step();
    long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        ++pointer.frame;
        // x climbs from 20 to 29.9 in steps of 0.1, then jumps back to 20 every 100 frames.
        target->targetPosition({20.f + float(pointer.frame % 100) * 0.1f, 25});
        cm->Step();
    }
    long allocs = benchsupport::g_allocs.load() - before;
    state.counters["allocs_per_step"] = double(allocs) / double(state.iterations());
    BF::CameraInput::host(nullptr);
    BF::TimeReal::SetFrameSource(nullptr);
    engine::Object::DestroyImmediate(target);
    engine::Object::DestroyImmediate(go);
    player.reset();
    engine::Screen::Reset();
}
BENCHMARK(StepWithTarget)->Name("camera/StepWithTarget");

}  // namespace
