#pragma once
// Turning a figure to a heading (degrees, as Utility::Angle gives them)
// through the scene camera's view: at once (SetAngle), smoothly over frames
// (SceneTargetSetDir::RotTo), from a timeline float (SetTargetDir), or along
// a tween path driven by a timeline float (TargetPathMove). Main thread only.
#include "anim/CustomSetFloat.h"
#include "anim/Path.h"
#include "core/timers/CustomMonoUpdate.h"
#include "engine/objects/Object.h"

namespace BF {

class SceneCamera;
class PointPath;

// Turns toward `setAngle` once per frame while enabled, by the engine's
// damped angle smoothing over the frame time of TimeReal, capped at
// `maxRotSpeed`; within 0.01 degrees it snaps and disables itself. Starts
// disabled.
class SceneTargetSetDir : public CustomMonoUpdate {
public:
    engine::Handle<SceneCamera> sceneCamera;
    float angle = 0;
    float currentVelocity = 0;
    float maxRotSpeed = 270;
    float setAngle = 0;

    // The heading now; the camera (when set and alive) turns this object.
    void SetAngle(float value);
    // Starts a smooth turn toward value at up to maxSpeed degrees a second.
    void RotTo(float value, float maxSpeed);

protected:
    void Awake() override;
    void CustomUpdate() override;
};

// A timeline float read as a heading.
class SetTargetDir : public CustomSetFloat {
public:
    engine::Handle<SceneCamera> sceneCamera;
    float angle = 0;

    void SetAngle(float value);
    void SetFloat(float value) override { SetAngle(value); }
};

// A timeline float 0..1 read as the place along a tween path: the target
// stands there and faces along the path (smoothed from the previous call's
// heading, none on the first call after enabling).
class TargetPathMove : public CustomSetFloat {
public:
    engine::Handle<SetTargetDir> target;
    engine::Handle<zel::Animator::TweenPath> tweenPath;
    bool isLocalPosition = false;
    PointPath* pointPath = nullptr;  // one reference held, built on first use
    float currentAngel = -1;         // -1: no heading yet

    void SetFloat(float value) override;

protected:
    void OnEnable() override { currentAngel = -1; }
    void OnDestroy() override;
};

}  // namespace BF
