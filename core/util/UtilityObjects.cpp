/*
 * Small helpers that edit transforms, destroy or toggle children, and walk object trees. They
 * check that their main object is alive and otherwise do nothing or return a neutral value. Where
 * engine calls may run other code, the helpers hold handles or check again before touching an
 * object. SetLayer() also works on the shared list Layers, which it clears before and after use.
 */
#include "core/util/UtilityObjects.h"

#include <vector>

#include "core/log/Log.h"
#include "engine/loop/Application.h"

namespace Utility {

namespace {
bool Live(const engine::Object* o) { return engine::IsAlive(o); }

template <class Fn>
void EditLocalPosition(engine::Transform* t, Fn&& edit) {
    if (!Live(t)) return;
    // The position is edited as a local copy and written back whole, so the axes that the edit
    // does not touch keep their values.
    engine::Vector3 p = t->localPosition();
    edit(p);
    t->localPosition(p);
}
template <class Fn>
void EditPosition(engine::Transform* t, Fn&& edit) {
    if (!Live(t)) return;
    engine::Vector3 p = t->position();
    edit(p);
    t->position(p);
}
}  // namespace

void SetLocalPositionX(engine::Transform* t, float x) { EditLocalPosition(t, [&](engine::Vector3& p) { p.x = x; }); }
void SetLocalPositionY(engine::Transform* t, float y) { EditLocalPosition(t, [&](engine::Vector3& p) { p.y = y; }); }
void SetLocalPositionZ(engine::Transform* t, float z) { EditLocalPosition(t, [&](engine::Vector3& p) { p.z = z; }); }
void SetLocalPositionXY(engine::Transform* t, float x, float y) {
    EditLocalPosition(t, [&](engine::Vector3& p) { p.x = x, p.y = y; });
}
void SetPositionX(engine::Transform* t, float x) { EditPosition(t, [&](engine::Vector3& p) { p.x = x; }); }
void SetPositionY(engine::Transform* t, float y) { EditPosition(t, [&](engine::Vector3& p) { p.y = y; }); }
void SetPositionZ(engine::Transform* t, float z) { EditPosition(t, [&](engine::Vector3& p) { p.z = z; }); }

void SetLocalPositionAndRotation(engine::Transform* t, engine::Vector3 position, engine::Vector3 rotation) {
    if (!Live(t)) return;
    t->localPosition(position);
    t->localEulerAngles(rotation);
}

void SetDefaultLocal(engine::Transform* t, engine::Transform* parent) {
    if (!Live(t)) return;
    // The parent is set first because the local values written next are relative to it.
    t->SetParent(parent, false);
    SetDefaultLocal(t);
}

void SetDefaultLocal(engine::Transform* t) { SetLocal(t, engine::Vector3::zero(), engine::Vector3::zero(), 1.0f); }

void SetLocal(engine::Transform* t, engine::Vector3 position, engine::Vector3 rotation, float scale) {
    SetLocal(t, position, rotation, engine::Vector3{scale, scale, scale});
}

void SetLocal(engine::Transform* t, engine::Vector3 position, engine::Vector3 rotation, engine::Vector3 scale) {
    if (!Live(t)) return;
    t->localPosition(position);
    t->localEulerAngles(rotation);
    t->localScale(scale);
}

void SetLocalScale(engine::Transform* t, float scale) {
    if (Live(t)) t->localScale({scale, scale, scale});
}

void Destroy(engine::Object* obj) {
    if (Live(obj)) engine::Object::Destroy(obj);
}

void DestroyChildren(engine::Transform* t) {
    // Children that cannot be taken away (already being destroyed) are
    // stepped over, so the walk ends whatever their state.
    int skip = 0;
    // The transform is checked on each pass, since destroying a child may run code that destroys
    // `t`. A child taken away moves the next one to index `skip`, so the index grows only past
    // children that stay: with three children and the first one stuck, the other two are both
    // taken at index 1.
    while (Live(t) && t->childCount() > skip) {
        engine::Transform* child = t->GetChild(skip);
        engine::Handle<engine::Transform> kept(child);
        if (engine::Application::isPlaying()) {
            // Detaching makes the child count fall at once. Without it, a child still attached
            // after Destroy() would be reported below as stuck.
            child->SetParent(nullptr);
            // The handle is tested again because changing the parent may already have destroyed
            // the child.
            if (kept) engine::Object::Destroy(child->sceneObject());
        } else {
            engine::Object::DestroyImmediate(child->sceneObject());
        }
        if (kept && Live(t) && kept->parent() == t) {
            Log::Error("DestroyChildren: '{0}' could not be taken from '{1}'", kept->name(), t->name());
            ++skip;
        }
    }
}

void DestroyAllChildren(engine::Transform* t) {
    if (!Live(t)) return;
    std::vector<engine::Handle<engine::SceneObject>> children;
    children.reserve(t->children().size());
    // Handles are collected first, since destroying one child may change the child list or take a
    // sibling with it.
    for (engine::Transform* c : t->children()) children.emplace_back(c->sceneObject());
    for (auto& c : children)
        if (c) engine::Object::Destroy(c.get());
}

void SetOnlyEnable(engine::Transform* t, int index) {
    if (!Live(t)) return;
    const int count = t->childCount();
    auto set = [&](int i, bool on) {
        // Switching an object on or off may run code that removes children or `t` itself, so both
        // are checked for each call.
        if (Live(t) && i < t->childCount()) t->GetChild(i)->sceneObject()->SetActive(on);
    };
    // The others go off before the chosen one comes on: with index 2 of 4 the order is 0, 1, 3
    // off, then 2 on. An index out of range, such as -1, switches them all off.
    if (index >= 0 && index < count) {
        for (int i = 0; i < index; ++i) set(i, false);
        for (int i = index + 1; i < count; ++i) set(i, false);
        set(index, true);
    } else {
        for (int i = 0; i < count; ++i) set(i, false);
    }
}

void EachScenelet(engine::SceneObject* root, const std::function<void(engine::SceneObject*)>& fun) {
    if (!Live(root)) return;
    // `fun` may destroy the object it is given, so the handle is tested before `root` is used
    // again. Parents are visited before their children. An empty `fun` raises
    // std::bad_function_call.
    engine::Handle<engine::SceneObject> self(root);
    fun(root);
    for (int i = 0; self && i < root->transform()->childCount(); ++i)
        EachScenelet(root->transform()->GetChild(i)->sceneObject(), fun);
}

std::string GetPath(const engine::SceneObject* root, const engine::SceneObject* child) {
    if (!Live(child)) return "null";
    if (root == child) return "";
    // With a dead or null root, or one that is not above `child`, the walk goes up to the topmost
    // parent and gives the full path.
    const engine::Transform* stop = Live(root) ? root->transform() : nullptr;
    std::vector<const std::string*> names;
    for (const engine::Transform* t = child->transform(); t && t != stop; t = t->parent())
        names.push_back(&t->sceneObject()->name());
    std::string path;
    // The names were gathered from the child upwards, so they are joined in reverse. For C below B
    // below the root the result is "B/C", without the root's name.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (it != names.rbegin()) path += '/';
        path += **it;
    }
    return path;
}

bool GetActive(const engine::Behaviour* mb) {
    // The component's own switch and the active state of its object, parents included, must both
    // be on.
    return Live(mb) && mb->enabled() && mb->sceneObject()->activeInHierarchy();
}

bool GetActive(const engine::SceneObject* go) { return Live(go) && go->activeInHierarchy(); }

void SetLayer(engine::SceneObject* go, int32_t layer) {
    if (!Live(go)) return;
    if (layer < 0 || layer > 31) {
        Log::Error("SetLayer: layer {0} of '{1}' is outside 0..31", layer, go->name());
        return;
    }
    // The list's storage is reused between calls. A nested or parallel call would overwrite it, so
    // calls must not overlap.
    std::vector<engine::Transform*>& list = Layers;
    list.clear();
    list.push_back(go->transform());
    // The list grows while it is walked, which is why it goes by index: iterators would break when
    // it reallocates. A root with children A and B, and C below A, is listed as root, A, B, C.
    for (size_t i = 0; i < list.size(); ++i)
        for (engine::Transform* c : list[i]->children()) list.push_back(c);
    for (engine::Transform* t : list) t->sceneObject()->layer(layer);
    list.clear();
}

}  // namespace Utility
