/*
 * Implements per-frame helpers around the application's current camera, which most of them ask for
 * anew on each use and do without when there is none. The late-update parts compare or copy camera
 * state each frame, while the layer moves and the parked objects remember the original state so
 * that it can be put back. The background camera turns the target's place in the map into a
 * fraction and applies that fraction to its own range.
 */
#include "camera/CameraHelpers.h"

#include <algorithm>
#include <cmath>

#include "camera/CameraManager.h"
#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "core/util/UtilityObjects.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Shader.h"
#include "engine/system/Screen.h"

namespace BF {

namespace {

ICamera* Current() { return App::my() ? App::my()->currentCamera() : nullptr; }

}  // namespace

// ---- SetCameraTarget

void SetCameraTarget::CustomLateUpdate() {
    if (!setTargetPosition) return;
    ICamera* camera = Current();
    ICameraTarget* target = camera ? camera->cameraTarget() : nullptr;
    if (!target) return;
    const engine::Vector3 p = transform()->position();
    target->targetPosition({p.x, p.y});
}

// ---- CameraTargetBG

void CameraTargetBG::Awake() { mainCamera = GetComponent<engine::Camera>(); }

// The view's half size is taken off each side, leaving the places where the centre may be. Size 5
// on 1920 by 1080 has half extents 8.89 and 5, so a rect from -20 to 20 in x gives l = -11.11 and
// r = 11.11. A rect narrower than the view gives l greater than r.
void CameraTargetBG::UpdateShowRect(const engine::Camera& camera, const xRect& rect, float& l, float& r, float& t,
                                    float& b) {
    const float S = camera.orthographicSize();
    const float W = float(engine::Screen::width()), H = float(engine::Screen::height());
    const float hw = H > 0 ? 2 * S * W / H * 0.5f : 0;
    const float hh = S;
    l = rect.xMin + hw;
    r = rect.xMax - hw;
    b = rect.yMin + hh;
    t = rect.yMax - hh;
}

// Without a scene_rect or a camera the bounds keep their last values; during CustomLateUpdate
// those are the scene camera's map bounds.
void CameraTargetBG::UpdateRectImp() {
    if (scene_rect && mainCamera) UpdateShowRect(*mainCamera, *scene_rect, left, right, top, bottom);
}

// The upper bound is applied last, so with crossed bounds right and top win: left 3 and right -3
// give -3.
void CameraTargetBG::ClampCameraPoistion(engine::Vector3& pos) {
    pos.x = std::min(std::max(pos.x, left), right);
    pos.y = std::min(std::max(pos.y, bottom), top);
}

void CameraTargetBG::SetCameraPoistion(engine::Vector3 pos) {
    UpdateRectImp();
    const float tx = pos.x * scale.x, ty = pos.y * scale.y;
    engine::Vector3 at{left + tx * (right - left), bottom + ty * (top - bottom), z};
    ClampCameraPoistion(at);
    at.z = z;
    transform()->position(at);
}

void CameraTargetBG::CustomLateUpdate() {
    ICamera* camera = Current();
    ICameraTarget* target = camera ? camera->cameraTarget() : nullptr;
    IMapRange* range = camera ? camera->mapRange() : nullptr;
    engine::Camera* sceneCamera = camera ? camera->mainCamera() : nullptr;
    if (!target || !range || !sceneCamera) return;
    const engine::Vector2 v = target->targetPosition();
    // The size must be set before SetCameraPoistion, which derives the bounds from it. A positive
    // value is a factor (5 × 0.8 = 4), -1 means 100 pixels per unit (1080 pixels give 5.4), and
    // other values leave the size alone.
    if (mainCamera) {
        if (orthographicSize > 0)
            mainCamera->orthographicSize(sceneCamera->orthographicSize() * orthographicSize);
        else if (orthographicSize == -1)
            mainCamera->orthographicSize(float(engine::Screen::height()) * 0.005f);
    }
    UpdateShowRect(*sceneCamera, range->scene_rect(), left, right, top, bottom);
    // Bounds that meet (a map exactly as wide or high as the view) differ by
    // rounding only: they count as equal.
    const auto same = [](float a, float b) { return std::fabs(a - b) <= 1e-4f * std::max(1.f, std::fabs(a)); };
    // Bounds that count as equal would divide by almost zero, so the middle is used. Otherwise a
    // target at 5 between -10 and 10 gives 0.75.
    const float tx = same(left, right) ? 0.5f : (v.x - left) / (right - left);
    const float ty = same(top, bottom) ? 0.5f : (v.y - bottom) / (top - bottom);
    SetCameraPoistion({tx, ty, 0});
}

// ---- CameraSizeLOD

void CameraSizeLOD::OnEnable() {
    AddLateUpdate();
    // Starts from the keyword's real global state, so the first update switches it only if it
    // differs from what the size asks for.
    currentOpen = engine::Shader::IsKeywordEnabled(lod);
    used_ = camera ? camera : GetComponent<engine::Camera>();
    if (!used_) enabled(false);
}

void CameraSizeLOD::OnDisable() {
    RemoveLateUpdate();
    if (currentOpen) {
        engine::Shader::DisableKeyword(lod);
        currentOpen = false;
    }
}

void CameraSizeLOD::CustomLateUpdate() {
    if (!used_) return;
    const bool open = used_->orthographicSize() > cameraSize;
    if (open == currentOpen) return;
    currentOpen = open;
    if (open)
        engine::Shader::EnableKeyword(lod);
    else
        engine::Shader::DisableKeyword(lod);
}

// ---- CameraSizeSetParam

float CameraSizeSetParam::fieldOfView() const { return camera ? camera->fieldOfView() : 0; }

void CameraSizeSetParam::fieldOfView(float v) {
    if (!camera || camera->fieldOfView() == v) return;
    camera->fieldOfView(v);
    // Half the height over the tangent of half the angle is the distance: height 10 at 60 degrees
    // gives d = -8.66. The far plane, at 9.66, then lies one unit beyond the parent's origin.
    const float d = -0.5f * height / std::tan(v * 3.14159265f / 180 / 2);
    camera->transform()->localPosition({0, 0, d});
    camera->farClipPlane(1 - d);
}

// ---- MoveToCamera

void MoveToCamera::Behaviour::MoveToTopCamera(int32_t depth) {
    // Undoing an earlier move first closes its depth camera and restores the layer, so the layer
    // saved below is the original and not a depth camera's.
    RecoverCamera();
    ICamera* camera = Current();
    if (!camera) return;
    int32_t layer = 0;
    if (!camera->OpenCamera(depth, layer)) return;
    topCamera = TopCamera{sceneObject()->layer(), depth};
    Utility::SetLayer(sceneObject(), layer);
}

void MoveToCamera::Behaviour::RecoverCamera() {
    if (!topCamera) return;
    // The record is cleared before anything else, so a second call does nothing and the same depth
    // is not closed twice.
    const TopCamera was = *topCamera;
    topCamera.reset();
    ICamera* camera = Current();
    if (!camera) return;
    Utility::SetLayer(sceneObject(), was.layer);
    camera->CloseCamera(was.topCameraDepth);
}

void MoveToCamera::MoveToTopCamera(engine::SceneObject* go, int32_t depth) {
    if (!go) return;
    Behaviour* b = go->GetComponent<Behaviour>();
    if (!b) b = go->AddComponent<Behaviour>();
    b->MoveToTopCamera(depth);
}

void MoveToCamera::RecoverCamera(engine::SceneObject* go) {
    if (!go) return;
    if (Behaviour* b = go->GetComponent<Behaviour>()) b->RecoverCamera();
}

// ---- ListenCameraPoints

ListenCameraPoints::ListenCameraPoints(ICamera* mainCamera, std::vector<engine::Vector2>* AllPoints, OnShow onShow)
    : mainCamera(mainCamera), AllPoints(AllPoints), onShow(std::move(onShow)) {}

ListenCameraPoints::~ListenCameraPoints() { End(); }

void ListenCameraPoints::Begin() {
    // Drops an earlier registration, so repeated calls leave one callback. The callback captures
    // this, which is why the destructor also calls End.
    End();
    if (const std::shared_ptr<TimerMgrObj>& mgr = TimerMgrObj::Instance())
        frame_ = mgr->AddLateUpdate(1, [this] {
            if (!frame_) return false;
            CheckNow();
            return true;
        });
}

void ListenCameraPoints::End() {
    frame_.Cannel();
    frame_ = nullptr;
}

// Returns true only when the area changed and the points were sorted again. The lists hold indices
// into AllPoints: with only point 1 of three inside, shown is {1} and hidden is {0, 2}. Points
// edited while the view stands still are not sorted until it changes.
bool ListenCameraPoints::CheckNow() {
    if (!mainCamera) return false;
    mainCamera->GetCurrentShowRect(cameraShowRect, 1.2f);
    if (last_cameraShowRect && last_cameraShowRect->Equals(cameraShowRect)) return false;
    last_cameraShowRect = cameraShowRect;
    showPoints.ClearOnlySize();
    hidePoints.ClearOnlySize();
    if (AllPoints)
        for (size_t i = 0; i < AllPoints->size(); ++i) {
            if (cameraShowRect.isContain((*AllPoints)[i]))
                showPoints.Add(int32_t(i));
            else
                hidePoints.Add(int32_t(i));
        }
    if (onShow) onShow(showPoints, hidePoints);
    return true;
}

// Repeats the last result without testing points; before the first CheckNow both lists are empty.
void ListenCameraPoints::OnlyReFlashShow() {
    if (onShow) onShow(showPoints, hidePoints);
}

// ---- SceneCamera

engine::Transform* SceneCamera::SetTemp(engine::Transform* parent, const std::string& name) {
    if (parent)
        for (int i = 0; i < parent->childCount(); ++i)
            if (engine::Transform* c = parent->GetChild(i); c->sceneObject()->name() == name) return c;
    return CameraManager::SetTemp(parent, name);
}

// With a camera missing, isInit stays false and ToObjectDir tries again later. It is set before
// OnAwake, so an override may call ToObjectDir without starting Init again.
void SceneCamera::Init() {
    if (isInit || !mainCamera || !roleCamera) return;
    TempR = SetTemp(roleCamera->transform(), "R");
    TempT = SetTemp(mainCamera->transform(), "T");
    isInit = true;
    OnAwake();
}

engine::Vector3 SceneCamera::ToObjectDir(engine::Vector2 e) {
    Init();
    if (!TempR || !TempT) return {};
    // Setting TempR's world angles makes its local rotation the direction as seen from the role
    // camera; TempT takes that under the main camera. With yaw alone, 90 under a role camera at 30
    // is 60 locally, and under a main camera at 10 it becomes 100 - 30 = 70.
    TempR->eulerAngles({e.x, e.y, 0});
    TempT->localRotation(TempR->localRotation());
    return TempT->eulerAngles();
}

void SceneCamera::SetAngle(engine::Transform* t, float angle) {
    if (!t) return;
    t->localRotation(engine::Quaternion::Euler(ToObjectDir({0, angle})));
}

// ---- CameraDisplayRange

void CameraDisplayRange::Install() {
    static bool done = false;
    if (done) return;
    done = true;
    sOnBeginCheck = [] {
        if (ICamera* camera = Current()) camera->GetCurrentShowRect(sCurrentCamera, scale_size);
    };
    // An object leaving the list while parked gets no further OnCheck, so it is put back here or
    // it would stay at HidePosition.
    sOnRemove = [](CameraDisplayRange* r) {
        if (r->currentHide && r->self) {
            r->self->position(r->sourcePosition);
            r->currentHide = false;
        }
    };
}

void CameraDisplayRange::Awake() {
    self = transform();
    sourcePosition = self->position();
}

void CameraDisplayRange::OnEnable() {
    Install();
    MonoActiveList<CameraDisplayRange>::OnEnable();
}

void CameraDisplayRange::OnCheck() {
    // Tests the place saved in Awake, because a parked object's own position is the far one. The
    // transform is written only when the state flips.
    const bool inside = sCurrentCamera.isContain(sourcePosition.x, sourcePosition.y);
    if (inside && currentHide) {
        self->position(sourcePosition);
        currentHide = false;
    } else if (!inside && !currentHide) {
        self->position(HidePosition);
        currentHide = true;
    }
}

}  // namespace BF
