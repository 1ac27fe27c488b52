#pragma once
// The mask camera as the scene objects use it: a copy of the scene camera
// that draws one layer alone into a scaled render texture, sampled by mesh
// renderers as "_MaskTexture" together with the part of it that is on
// screen ("_MaskRect"). The camera layer implements it; the start-up fills
// `MaskCameraSlot::current`, tests put a fake of their own there. Main
// thread only.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "core/geometry/xRect.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"

namespace engine {
class Camera;
class MeshRenderer;
class RenderTexture;
}  // namespace engine

namespace BF {

class IMaskCamera {
public:
    virtual ~IMaskCamera() = default;

    // The application's scene camera, and in `showRect` the world rectangle
    // it shows, scaled by `scale` about its centre. Null (rectangle left as
    // it was) when there is no scene camera.
    virtual engine::Camera* GetMainCameraAndShowRect(xRect& showRect, float scale = 1) = 0;

    // Makes a child camera of `mainCamera`'s object with its settings, the
    // given name and a culling mask of `layer` alone, clearing to (0, 0, 0, 0)
    // into a temporary texture of trunc(pixel size × scale). False (both
    // outputs null) when it cannot be made.
    virtual bool CreateCamera(engine::Camera* mainCamera, const std::string& name, float scale,
                              engine::Handle<engine::Camera>& camera, engine::Handle<engine::RenderTexture>& texture,
                              int32_t layer) = 0;

    // Sets `texture` as "_MaskTexture" on the shared material of each renderer
    // (destroyed ones are skipped).
    virtual void SetMaskTexture(std::span<const engine::Handle<engine::MeshRenderer>> renderers,
                                engine::RenderTexture* texture) = 0;

    // Sets "_MaskRect" on each renderer: the world rectangle in the renderer's
    // own 0..1 coordinates, for a quad of its local scale centred at `start`.
    virtual void RefreshRenderer(std::span<const engine::Handle<engine::MeshRenderer>> renderers,
                                 engine::Vector3 start, float xMin, float yMin, float xMax, float yMax) = 0;

    // Destroys a camera made by CreateCamera and gives its texture back.
    // Either may already be gone.
    virtual void ReleaseCamera(engine::Handle<engine::Camera>& camera,
                               engine::Handle<engine::RenderTexture>& texture) = 0;
};

class MaskCameraSlot {
public:
    // The mask camera service, or null when there is none.
    static inline std::function<IMaskCamera*()> current;
    // `current`'s answer; null while the slot is empty.
    static IMaskCamera* Current() { return current ? current() : nullptr; }
};

}  // namespace BF
