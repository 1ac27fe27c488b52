#pragma once
// Batch export of models through a CameraRT: for each model under `root`
// (one at a time, the others off), for each of its shadow model's angles
// and export animations, the sequence "{model}_{animation}_{angle}" of the
// animation's length + 0.1 s. Sets vertical sync to 1 and the target frame
// rate to 60 when made. Main thread only.
#include <functional>
#include <string>

#include "core/tasks/IC.h"
#include "engine/objects/Component.h"
#include "runtime/Routine.h"

namespace engine {
class SceneObject;
class Transform;
}  // namespace engine

namespace BF {

class CameraRT;

// Turning a model to a heading through its direction setter, which lives in
// path finding above this layer; filled at start. Answers false when the
// model has no direction setter.
class SetTargetDirSlot {
public:
    using Setter = std::function<bool(engine::SceneObject* model, float angle)>;
    static inline Setter SetAngle;
};

class ExportTaskPng : public engine::Behaviour {
public:
    engine::Handle<engine::Transform> root;
    engine::Handle<CameraRT> cameraRT;
    rt::Ref<IC> task;

    // Starts the batch unless one runs.
    void Begin();
    bool isRunning() const noexcept { return running_; }

protected:
    void Awake() override;

private:
    rt::Routine Run();
    bool running_ = false;
};

namespace capture {
// Runs cameraRT's SaveToPng and waits frame by frame for its end; gives up
// (logged) when the CameraRT goes away or the end does not come within the
// capture's time and the save's stall limit.
rt::Routine SaveAndWait(engine::Handle<CameraRT> cameraRT, std::string name, float time);
// Waits `seconds` of real time, a frame at a time.
rt::Routine WaitRealtime(float seconds);
}  // namespace capture

}  // namespace BF
