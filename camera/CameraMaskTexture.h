#pragma once
// The mask camera: a child copy of the scene camera that draws one layer
// (the mask objects, 21 by default) into a texture of half the screen's
// pixels, cleared to transparent black. Every mesh renderer below the
// component samples it as "_MaskTexture" (on its shared material) and gets
// in "_MaskRect" (on its own property block) the part of the world the scene
// camera shows, in the renderer's own 0..1 coordinates. Mask objects are
// copies of one template, one per point id, placed by AddMask and kept.
//
// The camera and its texture are made at the first late update (group 2)
// that finds a scene camera, and destroyed with the component. Main thread
// only.
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/geometry/xRect.h"
#include "core/timers/CustomMonoUpdate.h"
#include "engine/math/Vector.h"

namespace engine {
class Camera;
class MeshRenderer;
class RenderTexture;
class SceneObject;
class Transform;
}  // namespace engine

namespace BF {

class IMaskCamera;

class CameraMaskTexture : public CustomMonoLateUpdate {
public:
    // Property ids of "_MaskTexture" and "_MaskRect", taken once.
    static int32_t _MaskTexture();
    static int32_t _MaskRect();

    int32_t masklayer = 21;
    engine::Handle<engine::Camera> mask_mainCamera;
    engine::Handle<engine::RenderTexture> mask_main_texture;
    float scale = 0.5f;
    std::vector<engine::Handle<engine::MeshRenderer>> meshRenderers;
    bool meshRenderersFound = false;
    engine::Handle<engine::Transform> maskRoot;
    // A template (engine::Template) or a scene object to copy.
    engine::Handle<engine::Object> maskTemplate;
    bool _initOffSzie = false;
    engine::Vector2 _OffSize{};
    std::unordered_map<int32_t, engine::Handle<engine::SceneObject>> masks;
    xRect cameraShow;

    // Half the size of a mask object in world units: the template's local
    // scale times its quad's pixel size / 100 / 2, computed once.
    engine::Vector2 OffSize();
    // Places the mask object of the point (made on first use) with its lower
    // left corner OffSize below and left of `position`. Without a template
    // or a root nothing is made (logged).
    void AddMask(int32_t pointId, engine::Vector2 position);

    // A child camera of mainCamera's object with its settings, `name`, a
    // clear to (0, 0, 0, 0), a mask of `layer` alone and a temporary target of
    // trunc(pixel size × scale) without depth. False (logged, outputs null)
    // for a missing camera, a layer outside 0..31 or a side below 1.
    static bool CreateCamera(engine::Camera* mainCamera, const std::string& name, float scale,
                             engine::Handle<engine::Camera>& camera,
                             engine::Handle<engine::RenderTexture>& texture, int32_t layer);
    // The world rectangle the camera shows, scaled about its centre.
    static void GetCameraShow(const engine::Camera* camera, xRect& rect, float scale);
    static void GetCameraShow(engine::Vector2 position, float orthographicSize, float aspect, xRect& rect,
                              float scale);
    // The application's scene camera and the rectangle it shows (its size
    // times scale about the centre); null, rectangle untouched, without one.
    static engine::Camera* GetMainCameraAndShowRect(xRect& showRect, float scale = 1);
    // Binds the texture as "_MaskTexture" on the shared material of every
    // mesh renderer at or below the object, and returns those renderers.
    static std::vector<engine::Handle<engine::MeshRenderer>> GetRenderers(engine::SceneObject* go,
                                                                          engine::RenderTexture* texture);
    // "_MaskRect" on each renderer (gone ones skipped): the rectangle in the
    // 0..1 coordinates of a quad of the renderer's local scale centred at
    // `start`.
    static void RefreshRenderer(std::span<const engine::Handle<engine::MeshRenderer>> renderers,
                                engine::Vector3 start, float xMin, float yMin, float xMax, float yMax);

    // The mask camera service the scene objects use (scene/IMaskCamera.h).
    static IMaskCamera& Service();

protected:
    void Awake() override;
    void OnDestroy() override;
    void CustomLateUpdate() override;

private:
    bool cameraFailed_ = false;  // the failure was logged once
    bool noSceneCameraLogged_ = false;
};

}  // namespace BF
