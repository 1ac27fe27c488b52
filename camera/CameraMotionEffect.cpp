/*
 * Freezes what a camera shows by copying one rendered frame and letting the camera draw that copy
 * on a quad. Begin merely enables the component; the capture happens when the engine sends
 * OnRenderImage, which copies the frame, saves and narrows the culling mask, fits the quad and
 * disables the component again. End and OnDestroy undo this, with the saved mask as the sign that
 * a freeze is active. QuadDistance and FitViewQuad are free functions that take all they need as
 * parameters.
 */
#include "camera/CameraMotionEffect.h"

#include <cmath>

#include "camera/CameraEvent.h"
#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "core/uitools/UITools.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "grids/QuadRenderer.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"

namespace BF {

// A near plane of 0.1 gives 0.2, one of 0.2 gives 0.21 and one of 0.3 gives 0.31. NaN fails the
// first comparison, so the finite test is what sends it to 0.2.
float QuadDistance(const engine::Camera& camera) {
    // 0.2 in front of the camera; a near plane at or beyond that would clip
    // the quad away, so it then sits just past the near plane.
    const float nearPlane = camera.nearClipPlane();
    return nearPlane < 0.2f || !std::isfinite(nearPlane) ? 0.2f : nearPlane + 0.01f;
}

// Overwrites `mesh` without destroying what it held, so the caller must destroy the old mesh
// first, as UpdateQuad does. The filter and the child may each be null and are then left out.
bool FitViewQuad(const char* owner, const engine::Camera& camera, float width, float height,
                 engine::Handle<engine::Mesh>& mesh, engine::MeshFilter* filter, engine::SceneObject* child) {
    if (!(std::isfinite(width) && std::isfinite(height))) {
        Log::Error("{0}: the camera's view size {1}x{2} is no number", std::string(owner), width, height);
        return false;
    }
    mesh = QuadRenderer::CreateMesh(width, height);
    if (filter) filter->sharedMesh(mesh.get());
    if (child) {
        // The mesh starts at its lower left corner, so moving the child back by half of each side
        // centres it: a 20x10 quad goes to (-10, -5).
        child->transform()->localPosition({-width / 2, -height / 2, QuadDistance(camera)});
        child->SetActive(true);
    }
    return true;
}

// [SECTION] CameraEvent -----------------------------------------------------------

const engine::MessageTable* CameraEvent::messageTable() const {
    // Built once and shared by all instances; it starts from the table of Behaviour, so the
    // inherited messages keep working.
    static const engine::MessageTable table =
        engine::MessageTable::Builder<CameraEvent>(Behaviour::messageTable())
            .Add("OnPreRender", &CameraEvent::OnPreRender)
            .Add("OnPostRender", &CameraEvent::OnPostRender)
            .Build();
    return &table;
}

// [SECTION] CameraMotionEffect ----------------------------------------------------

CameraMotionEffect* CameraMotionEffect::Begin(engine::Camera* cam, std::function<void()> onEnd) {
    if (!engine::IsAlive(cam)) {
        Log::Error("CameraMotionEffect.Begin: the camera is null or destroyed");
        return nullptr;
    }
    engine::SceneObject* go = cam->sceneObject();
    // An existing component is reused, which matters during a freeze: it holds the camera's
    // original mask, and a second component would save the narrowed one instead.
    auto* effect = go->GetComponent<CameraMotionEffect>();
    if (!effect) effect = go->AddComponent<CameraMotionEffect>();
    // Replaces an action still waiting for its capture; the earlier one is then never called.
    effect->onGetTextureEnd = std::move(onEnd);
    effect->Begin();
    return effect;
}

void CameraMotionEffect::End(engine::Camera* cam) {
    if (!engine::IsAlive(cam)) return;
    if (auto* effect = cam->sceneObject()->GetComponent<CameraMotionEffect>()) effect->End();
}

// Nothing is copied yet: enabling the component arms the capture for the next OnRenderImage. A
// camera assigned beforehand is kept, otherwise the one on the same object is used.
void CameraMotionEffect::Begin() {
    if (!camera) camera = sceneObject()->GetComponent<engine::Camera>();
    enabled(true);
    sceneObject()->SetActive(true);
}

// Also works without a freeze: the helpers skip null handles, and the mask is written back only if
// one was saved. The child object and material stay for the next Begin.
void CameraMotionEffect::End() {
    enabled(false);
    if (engine::SceneObject* c = child_.get()) c->SetActive(false);
    ReleaseTexture();
    DestroyMesh();
    if (cullingMask) {
        if (engine::Camera* cam = camera.get()) cam->cullingMask(*cullingMask);
        cullingMask.reset();
    }
}

// Unpacks the engine's boxed arguments. A missing argument or one of another type becomes null,
// and OnRenderImage then makes no capture for a null source.
void CameraMotionEffect::RenderImageMessage(std::span<const rt::Object> args) {
    auto* source =
        args.size() > 0 ? dynamic_cast<engine::RenderTexture*>(engine::UnboxObject(args[0])) : nullptr;
    auto* destination =
        args.size() > 1 ? dynamic_cast<engine::RenderTexture*>(engine::UnboxObject(args[1])) : nullptr;
    OnRenderImage(source, destination);
}

const engine::MessageTable* CameraMotionEffect::messageTable() const {
    static const engine::MessageTable table =
        engine::MessageTable::Builder<CameraMotionEffect>(Behaviour::messageTable())
            .Add("OnRenderImage", &CameraMotionEffect::RenderImageMessage)
            .Build();
    return &table;
}

void CameraMotionEffect::OnRenderImage(engine::RenderTexture* source, engine::RenderTexture* destination) {
    // The picture goes on unchanged whatever happens below.
    engine::Raster::Blit(source, destination);
    // The component may still be called while disabled; it then does nothing more than pass the
    // picture on.
    if (!enabled() || !engine::IsAlive(source)) return;
    engine::Camera* cam = camera.get();
    if (!cam) {
        Log::Error("CameraMotionEffect: no camera to freeze");
        // Disabling here keeps the error from coming back with every frame.
        enabled(false);
        return;
    }
    if (!copyTexture_) {
        // No depth buffer is asked for, as the texture just receives a finished picture. It is
        // kept until End, so a repeated capture copies into the same one.
        copyTexture_ = engine::RenderTexture::GetTemporary(source->width(), source->height(), 0,
                                                           engine::RenderTextureFormat::ARGB32);
        if (!copyTexture_) {
            Log::Error("CameraMotionEffect: no texture of {0}x{1} for the frozen frame", source->width(),
                       source->height());
            enabled(false);
            return;
        }
    }
    engine::Raster::Blit(source, copyTexture_.get());
    // A capture while already frozen keeps the mask from before the first one.
    if (!cullingMask) cullingMask = cam->cullingMask();
    // Layer 29 gives 1 << 29 = 536870912, so from now on the camera draws the quad and nothing
    // else.
    cam->cullingMask(int32_t(1u << uint32_t(Layer)));
    UpdateQuad();
    // One Begin gives one capture: the component stays off until it is enabled again.
    enabled(false);
    if (onGetTextureEnd) {
        // The action is moved out and the member cleared before it can run, so an action that
        // calls Begin with a new one does not have that wiped. It goes to the frame-callback
        // manager instead of running inside the render stage.
        std::function<void()> f = std::move(onGetTextureEnd);
        onGetTextureEnd = nullptr;
        if (TimerMgrObj* mgr = TimerMgrObj::Instance().get())
            mgr->AddUpdate([f = std::move(f)] { f(); });
        else
            Log::Error("CameraMotionEffect: no frame-callback manager; onGetTextureEnd is dropped");
    }
}

void CameraMotionEffect::UpdateQuad() {
    engine::Camera* cam = camera.get();
    if (!cam) return;
    // Child, filter, renderer and material are made at the first capture and reused; the mesh is
    // rebuilt each time because the view's size may have changed.
    if (!child_) {
        engine::SceneObject* c = UITools::AddChild(sceneObject());
        c->name("CameraMotionEffect");
        // Must be the layer the camera's mask was narrowed to, or the frozen picture would not be
        // drawn.
        c->layer(Layer);
        child_ = c;
        meshFilter_ = c->AddComponent<engine::MeshFilter>();
        meshRenderer_ = c->AddComponent<engine::MeshRenderer>();
        if (!material_)
            material_ = engine::Material::Create(QuadRenderer::Unlit_Texture(), "CameraMotionEffect");
        meshRenderer_->sharedMaterial(material_.get());
    }
    // Has to come before FitViewQuad, which overwrites the mesh handle.
    DestroyMesh();
    const float height = 2.0f * cam->orthographicSize();
    const int32_t ph = cam->pixelHeight();
    // The width follows the pixel ratio: size 5 at 1920x1080 gives a height of 10 and a width of
    // about 17.78. A pixel height of 0 gives width 0 instead of a division by zero.
    const float width = ph > 0 ? height * float(cam->pixelWidth()) / float(ph) : 0.0f;
    if (!FitViewQuad("CameraMotionEffect", *cam, width, height, mesh_, meshFilter_.get(), child_.get()))
        return;
    // Bound at every capture, because ReleaseTexture takes the texture off the material.
    if (material_) material_->mainTexture(copyTexture_.get());
}

void CameraMotionEffect::ReleaseTexture() {
    if (engine::RenderTexture* t = copyTexture_.get()) engine::RenderTexture::ReleaseTemporary(t);
    copyTexture_ = nullptr;
    // The texture goes back to the pool and may be handed to someone else, so the material must
    // not keep pointing at it.
    if (material_) material_->mainTexture(nullptr);
}

void CameraMotionEffect::DestroyMesh() {
    if (engine::Mesh* m = mesh_.get()) engine::Object::Destroy(m);
    mesh_ = nullptr;
    if (engine::MeshFilter* f = meshFilter_.get()) f->sharedMesh(nullptr);
}

void CameraMotionEffect::OnDestroy() {
    // A component destroyed while frozen gives the camera its mask back, so
    // the camera does not stay on a quad whose texture is gone.
    if (cullingMask) {
        if (engine::Camera* cam = camera.get()) cam->cullingMask(*cullingMask);
        cullingMask.reset();
    }
    if (engine::SceneObject* c = child_.get()) c->SetActive(false);
    ReleaseTexture();
    DestroyMesh();
    // Comes after ReleaseTexture, which still clears the material's texture.
    if (material_) engine::Object::Destroy(material_.get());
    material_ = nullptr;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterCameraMotionEffect) {
    using namespace BF;
    using CameraRef = engine::Handle<engine::Camera>;
    engine::ComponentClass<CameraEvent>(m, "BF.CameraEvent").Base<engine::Behaviour>();
    engine::ComponentClass<CameraMotionEffect>(m, "BF.CameraMotionEffect")
        .Base<engine::Behaviour>()
        .StaticMethod(
            "Begin",
            +[](CameraRef cam, rt::Ref<rt::Delegate> onEnd) {
                std::function<void()> f;
                // A null delegate leaves the function empty, and OnRenderImage then skips the
                // callback.
                if (onEnd) f = [onEnd] { onEnd->Invoke({}); };
                return engine::Handle<CameraMotionEffect>(CameraMotionEffect::Begin(cam.get(), std::move(f)));
            })
        .StaticMethod(
            "End", +[](CameraRef cam) { CameraMotionEffect::End(cam.get()); })
        .Method("Begin", rt::Overload<>(&CameraMotionEffect::Begin))
        .Method("End", rt::Overload<>(&CameraMotionEffect::End));
}
