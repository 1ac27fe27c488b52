#pragma once
// Freezes a camera's picture: Begin renders the camera once into a kept
// texture, shows it on a quad of the view's size just in front of the
// camera (layer 29) and narrows the camera's mask to that layer; End gives
// the mask back and hides the quad. A second Begin while frozen keeps the
// picture and the mask saved by the first, so End restores the camera's own
// mask. Main thread only.
#include <cstdint>
#include <optional>

#include "engine/objects/Component.h"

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

class GetCameraTexture : public engine::Behaviour {
public:
    static constexpr int32_t Layer = 29;

    engine::Handle<engine::Camera> camera;
    std::optional<int32_t> cullingMask;

    // The component on the camera's object (added when missing), frozen.
    // Null (logged) for a missing camera or a picture side below 1 pixel.
    static GetCameraTexture* Begin(engine::Camera* camera, float scale);
    // Releases the frozen picture when the camera's object has the component.
    static void End(engine::Camera* camera);
    void End();

    // The saved mask while frozen, else the camera's own.
    int32_t CullingMask() const;
    bool isFrozen() const noexcept { return cullingMask.has_value(); }

    engine::RenderTexture* copyTexture() const { return copyTexture_.get(); }
    engine::SceneObject* child() const { return child_.get(); }
    engine::Mesh* mesh() const { return mesh_.get(); }

protected:
    void OnDestroy() override;

private:
    bool Freeze(float scale);
    void BuildQuad();
    void ReleaseTexture();
    void DestroyMesh();

    engine::Handle<engine::SceneObject> child_;
    engine::Handle<engine::MeshRenderer> meshRenderer_;
    engine::Handle<engine::MeshFilter> filter_;
    engine::Handle<engine::Mesh> mesh_;
    engine::Handle<engine::Material> material_;  // made here, destroyed with the component
    engine::Handle<engine::RenderTexture> copyTexture_;
};

}  // namespace BF
