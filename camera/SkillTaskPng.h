#pragma once
// Batch export of effects through a CameraRT: for each group under `root`
// and each effect in it (one at a time, the others off), the sequence
// "{group}_{effect}" of 4 s. Sets vertical sync to 1 and the target frame
// rate to 60 when made. Main thread only.
#include "camera/ExportTaskPng.h"

namespace BF {

class SkillTaskPng : public engine::Behaviour {
public:
    static constexpr float kEffectSeconds = 4;

    engine::Handle<engine::Transform> root;
    engine::Handle<CameraRT> cameraRT;
    rt::Ref<IC> task;

    void Begin();
    bool isRunning() const noexcept { return running_; }

protected:
    void Awake() override;

private:
    rt::Routine Run();
    bool running_ = false;
};

}  // namespace BF
