#pragma once
// The scene-object side of the shared utility functions: single coordinates
// of a transform, resets to a default local pose, destruction and activation
// of children, walks over object trees, paths and layers. Main thread only.
// A null or destroyed transform or object makes each of them do nothing
// (getters give their "absent" value).
#include <functional>
#include <string>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/SceneObject.h"

namespace Utility {

// ---- transform setters: read the vector, replace the named parts, write it back
void SetLocalPositionX(engine::Transform* t, float x);
void SetLocalPositionY(engine::Transform* t, float y);
void SetLocalPositionZ(engine::Transform* t, float z);
void SetLocalPositionXY(engine::Transform* t, float x, float y);
void SetPositionX(engine::Transform* t, float x);
void SetPositionY(engine::Transform* t, float y);
void SetPositionZ(engine::Transform* t, float z);
// Local position, then local rotation from Euler angles in degrees.
void SetLocalPositionAndRotation(engine::Transform* t, engine::Vector3 position, engine::Vector3 rotation);
// Under `parent` keeping the local values, then the default local pose.
void SetDefaultLocal(engine::Transform* t, engine::Transform* parent);
// Local position zero, Euler angles zero, scale one.
void SetDefaultLocal(engine::Transform* t);
void SetLocal(engine::Transform* t, engine::Vector3 position, engine::Vector3 rotation, float scale);
void SetLocal(engine::Transform* t, engine::Vector3 position, engine::Vector3 rotation, engine::Vector3 scale);
void SetLocalScale(engine::Transform* t, float scale);

// ---- objects and trees
// Deferred destruction of a live object.
void Destroy(engine::Object* obj);
// Leaves `t` without children at once: while the application plays each
// child is detached and destroyed at the end of the frame, otherwise
// destroyed at once. A child that cannot be removed (it is being destroyed
// already) is logged and left in place.
void DestroyChildren(engine::Transform* t);
// Deferred destruction of every present child; they stay attached until the
// end of the frame.
void DestroyAllChildren(engine::Transform* t);
// Only child `index` active; an index outside the children deactivates all.
void SetOnlyEnable(engine::Transform* t, int index);
// `fun` on root, then on every descendant in pre-order. The child count is
// read again before each child, so children that `fun` adds are visited.
void EachScenelet(engine::SceneObject* root, const std::function<void(engine::SceneObject*)>& fun);

// The names from the object just below `root` down to `child`, joined with
// '/'; `root`'s own name is left out. When `root` is null or not an ancestor
// the path starts at the top of `child`'s tree. "" when root is child,
// "null" when child is null or destroyed.
std::string GetPath(const engine::SceneObject* root, const engine::SceneObject* child);

// Alive, enabled and active in the hierarchy.
bool GetActive(const engine::Behaviour* mb);
// Alive and active in the hierarchy.
bool GetActive(const engine::SceneObject* go);

// The scratch list of SetLayer; empty between calls.
inline std::vector<engine::Transform*> Layers;
// `layer` on `go` and every descendant, inactive ones included. A layer
// outside 0..31 is logged and nothing changes.
void SetLayer(engine::SceneObject* go, int32_t layer);

// The T component of each live object in order; objects without one are left out.
template <class T>
std::vector<T*> GetComponent(const std::vector<engine::SceneObject*>& objs) {
    std::vector<T*> out;
    out.reserve(objs.size());
    for (engine::SceneObject* go : objs) {
        if (!engine::IsAlive(go)) continue;
        if (T* c = go->GetComponent<T>(); c && engine::IsAlive(c)) out.push_back(c);
    }
    return out;
}

}  // namespace Utility
