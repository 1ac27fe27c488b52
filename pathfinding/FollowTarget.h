#pragma once
// Small scene components that keep objects in place each late frame: a child
// upright just in front of its parent (FixEulerAngles), an object on another
// object's x and y (FollowTarget), copies of a model laid out on the points
// of a tween path (TweenPathModel), and, in the editor's debug drawing, the
// nearest walkable cell under an object (FindNearWalker). Main thread only.
#include "anim/Path.h"
#include "core/timers/CustomMonoUpdate.h"
#include "core/timers/MonoActiveList.h"
#include "engine/objects/Object.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Object.h"

namespace BF {

class SceneCamera;
class STLFindPathTask;

// Every active instance is visited once per late frame in late group 2: with
// a parent, it keeps its world x and y, stands at the parent's world z + Z
// and has no world rotation.
class FixEulerAngles : public MonoActiveList<FixEulerAngles>, public IActive {
public:
    static inline engine::Vector3 Zero{0, 0, 0};
    static inline float Z = -0.5f;
    static inline engine::Vector3 Position;  // scratch
    engine::Transform* tt = nullptr;         // cached when it starts

    // Sets the list's late group (2); done once before the first instance.
    static void Install();
    void OnCheck() override;

protected:
    void Awake() override { Install(); }
    void Start() override { tt = transform(); }
};

// Stands on the target's x and y each late frame (group 2), at z `zValue`
// when isFixZ, else the target's z.
class FollowTarget : public CustomMonoLateUpdate {
public:
    engine::Handle<engine::Transform> target;
    bool isFixZ = true;
    float zValue = -20;

protected:
    void CustomLateUpdate() override;
};

// Keeps one copy of `model` as a child on each waypoint of the tween path,
// at world z -10, turned by the scene camera to `angle` (late group 2).
class TweenPathModel : public CustomMonoLateUpdate {
public:
    engine::Handle<engine::SceneObject> model;
    engine::Handle<SceneCamera> scene;
    engine::Handle<zel::Animator::TweenPath> tweenPath;
    float angle = 30;
    engine::Handle<engine::SceneObject> lastModel;

protected:
    void CustomLateUpdate() override;

private:
    void DestroyChild(int index);
};

// Editor debug drawing: a sphere of radius 0.02 on the walkable cell nearest
// to the object, when it stands on one of the scene's terrain grids.
class FindNearWalker : public engine::Behaviour {
public:
    rt::Ref<STLFindPathTask> scenes;

    // The editor's debug pass; draws nothing outside the editor.
    void OnDrawGizmos();
};

}  // namespace BF
