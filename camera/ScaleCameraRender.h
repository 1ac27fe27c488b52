#pragma once
// Renders a camera at a resolution scale into a texture and shows that
// texture on a quad (layer 28) in front of the same camera: each late frame
// (group 2) the camera is rendered by hand into the texture with its own
// mask, less layer 28, and its automatic render that follows sees only the
// quad. End gives the mask back. Main thread only.
#include <cstdint>
#include <optional>

#include "core/timers/CustomMonoUpdate.h"

namespace engine {
class Camera;
class Material;
class Mesh;
class MeshFilter;
class MeshRenderer;
class RenderTexture;
class SceneObject;
}  // namespace engine

namespace BF {

class ScaleCameraRender : public CustomMonoLateUpdate {
public:
    static constexpr int32_t Layer = 28;

    float scale = 1;
    engine::Handle<engine::Camera> camera;
    float last_orthographicSize = -1;
    std::optional<int32_t> cullingMask;

    // The component on the camera's object (added with `scale` when missing;
    // an existing one keeps its own scale), restarted. Null for a null
    // camera, or when a new component's scale is no positive number (logged).
    static ScaleCameraRender* Begin(engine::Camera* camera, float scale);
    // Switches the component off when the camera's object has one.
    static void End(engine::Camera* camera);

    engine::RenderTexture* copyTexture() const { return copyTexture_.get(); }
    engine::SceneObject* child() const { return child_.get(); }
    engine::Mesh* mesh() const { return mesh_.get(); }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void CustomLateUpdate() override;

private:
    void RefreshQuad();
    void DestroyMesh();
    void ReleaseTexture();

    engine::Handle<engine::SceneObject> child_;
    engine::Handle<engine::MeshRenderer> meshRenderer_;
    engine::Handle<engine::MeshFilter> filter_;
    engine::Handle<engine::Mesh> mesh_;
    engine::Handle<engine::Material> material_;  // made here, destroyed with the component
    engine::Handle<engine::RenderTexture> copyTexture_;
};

// Saves one frame of a camera as "test.png" (a diagnostic aid).
class CameraRenderer : public engine::Behaviour {
public:
    engine::Handle<engine::Camera> camera;
    engine::Handle<engine::RenderTexture> renderTexture;
    int32_t width = 0;
    int32_t height = 0;

    // False (logged) without a camera or when no texture or file could be made.
    bool SaveToRenderer();
};

}  // namespace BF
