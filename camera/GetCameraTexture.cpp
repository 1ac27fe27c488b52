/*
 * Replaces a camera's live view with a still picture of it. Freezing renders the camera into a
 * pooled texture, saves its culling mask, narrows the mask to one layer and puts a textured quad
 * on that layer; ending undoes this in turn. The saved mask doubles as the frozen state, and the
 * held texture tells a repeated freeze to skip the render. The order matters: the picture must be
 * taken with the camera's own mask, before the narrowing.
 */
#include "camera/GetCameraTexture.h"

#include <cmath>

#include "camera/CameraMotionEffect.h"
#include "core/log/Log.h"
#include "core/uitools/UITools.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "grids/QuadRenderer.h"
#include "runtime/Registry.h"

namespace BF {

GetCameraTexture* GetCameraTexture::Begin(engine::Camera* cam, float scale) {
    if (!engine::IsAlive(cam)) {
        Log::Error("GetCameraTexture.Begin: the camera is null or destroyed");
        return nullptr;
    }
    engine::SceneObject* go = cam->sceneObject();
    auto* c = go->GetComponent<GetCameraTexture>();
    if (!c) c = go->AddComponent<GetCameraTexture>();
    c->camera = cam;
    c->enabled(true);
    go->SetActive(true);
    // On failure the caller gets null, but the component stays on the camera's object and the next
    // Begin uses it again.
    return c->Freeze(scale) ? c : nullptr;
}

void GetCameraTexture::End(engine::Camera* cam) {
    if (!engine::IsAlive(cam)) return;
    if (auto* c = cam->sceneObject()->GetComponent<GetCameraTexture>()) c->End();
}

bool GetCameraTexture::Freeze(float scale) {
    engine::Camera* cam = camera.get();
    // While a picture is held, `scale` has no effect; only the quad is rebuilt, to fit the
    // camera's present view.
    if (!copyTexture_) {
        const float fw = float(cam->pixelWidth()) * scale, fh = float(cam->pixelHeight()) * scale;
        // Written as a negated range so that a NaN scale fails too. A camera of 1920x1080 at scale
        // 0.5 gives 960x540.
        if (!(fw >= 1 && fh >= 1 && fw <= 16384 && fh <= 16384)) {
            Log::Error("GetCameraTexture.Begin: a picture of {0}x{1} pixels cannot be made (scale {2})", fw,
                       fh, scale);
            return false;
        }
        engine::RenderTexture* t = engine::RenderTexture::GetTemporary(
            int32_t(fw), int32_t(fh), 24,
            cam->allowHDR ? engine::RenderTextureFormat::ARGBHalf : engine::RenderTextureFormat::Default);
        if (!t) return false;
        t->useMipMap = false;
        t->autoGenerateMips = false;
        t->enableRandomWrite = false;
        copyTexture_ = t;
        // The live picture once, drawn with the camera's own mask.
        if (cullingMask) cam->cullingMask(*cullingMask);
        engine::RenderTexture* before = cam->targetTexture();
        cam->targetTexture(t);
        cam->Render();
        // Rendering can run code that destroys the camera, so the handle is tested before `cam` is
        // used again.
        if (!camera) return false;  // destroyed by its own render
        // If the camera already pointed at this very texture, it gets none instead; otherwise its
        // next render would draw over the kept picture.
        cam->targetTexture(before == t ? nullptr : before);
    }
    // Saved only once: on a repeated freeze the camera's mask is already the narrowed one, and
    // saving that would lose the original.
    if (!cullingMask) cullingMask = cam->cullingMask();
    cam->cullingMask(int32_t(1u << uint32_t(Layer)));
    BuildQuad();
    return true;
}

void GetCameraTexture::BuildQuad() {
    engine::Camera* cam = camera.get();
    // The quad's object is made once and reused by later freezes; only its mesh is built anew.
    if (!child_) {
        engine::SceneObject* c = UITools::AddChild(sceneObject());
        c->name("GetCameraTexture");
        c->layer(Layer);
        child_ = c;
        filter_ = c->AddComponent<engine::MeshFilter>();
        meshRenderer_ = c->AddComponent<engine::MeshRenderer>();
        if (!material_)
            material_ = engine::Material::Create(engine::Shader::Find("Unlit/Texture"), "GetCameraTexture");
        meshRenderer_->sharedMaterial(material_.get());
    }
    DestroyMesh();
    const float h = float(cam->pixelHeight()) * 0.01f;
    // Scales the pixel size so that the quad fills the orthographic view. With 1920x1080 and size
    // 5, h is 10.8, k is 5 / 5.4 = 0.926, and the quad is about 17.78 by 10, twice the size in
    // height.
    const float k = cam->orthographicSize() / (h * 0.5f);
    const float w = float(cam->pixelWidth()) * 0.01f * k, hh = h * k;
    if (!FitViewQuad("GetCameraTexture", *cam, w, hh, mesh_, filter_.get(), child_.get())) return;
    if (material_) material_->mainTexture(copyTexture_.get());
}

void GetCameraTexture::End() {
    if (engine::SceneObject* c = child_.get()) c->SetActive(false);
    ReleaseTexture();
    DestroyMesh();
    // Dropping the saved mask ends the frozen state even when the camera is gone. A second End
    // finds no mask and leaves the camera's mask alone.
    if (cullingMask) {
        if (engine::Camera* cam = camera.get()) cam->cullingMask(*cullingMask);
        cullingMask.reset();
    }
}

int32_t GetCameraTexture::CullingMask() const {
    if (cullingMask) return *cullingMask;
    const engine::Camera* cam = camera.get();
    return cam ? cam->cullingMask() : 0;
}

void GetCameraTexture::ReleaseTexture() {
    if (engine::RenderTexture* t = copyTexture_.get()) engine::RenderTexture::ReleaseTemporary(t);
    copyTexture_ = nullptr;
    // The material must let go as well, since the pool may give the texture to another user, whose
    // picture would then show on the quad.
    if (material_) material_->mainTexture(nullptr);
}

void GetCameraTexture::DestroyMesh() {
    if (engine::Mesh* m = mesh_.get()) engine::Object::Destroy(m);
    mesh_ = nullptr;
    // The filter is unlinked so that the reused child does not keep pointing at a destroyed mesh.
    if (engine::MeshFilter* f = filter_.get()) f->sharedMesh(nullptr);
}

void GetCameraTexture::OnDestroy() {
    // Destroyed while frozen: the camera gets its own mask back.
    End();
    // Comes after End, which still clears the material's texture.
    if (material_) engine::Object::Destroy(material_.get());
    material_ = nullptr;
}

}  // namespace BF

// Handles stand in for raw pointers here, so a camera destroyed on the caller's side should reach
// Begin and End as null, which both handle. "End" is registered twice: static with a camera, and
// on the component without arguments.
DURU_REGISTER_TYPES(RegisterGetCameraTexture) {
    using namespace BF;
    using CameraRef = engine::Handle<engine::Camera>;
    engine::ComponentClass<GetCameraTexture>(m, "BF.GetCameraTexture")
        .Base<engine::Behaviour>()
        .StaticMethod(
            "Begin",
            +[](CameraRef cam, float scale) {
                return engine::Handle<GetCameraTexture>(GetCameraTexture::Begin(cam.get(), scale));
            })
        .StaticMethod(
            "End", +[](CameraRef cam) { GetCameraTexture::End(cam.get()); })
        .Method("End", rt::Overload<>(&GetCameraTexture::End))
        .Method("CullingMask", &GetCameraTexture::CullingMask);
}
