#pragma once
// What the UI tools need of the UI input layer and the resource layer above
// them, declared here and filled by their owners when they start:
//   - interfaces the upper classes implement (a graphic's own hit test, the
//     soft-mask and material-effect fields the mask test reads, the mark of
//     the invisible hit graphic, the effect components a panel walks),
//     found on components by dynamic_cast;
//   - function slots for the loaders and components the tools call
//     (UIToolSlots::Install). An empty slot logs an error naming it and does
//     nothing; a query slot then answers "none".
// Main thread only.
#include <functional>
#include <optional>
#include <string>

#include "engine/math/Vector.h"

namespace engine {
class Object;
class Behaviour;
class Camera;
class Canvas;
class Graphic;
class Image;
class RectTransform;
class SceneObject;
class Sprite;
}  // namespace engine

namespace BF {

// A graphic's own hit test, asked last by the mask test.
class IRaycast {
public:
    virtual ~IRaycast() = default;
    virtual bool IsRaycast(engine::Vector2 sp, engine::Camera* eventCamera) = 0;
};

// The soft-edged rectangular alpha mask as the mask test reads it; the class
// that implements it is a behaviour with a rect transform.
class RectSoftAlphaMaskView {
public:
    virtual ~RectSoftAlphaMaskView() = default;
    // The next soft mask above this one, or null (also once it is destroyed:
    // implementations keep it by handle).
    virtual RectSoftAlphaMaskView* parentMaskView() const = 0;
    // The component itself (for its enabled state, liveness and rectangle).
    engine::Behaviour* behaviour() const;
};

// The material-swapping effect of a graphic as the mask test reads it; the
// class that implements it is a behaviour.
class GraphicMaterialView {
public:
    virtual ~GraphicMaterialView() = default;
    // The soft mask that clips the graphic, or null (also once it is destroyed).
    virtual RectSoftAlphaMaskView* mask_parent() const = 0;
    virtual void mask_parent(RectSoftAlphaMaskView* mask) = 0;
    engine::Behaviour* behaviour() const;
};

// Effect components that the panel base walks among a panel's active
// children on show (the UI layer above cannot see the classes themselves).
class ISoftMaskDirty {  // a soft alpha mask: marked for a rebuild on show
public:
    virtual ~ISoftMaskDirty() = default;
    virtual void SetDirty() = 0;
};
class ISetAlphaComponent {  // an alpha-setting component: reset on show
public:
    virtual ~ISetAlphaComponent() = default;
    virtual void ResetAlpha() = 0;
};

// Marks the invisible graphic that only catches raycasts (and its subclasses).
class EmptyGraphicMark {
public:
    virtual ~EmptyGraphicMark() = default;
    static bool Is(const engine::Object* graphic);
};

struct UIToolSlots {
    // A loader's completion without arguments.
    using End = std::function<void()>;
    // Completions that assign the sprite themselves.
    using SpriteEnd = std::function<void(engine::Image* image, engine::Sprite* sprite)>;
    using TextureEnd = std::function<void(engine::Image* image, engine::Sprite* sprite, int width, int height)>;

    // The sprite of a short name for a UI image, bound to it until replaced;
    // assigned on arrival (native size when isSetSize and it changed), then onEnd.
    std::function<void(engine::Image* image, const std::string& name, bool isSetSize, End onEnd)> AutoImageSet{};
    std::function<void(engine::Image* image, const std::string& name, SpriteEnd onEnd)> AutoImageSetWith{};
    // The same for a full asset path, loaded without lookup.
    std::function<void(engine::Image* image, const std::string& assetPath, bool isSetSize, End onEnd)>
        AutoImageSetAssetPath{};
    // The sprite of a texture asset template (".prefab") for a UI image.
    std::function<void(engine::Image* image, const std::string& assetPath, bool isSetSize, End onEnd)>
        TextureAssetSet{};
    std::function<void(engine::Image* image, const std::string& assetPath, TextureEnd onEnd)> TextureAssetSetWith{};
    // The asset path of a sprite's short name from the sprite table.
    std::function<std::optional<std::string>(const std::string& name)> GetAssetPathByName{};
    // Gets or adds the effect-sorting component on `effect` and sets its
    // canvas and relative sorting order.
    std::function<void(engine::SceneObject* effect, engine::Canvas* canvas, int relativeSortingOrder)>
        SetEffectSorting{};

    // The framework's UI raycaster: the object's raycaster of any kind (or
    // null), whether one is the framework's (or derived), and adding a new one.
    std::function<engine::Behaviour*(engine::SceneObject* go)> FindRaycaster{};
    std::function<bool(engine::Behaviour* raycaster)> IsGraphicRaycaster{};
    std::function<engine::Behaviour*(engine::SceneObject* go)> AddGraphicRaycaster{};

    // Replaces every slot; returns the slots set before.
    static UIToolSlots Install(UIToolSlots slots);
    // Replaces only the slots that `slots` sets; returns the slots set before.
    static UIToolSlots Merge(UIToolSlots slots);
    static UIToolSlots& current();

    // Logs "UIToolSlots.{name} is not installed" (Log.Error).
    static void Missing(const char* name);
};

}  // namespace BF
