/*
 * Runs a scene camera that follows a target inside a map rectangle. Init must find the terrain
 * camera before most of the rest has an effect; after that a late-update callback calls Step while
 * the component is enabled. Step advances timed moves and zooms, reads zoom and drag input, clamps
 * the target's position into the mover, reports a changed position to the map range and eases the
 * size back within its limits. Zoom and drag share the view size and edges that UpdateRectImp
 * derives from camera size, screen and range. Depth cameras are separate: reference-counted per
 * depth, with layers drawn from a pool.
 */
#include "camera/CameraManager.h"

#include <algorithm>
#include <cmath>

#include "core/log/Log.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "core/util/UtilityObjects.h"
#include "engine/tween/Tween.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/content/EngineTypes.h"
#include "engine/system/Screen.h"
#include "runtime/Registry.h"

namespace BF {

// Writing the active value switches the scene object first and then raises activeEvent_, so
// listeners run after SetActive has been called.
CameraManager::CameraManager() {
    active_ = std::make_unique<BoolValue>([this](bool value) {
        sceneObject()->SetActive(value);
        activeEvent_.Invoke(value);
    });
}

CameraManager::~CameraManager() = default;

void CameraManager::Awake() {
    if (cameras.terrain) Init();
}

// May be called repeatedly: initialised_ is set once a terrain camera is found, so a failed call
// can be retried later and a successful one is not repeated. The click layer, own map range and
// helper transforms do not exist before that.
void CameraManager::Init() {
    if (initialised_) return;
    engine::Camera* terrain = cameras.terrain.get();
    if (!terrain) {
        Log::Error("CameraManager: no terrain camera");
        return;
    }
    initialised_ = true;
    cameraTransform = terrain->transform();
    if (!move.transform) move.transform = cameraTransform;
    // Without a role camera both helpers hang under the terrain camera, so ToObjectDir and
    // ToSrcDir convert between two identical frames.
    TempR = SetTemp(roleCamera ? roleCamera->transform() : cameraTransform, "R");
    TempT = SetTemp(cameraTransform, "T");
    defaultCameraSize = terrain->orthographicSize();
    ownRange_ = std::make_unique<MapRange>();
    usingOwnRange_ = true;
    mapRange_ = nullptr;
    terrain->orthographicSize(defaultCameraSize);
    UpdateRect();
    if (StateRoot* root = stateRoot())
        if (CameraHost* host = CameraInput::host()) host->CurrentState(*root, 0);
    // Remembers the bloom setting found at startup, which RefreshTopCamera puts back when no depth
    // camera is open.
    if (bloomEnabled) sourceBloomEnable = bloomEnabled();
    onClickScene = std::make_unique<OnClickScene>(*this);
    if (!depthCameraLayers) depthCameraLayers = rt::ListOf<int32_t>::New();
    // Walks backwards so that RemoveAt shifts entries already checked and skips none. The range
    // 0..31 matters because OpenCamera turns a layer into a single bit of a 32-bit mask.
    for (size_t i = depthCameraLayers.Count(); i-- > 0;) {
        const int32_t layer = depthCameraLayers[i];
        if (layer >= 0 && layer <= 31) continue;
        Log::Error("CameraManager: depth-camera layer {0} is outside 0..31", layer);
        depthCameraLayers.Raw()->RemoveAt(i);
    }
}

void CameraManager::OnEnable() {
    // A held handle means the step is already registered; a second registration would run Step
    // twice per frame.
    if (late_update_frame) return;
    const std::shared_ptr<TimerMgrObj>& mgr = TimerMgrObj::Instance();
    if (!mgr) return;
    late_update_frame = mgr->AddLateUpdate(0, [this] {
        // Step runs target and drag callbacks that may throw. Exceptions are logged here so that
        // they do not escape into the timer, and the callback still returns true.
        try {
            Step();
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Exception(std::current_exception());
        }
        return true;
    });
}

void CameraManager::OnDisable() {
    late_update_frame.Cannel();
    late_update_frame = nullptr;
}

void CameraManager::OnDestroy() {
    OnDisable();
    onClickScene.reset();
}

// ---- state switcher

StateRoot* CameraManager::stateRoot() {
    CameraHost* host = CameraInput::host();
    engine::Behaviour* root = _stateRoot_.get();
    // A non-null result implies that the input host exists too, which is why both currentState
    // overloads use the host without testing it again.
    return host && root ? host->AsStateRoot(*root) : nullptr;
}

int32_t CameraManager::currentState() {
    StateRoot* root = stateRoot();
    return root ? CameraInput::host()->StateIndex(*root) : 0;
}

void CameraManager::currentState(int32_t value) {
    StateRoot* root = stateRoot();
    // Setting the state already shown returns early, so neither the switcher nor the bloom setup
    // is touched.
    if (!root || CameraInput::host()->StateIndex(*root) == value) return;
    CameraInput::host()->CurrentState(*root, value);
    RefreshTopCamera();
}

// ---- clicks

ICamera::ClickTest CameraManager::isValidClick() const {
    // The test is stored in the click layer itself, so it reads as empty and assignments are
    // ignored until Init has created that layer.
    return onClickScene ? onClickScene->isValidClick : ClickTest{};
}
void CameraManager::isValidClick(ClickTest value) {
    if (onClickScene) onClickScene->isValidClick = std::move(value);
}
rt::Ref<RayInfo> CameraManager::RaycastWorldPos(engine::Vector3 worldPos) {
    return onClickScene ? onClickScene->FindWP(worldPos) : rt::Ref<RayInfo>{};
}
rt::Ref<RayInfo> CameraManager::RaycastMousePosition(engine::Vector3 mousePosition) {
    return onClickScene ? onClickScene->Find(mousePosition) : rt::Ref<RayInfo>{};
}
IRayClick* CameraManager::currentSelect() { return onClickScene ? onClickScene->currentSelect() : nullptr; }
void CameraManager::currentSelect(IRayClick* value) {
    if (onClickScene) onClickScene->SetNow(value);
}

// ---- masks and plain settings

int32_t CameraManager::cullingMask() const {
    engine::Camera* c = cameras.terrain.get();
    return c ? c->cullingMask() : 0;
}
void CameraManager::cullingMask(int32_t value) {
    if (engine::Camera* c = cameras.terrain.get()) c->cullingMask(value);
}

// Combines the masks of the open depth cameras so that clicks go to what they draw. With layers 5
// and 6 open the result is 32 | 64 = 96; with none open it falls back to the terrain camera's
// mask.
int32_t CameraManager::clickMask() const {
    int32_t mask = 0;
    for (const DepthCamera& d : depthCameras)
        if (d.refCount > 0 && d.camera) mask |= d.camera->cullingMask();
    return mask != 0 ? mask : cullingMask();
}

void CameraManager::SetMinCameraSize(float minValue, float speed) {
    minCameraSize = minValue;
    orthographicMinSizeSpeed = speed;
}
void CameraManager::SetMaxCameraSize(float maxValue, float speed) {
    maxCameraSize = maxValue;
    orthographicMaxSizeSpeed = speed;
}

engine::Vector3 CameraManager::position() const {
    return cameraTransform ? cameraTransform->position() : engine::Vector3{};
}

// ---- directions

engine::Vector3 CameraManager::ToObjectDir(engine::Vector2 e) {
    if (!TempR || !TempT) return {};
    // Sets the angles in world space under the role camera, copies the resulting local rotation to
    // the helper under the terrain camera and reads world angles back. The direction thus keeps
    // its relation to the camera while the camera changes. ToSrcDir runs the same steps in reverse
    // and drops z.
    TempR->eulerAngles({e.x, e.y, 0});
    TempT->localRotation(TempR->localRotation());
    return TempT->eulerAngles();
}

engine::Vector2 CameraManager::ToSrcDir(engine::Vector3 e) {
    if (!TempR || !TempT) return {};
    TempT->eulerAngles(e);
    TempR->localRotation(TempT->localRotation());
    const engine::Vector3 r = TempR->eulerAngles();
    return {r.x, r.y};
}

// Makes an inactive child with an identity local pose, so its world rotation starts out equal to
// its parent's.
engine::Transform* CameraManager::SetTemp(engine::Transform* parent, const std::string& name) {
    engine::SceneObject* go = engine::SceneObject::Create(name);
    go->SetActive(false);
    engine::Transform* t = go->transform();
    t->SetParent(parent, false);
    t->localPosition({});
    t->localScale({1, 1, 1});
    t->localRotation(engine::Quaternion::identity());
    return t;
}

// Turns margins into edges: with width 100, l = 10 and r = 20 the rectangle spans x from 10 to 80.
// GetRect is the inverse and gives r = 100 - 80 = 20 again.
void CameraManager::SetRect(xRect& rect, float width, float height, float l, float r, float t, float b) {
    rect.xMin = l;
    rect.xMax = width - r;
    rect.yMin = b;
    rect.yMax = height - t;
}

void CameraManager::GetRect(const xRect& rect, float width, float height, float& l, float& r, float& t, float& b) {
    l = rect.xMin;
    r = width - rect.xMax;
    t = height - rect.yMax;
    b = rect.yMin;
}

// ---- size and bounds

float CameraManager::orthographicSize() const {
    engine::Camera* c = cameras.terrain.get();
    return c ? c->orthographicSize() : 0;
}

// The order matters: UpdateRect must refresh the edges for the new size before the target position
// is clamped against them, and the change callback comes last so that it sees the finished state.
// An equal size returns early without calling it.
void CameraManager::orthographicSize(float value) {
    engine::Camera* c = cameras.terrain.get();
    if (!c || c->orthographicSize() == value) return;
    c->orthographicSize(value);
    for (DepthCamera& d : depthCameras)
        if (d.refCount > 0 && d.camera) d.camera->orthographicSize(value);
    UpdateRect();
    if (ICameraTarget* t = followTarget_.get()) SetCameraPoistion(t->targetPosition());
    if (orthographicSizeChange_) orthographicSizeChange_();
}

void CameraManager::UpdateRectImp() {
    IMapRange* range = mapRange();
    engine::Camera* c = cameras.terrain.get();
    if (!range || !c) return;
    // The edges bound the camera's centre, not its view, hence the half-view inset. With size 5 on
    // a 2000 x 1000 screen the view is 20 x 10 units; a range from x = 0 to 100 gives left = 10
    // and right = 90, and one pixel is 20 / 2000 = 0.01 units. The zero checks avoid dividing by
    // an empty screen.
    const xRect& r = range->scene_rect();
    const float W = float(engine::Screen::width()), H = float(engine::Screen::height());
    const float h = 2 * c->orthographicSize();
    const float w = H > 0 ? h * W / H : 0;
    viewPort2SceneSize_ = {w, h};
    left = r.xMin + w / 2;
    right = r.xMax - w / 2;
    bottom = r.yMin + h / 2;
    top = r.yMax - h / 2;
    unitViewPort2SceneSize_ = {W > 0 ? w / W : 0, H > 0 ? h / H : 0};
}

void CameraManager::UpdateRect() {
    IMapRange* range = mapRange();
    engine::Camera* c = cameras.terrain.get();
    if (!range || !c) return;
    UpdateRectImp();
    const float rw = range->scene_rect().xMax - range->scene_rect().xMin;
    const float w = viewPort2SceneSize_.x;
    if (rw < w) {
        // A range not yet filled has no width: shrinking to it would give a
        // size of 0 or below, so the size stays.
        if (rw <= 0) {
            Log::Warning("CameraManager: map range of width {0} leaves the camera size at {1}", rw,
                         c->orthographicSize());
            return;
        }
        // Scales the size so that the view is exactly as wide as the range. A range 10 wide under
        // a view 20 wide takes size 5 to 2.5, after which left equals right and the camera has no
        // horizontal play. The edges must then be computed again.
        c->orthographicSize(c->orthographicSize() * rw / w);
        UpdateRectImp();
    }
}

// Switches from the built-in range to the given one. The size is written to the camera directly
// because orthographicSize() returns early on an equal value, while a new range needs UpdateRect
// even then. The size-change callback is not called on this path.
void CameraManager::SetMoveRect(ObjectRef<IMapRange> range, float size) {
    mapRange_ = range;
    usingOwnRange_ = false;
    if (engine::Camera* c = cameras.terrain.get()) c->orthographicSize(size);
    UpdateRect();
}

void CameraManager::ClampCameraPoistion(engine::Vector2& pos) {
    // If the low edge lies above the high one, the outer min decides and the result is right or
    // top.
    pos.x = std::min(std::max(pos.x, left), right);
    pos.y = std::min(std::max(pos.y, bottom), top);
}

// Like ClampCameraPoistion, but inset by clamp_value on all four sides: with left = 10 and the
// default 1.15 the smallest x is 11.15.
void CameraManager::ClampPoistion(engine::Vector2& pos) {
    pos.x = std::min(std::max(pos.x, left + clamp_value), right - clamp_value);
    pos.y = std::min(std::max(pos.y, bottom + clamp_value), top - clamp_value);
}

float CameraManager::GetCurrentShowRect(xRect& rect, float s) {
    // s scales the visible area around the camera's centre: 1 gives the whole view, 0.5 half its
    // width and height. The same s is returned.
    const float w = viewPort2SceneSize_.x * s, h = viewPort2SceneSize_.y * s;
    const engine::Vector3 p = position();
    rect.Reset(p.x - w / 2, p.y - h / 2, w, h);
    return s;
}

void CameraManager::SetCameraPoistion(engine::Vector2 pos) {
    ClampCameraPoistion(pos);
    move.SetPosition(pos);
}

// ---- following

void CameraManager::cameraTarget(ObjectRef<ICameraTarget> value) {
    // Assigning the current target again does nothing. A different one takes effect at once
    // through UpdateNow instead of waiting for the next Step; a null one just stops the following.
    if (value.get() == followTarget_.get()) return;
    followTarget_ = value;
    if (ICameraTarget* t = followTarget_.get()) {
        move.model = t->mode();
        UpdateNow();
    }
}

void CameraManager::UpdateNow() {
    ICameraTarget* t = followTarget_.get();
    if (!t) return;
    // Works on a copy, so the target keeps its own position even if the camera is held at an edge.
    engine::Vector2 p = t->targetPosition();
    ClampCameraPoistion(p);
    move.SetNow(p);
    if (IMapRange* range = mapRange()) {
        const engine::Vector3 at = sceneObject()->transform()->position();
        range->ShowPosition({at.x, at.y});
    }
}

void CameraManager::DestroySelf() { engine::Object::Destroy(sceneObject()); }

void CameraManager::BeginBGCamera() {
    sceneObject()->SetActive(false);
    if (IMapRange* range = mapRange()) range->BeginBattle();
}

void CameraManager::EndBGCamera() {
    sceneObject()->SetActive(true);
    if (IMapRange* range = mapRange()) range->EndBattle();
}

// ---- per-frame step

bool CameraManager::isPointerOverUI() {
    // An open depth camera or a cleared checkUI_ turns the UI test off. Otherwise the pointer
    // counts as over the UI when the host says so or is absent, except during a drag that has
    // already begun, which may continue across UI elements.
    if (openCount() > 0 || !checkUI_) return false;
    CameraHost* host = CameraInput::host();
    if (!host || host->isContain()) {
        if (onClickScene && onClickScene->isDraging()) return false;
        return !isDragDowned;
    }
    return false;
}

void CameraManager::Step() {
    const float dt = TimeReal::deltaTime();
    // Runs before the follow code so that a target moved by a timed move is followed in the same
    // frame.
    StepTimed(dt);
    bool zoomed = false;
    if (ICameraTarget* t = followTarget_.get()) {
        move.model = t->mode();
        if (!isPointerOverUI() && !isOrthographicSizing) {
            zoomed = UpdateCameraSize();
            // The target is fetched again here and below because size-change, click and drag
            // callbacks can replace or clear it.
            t = followTarget_.get();
            // Dragging waits for the click layer: if the target wants ray clicks and the layer
            // exists, UpdateDrag runs only when its Update returns true.
            if (t && (!t->isCheckRayClick() || !onClickScene || onClickScene->Update())) UpdateDrag();
        }
        if ((t = followTarget_.get())) SetCameraPoistion(t->targetPosition());
    }
    move.LateUpdate(dt);
    if (IMapRange* range = mapRange()) {
        const engine::Vector3 at = sceneObject()->transform()->position();
        if (!(at == last_range_position)) {
            last_range_position = at;
            range->ShowPosition({at.x, at.y});
        }
    }
    // Eases an out-of-range size back without overshooting: with size 3.7, minimum 3.75, speed 1
    // and dt 0.1, min(3.8, 3.75) gives 3.75. Skipped during a timed size change or a frame with
    // zoom input, which would otherwise pull against it.
    if (checkCameraSize_ && !isOrthographicSizing && !zoomed) {
        const float size = orthographicSize();
        if (isCheckMinCameraSize && size < minCameraSize)
            orthographicSize(std::min(size + dt * orthographicMinSizeSpeed, minCameraSize));
        else if (isCheckMaxCameraSize && size > maxCameraSize)
            orthographicSize(std::max(size - dt * orthographicMaxSizeSpeed, maxCameraSize));
    }
}

// Returns whether zoom input was handled this frame, which makes Step hold back the size limits.
// The target's checkOrthographicSize has the last word on the requested size.
bool CameraManager::UpdateCameraSize() {
    ICameraTarget* t = followTarget_.get();
    CameraHost* host = CameraInput::host();
    if (!t || !t->canScaleCamer() || !host) return false;
    if (host->touchCount() <= 1) {
        // Clears the pinch state once fewer than two touches remain, so the next pinch does not
        // continue from an old one.
        scale.hasValue = false;
        const float wheel = host->mouseScrollDelta().y;
        if (wheel == 0) return false;
        orthographicSize(t->checkOrthographicSize(orthographicSize() + wheel * mouseScrollWheelSpeed));
        return true;
    }
    const float pinch = host->TouchScale(scale);
    // Pinch works opposite to the wheel's sign: a value of 20 with scale_factory 0.01 lowers size
    // 5 to 4.8. Two touches count as zooming even when the value is 0.
    if (pinch != 0) orthographicSize(t->checkOrthographicSize(orthographicSize() - pinch * scale_factory));
    return true;
}

void CameraManager::UpdateDrag() {
    ICameraTarget* t = followTarget_.get();
    CameraHost* host = CameraInput::host();
    if (!t || !host) return;
    if (host->touchCount() == 1 && t->canDragCamera()) {
        const engine::Vector3 mp = host->mousePosition();
        if (!isDragDowned) {
            // The frame of the press just records the start. With UI checks off, a button that is
            // already held also starts a drag.
            if (host->GetMouseButtonDown(0) || (!checkUI_ && host->GetMouseButton(0))) {
                dragInfo.startPosition = {mp.x, mp.y};
                dragInfo.downTime = TimeReal::realtimeSinceStartup();
                isDragDowned = true;
                startDragTargetPosition = t->targetPosition();
                if (onDragDowned_) onDragDowned_(dragInfo);
            }
            return;
        }
        if (host->GetMouseButton(0)) {
            dragInfo.currentPosition = {mp.x, mp.y};
            // A true result skips the camera move for this frame. startPosition is not advanced
            // here, so the distance counts towards a later move.
            if (onCanDragCamera_ && onCanDragCamera_(dragInfo)) return;
            const engine::Vector2 d = dragInfo.currentPosition - dragInfo.startPosition;
            // Movement of up to one pixel is ignored but adds up, since startPosition stays put. A
            // press that never gets past this ends as a click in DragEnd.
            if (d.sqrMagnitude() <= 1) return;
            if (!isDraging) {
                isDraging = true;
                if (auto cb = t->onDragCamera()) cb(true);
                if (!(t = followTarget_.get())) return;
            }
            // Subtracting moves the camera against the pointer, so the scene appears to travel
            // with it: 50 pixels to the right at 0.01 units per pixel shift the centre 0.5 units
            // left.
            engine::Vector2 centre{startDragTargetPosition.x - d.x * unitViewPort2SceneSize_.x,
                                   startDragTargetPosition.y - d.y * unitViewPort2SceneSize_.y};
            ClampCameraPoistion(centre);
            t->targetPosition(centre);
            move.SetNow(centre);
            // Starts the next step from here. The position is read back from the target, so any
            // adjustment its setter makes is kept.
            dragInfo.startPosition = dragInfo.currentPosition;
            startDragTargetPosition = t->targetPosition();
        } else if (host->GetMouseButtonUp(0)) {
            isDragDowned = false;
            if (onDragUp_) {
                dragInfo.currentPosition = {mp.x, mp.y};
                onDragUp_(dragInfo);
            }
            DragEnd();
        }
        return;
    }
    // Reached when the single touch is gone, a second one joins or the target forbids dragging.
    // The press is closed as if released, using the last recorded pointer position.
    if (isDragDowned) {
        isDragDowned = false;
        if (onDragUp_) onDragUp_(dragInfo);
        DragEnd();
    }
}

// Ends a press in one of two ways: a camera drag reports false to onDragCamera, and a press
// without one calls the target's onClick.
void CameraManager::DragEnd() {
    ICameraTarget* t = followTarget_.get();
    if (isDraging) {
        isDraging = false;
        if (t)
            if (auto cb = t->onDragCamera()) cb(false);
    } else if (t) {
        if (auto cb = t->onClick()) cb();
    }
}

// ---- timed operations (the tween driver's default ease, stepped by the
// camera's late step)

engine::Vector2 CameraManager::timedPosition() {
    // Timed moves act on the follow target if there is one, since Step would otherwise pull the
    // camera back to it. Without a target they move this object and keep its z.
    if (ICameraTarget* t = followTarget_.get()) return t->targetPosition();
    const engine::Vector3 p = sceneObject()->transform()->localPosition();
    return {p.x, p.y};
}

void CameraManager::timedPosition(engine::Vector2 value) {
    if (ICameraTarget* t = followTarget_.get()) {
        t->targetPosition(value);
        return;
    }
    engine::Transform* self = sceneObject()->transform();
    const engine::Vector3 p = self->localPosition();
    self->localPosition({value.x, value.y, p.z});
}

// A negative timer applies the position and calls onEnd before returning. Zero still starts a
// tween, which finishes on the next StepTimed.
void CameraManager::SetTargetPosition(engine::Vector2 p, float timer, std::function<void()> onEnd) {
    moveTween_.running = false;
    moveEnd_ = nullptr;  // a replaced move never calls back
    if (timer < 0) {
        timedPosition(p);
        if (onEnd) onEnd();
        return;
    }
    moveTween_ = {true, 0, 0, timedPosition(), p, timer, 0};
    moveEnd_ = std::move(onEnd);
}

// Unlike a replaced move, a replaced size change does call its pending end callback.
// isOrthographicSizing stays set while the change runs and keeps zoom, drag and the size limits in
// Step from interfering.
void CameraManager::SetOrthographicSize(float size, float timer, std::function<void()> onEnd) {
    if (sizeTween_.running) {
        sizeTween_.running = false;
        if (std::function<void()> end = std::exchange(orthographicSizeEnd, nullptr)) end();
    }
    isOrthographicSizing = true;
    orthographicSizeEnd = std::move(onEnd);
    if (timer < 0) {
        orthographicSize(size);
        isOrthographicSizing = false;
        if (std::function<void()> end = std::exchange(orthographicSizeEnd, nullptr)) end();
        return;
    }
    sizeTween_ = {true, orthographicSize(), size, {}, {}, timer, 0};
}

void CameraManager::StepTimed(float dt) {
    if (moveTween_.running) {
        moveTween_.elapsed += dt;
        // Progress runs from 0 to 1: 0.5 s into a 2 s move gives 0.25. A zero duration counts as
        // finished, which also avoids the division.
        const float k = moveTween_.duration > 0 ? std::min(1.f, moveTween_.elapsed / moveTween_.duration) : 1.f;
        timedPosition(engine::Vector2::Lerp(moveTween_.fromP, moveTween_.toP, engine::EvaluateEase(engine::DefaultEase, k)));
        if (k >= 1 && moveTween_.running) {
            moveTween_.running = false;
            // The callback is taken out of the member before it runs, so it can start the next
            // move and store a new callback there.
            if (std::function<void()> end = std::exchange(moveEnd_, nullptr)) end();
        }
    }
    if (sizeTween_.running) {
        sizeTween_.elapsed += dt;
        const float k = sizeTween_.duration > 0 ? std::min(1.f, sizeTween_.elapsed / sizeTween_.duration) : 1.f;
        orthographicSize(sizeTween_.from + (sizeTween_.to - sizeTween_.from) * engine::EvaluateEase(engine::DefaultEase, k));
        // Tested again because the size-change callback, called from orthographicSize above, may
        // already have ended this tween.
        if (k >= 1 && sizeTween_.running) {
            sizeTween_.running = false;
            isOrthographicSizing = false;
            if (std::function<void()> end = std::exchange(orthographicSizeEnd, nullptr)) end();
        }
    }
}

// ---- depth cameras

int32_t CameraManager::openCount() const {
    int32_t n = 0;
    for (const DepthCamera& d : depthCameras)
        if (d.refCount > 0) ++n;
    return n;
}

// Returns the camera for a depth, creating it on first use, and adds one reference to be given
// back through CloseCamera. On failure the result is null and layer is 0; since 0 is also a valid
// layer, callers must test the pointer.
engine::Camera* CameraManager::OpenCamera(int32_t cameraDepth, int32_t& layer) {
    engine::Camera* terrain = cameras.terrain.get();
    layer = 0;
    if (!terrain) return nullptr;
    auto it = std::find_if(depthCameras.begin(), depthCameras.end(),
                           [&](const DepthCamera& d) { return d.depth == cameraDepth; });
    if (it == depthCameras.end() || !it->camera) {
        if (it == depthCameras.end()) {
            depthCameras.push_back(DepthCamera{cameraDepth, {}, 0, 0});
            it = depthCameras.end() - 1;
        }
        const std::string name = "depth:" + std::to_string(cameraDepth);
        engine::Transform* self = sceneObject()->transform();
        engine::Camera* cam = nullptr;
        // Picks up an existing child of that name before creating a new one.
        if (engine::Transform* child = self->Find(name)) cam = child->sceneObject()->GetComponent<engine::Camera>();
        if (!cam) {
            engine::SceneObject* go = engine::SceneObject::Create(name);
            go->transform()->SetParent(self, false);
            cam = go->AddComponent<engine::Camera>();
        }
        // The copy must come first, as it would overwrite the clear flags and depth set below.
        cam->CopyFrom(terrain);
        cam->clearFlags(engine::CameraClearFlags::Depth);
        cam->depth(float(cameraDepth));
        engine::Transform* ct = cam->transform();
        ct->localPosition({});
        ct->localRotation(engine::Quaternion::identity());
        ct->localScale({1, 1, 1});
        it->camera = cam;
    }
    // The first reference takes a layer from the end of the pool; later ones share it. If no
    // usable layer is found, the camera and its entry are removed, which also discards the
    // reference just counted.
    if (it->refCount++ == 0) {
        if (depthCameraLayers.Count() == 0) {
            Log::Error("相机深度:{0}没有层再分配过去!", cameraDepth);
            if (engine::Camera* cam = it->camera.get()) engine::Object::Destroy(cam->sceneObject());
            depthCameras.erase(it);
            return nullptr;
        }
        const int32_t l = depthCameraLayers[depthCameraLayers.Count() - 1];
        depthCameraLayers.Raw()->RemoveAt(depthCameraLayers.Count() - 1);
        if (l < 0 || l > 31) {  // a layer put into the pool from outside
            Log::Error("CameraManager: depth-camera layer {0} is outside 0..31", l);
            if (engine::Camera* cam = it->camera.get()) engine::Object::Destroy(cam->sceneObject());
            depthCameras.erase(it);
            return nullptr;
        }
        it->layer = l;
        engine::Camera* cam = it->camera.get();
        cam->orthographicSize(terrain->orthographicSize());
        // The camera draws its own layer alone: layer 10 gives the mask 1024. The shift is
        // unsigned because layer 31 reaches the sign bit.
        cam->cullingMask(int32_t(uint32_t(1) << uint32_t(l)));
        cam->sceneObject()->SetActive(true);
        RefreshTopCamera();
    }
    layer = it->layer;
    return it->camera.get();
}

bool CameraManager::CloseCamera(int32_t cameraDepth) {
    auto it = std::find_if(depthCameras.begin(), depthCameras.end(),
                           [&](const DepthCamera& d) { return d.depth == cameraDepth; });
    if (it == depthCameras.end()) return false;
    if (it->refCount <= 0) {
        Log::Error("{0} refCount <= 0", cameraDepth);
        return false;
    }
    // The last close returns the layer to the end of the pool, where the next first open takes it.
    // The camera is switched off but its entry stays, so reopening the depth can reuse it.
    if (--it->refCount == 0) {
        depthCameraLayers.Add(it->layer);
        if (engine::Camera* cam = it->camera.get()) cam->sceneObject()->SetActive(false);
        RefreshTopCamera();
    }
    return true;
}

// With a depth camera open, bloom keeps its startup setting in blur-mask-only mode if the blur
// mask is on, and is turned off otherwise. With none open the startup setting returns in normal
// mode.
void CameraManager::RefreshTopCamera() {
    if (!setBloom) return;
    if (openCount() > 0) {
        if (blurMaskEnabled && blurMaskEnabled())
            setBloom(sourceBloomEnable, true);
        else
            setBloom(false, false);
    } else {
        setBloom(sourceBloomEnable, false);
    }
}

}  // namespace BF

// The registered names are strings apart from the C++ identifiers, so renaming a member does not
// rename its field. The bloom hooks are not registered and have to be assigned in code, before
// Init if bloomEnabled is to be read there.
DURU_REGISTER_TYPES(RegisterCameraManager) {
    using namespace BF;
    rt::Enum<MoveMode>(m, "BF.MoveMode").Value("Smooth", MoveMode::Smooth).Value("Immediate", MoveMode::Immediate);
    rt::Class<CameraManager::Cameras>(m, "BF.CameraManager.Cameras")
        .Serializable()
        .Field("terrain", &CameraManager::Cameras::terrain);
    rt::Class<CameraMove>(m, "BF.CameraMove")
        .Serializable()
        .Field("model", &CameraMove::model)
        .Field("speed", &CameraMove::speed)
        .Field("transform", &CameraMove::transform);
    engine::ComponentClass<CameraManager>(m, "BF.CameraManager")
        .Base<engine::Behaviour>()
        .Field("cameras", &CameraManager::cameras)
        .Field("roleCamera", &CameraManager::roleCamera)
        .Field("_stateRoot_", &CameraManager::_stateRoot_)
        .Field("move", &CameraManager::move)
        .Field("orthographicMinSizeSpeed", &CameraManager::orthographicMinSizeSpeed)
        .Field("isCheckMinCameraSize", &CameraManager::isCheckMinCameraSize)
        .Field("minCameraSize", &CameraManager::minCameraSize)
        .Field("orthographicMaxSizeSpeed", &CameraManager::orthographicMaxSizeSpeed)
        .Field("isCheckMaxCameraSize", &CameraManager::isCheckMaxCameraSize)
        .Field("maxCameraSize", &CameraManager::maxCameraSize)
        .Field("scale_factory", &CameraManager::scale_factory)
        .Field("depthCameraLayers", &CameraManager::depthCameraLayers);
}
