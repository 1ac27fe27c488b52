#pragma once
// Child objects under a parent, layers on whole subtrees, destruction in and
// out of play, keeping a UI element under a screen point, and the pointer
// hit test through masks that the framework's UI raycaster applies to every
// candidate graphic. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/SceneObject.h"
#include "app/host/SingletonScriptor.h"

namespace engine {
class Camera;
class Canvas;
class Graphic;
class Mask;
}  // namespace engine

namespace BF {

class RectSoftAlphaMaskView;

class UITools {
public:
    // A new empty object. Under a live parent: local position zero, rotation
    // identity, scale one and the parent's layer; else a root with defaults.
    static engine::SceneObject* AddChild(engine::SceneObject* parent);
    static engine::SceneObject* AddChild(engine::SceneObject* parent, bool undo);
    // A copy of `original` (a template or a scene object) named exactly as it
    // is, placed under a live parent like the above. Null when nothing could
    // be copied (reported by the engine).
    static engine::SceneObject* AddChild(engine::SceneObject* parent, const engine::Object* original);
    // AddChild(parent) named after T's short name (or `name`), with a T added.
    template <class T>
    static T* AddChild(engine::SceneObject* parent) {
        return AddChild<T>(parent, ShortName<T>());
    }
    template <class T>
    static T* AddChild(engine::SceneObject* parent, const std::string& name) {
        engine::SceneObject* go = AddChild(parent);
        go->name(name);
        return go->AddComponent<T>();
    }

    // Every descendant of t (depth first, child order) gets `layer`; t keeps its own.
    static void SetChildLayer(engine::Transform* t, int32_t layer);
    // t and every descendant.
    static void SetLayer(engine::Transform* t, int32_t layer);
    // Depth first from t; a node carrying an `Exception` component is skipped
    // with its whole subtree.
    template <class Exception>
    static void SetLayerException(engine::Transform* t, int32_t layer) {
        SetLayerExcept(t, layer, [](const engine::SceneObject* go) { return go->GetComponent<Exception>() != nullptr; });
    }
    static void SetLayerExcept(engine::Transform* t, int32_t layer, bool (*skip)(const engine::SceneObject*));

    // Nothing for null or a destroyed object; deferred while the application
    // plays, immediate outside play.
    static void Destroy(engine::Object* obj);
    static void RegisterUndo(engine::Object*, const std::string&) {}
    static void SetDirty(engine::Object*) {}

    // Moves `root` so that it sits under the screen point without leaving the screen.
    static void FollowScreenPosition(engine::Canvas* canvas, engine::RectTransform* root, engine::Vector2 screenPos);
    // True when no mask hides `graphic` at the pointer (the raycaster's filter).
    static bool IsMask(engine::Camera* eventCamera, engine::Graphic* graphic, engine::Vector2 pointerPosition);
    // True when the point lies inside the soft mask and every enabled soft mask
    // above it; a disabled first mask gives true.
    static bool IsInRect(engine::Camera* eventCamera, RectSoftAlphaMaskView* mask, engine::Vector2 pointerPosition);

private:
    template <class T>
    static std::string ShortName() {
        return detail::ShortTypeName(typeid(T));
    }
    // The stencil masks of the graphic and its ancestors; a scratch list.
    static std::vector<engine::Mask*>& masks();
};

}  // namespace BF
