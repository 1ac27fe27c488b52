#pragma once
// Sprites on UI images by short name (through the adaptive-icon table, the
// sprite table or a texture asset), colour text, parenting with reset
// transforms, UI effects with a sorting order, and the replacement of a
// canvas's raycaster by the framework's own. The loaders, the effect sorter
// and the raycaster live above this layer and are reached through
// UIToolSlots (UISeams.h). Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/log/Log.h"
#include "engine/log/EngineLog.h"
#include "engine/math/Color.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Object.h"
#include "runtime/Type.h"

namespace engine {
class Canvas;
class Image;
class Toggle;
class ToggleGroup;
}  // namespace engine

namespace BF {

class UIHelper {
public:
    // A sprite name with this ending names a texture asset template.
    static constexpr std::string_view kPrefab = ".prefab";
    using End = std::function<void()>;

    // Deferred destruction, with no check of its own.
    static void Destroy(engine::Object* obj);

    // The first toggle the group reports as on, or null (also for no group).
    static engine::Toggle* GetSelect(engine::ToggleGroup* group);
    // Every toggle the group reports as on, in the group's order (empty for no group).
    static std::vector<engine::Toggle*> GetSelects(engine::ToggleGroup* group);

    // "RRGGBBAA": each component times 255, truncated toward zero, as {0:X2}; no clamping.
    static std::string GetColor(engine::Color c);

    // Through the adaptive-icon table when it knows the name for this image,
    // else the direct loader path without native size. A missing image is
    // logged ("设置图片 是空 " + name).
    static void SetSprite(engine::Image* image, const std::string& name);
    static void SetSprite(engine::Image* image, const std::string& name, End onEnd);
    // The direct loader path with native size (never the adaptive-icon table).
    static void SetSpriteNativeSize(engine::Image* image, const std::string& name);
    static void SetSpriteNativeSize(engine::Image* image, const std::string& name, End onEnd);
    // The adaptive-icon variant for the rectangle's width, else the sprite table's path.
    static std::optional<std::string> GetSpritePath(const std::string& name, engine::RectTransform* rect);
    // Loads the sprite and sizes the image to `width` with the sprite's aspect.
    static void SetSpriteScaleOnWidth(engine::Image* image, const std::string& name, int32_t width);

    static void SetLayer(engine::Component* component, int32_t layer);
    // go and, recursively, every descendant.
    static void SetLayer(engine::SceneObject* go, int32_t layer);

    // A copy of `effect` under `parent` on its layer, local position zero and
    // scale (1, 1, 0), its renderers sorted `relativeSortingOrder` above `sortLayer`.
    static engine::SceneObject* CreateEffect(engine::SceneObject* parent, const engine::Object* effect,
                                             engine::Canvas* sortLayer, int32_t relativeSortingOrder);
    // The object's raycaster when it is the framework's; else any other one
    // is destroyed (deferred) and a new framework raycaster added. Null when
    // the raycaster slots are not installed (logged).
    static engine::Behaviour* CheckRaycaster(engine::SceneObject* go);

    // Under `parent` keeping the world position, then local scale one and
    // position zero; a rect transform is stretched over the parent.
    static void SetParent(engine::SceneObject* go, engine::Transform* parent);
    // Under `parent`, then local scale one, position (0, 0, zValue), rotation zero.
    static void ParentSet(engine::SceneObject* go, engine::Transform* parent);
    static void ParentSet(engine::SceneObject* go, engine::Transform* parent, float zValue);

    // The T of the descendant at `path`; with logError a path that finds
    // nothing writes "找不到组件{0} path={1}" to the engine's error log.
    template <class T>
    static T* FindComnpnent(engine::Transform* root, const std::string& path, bool logError) {
        engine::Transform* t = root ? root->Find(path) : nullptr;
        if (!t) {
            if (logError) MissingComponent(TypeFullName<T>(), path);
            return nullptr;
        }
        return t->sceneObject()->GetComponent<T>();
    }

private:
    template <class T>
    static std::string TypeFullName() {
        if (const rt::Type* type = rt::TypeOf<T>()) return type->FullName();
        return rt::detail::Demangle(typeid(T).name());
    }
    static void MissingComponent(const std::string& type, const std::string& path);
    // Step 2 of the sprite steps: the direct loader path.
    static void SetSpriteDirect(engine::Image* image, const std::string& name, bool isSetNativeSize, End onEnd);
};

}  // namespace BF
