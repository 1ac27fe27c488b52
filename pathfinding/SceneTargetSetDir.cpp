/*
 * Turns scene objects to a heading and moves them along a path. SceneTargetSetDir stays disabled
 * until RotTo sets a target, then CustomUpdate turns it a little per call and disables it on
 * arrival. TargetPathMove takes a fraction of a path's length, places its SetTargetDir there and
 * turns it along the path. Both kinds of heading are applied through the scene camera.
 */
#include "pathfinding/SceneTargetSetDir.h"

#include <cmath>

#include "camera/CameraHelpers.h"
#include "core/geometry/UtilityGeometry.h"
#include "core/log/Log.h"
#include "core/timers/TimeReal.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/objects/Transform.h"
#include "pathfinding/PointPath.h"
#include "runtime/Builder.h"

namespace BF {

namespace {
// A frame time fit for the smoothing: NaN, infinite or negative times count as 0.
float SafeStep(float dt) {
    return std::isfinite(dt) && dt > 0 ? dt : 0.0f;
}
}  // namespace

// ---- SceneTargetSetDir

void SceneTargetSetDir::Awake() {
    // Nothing to turn yet; RotTo enables the component.
    enabled(false);
}

void SceneTargetSetDir::SetAngle(float value) {
    angle = value;
    if (SceneCamera* camera = sceneCamera.get()) camera->SetAngle(transform(), angle);
}

void SceneTargetSetDir::RotTo(float value, float maxSpeed) {
    // Refused before a field changes, so a turn in progress keeps its old target.
    if (!std::isfinite(value)) {
        Log::Error("SceneTargetSetDir.RotTo: heading {0} is not a number", value);
        return;
    }
    // currentVelocity is left as it is, so a new target during a turn carries on from the present
    // speed.
    setAngle = value;
    maxRotSpeed = maxSpeed;
    enabled(true);
}

void SceneTargetSetDir::CustomUpdate() {
    const float dt = SafeStep(TimeReal::deltaTime());
    // A speed that is not a positive number turns uncapped rather than never.
    const float cap = std::isfinite(maxRotSpeed) && maxRotSpeed > 0 ? maxRotSpeed : INFINITY;
    float next = engine::Mathf::SmoothDampAngle(angle, setAngle, currentVelocity, dt, cap, dt);
    // NaN would fail the arrival test on every update. Snapping to setAngle makes the difference
    // 0, so the test below also clears the velocity and ends the turn.
    if (!std::isfinite(next)) next = setAngle;
    // Close enough counts as arrived: at 89.995 with target 90, the heading becomes exactly 90 and
    // the updates stop.
    if (std::fabs(engine::Mathf::DeltaAngle(next, setAngle)) <= 0.01f) {
        next = setAngle;
        currentVelocity = 0;
        enabled(false);
    }
    SetAngle(next);
}

// ---- SetTargetDir

void SetTargetDir::SetAngle(float value) {
    angle = value;
    if (SceneCamera* camera = sceneCamera.get()) camera->SetAngle(transform(), angle);
}

// ---- TargetPathMove

void TargetPathMove::SetFloat(float value) {
    SetTargetDir* t = target.get();
    if (!t) return;  // no target, or destroyed: nothing to move
    if (!std::isfinite(value)) {
        Log::Error("TargetPathMove.SetFloat: {0} is not a number", value);
        return;
    }
    // Built from tweenPath on the first call and kept until OnDestroy, so later changes of
    // tweenPath are not picked up.
    if (!pointPath) {
        pointPath = PointPath::GetOrCreate();
        pointPath->Init(tweenPath.get(), false);
    }
    if (pointPath->points.empty()) return;  // a missing or empty tween path
    int32_t index = -1;
    engine::Vector2 point, dir;
    // value is a fraction of the length: with totalDis 8, a value of 0.25 asks for the point at
    // distance 2.
    pointPath->GetPoint(pointPath->totalDis * value, index, point, dir);
    engine::Transform* tt = t->transform();
    if (isLocalPosition) {
        // The path is flat, so the target keeps its own z.
        const engine::Vector3 p = tt->localPosition();
        tt->localPosition({point.x, point.y, p.z});
    } else {
        const engine::Vector3 p = tt->position();
        tt->position({point.x, point.y, p.z});
    }
    float h = Utility::Angle(dir);
    // -1 marks that no heading was set yet: the first call takes the path's direction at once, and
    // later ones smooth towards it, starting from zero velocity each time.
    if (currentAngel != -1) {
        float velocity = 0;
        const float dt = SafeStep(engine::Time::deltaTime());
        h = engine::Mathf::SmoothDampAngle(currentAngel, h, velocity, dt, 270, dt);
    }
    currentAngel = h;
    t->SetAngle(h);
}

void TargetPathMove::OnDestroy() {
    // Gives back the reference from GetOrCreate; the null afterwards prevents a second SubRef.
    if (pointPath) pointPath->SubRef();
    pointPath = nullptr;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSceneTargetSetDir) {
    using namespace BF;
    engine::ComponentClass<SceneTargetSetDir>(m, "BF.SceneTargetSetDir")
        .Base<engine::Behaviour>()
        .Field("angle", &SceneTargetSetDir::angle)
        .Field("currentVelocity", &SceneTargetSetDir::currentVelocity)
        .Field("maxRotSpeed", &SceneTargetSetDir::maxRotSpeed)
        .Field("setAngle", &SceneTargetSetDir::setAngle)
        .Method("SetAngle", &SceneTargetSetDir::SetAngle)
        .Method("RotTo", &SceneTargetSetDir::RotTo);
    engine::ComponentClass<SetTargetDir>(m, "BF.SetTargetDir")
        .Base<CustomSetFloat>()
        .Field("angle", &SetTargetDir::angle)
        .Method("SetAngle", &SetTargetDir::SetAngle)
        .Method("SetFloat", &SetTargetDir::SetFloat);
    engine::ComponentClass<TargetPathMove>(m, "BF.TargetPathMove")
        .Base<CustomSetFloat>()
        .Field("target", &TargetPathMove::target)
        .Field("tweenPath", &TargetPathMove::tweenPath)
        .Field("isLocalPosition", &TargetPathMove::isLocalPosition)
        .Field("currentAngel", &TargetPathMove::currentAngel)
        .Method("SetFloat", &TargetPathMove::SetFloat);
}
