#pragma once
// Freezes a camera's picture: after Begin, the camera's next rendered frame
// is passed on unchanged and also copied into a kept temporary texture; the
// camera's culling mask is then narrowed to layer 29 alone, where a quad of
// the view's size just in front of the camera shows that copy, and the
// component switches itself off. End gives the mask back and hides the quad.
//
// A second Begin while frozen captures again but keeps the mask saved by the
// first, so End always restores the camera's own mask. Main thread only; the
// capture runs in the camera's image-effect stage.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "engine/objects/Component.h"
#include "runtime/Object.h"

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

// The distance of a full-view quad in front of `camera`: 0.2, or just past
// the near plane when that lies at 0.2 or beyond.
float QuadDistance(const engine::Camera& camera);

// Fits a freeze quad of `width` x `height` (world units) on `child` in front
// of `camera`: a new quad mesh into `mesh` and `filter`, the child centred
// at QuadDistance and switched on. False (logged under `owner`) when a side
// is no number; then nothing changes.
bool FitViewQuad(const char* owner, const engine::Camera& camera, float width, float height,
                 engine::Handle<engine::Mesh>& mesh, engine::MeshFilter* filter, engine::SceneObject* child);

class CameraMotionEffect : public engine::Behaviour {
public:
    static constexpr int32_t Layer = 29;

    std::function<void()> onGetTextureEnd;
    engine::Handle<engine::Camera> camera;
    std::optional<int32_t> cullingMask;

    // Adds the component to the camera's object when missing, stores the
    // action and starts a freeze. Nothing for a null or destroyed camera (logged).
    static CameraMotionEffect* Begin(engine::Camera* camera, std::function<void()> onGetTextureEnd);
    // Ends the freeze when the camera's object has the component.
    static void End(engine::Camera* camera);

    void Begin();
    void End();

    engine::RenderTexture* copyTexture() const { return copyTexture_.get(); }
    engine::SceneObject* child() const { return child_.get(); }
    engine::Mesh* mesh() const { return mesh_.get(); }

    // One step of the camera's image-effect chain.
    void OnRenderImage(engine::RenderTexture* source, engine::RenderTexture* destination);
    const engine::MessageTable* messageTable() const override;

protected:
    void OnDestroy() override;

private:
    void RenderImageMessage(std::span<const rt::Object> args);
    void UpdateQuad();
    void ReleaseTexture();
    void DestroyMesh();

    engine::Handle<engine::SceneObject> child_;
    engine::Handle<engine::MeshRenderer> meshRenderer_;
    engine::Handle<engine::MeshFilter> meshFilter_;
    engine::Handle<engine::Mesh> mesh_;
    engine::Handle<engine::Material> material_;  // made here, destroyed with the component
    engine::Handle<engine::RenderTexture> copyTexture_;
};

}  // namespace BF
