/*
 * Renders one layer through a second camera into a smaller texture and tells mesh renderers which
 * part of the world that texture covers. CustomLateUpdate drives the component: it reads the shown
 * rectangle, makes the camera and texture, binds the texture to the renderers' materials once,
 * then rewrites their rectangle while a scene camera exists. AddMask fills the layer with template
 * copies, shifted by OffSize. The statics keep no component state, so the service at the end lends
 * them to other scene objects, which give back what they get through ReleaseCamera.
 */
#include "camera/CameraMaskTexture.h"

#include <cmath>

#include "app/host/App.h"
#include "camera/ICamera.h"
#include "core/log/Log.h"
#include "core/uitools/UITools.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/Template.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "runtime/Registry.h"
#include "scene/IMaskCamera.h"
#include "scene/TextureRenderer.h"

namespace BF {

int32_t CameraMaskTexture::_MaskTexture() {
    static const int32_t id = engine::Shader::PropertyToID("_MaskTexture");
    return id;
}

int32_t CameraMaskTexture::_MaskRect() {
    static const int32_t id = engine::Shader::PropertyToID("_MaskRect");
    return id;
}

// [SECTION] The statics ---------------------------------------------------------

bool CameraMaskTexture::CreateCamera(engine::Camera* mainCamera, const std::string& name, float s,
                                     engine::Handle<engine::Camera>& camera,
                                     engine::Handle<engine::RenderTexture>& texture, int32_t layer) {
    // Both outputs are cleared before any check, so a failed call leaves them null. A caller that
    // still holds a temporary texture in its handle must release it first, because the handle is
    // overwritten here.
    camera = nullptr;
    texture = nullptr;
    if (!engine::IsAlive(mainCamera)) {
        Log::Error("CameraMaskTexture.CreateCamera: no scene camera for '{0}'", name);
        return false;
    }
    if (layer < 0 || layer > 31) {
        Log::Error("CameraMaskTexture.CreateCamera: layer {0} is outside 0..31", layer);
        return false;
    }
    // trunc of the scaled sides; a side below 1 (or no number) makes nothing.
    const float fw = float(mainCamera->pixelWidth()) * s, fh = float(mainCamera->pixelHeight()) * s;
    // The test is written as a negated "all in range" because comparisons with NaN are false, so
    // NaN ends up here too. A 1920x1080 camera at scale 0.5 gives 960x540; a 1x1 camera at 0.5
    // gives sides of 0.5 and is refused.
    if (!(fw >= 1 && fh >= 1 && fw <= 16384 && fh <= 16384)) {
        Log::Error(
            "CameraMaskTexture.CreateCamera: a mask texture of {0}x{1} pixels cannot be made (scale {2})", fw,
            fh, s);
        return false;
    }
    // The texture is taken before the child object is made, so a failure here leaves no object
    // behind in the scene.
    engine::RenderTexture* t =
        engine::RenderTexture::GetTemporary(int32_t(fw), int32_t(fh), 0, engine::RenderTextureFormat::ARGB32);
    if (!t) return false;
    engine::SceneObject* go = UITools::AddChild(mainCamera->sceneObject());
    go->name(name);
    auto* cam = go->AddComponent<engine::Camera>();
    // The copy has to come first: it brings over the scene camera's settings, and the lines below
    // then replace the clear, the target and the culling mask. In the other order the copy would
    // undo them.
    cam->CopyFrom(mainCamera);
    cam->clearFlags(engine::CameraClearFlags::SolidColor);
    cam->backgroundColor(engine::Color(0, 0, 0, 0));
    cam->targetTexture(t);
    // The shift is done unsigned so that layer 31 reaches the top bit without signed overflow.
    // Layer 21 gives 1 << 21 = 2097152, a mask with that one bit set.
    cam->cullingMask(int32_t(1u << uint32_t(layer)));
    camera = cam;
    texture = t;
    return true;
}

// The orthographic size is half the view's height, hence the factor 2. Size 5, aspect 2 and s = 1
// give h = 10 and w = 20, so the rectangle starts at (x - 10, y - 5). With s = 2 both sides double
// and the centre stays.
void CameraMaskTexture::GetCameraShow(engine::Vector2 position, float orthographicSize, float aspect,
                                      xRect& rect, float s) {
    const float h = 2 * orthographicSize * s;
    const float w = aspect * h;
    rect.Reset(position.x - w / 2, position.y - h / 2, w, h);
}

// With a dead camera the rectangle keeps its old values, so a caller can't tell the failure from
// the result.
void CameraMaskTexture::GetCameraShow(const engine::Camera* camera, xRect& rect, float s) {
    if (!engine::IsAlive(camera)) {
        Log::Error("CameraMaskTexture.GetCameraShow: the camera is null or destroyed");
        return;
    }
    const engine::Vector3 p = camera->transform()->position();
    GetCameraShow({p.x, p.y}, camera->orthographicSize(), camera->aspect(), rect, s);
}

// The rectangle comes from the current camera's own GetCurrentShowRect, not from GetCameraShow
// above. Without an application or a current camera the result is null and nothing is written.
engine::Camera* CameraMaskTexture::GetMainCameraAndShowRect(xRect& showRect, float s) {
    App* app = App::my();
    ICamera* current = app ? app->currentCamera() : nullptr;
    if (!current) return nullptr;
    engine::Camera* cam = current->mainCamera();
    current->GetCurrentShowRect(showRect, s);
    return cam;
}

// The texture goes onto the shared material, so other renderers using the same material sample it
// too. A renderer without a material is still returned and later gets its rectangle from
// RefreshRenderer.
std::vector<engine::Handle<engine::MeshRenderer>> CameraMaskTexture::GetRenderers(
    engine::SceneObject* go, engine::RenderTexture* texture) {
    std::vector<engine::Handle<engine::MeshRenderer>> out;
    if (!engine::IsAlive(go)) return out;
    std::vector<engine::MeshRenderer*> found;
    go->GetComponentsInChildren<engine::MeshRenderer>(found);
    out.reserve(found.size());
    for (engine::MeshRenderer* r : found) {
        out.emplace_back(r);
        if (engine::Material* m = r->sharedMaterial()) m->SetTexture(_MaskTexture(), texture);
    }
    return out;
}

// Maps world coordinates to the quad's own range by subtracting its lower left corner and dividing
// by its size. With start (0, 0) and scale (20, 10) the corner is (-10, -5); a view from (-5,
// -2.5) to (5, 2.5) becomes (0.25, 0.25, 0.75, 0.75). Values below 0 or above 1 mean the view
// reaches past the quad.
void CameraMaskTexture::RefreshRenderer(std::span<const engine::Handle<engine::MeshRenderer>> renderers,
                                        engine::Vector3 start, float xMin, float yMin, float xMax,
                                        float yMax) {
    engine::MaterialPropertyBlock block;
    for (const auto& h : renderers) {
        engine::MeshRenderer* r = h.get();
        if (!r) continue;
        const engine::Vector3 ls = r->transform()->localScale();
        const float sx = ls.x, sy = ls.y;
        const float f = start.x - sx / 2, g = start.y - sy / 2;
        // The renderer's present block is read first and written back with one vector changed, so
        // its other properties are not lost. One block object serves the whole loop.
        r->GetPropertyBlock(block);
        block.SetVector(_MaskRect(),
                        engine::Vector4((xMin - f) / sx, (yMin - g) / sy, (xMax - f) / sx, (yMax - g) / sy));
        r->SetPropertyBlock(block);
    }
}

// [SECTION] The component -------------------------------------------------------

void CameraMaskTexture::Awake() {
    // Covers what hangs below the root at this moment; copies made later get the layer in AddMask.
    if (engine::Transform* root = maskRoot.get()) UITools::SetLayer(root, masklayer);
}

engine::Vector2 CameraMaskTexture::OffSize() {
    // The flag, not the value, tells whether the size is known, since a zero offset is a valid
    // result.
    if (_initOffSzie) return _OffSize;
    engine::SceneObject* source = nullptr;
    if (auto* go = dynamic_cast<engine::SceneObject*>(maskTemplate.get())) source = go;
    // A stored template is read through its first copy, which has its values.
    if (!source && !masks.empty())
        for (auto& [id, h] : masks)
            if ((source = h.get())) break;
    // With nothing to measure yet the flag stays unset, so a later call tries again.
    if (!source) return _OffSize;
    const engine::Vector3 ls = source->transform()->localScale();
    float w = 0, h = 0;
    if (auto* quad = source->GetComponent<TextureRenderer>()) {
        w = float(quad->width), h = float(quad->height);
        const engine::Texture* t = quad->texture.get();
        // A positive size on the quad wins; a side of 0 or less is taken from the texture, width
        // and height separately.
        if (w <= 0 && t) w = float(t->width());
        if (h <= 0 && t) h = float(t->height());
    } else {
        Log::Error(
            "CameraMaskTexture: the mask template '{0}' has no TextureRenderer; mask objects are placed "
            "at their points",
            source->name());
    }
    // 100 pixels make one world unit. A 200x100 quad at local scale 1 gives (1, 0.5). Without a
    // TextureRenderer both sides are 0, and that zero offset is kept as well, so the error above
    // is logged once.
    _OffSize = {ls.x * w / 100 * 0.5f, ls.y * h / 100 * 0.5f};
    _initOffSzie = true;
    return _OffSize;
}

// A point that already has a living mask object just moves it. One whose object was destroyed
// resolves to null here and gets a new copy under the same id.
void CameraMaskTexture::AddMask(int32_t pointId, engine::Vector2 position) {
    engine::SceneObject* obj = nullptr;
    if (auto it = masks.find(pointId); it != masks.end()) obj = it->second.get();
    if (!obj) {
        engine::Transform* root = maskRoot.get();
        if (!root || !maskTemplate) {
            Log::Error("CameraMaskTexture.AddMask: no mask {0} for point {1}", root ? "template" : "root",
                       pointId);
            return;
        }
        // The template may yield a scene object or a component, so both casts are tried and a
        // component leads to its object.
        auto* made = engine::InstantiateObject(maskTemplate.get(), root);
        obj = dynamic_cast<engine::SceneObject*>(made);
        if (!obj)
            if (auto* c = dynamic_cast<engine::Component*>(made)) obj = c->sceneObject();
        if (!obj) {
            Log::Error("CameraMaskTexture.AddMask: the mask template could not be copied for point {0}",
                       pointId);
            return;
        }
        // The mask camera draws this one layer, so a copy left on the template's layer would not
        // appear in the texture.
        UITools::SetLayer(obj->transform(), masklayer);
        obj->SetActive(true);
        masks[pointId] = obj;
    }
    // Has to follow the insertion into masks: for a stored template OffSize measures the first
    // living copy, which on the first call is the one just made.
    const engine::Vector2 off = OffSize();
    obj->transform()->position({position.x - off.x, position.y - off.y, 0});
}

void CameraMaskTexture::CustomLateUpdate() {
    engine::Camera* sceneCamera = GetMainCameraAndShowRect(cameraShow, 1);
    if (!sceneCamera) {
        // The flag keeps a scene without a camera from logging at every late update.
        if (!noSceneCameraLogged_) Log::Error("CameraMaskTexture: no scene camera; the mask waits for one");
        noSceneCameraLogged_ = true;
        return;
    }
    // After one failed attempt cameraFailed_ stops further ones, so the error is not repeated each
    // frame. The old texture is released first because CreateCamera overwrites the handle.
    if (!mask_mainCamera && !cameraFailed_) {
        if (engine::RenderTexture* old = mask_main_texture.get())
            engine::RenderTexture::ReleaseTemporary(old);
        if (!CreateCamera(sceneCamera, "mask_mainCamera", scale, mask_mainCamera, mask_main_texture,
                          masklayer))
            cameraFailed_ = true;
    }
    // Renderers are collected once, when the texture first exists. Those added below the component
    // afterwards are not in the list while meshRenderersFound stays true.
    if (!meshRenderersFound && mask_main_texture) {
        meshRenderers = GetRenderers(sceneObject(), mask_main_texture.get());
        meshRenderersFound = true;
    }
    // Runs at each update with a scene camera, since the shown rectangle follows that camera. The
    // quads are taken as centred at this component's local position.
    RefreshRenderer(meshRenderers, transform()->localPosition(), cameraShow.xMin, cameraShow.yMin,
                    cameraShow.xMax, cameraShow.yMax);
}

void CameraMaskTexture::OnDestroy() {
    // CreateCamera made a whole child object, so the object is destroyed and not just its camera
    // component.
    if (engine::Camera* c = mask_mainCamera.get()) engine::Object::Destroy(c->sceneObject());
    mask_mainCamera = nullptr;
    if (engine::RenderTexture* t = mask_main_texture.get()) engine::RenderTexture::ReleaseTemporary(t);
    mask_main_texture = nullptr;
}

// [SECTION] The service the scene objects use -----------------------------------

namespace {

// Holds no state: camera, texture and renderer list belong to the caller and are passed in on each
// call.
class MaskCameraService final : public IMaskCamera {
public:
    engine::Camera* GetMainCameraAndShowRect(xRect& showRect, float scale) override {
        return CameraMaskTexture::GetMainCameraAndShowRect(showRect, scale);
    }
    bool CreateCamera(engine::Camera* mainCamera, const std::string& name, float scale,
                      engine::Handle<engine::Camera>& camera, engine::Handle<engine::RenderTexture>& texture,
                      int32_t layer) override {
        return CameraMaskTexture::CreateCamera(mainCamera, name, scale, camera, texture, layer);
    }
    void SetMaskTexture(std::span<const engine::Handle<engine::MeshRenderer>> renderers,
                        engine::RenderTexture* texture) override {
        for (const auto& h : renderers)
            if (engine::MeshRenderer* r = h.get())
                if (engine::Material* m = r->sharedMaterial())
                    m->SetTexture(CameraMaskTexture::_MaskTexture(), texture);
    }
    void RefreshRenderer(std::span<const engine::Handle<engine::MeshRenderer>> renderers,
                         engine::Vector3 start, float xMin, float yMin, float xMax, float yMax) override {
        CameraMaskTexture::RefreshRenderer(renderers, start, xMin, yMin, xMax, yMax);
    }
    // The counterpart of CreateCamera. Both handles end up null, so a second call finds nothing to
    // release.
    void ReleaseCamera(engine::Handle<engine::Camera>& camera,
                       engine::Handle<engine::RenderTexture>& texture) override {
        if (engine::Camera* c = camera.get()) engine::Object::Destroy(c->sceneObject());
        camera = nullptr;
        if (engine::RenderTexture* t = texture.get()) engine::RenderTexture::ReleaseTemporary(t);
        texture = nullptr;
    }
};

}  // namespace

IMaskCamera& CameraMaskTexture::Service() {
    // Built at the first call and kept until the program ends, so callers may hold the reference.
    static MaskCameraService service;
    return service;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterCameraMaskTexture) {
    using namespace BF;
    engine::ComponentClass<CameraMaskTexture>(m, "BF.CameraMaskTexture")
        .Base<engine::Behaviour>()
        .Field("masklayer", &CameraMaskTexture::masklayer)
        .Field("scale", &CameraMaskTexture::scale)
        .Field("maskRoot", &CameraMaskTexture::maskRoot)
        .Field("maskTemplate", &CameraMaskTexture::maskTemplate)
        .Method("AddMask", &CameraMaskTexture::AddMask);
}
