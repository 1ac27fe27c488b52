/*
 * Keeps title plates on the things they belong to, as screen plates on a canvas (2D) or as
 * canvases standing in the world (3D). Bind checks its input, pins the plate under the system and
 * stores a record; the late step then asks each target for its state and position and moves, hides
 * or drops the plate. In both systems mList owns the records and mMaps finds them by id. Target
 * code may call Bind or Remove during a step, so Remove only empties a slot and the walk checks
 * its record after such calls. A system switches itself off when no id is left, and Bind switches
 * it on again.
 */
#include "scene/TitleSystem.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/log/Log.h"
#include "core/uitools/Layer.h"
#include "engine/content/EngineTypes.h"
#include "engine/log/EngineLog.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/canvas/Canvas.h"
#include "grids/diamond/IVirtualZ.h"
#include "runtime/Builder.h"
#include "scene/SceneCamera.h"

namespace BF {

namespace {

bool Finite(engine::Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// maxSize 0 turns the window off; otherwise both must be positive.
bool Usable(float lo, float hi) {
    // (0, 0) and (5, 20) pass, (0, 20) does not: with the window on, the lower size is the
    // numerator of the plate's scale and has to be above 0. NaN fails the first comparisons.
    return lo >= 0 && hi >= 0 && std::isfinite(lo) && std::isfinite(hi) && !(hi > 0 && lo <= 0);
}

// Drops the empty slots Remove leaves (outside a walk of the list).
template <class List>
void DropEmpty(List& list) {
    std::erase_if(list, [](const auto& slot) { return !slot; });
}

// Puts a plate under the system: anchors at the lower-left corner, no
// scale, rotation or offset of its own.
void Pin(engine::RectTransform* title, engine::Transform* parent) {
    // With both anchors at the corner, anchoredPosition counts from the parent's lower left, the
    // same origin as the screen points the 2D step writes there.
    title->anchorMin = engine::Vector2(0, 0);
    title->anchorMax = engine::Vector2(0, 0);
    title->SetParent(parent, false);
    title->localScale(engine::Vector3::one());
    title->localRotation(engine::Quaternion::identity());
    title->localPosition(engine::Vector3(0, 0, 0));
}

// True while entry i still holds d (binds only append; a Remove empties).
template <class List, class D>
bool Still(const List& list, size_t i, const D* d) {
    // Compares addresses only and never reads d, because the record may already have been
    // destroyed by the time this is asked.
    return i < list.size() && list[i].get() == d;
}

}  // namespace

// ---- targets

TitleTarget* TitleTarget::TT::tt() const {
    // The link is a shared slot holding the target's address. It can be missing altogether, after
    // TitleTarget::Destroy, or hold null, after the target's destructor; both give null here.
    return link_ ? *link_ : nullptr;
}

void TitleTarget::TT::OnEnable() {
    // Destroy is final for the marker: enabling the object again does not revive the target, only
    // Reset does.
    if (TitleTarget* t = tt(); t && t->state_ != btState::Destroy) t->state_ = btState::Normal;
}

void TitleTarget::TT::OnDisable() {
    // Only Normal turns into Hide, so a state of Destroy is not overwritten when the marker is
    // disabled on its way out.
    if (TitleTarget* t = tt(); t && t->state_ == btState::Normal) t->state_ = btState::Hide;
}

void TitleTarget::TT::OnDestroy() {
    if (TitleTarget* t = tt()) t->state_ = btState::Destroy;
}

TitleTarget::TitleTarget(int32_t id, engine::Transform* t, engine::Vector3 off) {
    Reset(id, t, off);
}

TitleTarget::~TitleTarget() {
    // Markers outlive their target; they stop reporting to it.
    *link_ = nullptr;
}

void TitleTarget::Reset(int32_t id, engine::Transform* t, engine::Vector3 off) {
    instanceId = id;
    transform = t;
    offset = off;
    engine::SceneObject* go = t ? t->sceneObject() : nullptr;
    if (!go) {
        Log::Error("TitleTarget.Reset: no transform to follow (id {0}); the target reports Destroy", id);
        state_ = btState::Destroy;
        tt_ = nullptr;
        return;
    }
    // The starting state is read from the object, because the marker reports only later changes.
    state_ = go->activeSelf() ? btState::Normal : btState::Hide;
    TT* marker = go->AddComponent<TT>();
    // The link is set after AddComponent, so a callback that runs while the marker is being added
    // finds no target and leaves the state just read alone.
    marker->link_ = link_;
    tt_ = marker;
}

void TitleTarget::Destroy() {
    state_ = btState::Destroy;
    if (TT* marker = tt_.get()) {
        // The link is cut before the marker is destroyed, so its last callbacks no longer reach
        // this target.
        marker->link_.reset();
        engine::Object::DestroyImmediate(marker);
    }
    tt_ = nullptr;
}

engine::Vector3 TitleTarget::position() {
    engine::Transform* t = transform.get();
    // The offset is in the transform's local space, so it turns and scales with the object.
    // Without a transform the answer is the place where plates are parked.
    return t ? t->TransformPoint(offset) : Title2DSystem::HidePosition;
}

// The id is taken once, while the transform exists, so it does not depend on the transform living
// on. A null transform gets id 0, which both Bind methods refuse.
TransformTarget::TransformTarget(engine::Transform* t, engine::Vector3 off)
    : go(t ? t->sceneObject() : nullptr), trans(t), offset(off), id_(t ? t->GetInstanceID() : 0) {}

// Worked out afresh at each call from the object's own active flag, so no marker component is
// needed. A lost object or transform counts as Destroy.
btState TransformTarget::state() {
    engine::SceneObject* o = go.get();
    if (!o || !trans.get()) return btState::Destroy;
    return o->activeSelf() ? btState::Normal : btState::Hide;
}

engine::Vector3 TransformTarget::position() {
    engine::Transform* t = trans.get();
    return t ? t->TransformPoint(offset) : Title2DSystem::HidePosition;
}

// ---- 2D plates

Title2DSystem::Title2DSystem() {
    // Hiding the canvas camera hides every plate; the late step keeps placing them.
    active.SetOnChange([this](bool value) {
        if (engine::Camera* c = canvasCamera_.get()) c->sceneObject()->SetActive(value);
    });
}

void Title2DSystem::Awake() {
    canvas_ = GetComponent<engine::Canvas>();
    // Remembered apart from the canvas, so the late step can give the camera back if the canvas
    // has none later.
    if (engine::Canvas* c = canvas_.get()) canvasCamera_ = c->worldCamera();
    CustomMonoLateUpdate::Awake();
}

engine::Transform* Title2DSystem::trans() {
    return transform();
}

// Answers the target's id, which Remove takes, or 0 when nothing was pinned. If the id already has
// a living plate, that plate stays, the new one is not touched, and the same id is returned with
// an error in the log.
int32_t Title2DSystem::Bind(std::shared_ptr<ITarget> target, engine::RectTransform* title,
                            std::shared_ptr<const IFollowCameraSize> followSize) {
    if (!target || !title) {
        Log::Error("Title2DSystem.Bind: {0} is null; nothing is pinned", target ? "the plate" : "the target");
        return 0;
    }
    const int32_t id = target->GetInstanceID();
    if (id == 0) {
        Log::Error("Title2DSystem.Bind: the target has id 0; nothing is pinned");
        return 0;
    }
    if (auto it = mMaps.find(id); it != mMaps.end()) {
        if (it->second->title.get()) {
            engine::EngineLog::LogFormat(engine::LogType::Error, "id:{0} repate!", id);
            return id;
        }
        Remove(id);  // its plate is gone; the late step has not dropped it yet
    }
    if (followSize) {
        const float lo = followSize->minSize(), hi = followSize->maxSize();
        if (!Usable(lo, hi)) {
            Log::Error(
                "Title2DSystem.Bind: size window minSize {0}, maxSize {1} is not usable; id {2} is not "
                "pinned",
                lo, hi, id);
            return 0;
        }
    }
    // Done after every check, so a refused plate keeps its parent and its place.
    Pin(title, transform());
    auto d = std::make_unique<Data>();
    d->id = id;
    d->target = std::move(target);
    d->title = title;
    d->followSize = std::move(followSize);
    // Pinned at the corner, on screen: a target hidden from the start parks it.
    d->last_show = true;
    // The map borrows the address and mList owns the record. Growth of the list moves the
    // pointers, not the records, so the address in the map stays good.
    mMaps.emplace(id, d.get());
    mList.push_back(std::move(d));
    // The late step switches the system off once the map is empty, so a new bind has to wake it.
    if (!enabled()) enabled(true);
    return id;
}

int32_t Title2DSystem::Bind(engine::Transform* target, engine::RectTransform* title, engine::Vector3 offset) {
    if (!target) {
        Log::Error("Title2DSystem.Bind: the transform is null; nothing is pinned");
        return 0;
    }
    return Bind(std::make_shared<TransformTarget>(target, offset), title, nullptr);
}

int32_t Title2DSystem::Bind(std::shared_ptr<ITarget> target, engine::RectTransform* title) {
    return Bind(std::move(target), title, nullptr);
}

bool Title2DSystem::Remove(int32_t id) {
    auto it = mMaps.find(id);
    if (it == mMaps.end()) return false;
    // The id is free at once, while the slot stays in the list so that the indices of a running
    // walk do not shift. The slot is already empty when the record is destroyed. The plate object
    // itself is neither moved nor destroyed.
    Data* d = it->second;
    mMaps.erase(it);
    for (auto& slot : mList)
        if (slot.get() == d) {
            // An empty slot; the next late step drops it.
            std::unique_ptr<Data> gone = std::move(slot);
            break;
        }
    return true;
}

bool Title2DSystem::Remove(engine::Transform* target) {
    return target && Remove(target->GetInstanceID());
}

void Title2DSystem::Park(Data& d) {
    // The plate is moved away rather than switched off, so showing it again takes no more than a
    // new position.
    if (engine::RectTransform* t = d.title.get())
        t->anchoredPosition = engine::Vector2(HidePosition.x, HidePosition.y);
}

void Title2DSystem::CustomLateUpdate() {
    // A camera set on the system goes first; without one, the current scene camera's tile camera
    // is used.
    engine::Camera* cam = mainCamera.get();
    if (!cam)
        if (ISceneCamera* sc = SceneCameraSlot::Current()) cam = sc->tileCamera();
    const float s = cam ? cam->orthographicSize() : 0;
    const bool noPixels = cam && (cam->pixelWidth() <= 0 || cam->pixelHeight() <= 0);
    // An orthographic camera needs a finite size above 0; for a perspective one the size is not
    // tested. A view without pixels cannot give screen points.
    if (!cam || noPixels || (cam->orthographic() && !(s > 0 && std::isfinite(s)))) {
        // Logged once per outage; the flag is lowered again as soon as a usable camera is found.
        if (!loggedNoCamera_) {
            if (noPixels)
                Log::Error("Title2DSystem: the camera's view is {0} x {1} pixels; plates are parked",
                           cam->pixelWidth(), cam->pixelHeight());
            else if (cam)
                Log::Error("Title2DSystem: the camera's size is {0}; plates are parked", s);
            else
                Log::Error("Title2DSystem: no camera to project with; plates are parked");
            loggedNoCamera_ = true;
        }
        for (auto& slot : mList)
            if (slot) {
                Park(*slot);
                slot->last_show = false;
            }
        if (engine::Canvas* c = canvas_.get()) c->enabled(false);
        // Parking calls no target code, so the empty slots can be dropped here without disturbing
        // a walk.
        DropEmpty(mList);
        if (mMaps.empty()) enabled(false);
        return;
    }
    loggedNoCamera_ = false;

    float k = 1;
    if (engine::Canvas* c = canvas_.get()) {
        c->enabled(true);
        // The camera is given back before the mode is set, so the canvas has one to draw with in
        // camera space.
        if (!c->worldCamera() && canvasCamera_.get()) {
            c->worldCamera(canvasCamera_.get());
            c->renderMode(engine::RenderMode::ScreenSpaceCamera);
        }
        // Screen pixels per canvas unit. At a factor of 1.5 a screen x of 960 becomes 640 on the
        // canvas; a factor that is not finite and above 0 falls back to 1, since it is used as a
        // divisor.
        k = c->scaleFactor();
        if (!(k > 0 && std::isfinite(k))) k = 1;
    }
    const float nearClip = cam->nearClipPlane(), farClip = cam->farClipPlane();

    // Runs from the back, so erasing entry i shifts only entries already visited, and plates bound
    // during the walk land behind it and wait for the next step.
    for (size_t i = mList.size(); i-- > 0;) {
        Data* d = mList[i].get();
        engine::RectTransform* title = d ? d->title.get() : nullptr;
        if (!title) {
            // A destroyed plate leaves the dictionary too, so its id binds again.
            if (d) mMaps.erase(d->id);
            mList.erase(mList.begin() + std::ptrdiff_t(i));
            continue;
        }
        const btState st = d->target->state();
        // A target's own code may have unpinned its plate meanwhile.
        if (!Still(mList, i, d)) continue;
        if (st == btState::Hide) {
            // The flag makes a hidden target park its plate once instead of at each step.
            if (d->last_show) {
                Park(*d);
                d->last_show = false;
            }
            continue;
        }
        if (st == btState::Destroy) {
            // The id is read from the record, so the map entry has to go before the list erases,
            // and with it destroys, the record.
            mMaps.erase(d->id);
            mList.erase(mList.begin() + std::ptrdiff_t(i));
            continue;
        }
        const IFollowCameraSize* fs = d->followSize.get();
        if (fs && !Usable(fs->minSize(), fs->maxSize())) {
            // Changed since the bind: not followed (no scale, no park) until usable.
            if (!d->windowLogged)
                Log::Error(
                    "Title2DSystem: the size window of id {0} is now minSize {1}, maxSize {2}; it is not "
                    "followed until it is usable",
                    d->id, fs->minSize(), fs->maxSize());
            // Keeps the message to one per bad spell; a usable window lowers the flag, so a later
            // change is reported again.
            d->windowLogged = true;
            fs = nullptr;
        } else if (fs) {
            d->windowLogged = false;
        }
        if (fs && fs->maxSize() > 0) {
            if (s >= fs->maxSize()) {
                d->last_show = true;
                Park(*d);
                continue;
            }
            const float lo = fs->minSize();
            // With a window of 5 to 20, a camera size of 10 gives 5 / 10 = 0.5, while 3 gives 5 /
            // 5 = 1: plates shrink as the view widens but never grow past full size. From 20 on
            // the branch above parks them.
            const float scale = lo / std::max(s, lo);
            title->localScale(engine::Vector3(scale, scale, scale));
        }
        const engine::Vector3 world = d->target->position();
        // Asking for the position is target code as well, so the record is checked again before d
        // or title is used.
        if (!Still(mList, i, d)) continue;
        // A position that is not finite skips the projection and is caught by the next test, which
        // parks the plate.
        const engine::Vector3 p = Finite(world) ? cam->WorldToScreenPoint(world) : world;
        // z is the depth in front of the camera, so points behind it or outside the clip planes
        // are parked, although their x and y might fall on the screen.
        if (Finite(p) && p.z >= nearClip && p.z <= farClip) {
            title->anchoredPosition = engine::Vector2(p.x / k, p.y / k);
            d->last_show = true;
        } else {
            Park(*d);
            d->last_show = false;
        }
    }
    if (mMaps.empty()) enabled(false);
}

// ---- 3D plates

namespace {

// The plate's canvases at the depth given plus each one's own offset from
// the first canvas's order; rewritten only when the depth changes.
class CanvasOffsets final : public IPanelDepth {
public:
    // Inactive canvases are included. With orders 10, 12 and 9 the offsets are 0, 2 and -1, so
    // SetDepth(5) gives 5, 7 and 4 and the plate keeps its inner layering.
    explicit CanvasOffsets(engine::SceneObject* go) {
        std::vector<engine::Canvas*> found;
        go->GetComponentsInChildren(found, true);
        const int32_t base = found.empty() ? 0 : found.front()->sortingOrder();
        for (engine::Canvas* c : found) items_.emplace_back(c, c->sortingOrder() - base);
    }
    void SetDepth(int32_t depth) override {
        if (depth == last_) return;
        last_ = depth;
        for (auto& [canvas, offset] : items_)
            if (engine::Canvas* c = canvas.get()) c->sortingOrder(depth + offset);
    }

private:
    std::vector<std::pair<engine::Handle<engine::Canvas>, int32_t>> items_;
    // Starts at the lowest integer, so the first ordinary depth differs from it and is written.
    int32_t last_ = std::numeric_limits<int32_t>::min();
};

}  // namespace

bool Title3DSystem::Data::active() const {
    engine::Canvas* c = canvas.get();
    // A plate whose canvas is gone counts as active.
    return c ? c->enabled() : true;
}

void Title3DSystem::Data::active(bool value) {
    // Compared first, so the step can call this for every plate without rewriting canvases that
    // already have the value.
    if (engine::Canvas* c = canvas.get(); c && c->enabled() != value) c->enabled(value);
    for (auto& h : childCanvases)
        if (engine::Canvas* c = h.get(); c && c->enabled() != value) c->enabled(value);
}

void Title3DSystem::Data::Clear() {
    id = 0;
    // Letting go of the target matters, because a pooled record would otherwise keep it alive.
    target.reset();
    title = nullptr;
    canvas = nullptr;
    panelDepth.reset();
    childCanvases.clear();
}

Title3DSystem::Title3DSystem() {
    // The plates' layer is drawn by the scene camera only while the vote holds.
    active.SetOnChange([](bool value) {
        ISceneCamera* sc = SceneCameraSlot::Current();
        if (!sc) return;
        // Only the plates' layer bits are set or removed; the camera's other layers stay as they
        // are. Without a current scene camera nothing happens.
        const int32_t mask = sc->cullingMask();
        sc->cullingMask(value ? (mask | Layer::titleMask()) : (mask & ~Layer::titleMask()));
    });
}

engine::Transform* Title3DSystem::trans() {
    return transform();
}

// Follows the same rules for ids and repeats as the 2D system. The size window is accepted for the
// common signature but not used, so these plates are not scaled by the camera size.
int32_t Title3DSystem::Bind(std::shared_ptr<ITarget> target, engine::RectTransform* title,
                            std::shared_ptr<const IFollowCameraSize>) {
    if (!target || !title) {
        Log::Error("Title3DSystem.Bind: {0} is null; nothing is pinned", target ? "the plate" : "the target");
        return 0;
    }
    const int32_t id = target->GetInstanceID();
    if (id == 0) {
        Log::Error("Title3DSystem.Bind: the target has id 0; nothing is pinned");
        return 0;
    }
    if (auto it = mMaps.find(id); it != mMaps.end()) {
        if (it->second->title.get()) {
            engine::EngineLog::LogFormat(engine::LogType::Error, "id:{0} repate!", id);
            return id;
        }
        Remove(id);  // its plate is gone; the late step has not dropped it yet
    }
    engine::Canvas* canvas = title->GetComponent<engine::Canvas>();
    if (!canvas) {
        Log::Error("Title3DSystem.Bind: the plate \"{0}\" has no canvas; id {1} is not pinned", title->name(),
                   id);
        return 0;
    }
    // The canvas stands in the scene as an object, so the late step can place it by world position
    // without projecting anything.
    canvas->renderMode(engine::RenderMode::WorldSpace);
    canvas->worldCamera(worldCamera.get());
    Pin(title, transform());

    std::unique_ptr<Data> d;
    if (pool_.empty()) {
        d = std::make_unique<Data>();
    } else {
        // Records in the pool were cleared by Free, so only the fields set below need values.
        d = std::move(pool_.back());
        pool_.pop_back();
    }
    d->id = id;
    d->target = std::move(target);
    d->title = title;
    d->canvas = canvas;
    if (isSorted) {
        engine::SceneObject* go = title->sceneObject();
        // A factory set from outside goes first; when it is missing or gives null, CanvasOffsets
        // takes over. It reads the canvases' orders here, at bind time, before any depth is
        // written.
        d->panelDepth = createPanelDepth ? createPanelDepth(go) : nullptr;
        if (!d->panelDepth) d->panelDepth = std::make_unique<CanvasOffsets>(go);
        std::vector<engine::Canvas*> found;
        go->GetComponentsInChildren(found, true);
        // The main canvas is left out because Data::active handles it separately. An unsorted
        // plate gets no child list, so only its main canvas is switched.
        for (engine::Canvas* c : found)
            if (c != canvas) d->childCanvases.emplace_back(c);
    }
    // The canvas may arrive disabled, for instance from an earlier binding whose target was
    // hidden.
    d->active(true);
    mMaps.emplace(id, d.get());
    mList.push_back(std::move(d));
    if (!enabled()) enabled(true);
    return id;
}

int32_t Title3DSystem::Bind(engine::Transform* target, engine::RectTransform* title, engine::Vector3 offset) {
    if (!target) {
        Log::Error("Title3DSystem.Bind: the transform is null; nothing is pinned");
        return 0;
    }
    return Bind(std::make_shared<TransformTarget>(target, offset), title, nullptr);
}

int32_t Title3DSystem::Bind(std::shared_ptr<ITarget> target, engine::RectTransform* title) {
    return Bind(std::move(target), title, nullptr);
}

bool Title3DSystem::Remove(int32_t id) {
    auto it = mMaps.find(id);
    if (it == mMaps.end()) return false;
    Data* d = it->second;
    mMaps.erase(it);
    for (auto& slot : mList)
        if (slot.get() == d) {
            Free(std::move(slot));  // leaves an empty slot
            break;
        }
    return true;
}

bool Title3DSystem::Remove(engine::Transform* target) {
    return target && Remove(target->GetInstanceID());
}

void Title3DSystem::Free(std::unique_ptr<Data> d) {
    // Cleared on the way into the pool, so nobody may read the record's id afterwards; callers
    // erase the map entry first.
    d->Clear();
    pool_.push_back(std::move(d));
}

void Title3DSystem::CustomLateUpdate() {
    // While the vote is off the plates are not moved, but the slots emptied by Remove are still
    // dropped.
    if (!active.value()) {
        DropEmpty(mList);
        return;
    }
    // Backwards for the same reason as in the 2D step: erasing must not shift entries still to be
    // visited.
    for (size_t i = mList.size(); i-- > 0;) {
        Data* d = mList[i].get();
        engine::RectTransform* title = d ? d->title.get() : nullptr;
        if (!title) {
            // A destroyed plate leaves the dictionary too, so its id binds again.
            if (d) {
                // Before Free, which sets the record's id to 0; afterwards the wrong key would be
                // erased.
                mMaps.erase(d->id);
                Free(std::move(mList[i]));
            }
            mList.erase(mList.begin() + std::ptrdiff_t(i));
            continue;
        }
        const btState st = d->target->state();
        // A target's own code may have unpinned its plate meanwhile.
        if (!Still(mList, i, d)) continue;
        if (st == btState::Hide) {
            // Hidden by disabling the canvases, not by parking, so the plate keeps its last world
            // position.
            d->active(false);
            continue;
        }
        if (st == btState::Destroy) {
            mMaps.erase(d->id);
            Free(std::move(mList[i]));
            mList.erase(mList.begin() + std::ptrdiff_t(i));
            continue;
        }
        engine::Vector3 p = d->target->position();
        if (!Still(mList, i, d)) continue;
        // Shifts the plate along world z, after the target's own offset has been applied.
        p.z += zOffset;
        if (!Finite(p)) {
            d->active(false);
            continue;
        }
        d->active(true);
        title->position(p);
        if (isSorted && d->panelDepth) {
            IVirtualZ* z = d->target->z();
            if (!Still(mList, i, d)) continue;
            // One above the target's own order, so the plate is drawn over it. With CanvasOffsets,
            // an order of 40 puts the first canvas at 41 and a child with offset 2 at 43.
            if (z && !z->isVZDestroy()) d->panelDepth->SetDepth(z->sortingOrder() + 1);
        }
    }
    // Checked after the walk, so a plate bound by target code during this step keeps the system
    // running.
    if (mMaps.empty()) enabled(false);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterTitleSystems) {
    using namespace BF;
    engine::ComponentClass<TitleTarget::TT>(m, "BF.TitleTarget.TT").Base<engine::Behaviour>();
    engine::ComponentClass<Title2DSystem>(m, "BF.Title2DSystem")
        .Base<engine::Behaviour>()
        .Field("mainCamera", &Title2DSystem::mainCamera);
    // Registers settings only; Bind and Remove are not among the members listed here.
    engine::ComponentClass<Title3DSystem>(m, "BF.Title3DSystem")
        .Base<engine::Behaviour>()
        .Field("worldCamera", &Title3DSystem::worldCamera)
        .Field("zOffset", &Title3DSystem::zOffset)
        .Field("isSorted", &Title3DSystem::isSorted)
        .Field("last_isSorted", &Title3DSystem::last_isSorted);
}
