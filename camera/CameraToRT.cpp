/*
 * Keeps a scene camera's picture on a UI image and turns the pointer over that image into clicks
 * and drags. Show takes a pooled texture and renders once, then the late step renders again while
 * the texture is held, until Hide or destruction gives it back. The input step maps the pointer
 * into the camera's pixels, looks for a click object on a press, and keeps the press state that
 * later frames turn into a drag or a click. During a press that same state answers UI raycast
 * queries with false.
 */
#include "camera/CameraToRT.h"

#include <cmath>

#include "app/host/App.h"
#include "camera/CameraInput.h"
#include "camera/RTCameraRaycaster.h"
#include "core/geometry/UtilityGeometry.h"
#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/canvas/RawImage.h"
#include "runtime/Registry.h"

namespace BF {

void CameraToRT::OnAwake() {
    mainCam_ = mainCamera;
    if (!uiRaycaster)
        if (engine::Graphic* g = graphic.get())
            uiRaycaster = g->sceneObject()->GetComponent<RTCameraRaycaster>();
    if (RTCameraRaycaster* r = uiRaycaster.get()) {
        // The hook holds a handle, not `this`, so a raycaster that outlives the view gets false
        // instead of calling into a destroyed object.
        engine::Handle<CameraToRT> self(this);
        r->isCanRaycast = [self](engine::Vector3 p) {
            CameraToRT* v = self.get();
            return v && v->isCanRaycast(p);
        };
    }
    // With a texture the camera renders only when asked.
    if (useTargetTexture)
        if (engine::Camera* cam = mainCam_.get()) cam->enabled(false);
}

void CameraToRT::OnEnable() {
    SceneCamera::OnEnable();
    if (!monoUpdate) monoUpdate = MonoUpdate::Create();
    engine::Handle<CameraToRT> self(this);
    monoUpdate->AddUpdate([self] {
        if (CameraToRT* v = self.get()) v->Step();
    });
    monoUpdate->AddLateUpdate([self] {
        if (CameraToRT* v = self.get()) v->RenderStep();
    });
}

// The texture stays held through a disable; only Hide and OnDestroy give it back.
void CameraToRT::OnDisable() {
    if (monoUpdate) MonoUpdate::Release(monoUpdate);
    SceneCamera::OnDisable();
}

void CameraToRT::OnDestroy() {
    ReleaseTexture();
    if (monoUpdate) MonoUpdate::Release(monoUpdate);
    SceneCamera::OnDestroy();
}

void CameraToRT::Show() {
    CameraHost* host = CameraInput::host();
    engine::Graphic* g = graphic.get();
    // Looked up before the texture check, so a view without a texture also has the panel raycaster
    // that Step switches.
    if (host && g) panelGraphicRaycaster = host->PanelGraphicRaycaster(g);
    if (!useTargetTexture) return;
    engine::Camera* cam = mainCam_.get();
    if (!cam) {
        if (!isInit)
            Log::Error(
                "CameraToRT.Show: the view is not set up (it needs both its main and its role camera)");
        else
            Log::Error("CameraToRT.Show: the view's camera is destroyed");
        return;
    }
    // A repeated Show keeps the texture it has, with its old size, and only renders again. To
    // apply a new width or height, call Hide first.
    if (!targetTexture) {
        engine::Canvas* canvas = g ? g->canvas() : nullptr;
        const float f = canvas ? canvas->scaleFactor() : 1.0f;
        // Canvas units become screen pixels: width 333 at scale 1.5 gives 499.5, cut to a side of
        // 499. The limits are checked on the floats, before the cast, because casting a value
        // outside the int range is undefined.
        const float fw = float(width) * f, fh = float(height) * f;
        // Sides are whole pixels, cut toward zero; below 1 (or no number)
        // there is nothing to show.
        if (!(fw >= 1 && fh >= 1) || fw > float(kMaxSide) || fh > float(kMaxSide)) {
            Log::Error("CameraToRT.Show: a texture of {0}x{1} pixels cannot be made ({2}x{3} at scale {4})",
                       fw, fh, width, height, f);
            return;
        }
        const bool hdr = App::activeTier() != 0 && cam->allowHDR;
        engine::RenderTexture* t = engine::RenderTexture::GetTemporary(
            int32_t(fw), int32_t(fh), 24,
            hdr ? engine::RenderTextureFormat::ARGBHalf : engine::RenderTextureFormat::ARGB32, 4);
        if (!t) {
            Log::Error("CameraToRT.Show: no texture of {0}x{1}", int32_t(fw), int32_t(fh));
            return;
        }
        t->useMipMap = false;
        t->autoGenerateMips = false;
        t->enableRandomWrite = false;
        targetTexture = t;
        cam->targetTexture(t);
        if (auto* raw = dynamic_cast<engine::RawImage*>(g)) raw->SetTexture(t);
    }
    RenderNow();
}

void CameraToRT::RenderNow() {
    engine::Camera* cam = mainCam_.get();
    if (!cam) return;
    // Noted before the render, so RenderStep counts from here: after a render in frame 10 the next
    // comes in frame 12.
    lastRTFrame = TimerMgrObj::frameCount;
    cam->Render();
}

void CameraToRT::RenderStep() {
    // Only while a texture is held: a hidden view draws nothing.
    if (useTargetTexture && targetTexture && TimerMgrObj::frameCount - lastRTFrame >= 2) RenderNow();
}

void CameraToRT::ReleaseTexture() {
    engine::RenderTexture* t = targetTexture.get();
    // The handle is cleared first, so a second call finds nothing and returns. The local pointer
    // serves the rest.
    targetTexture = nullptr;
    if (!t) return;
    // The camera and the image let go of the texture before the pool hands
    // it to its next user.
    if (engine::Camera* cam = mainCam_.get(); cam && cam->targetTexture() == t) cam->targetTexture(nullptr);
    // Only this view's own texture is taken off the image; one that other code has set there since
    // stays.
    if (auto* raw = dynamic_cast<engine::RawImage*>(graphic.get()); raw && raw->GetTexture() == t)
        raw->SetTexture(nullptr);
    engine::RenderTexture::ReleaseTemporary(t);
}

void CameraToRT::Hide() {
    ReleaseTexture();
}

bool CameraToRT::Convert(engine::Vector3& p, bool force) {
    engine::Graphic* g = graphic.get();
    engine::Camera* cam = mainCam_.get();
    if (!g || !cam) return false;
    engine::Canvas* canvas = g->canvas();
    // Read anew at each call, so a moved or resized image is followed. The rectangle stays in the
    // members after the call.
    RTCameraRaycaster::GetRectScreen(g->rectTransform(), canvas ? canvas->worldCamera() : nullptr, xMin, yMin,
                                     xMax, yMax);
    const float w = xMax - xMin, h = yMax - yMin;
    if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h)) return false;
    const bool inside = xMin <= p.x && p.x <= xMax && yMin <= p.y && p.y <= yMax;
    if (!inside && !force) return false;
    // With an image from x 100 to 300 and a camera 400 pixels wide, 150 becomes 50 / 200 * 400 =
    // 100. With `force`, 350 outside the image becomes 500, beyond the camera's width, and the
    // answer is still false although the position has changed.
    p.x = (p.x - xMin) / w * float(cam->pixelWidth());
    p.y = (p.y - yMin) / h * float(cam->pixelHeight());
    return inside;
}

bool CameraToRT::ReadPointer(bool force) {
    CameraHost* host = CameraInput::host();
    if (!host) return false;
    currentMousePosition = host->mousePosition();
    return useTargetTexture ? Convert(currentMousePosition, force) : true;
}

rt::Ref<RayInfo> CameraToRT::Find(engine::Vector3 position) {
    engine::Camera* cam = mainCam_.get();
    if (!cam) return nullptr;
    // The camera's own mask is passed on, so the search follows the layers the camera draws.
    return cameraRaycast.Find(cam, cam->cullingMask(), position, false);
}

bool CameraToRT::isCanRaycast(engine::Vector3 position) {
    if (isDowned || isDraging) return false;
    return !Find(position);
}

void CameraToRT::SwitchPanelRaycaster(bool on) {
    if (engine::Behaviour* r = panelGraphicRaycaster.get()) r->enabled(on);
}

bool CameraToRT::UnderCheckRoot(const engine::Transform* t) const {
    const engine::Transform* root = checkRoot.get();
    if (!root) return false;
    // The walk starts at the object itself, so the check root counts as under itself.
    for (; t; t = t->parent())
        if (t == root) return true;
    return false;
}

void CameraToRT::Step() {
    CameraHost* host = CameraInput::host();
    if (!host) return;
    engine::Graphic* g = graphic.get();
    // Another live UI object under the pointer ends the step before the buttons are read. The
    // view's own image and anything under checkRoot do not count as another object.
    if (engine::SceneObject* over = host->PointerOverGameObject();
        engine::IsAlive(over) && (!g || over != g->sceneObject()) && !UnderCheckRoot(over->transform())) {
        SwitchPanelRaycaster(true);
        return;
    }
    // The pointer must be inside the image to start a press. The hit is kept until release, so the
    // click goes to the object pressed, whatever lies under the pointer by then.
    if (host->GetMouseButtonDown(0) && ReadPointer(false)) {
        if (rt::Ref<RayInfo> hit = Find(currentMousePosition)) {
            currentDown = hit;
            isDowned = true;
            startDragMousePosition = currentMousePosition;
        } else {
            SwitchPanelRaycaster(true);
        }
        return;
    }
    if (host->GetMouseButtonUp(0)) {
        SwitchPanelRaycaster(true);
        if (!isDowned) return;
        // The press state is cleared before the handler runs, so a handler that asks isCanRaycast
        // gets an answer for an idle view. The local reference keeps the record alive during the
        // call, even if the handler starts something new.
        isDowned = false;
        rt::Ref<RayInfo> down = std::move(currentDown);
        currentDown = nullptr;
        IRayClick* click = down ? down->Click() : nullptr;
        if (isDraging) {
            isDraging = false;
            if (click) click->EndDrag();
        } else if (click) {
            // Neither Step nor isCanRaycast searches again while a press is held, so the hit
            // passed here comes from the press, not from the release point.
            click->OnClick(cameraRaycast.hitRaycost);
        }
        return;
    }
    if (!isDowned) return;
    IRayClick* click = currentDown ? currentDown->Click() : nullptr;
    if (!click) {
        // The pressed object is gone: the press ends without a click.
        isDowned = isDraging = false;
        currentDown = nullptr;
        SwitchPanelRaycaster(true);
        return;
    }
    if (isDraging) {
        // Forced, so a drag goes on when the pointer leaves the image, with positions past the
        // camera's edges.
        ReadPointer(true);
        click->Drag({currentMousePosition.x, currentMousePosition.y});
    } else {
        const bool inside = ReadPointer(false);
        if (!host->GetMouseButton(0) || !inside) return;
        const engine::Vector2 a{startDragMousePosition.x, startDragMousePosition.y};
        const engine::Vector2 b{currentMousePosition.x, currentMousePosition.y};
        // Movement below one pixel, measured in the converted positions, still counts as a click:
        // a shift of (0.6, 0.6) gives 0.72 and waits, (1, 0) gives 1 and starts the drag.
        if (Utility::SqrMagnitude(a, b) < 1) return;
        isDraging = true;
        // The drag begins at the press point and gets its first move in the same frame, so the
        // distance covered before the threshold is not lost.
        click->BeginDrag(a);
        if (!currentDown || !currentDown->Click()) return;  // BeginDrag may end it
        click->Drag(b);
    }
    // Reached only in frames that sent a Drag. The release, a lost object or another UI object
    // under the pointer switches the raycaster on again.
    SwitchPanelRaycaster(false);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterCameraToRT) {
    using namespace BF;
    engine::ComponentClass<CameraToRT>(m, "BF.CameraToRT")
        .Base<engine::Behaviour>()
        .Field("width", &CameraToRT::width)
        .Field("height", &CameraToRT::height)
        .Field("graphic", &CameraToRT::graphic)
        .Field("checkRoot", &CameraToRT::checkRoot)
        .Field("useTargetTexture", &CameraToRT::useTargetTexture)
        .Field("uiRaycaster", &CameraToRT::uiRaycaster)
        .Method("Show", &CameraToRT::Show)
        .Method("Hide", &CameraToRT::Hide);
}
