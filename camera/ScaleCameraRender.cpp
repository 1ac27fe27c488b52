/*
 * Renders a camera at a scaled resolution and shows the result on a quad that fills its view. In
 * each late update the camera draws the scene into a temporary texture by an explicit Render, then
 * is left seeing only the quad's layer with no target texture, so its regular render draws just
 * the quad. Enabling takes the texture and saves the culling mask; disabling gives both back. A
 * separate component renders a camera once into a texture and saves that to a file.
 */
#include "camera/ScaleCameraRender.h"

#include <cmath>

#include "camera/CameraMotionEffect.h"
#include "core/log/Log.h"
#include "core/uitools/UITools.h"
#include "core/util/UtilityTexture.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "grids/QuadRenderer.h"
#include "runtime/Registry.h"

namespace BF {

namespace {
constexpr int32_t kQuadMask = int32_t(1u << uint32_t(ScaleCameraRender::Layer));
}

ScaleCameraRender* ScaleCameraRender::Begin(engine::Camera* cam, float s) {
    if (!engine::IsAlive(cam)) {
        Log::Error("ScaleCameraRender.Begin: the camera is null or destroyed");
        return nullptr;
    }
    engine::SceneObject* go = cam->sceneObject();
    auto* c = go->GetComponent<ScaleCameraRender>();
    if (!c) {
        // The scale matters only when the component is first added; one already present keeps its
        // own and ignores the argument. NaN, infinity, zero and negative numbers are refused.
        if (!(std::isfinite(s) && s > 0)) {
            Log::Error("ScaleCameraRender.Begin: scale {0} is no positive number", s);
            return nullptr;
        }
        c = go->AddComponent<ScaleCameraRender>();
        c->scale = s;
    }
    // Switching off and on runs OnDisable and then OnEnable, so the texture is made anew with the
    // scale just set and the camera's current pixel size.
    c->enabled(false);
    c->enabled(true);
    return c;
}

void ScaleCameraRender::End(engine::Camera* cam) {
    if (!engine::IsAlive(cam)) return;
    // Only disabled: the component and its scale stay for the next Begin.
    if (auto* c = cam->sceneObject()->GetComponent<ScaleCameraRender>()) c->enabled(false);
}

void ScaleCameraRender::OnEnable() {
    CustomMonoLateUpdate::OnEnable();
    if (!camera) camera = sceneObject()->GetComponent<engine::Camera>();
    sceneObject()->SetActive(true);
    engine::Camera* cam = camera.get();
    if (!cam) {
        Log::Error("ScaleCameraRender: no camera on '{0}'", sceneObject()->name());
        return;
    }
    if (!copyTexture_) {
        const float fw = float(cam->pixelWidth()) * scale, fh = float(cam->pixelHeight()) * scale;
        // Written as a negation so that NaN is refused too. A 1920x1080 camera at scale 0.5 passes
        // with 960x540.
        if (!(fw >= 1 && fh >= 1 && fw <= 16384 && fh <= 16384)) {
            Log::Error("ScaleCameraRender: a texture of {0}x{1} pixels cannot be made (scale {2})", fw, fh,
                       scale);
            return;
        }
        engine::RenderTexture* t = engine::RenderTexture::GetTemporary(
            int32_t(fw), int32_t(fh), 24,
            cam->allowHDR ? engine::RenderTextureFormat::ARGBHalf : engine::RenderTextureFormat::Default);
        if (!t) return;
        t->useMipMap = false;
        t->autoGenerateMips = false;
        t->enableRandomWrite = false;
        copyTexture_ = t;
    }
    // Saved only when none is held, because CustomLateUpdate overwrites the camera's mask and a
    // later read would pick up the quad's layer alone.
    if (!cullingMask) cullingMask = cam->cullingMask();
    RefreshQuad();
}

void ScaleCameraRender::RefreshQuad() {
    engine::Camera* cam = camera.get();
    if (!cam) return;
    const float size = cam->orthographicSize();
    // The quad is rebuilt only when the orthographic size changes, which makes the call in each
    // late update cheap.
    if (size == last_orthographicSize) return;
    last_orthographicSize = size;
    if (!child_) {
        engine::SceneObject* c = UITools::AddChild(sceneObject());
        c->name("ScaleCameraRender");
        c->layer(Layer);
        child_ = c;
        filter_ = c->AddComponent<engine::MeshFilter>();
        meshRenderer_ = c->AddComponent<engine::MeshRenderer>();
        if (!material_)
            material_ = engine::Material::Create(QuadRenderer::Unlit_Texture(), "ScaleCameraRender");
        meshRenderer_->sharedMaterial(material_.get());
    }
    DestroyMesh();
    // Sizes the quad to the view: its height comes out as twice the orthographic size, at the
    // camera's aspect. For 1920x1080 and size 5, h is 10.8, k about 0.926, w about 17.8 and hh 10.
    const float h = float(cam->pixelHeight()) * 0.01f;
    const float k = size / (h * 0.5f);
    const float w = float(cam->pixelWidth()) * 0.01f * k, hh = h * k;
    if (!FitViewQuad("ScaleCameraRender", *cam, w, hh, mesh_, filter_.get(), child_.get())) return;
    if (material_) material_->mainTexture(copyTexture_.get());
}

void ScaleCameraRender::CustomLateUpdate() {
    // Without a saved mask or a texture OnEnable did not complete, and the camera is left
    // untouched.
    if (!cullingMask || !copyTexture_) return;
    engine::Camera* cam = camera.get();
    if (!cam) {
        enabled(false);
        return;
    }
    RefreshQuad();
    // The camera's own mask, less the quad's layer: a camera that sees every
    // layer would otherwise draw the quad into its own source.
    cam->cullingMask(*cullingMask & ~kQuadMask);
    cam->targetTexture(copyTexture_.get());
    cam->Render();
    if (!camera) return;  // destroyed by its own render
    // Set after the explicit render, so that the camera's regular render shows the quad and not
    // the scene a second time.
    cam->cullingMask(kQuadMask);
    cam->targetTexture(nullptr);
}

void ScaleCameraRender::DestroyMesh() {
    if (engine::Mesh* m = mesh_.get()) engine::Object::Destroy(m);
    mesh_ = nullptr;
    // The filter must not keep pointing at the destroyed mesh.
    if (engine::MeshFilter* f = filter_.get()) f->sharedMesh(nullptr);
}

void ScaleCameraRender::ReleaseTexture() {
    // Temporary textures go back to a pool, so the material lets go of this one as well; it may be
    // handed out again for another use.
    if (engine::RenderTexture* t = copyTexture_.get()) engine::RenderTexture::ReleaseTemporary(t);
    copyTexture_ = nullptr;
    if (material_) material_->mainTexture(nullptr);
}

void ScaleCameraRender::OnDisable() {
    CustomMonoLateUpdate::OnDisable();
    if (engine::SceneObject* c = child_.get()) c->SetActive(false);
    ReleaseTexture();
    DestroyMesh();
    // Puts the camera's own mask back and forgets it, so the next OnEnable saves whatever mask the
    // camera has by then.
    if (cullingMask) {
        if (engine::Camera* cam = camera.get()) cam->cullingMask(*cullingMask);
        cullingMask.reset();
    }
    // An impossible size, so the next RefreshQuad rebuilds the mesh destroyed above.
    last_orthographicSize = -1;
}

void ScaleCameraRender::OnDestroy() {
    ReleaseTexture();
    DestroyMesh();
    if (material_) engine::Object::Destroy(material_.get());
    material_ = nullptr;
}

// [SECTION] CameraRenderer ---------------------------------------------------------

bool CameraRenderer::SaveToRenderer() {
    if (!camera) camera = sceneObject()->GetComponent<engine::Camera>();
    engine::Camera* cam = camera.get();
    if (!cam) {
        Log::Error("CameraRenderer.SaveToRenderer: no camera");
        return false;
    }
    // One non-positive side replaces both: 512x0 becomes the camera's full pixel size. The result
    // stays in the fields and is used by later calls.
    if (width <= 0 || height <= 0) {
        width = cam->pixelWidth();
        height = cam->pixelHeight();
    }
    engine::RenderTexture* t =
        engine::RenderTexture::GetTemporary(width, height, 24, engine::RenderTextureFormat::ARGB32);
    if (!t) {
        Log::Error("CameraRenderer.SaveToRenderer: no texture of {0}x{1}", width, height);
        return false;
    }
    renderTexture = t;
    // Zero alpha leaves the pixels where nothing is drawn transparent in the saved picture.
    cam->backgroundColor(engine::Color(0, 0, 0, 0));
    cam->targetTexture(t);
    cam->Render();
    const bool saved = Utility::SaveToFile(t, "test.png");
    // The camera is looked up again because it may have been destroyed during its render; the
    // target is detached before the texture is released.
    if (engine::Camera* still = camera.get()) still->targetTexture(nullptr);
    engine::RenderTexture::ReleaseTemporary(t);
    renderTexture = nullptr;
    return saved;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterScaleCameraRender) {
    using namespace BF;
    using CameraRef = engine::Handle<engine::Camera>;
    engine::ComponentClass<ScaleCameraRender>(m, "BF.ScaleCameraRender")
        .Base<engine::Behaviour>()
        .Field("scale", &ScaleCameraRender::scale)
        .StaticMethod(
            "Begin",
            +[](CameraRef cam, float s) {
                return engine::Handle<ScaleCameraRender>(ScaleCameraRender::Begin(cam.get(), s));
            })
        .StaticMethod(
            "End", +[](CameraRef cam) { ScaleCameraRender::End(cam.get()); });
    engine::ComponentClass<CameraRenderer>(m, "BF.CameraRenderer")
        .Base<engine::Behaviour>()
        .Field("camera", &CameraRenderer::camera)
        .Field("width", &CameraRenderer::width)
        .Field("height", &CameraRenderer::height)
        .Method("SaveToRenderer", &CameraRenderer::SaveToRenderer);
}
