#pragma once
// Cameras. A camera looks along its transform's +z (up is its +y) and draws
// the renderers whose layer is in its culling mask into its target texture,
// or the screen when it has none. Orthographic cameras show orthographicSize
// world units from the view's centre to its top edge; perspective ones
// fieldOfView degrees from bottom to top. The pass of every frame draws the
// enabled cameras by depth (RenderPass.h); Render draws one camera now,
// enabled or not.
//
// Coordinates:
//   screen   pixels of the target, (0, 0) its lower left corner; z is the
//            distance in world units in front of the camera
//   viewport the camera's own rectangle from (0, 0) to (1, 1); z as above
//
//   auto* cam = go->AddComponent<engine::Camera>();
//   cam->orthographic(true); cam->orthographicSize(5);
//   engine::Vector3 p = cam->WorldToScreenPoint(world);
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"

namespace engine {

class RenderTexture;
class Texture;

enum class CameraClearFlags : int32_t { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Behaviour {
public:
    Camera();

    // ---- the camera's settings (all stored) ----
    bool orthographic() const noexcept { return orthographic_; }
    void orthographic(bool v) noexcept { orthographic_ = v; }
    float orthographicSize() const noexcept { return orthographicSize_; }
    void orthographicSize(float v) noexcept { orthographicSize_ = v; }
    float fieldOfView() const noexcept { return fieldOfView_; }
    // Clamped to [0.00001, 179].
    void fieldOfView(float v) noexcept;
    float nearClipPlane() const noexcept { return nearClipPlane_; }
    void nearClipPlane(float v) noexcept { nearClipPlane_ = v; }
    float farClipPlane() const noexcept { return farClipPlane_; }
    void farClipPlane(float v) noexcept { farClipPlane_ = v; }
    // The viewport rectangle in [0, 1] of the target (clamped into it when set).
    Rect rect() const noexcept { return rect_; }
    void rect(Rect r) noexcept;
    // The same in pixels of the target.
    Rect pixelRect() const;
    void pixelRect(Rect r);
    int32_t pixelWidth() const;
    int32_t pixelHeight() const;
    // Width over height of the pixel rectangle (1 when it is empty), unless
    // an aspect was set; ResetAspect goes back to the rectangle's.
    float aspect() const;
    void aspect(float value);
    void ResetAspect() noexcept { aspect_ = 0; }
    float depth() const noexcept { return depth_; }
    void depth(float v) noexcept { depth_ = v; }
    int32_t cullingMask() const noexcept { return cullingMask_; }
    void cullingMask(int32_t v) noexcept { cullingMask_ = v; }
    CameraClearFlags clearFlags() const noexcept { return clearFlags_; }
    void clearFlags(CameraClearFlags v) noexcept { clearFlags_ = v; }
    Color backgroundColor() const noexcept { return backgroundColor_; }
    void backgroundColor(Color c) noexcept { backgroundColor_ = c; }
    // The texture drawn into; null draws to the screen.
    RenderTexture* targetTexture() const;
    void targetTexture(RenderTexture* t);
    // May render in high dynamic range (picks the format of textures made for it).
    bool allowHDR = true;
    bool allowMSAA = true;

    // Takes every setting of `other` (projection, clip planes, viewport,
    // depth, mask, clearing, background, target, HDR and anti-aliasing
    // permissions), not its transform or enabled state.
    void CopyFrom(const Camera* other);

    // ---- drawing on demand ----
    // Draws this camera now, enabled or not, into its target; the active
    // render target is put back afterwards.
    void Render();
    // The same, leaving the camera's target as the active render target.
    void RenderDontRestore();

    // ---- matrices and conversions ----
    // World to camera space: +z in front of the camera.
    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 cameraToWorldMatrix() const;
    // Camera space to clip space: x, y, z in [-w, w], z = -w at the near plane.
    Matrix4x4 projectionMatrix() const;
    // projectionMatrix() * worldToCameraMatrix().
    Matrix4x4 viewProjectionMatrix() const;

    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;
    Vector3 ScreenToViewportPoint(Vector3 screen) const;
    Vector3 ViewportToScreenPoint(Vector3 viewport) const;
    // The ray from the near plane through a screen point (z ignored).
    Ray ScreenPointToRay(Vector3 screen) const;
    Ray ViewportPointToRay(Vector3 viewport) const;
    // Whether a world box is at least partly inside the view volume.
    bool IsVisible(const Bounds& bounds) const { return IsVisible(bounds, viewProjectionMatrix()); }
    // The same with the camera's viewProjectionMatrix() worked out once.
    static bool IsVisible(const Bounds& bounds, const Matrix4x4& viewProjection);

    // ---- the cameras of the world ----
    // The first enabled camera whose object is tagged "MainCamera", or null.
    static Camera* main();
    // The camera being drawn right now (in the pass or Render), else null.
    static Camera* current();
    // Every enabled camera on an active object, in drawing order (texture
    // cameras first, then by depth and creation).
    static std::vector<Camera*> allCameras();
    // The same into `out` (cleared first), which keeps its room.
    static void CollectCameras(std::vector<Camera*>& out);
    static int32_t allCamerasCount();
    // Called for every camera before its culling, in the pass and in Render.
    static std::function<void(Camera*)> onPreCull;
    static std::function<void(Camera*)> onPreRender;
    static std::function<void(Camera*)> onPostRender;

    // Order of creation: the tie-break of cameras of equal depth.
    uint64_t creationOrder() const noexcept { return creationOrder_; }
    // The target's size in pixels (the screen's without a target).
    Vector2 targetSize() const;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class RenderPass;
    friend struct CameraRegistration;
    bool orthographic_ = false;
    float orthographicSize_ = 5.0f;
    float fieldOfView_ = 60.0f;
    float nearClipPlane_ = 0.3f;
    float farClipPlane_ = 1000.0f;
    Rect rect_{0, 0, 1, 1};
    float depth_ = 0.0f;
    int32_t cullingMask_ = -1;
    CameraClearFlags clearFlags_ = CameraClearFlags::Skybox;
    Color backgroundColor_{0.19215687f, 0.3019608f, 0.4745098f, 0.0f};
    Handle<Texture> target_;
    float aspect_ = 0;  // 0: from the pixel rectangle
    uint64_t creationOrder_ = 0;
};

}  // namespace engine
