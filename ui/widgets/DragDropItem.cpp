/*
 * Turns pointer events into a drag, a click and a long press for one piece. OnPointerDown records
 * the press and the grab offset that each OnDrag subtracts again, while Update runs the long-press
 * timer from the press event kept at that moment. OnDrag and OnEndDrag go through Report, which
 * casts a ray from the graphic's canvas camera through the pivot and hands the object found, or
 * null, to a callback. The hit buffer and the host list are static and shared by all pieces, so
 * lookups must not overlap.
 */
#include "ui/widgets/DragDropItem.h"

#include <exception>
#include <string>
#include <vector>

#include "app/host/ILScriptor.h"
#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/Time.h"
#include "engine/objects/SceneObject.h"
#include "engine/physics/Colliders.h"
#include "engine/tween/Tween.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/RectTransformUtility.h"
#include "engine/ui/events/EventSystem.h"
#include "runtime/Registry.h"

namespace BF {

namespace {

// A pointer moved by (1, 1) has a squared distance of exactly 2: Update still counts it as held,
// while OnPointerClick needs strictly less and drops the click.
constexpr float kClickRange = 2;  // squared screen distance
constexpr const char* kDropTargetType = "TQ.DeployItem";

// Answers null for an event whose reference count is zero: a counted reference would become its
// only one, and letting go of it could free an object that belongs to someone else. Update then
// runs no long-press timer for that press.
rt::Ref<engine::PointerEventData> Keep(engine::PointerEventData& e) {
    return e.RefCountValue() > 0 ? rt::Ref<engine::PointerEventData>(&e) : nullptr;
}

// One object may host several scripts, so each is asked for its type name, and those without
// stored data are passed over.
bool HostsDropTarget(const engine::SceneObject* go) {
    static std::vector<zel::ILScriptor*> s_hosts;  // scratch, main thread only
    s_hosts.clear();
    go->GetComponents<zel::ILScriptor>(s_hosts);
    bool found = false;
    for (const zel::ILScriptor* h : s_hosts)
        if (h->customizeData && h->customizeData->TypeName() == kDropTargetType) {
            found = true;
            break;
        }
    // Emptied again so that the static list keeps no pointers to components that may be destroyed
    // before the next call.
    s_hosts.clear();
    return found;
}

}  // namespace

std::array<engine::RaycastHit2D, 10> DragDropItem::s_hits;

// Gives null as soon as one link from graphic to canvas to camera is missing, so callers need a
// single check.
const engine::Camera* DragDropItem::GraphicCamera() const {
    const engine::Graphic* g = graphic.get();
    const engine::Canvas* c = g ? g->canvas() : nullptr;
    return c ? c->worldCamera() : nullptr;
}

engine::SceneObject* DragDropItem::FindColliderScenelet(engine::Vector3 scenePosition) {
    const engine::Camera* cam = GraphicCamera();
    if (!cam) {
        Log::Error("DragDropItem '{0}': no camera (graphic, canvas or its camera missing); no drop target",
                   sceneObject()->name());
        return nullptr;
    }
    // Tested before the ray is built, because a NaN or infinite coordinate would spread into its
    // origin and direction.
    if (!std::isfinite(scenePosition.x) || !std::isfinite(scenePosition.y)) {
        Log::Error("DragDropItem '{0}': screen point is not finite; no drop target", sceneObject()->name());
        return nullptr;
    }
    const engine::Ray ray = cam->ScreenPointToRay(scenePosition);
    // Only x and y of the ray are used, so the cast runs in the 2D physics plane. Its length is
    // the depth between the clip planes, and layers the camera does not draw are left out.
    const int n =
        engine::Physics2D::Raycast({ray.origin.x, ray.origin.y}, {ray.direction.x, ray.direction.y}, s_hits,
                                   cam->farClipPlane() - cam->nearClipPlane(), cam->cullingMask());
    engine::SceneObject* found = nullptr;
    for (int i = 0; i < n && i < int(s_hits.size()); ++i) {
        const engine::Collider2D* col = s_hits[size_t(i)].collider.get();
        engine::SceneObject* go = col ? col->sceneObject() : nullptr;
        // A hit whose collider is gone is skipped, and so is the piece, whose own collider may lie
        // under its pivot.
        if (!go || go == sceneObject()) continue;
        const engine::Graphic* g = go->GetComponent<engine::Graphic>();
        // The object also needs a graphic that sits on a canvas; a bare collider is no target even
        // if it hosts the right type.
        if (!g || !g->canvas()) continue;
        if (HostsDropTarget(go)) {
            found = go;
            break;
        }
    }
    // The buffer keeps no handles past the lookup.
    for (auto& h : s_hits) h = engine::RaycastHit2D{};
    return found;
}

engine::SceneObject* DragDropItem::TargetUnderPivot() {
    const engine::Camera* cam = GraphicCamera();
    if (!cam) return FindColliderScenelet({0, 0, 0});  // logs the missing camera
    // Without a modelPivot the piece's own position is the probe point.
    const engine::Transform* pivot = modelPivot ? modelPivot.get() : transform();
    return FindColliderScenelet(cam->WorldToScreenPoint(pivot->position()));
}

// Without a callback no ray is cast. What the callback throws is logged and stops here, so it does
// not reach the event or drag code that called.
void DragDropItem::Report(const TargetFn& fn, const char* what) {
    if (!fn) return;
    engine::SceneObject* target = TargetUnderPivot();
    TargetFn copy = fn;  // the callback may replace itself
    try {
        copy(target);
    } catch (const std::exception& ex) {
        Log::Error("DragDropItem '{0}': {1} failed: {2}", sceneObject()->name(), std::string(what),
                   std::string(ex.what()));
    } catch (...) {
        Log::Error("DragDropItem '{0}': {1} failed", sceneObject()->name(), std::string(what));
    }
}

void DragDropItem::MoveToPos(engine::Vector3 targetPos, float moveTime,
                             std::function<void()> moveEndCallBack) {
    engine::Transform* t = transform();
    // An earlier glide must end first, or two tweens would write the same position. Kill finds it
    // by the target that SetTarget gives below.
    engine::TweenDriver::Kill(t);
    // The tween may outlive the transform, so both lambdas go through a handle: once it is gone
    // the getter answers zero and the setter does nothing.
    engine::Handle<engine::Transform> h(t);
    engine::Tween tw =
        engine::TweenDriver::To([h] { return h.get() ? h.get()->localPosition() : engine::Vector3{}; },
                                [h](engine::Vector3 v) {
                                    if (engine::Transform* tr = h.get()) tr->localPosition(v);
                                },
                                targetPos, moveTime);
    tw.SetTarget(t);
    if (moveEndCallBack) tw.OnComplete(std::move(moveEndCallBack));
}

void DragDropItem::OnPointerDown(engine::PointerEventData& e) {
    isLongPress = hadLongPress = false;
    pressTime = 0;
    isPress = true;
    // Both the click test and the long-press timer measure movement from this point.
    pointerPosition = e.position;
    downPointerEventData = Keep(e);
    // The offset is taken in world space on the drag plane. Grabbed at (5, 3, 0) with the piece at
    // (4, 1, 0), temp is (1, 2, 0); a later pointer at (8, 6, 0) puts the piece at (7, 4, 0).
    engine::RectTransform* plane = m_DraggingPlane.get();
    engine::Vector3 p;
    if (plane && dragdrop::Finite(e.pressPosition) &&
        engine::RectTransformUtility::ScreenPointToWorldPointInRectangle(
            plane, e.pressPosition, dragdrop::PlaneCamera(plane, e.pointerPressRaycast), p))
        temp = p - transform()->position();
}

void DragDropItem::OnPointerUp(engine::PointerEventData&) {
    // A listener of onPointUp may destroy this piece, so the handle is asked before any member is
    // written. hadLongPress stays set until the next press, which lets a click that follows the
    // release still be refused.
    engine::Handle<DragDropItem> self(this);
    downPointerEventData.reset();
    onPointUp.Invoke();
    if (!self.get()) return;
    isPress = isLongPress = false;
    pressTime = 0;
}

void DragDropItem::OnPointerClick(engine::PointerEventData& e) {
    if (hadLongPress) return;
    // Written as a negated "less than" so that a NaN distance also counts as no click.
    if (!((e.position - pointerPosition).sqrMagnitude() < kClickRange)) return;
    onClick.Invoke();
}

void DragDropItem::Update() {
    // isLongPress also means that the timer is done for this press, whether it fired or was called
    // off.
    if (!isPress || isLongPress || !downPointerEventData) return;
    if ((downPointerEventData->position - pointerPosition).sqrMagnitude() <= kClickRange) {
        pressTime += engine::Time::deltaTime();
        // With longTriger 0.5 and frames of 0.2 s the sum reaches 0.6 on the third frame and fires
        // there, once per press.
        if (pressTime >= longTriger) {
            isLongPress = true;
            hadLongPress = true;
            pressTime = 0;
            onLongPress.Invoke();
        }
    } else {
        // Moving too far calls the timer off for the rest of the press. hadLongPress stays false,
        // so a release back inside the range can still click.
        isLongPress = true;
    }
}

void DragDropItem::OnBeginDrag(engine::PointerEventData&) {
    engine::RectTransform* plane = m_DraggingPlane.get();
    if (!plane) {
        Log::Error("DragDropItem '{0}': no drag plane (none set or destroyed); the piece stays where it is",
                   sceneObject()->name());
        return;
    }
    // The world position is kept, so the piece does not jump when its parent changes. OnEndDrag
    // does not put the old parent back.
    transform()->SetParent(plane, true);
}

void DragDropItem::OnDrag(engine::PointerEventData& e) {
    if (!dragdrop::Finite(e.position)) {
        Log::Error("DragDropItem '{0}': pointer position is not finite; drag step ignored",
                   sceneObject()->name());
        return;
    }
    engine::RectTransform* plane = m_DraggingPlane.get();
    engine::Vector3 p;
    if (plane && engine::RectTransformUtility::ScreenPointToWorldPointInRectangle(
                     plane, e.position, dragdrop::PlaneCamera(plane, e.pointerPressRaycast), p))
        transform()->position(p - temp);
    // Reported even when the piece could not be moved in this step, with the target under its
    // present pivot.
    Report(MoveCallBack, "MoveCallBack");
}

// The target is looked up where the last drag step left the pivot, not at the pointer of this
// event.
void DragDropItem::OnEndDrag(engine::PointerEventData&) {
    Report(EndCallBack, "EndCallBack");
}

}  // namespace BF

// The lookups answer handles instead of raw pointers, so a caller that keeps the result can notice
// when the object is destroyed.
DURU_REGISTER_TYPES(RegisterDragDropItem) {
    using namespace BF;
    engine::ComponentClass<DragDropItem>(m, "BF.DragDropItem")
        .Base<engine::Behaviour>()
        .Field("longTriger", &DragDropItem::longTriger)
        .Field("m_DraggingPlane", &DragDropItem::m_DraggingPlane)
        .Field("graphic", &DragDropItem::graphic)
        .Field("modelPivot", &DragDropItem::modelPivot)
        .Field("onClick", &DragDropItem::onClick)
        .Field("onLongPress", &DragDropItem::onLongPress)
        .Field("onPointUp", &DragDropItem::onPointUp)
        .Method(
            "FindColliderScenelet",
            +[](DragDropItem& d, engine::Vector3 p) {
                return engine::Handle<engine::SceneObject>(d.FindColliderScenelet(p));
            })
        .Method(
            "FindColliderGameObject",
            +[](DragDropItem& d, engine::Vector3 p) {
                return engine::Handle<engine::SceneObject>(d.FindColliderGameObject(p));
            })
        // By name without a completion callback; C++ callers pass one.
        .Method(
            "MoveToPos", +[](DragDropItem& d, engine::Vector3 p, float t) { d.MoveToPos(p, t, nullptr); });
}
