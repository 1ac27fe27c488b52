/*
 * Turns pointer events on a list item into clicks, long presses and drags. OnPointerDown resets
 * the state and notes the position; Update times the long press from there, and OnPointerClick
 * measures against the same point. OnBeginDrag decides once, through isDrag, whether the item is
 * lifted or the scroll view gets the drag, and OnDrag and OnEndDrag follow that decision. A lift
 * saves the parent and position in cacheParent and cachePosition, from which PutBack and OnEndDrag
 * restore them. Event handlers may destroy the item, so several methods test a handle after
 * raising an event.
 */
#include "ui/widgets/UIDragDropItem.h"

#include <cmath>
#include <exception>
#include <string>

#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/EngineTypes.h"
#include "engine/input/Input.h"
#include "engine/loop/Time.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/RectTransformUtility.h"
#include "engine/ui/events/EventSystem.h"
#include "runtime/Registry.h"
#include "uiinput/GraphicMaterial.h"

namespace BF {

namespace dragdrop {

const engine::Camera* PlaneCamera(const engine::RectTransform* plane, const engine::RaycastResult& r) {
    const engine::Canvas* c = plane ? plane->sceneObject()->GetComponentInParent<engine::Canvas>() : nullptr;
    if (c && c->rootCanvas() && c->rootCanvas()->renderMode() == engine::RenderMode::ScreenSpaceOverlay)
        return nullptr;
    // Reached also when the plane is null or under no canvas; a raycast without a module then
    // gives no camera.
    const engine::BaseRaycaster* m = r.module.get();
    return m ? m->eventCamera() : nullptr;
}

bool Finite(engine::Vector2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace dragdrop

namespace {

// The event kept while its input module shares it; a temporary one is not kept.
rt::Ref<engine::PointerEventData> Keep(engine::PointerEventData& e) {
    // Update tests the kept event, so a null result switches off the long-press timing for that
    // press.
    return e.RefCountValue() > 0 ? rt::Ref<engine::PointerEventData>(&e) : nullptr;
}

// Runs a callback without letting its exceptions reach the caller: they are logged with the item's
// name and `what`. An empty function is skipped.
template <class F, class... A>
void Call(const F& f, const char* what, const engine::SceneObject* go, A... a) {
    if (!f) return;
    F copy = f;  // the callback may replace itself
    try {
        copy(a...);
    } catch (const std::exception& ex) {
        Log::Error("UIDragDropItem '{0}': {1} failed: {2}", go->name(), std::string(what),
                   std::string(ex.what()));
    } catch (...) {
        Log::Error("UIDragDropItem '{0}': {1} failed", go->name(), std::string(what));
    }
}

}  // namespace

std::vector<GraphicMaterial*> UIDragDropItem::s_AlphaMaskMaterial;

void UIDragDropItem::Awake() {
    rt = dynamic_cast<engine::RectTransform*>(transform());
    // Looked up once, while the item is still under its list; from the drag plane the search
    // upwards might not lead there.
    scrollRect = GetComponentInParent<engine::ScrollRect>(true);
}

namespace {
// The GraphicMaterial components below `root`, inactive ones included, as
// handles: marking a graphic dirty or toggling a component may run other
// code that destroys objects.
std::vector<engine::Handle<GraphicMaterial>>& CollectMaterials(engine::Component& root) {
    static std::vector<engine::Handle<GraphicMaterial>> s_found;  // scratch, main thread only
    // The raw pointers only serve to fill the handles and are cleared at once. The returned list
    // is shared, and the next walk overwrites it.
    auto& list = UIDragDropItem::s_AlphaMaskMaterial;
    list.clear();
    root.GetComponentsInChildren<GraphicMaterial>(list, true);
    s_found.assign(list.begin(), list.end());
    list.clear();
    return s_found;
}
}  // namespace

void UIDragDropItem::Unmask() {
    auto& found = CollectMaterials(*this);
    // By index: code run from here may start another walk on the same list.
    for (size_t i = 0; i < found.size(); ++i)
        if (GraphicMaterial* gm = found[i].get()) {
            gm->mask_parent(nullptr);
            gm->SetMaterialDirty();
        }
    found.clear();
}

void UIDragDropItem::Relink() {
    auto& found = CollectMaterials(*this);
    // Enabling finds the mask above again. A disabled one stays disabled: it
    // links itself when it is enabled.
    for (size_t i = 0; i < found.size(); ++i) {
        GraphicMaterial* gm = found[i].get();
        if (!gm || !gm->enabled()) continue;
        gm->enabled(false);
        // Disabling may run code that destroys the graphic or refills the list, so both the size
        // and the handle are read again before enabling.
        if (i < found.size() && (gm = found[i].get())) gm->enabled(true);
    }
    found.clear();
}

void UIDragDropItem::PutBack() {
    // Empty until the first lift, so a plain press before then moves nothing.
    engine::Transform* parent = cacheParent.get();
    if (!parent) return;
    transform()->SetParent(parent, true);
    // Set after the parent, since an anchored position is relative to the parent.
    if (engine::RectTransform* own = rt.get()) own->anchoredPosition = cachePosition;
    Relink();
}

// isDrag is left as it is: when a release resets the item before the drag ends, OnEndDrag still
// takes the branch of a lifted item and raises onEndDrag.
void UIDragDropItem::ResetPointEvent() {
    ignoreCurrentDrag_ = false;
    downPointerEventData.reset();
    isPress = isLongPress = hadLongPress = false;
    pressTime = 0;
    PutBack();
}

void UIDragDropItem::OnDisable() {
    if (!cacheParent) return;
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) {
        Log::Error("UIDragDropItem '{0}': disabled with no frame-callback manager; the item is not put back",
                   sceneObject()->name());
        return;
    }
    // Re-parenting while the item is being deactivated is not allowed: next frame.
    engine::Handle<UIDragDropItem> self(this);
    mgr->AddUpdate([self]() {
        // By now the item or its list parent may be destroyed, so both are tested again.
        if (UIDragDropItem* item = self.get(); item && item->cacheParent) item->ResetPointEvent();
        return false;
    });
}

void UIDragDropItem::OnPointerDown(engine::PointerEventData& e) {
    ResetPointEvent();
    releasedLongPress_ = false;
    isDrag = false;
    isPress = true;
    pointerPosition = e.position;
    downPointerEventData = Keep(e);
    onPointDown.Invoke();
}

void UIDragDropItem::OnPointerUp(engine::PointerEventData&) {
    engine::Handle<UIDragDropItem> self(this);
    onPointUp.Invoke();
    if (!self.get()) return;
    // The release's click comes after this reset: it must still see the long press.
    releasedLongPress_ = hadLongPress;
    ResetPointEvent();
}

// With the default range of 2, a release moved by (1, 0) gives 1 and clicks, while one moved by
// (1, 1) gives 2 and does not. hadLongPress covers a click that arrives before the release,
// releasedLongPress_ one that arrives after the reset.
void UIDragDropItem::OnPointerClick(engine::PointerEventData& e) {
    if (hadLongPress || releasedLongPress_) return;
    // Not a number is no click.
    if (!((e.position - pointerPosition).sqrMagnitude() < clickEventRange)) return;
    onClick.Invoke();
}

void UIDragDropItem::Update() {
    if (!useLongPress || !isPress || isLongPress || !downPointerEventData) return;
    // Not a number rules the long press out.
    if ((downPointerEventData->position - pointerPosition).sqrMagnitude() <= clickEventRange) {
        // Time adds up only over frames that find the pointer within range. With longTriger at 0.5
        // and frames of 0.25 seconds, the second frame raises onLongPress.
        pressTime += engine::Time::deltaTime();
        if (pressTime >= longTriger) {
            // The state is written before the event is raised, so a handler that calls
            // ResetPointEvent is not overwritten afterwards.
            isLongPress = true;
            hadLongPress = true;
            pressTime = 0;
            onLongPress.Invoke();
        }
    } else {
        // The pointer strayed: this only stops the timing for the rest of the press. hadLongPress
        // stays false, because onLongPress was not raised.
        isLongPress = true;
    }
}

void UIDragDropItem::HandToScroll(engine::PointerEventData& e, const engine::EventFunctionBase& kind) {
    if (engine::ScrollRect* s = scrollRect.get()) EventHandler::Execute(s->sceneObject(), e, kind);
}

void UIDragDropItem::OnBeginDrag(engine::PointerEventData& e) {
    engine::Handle<UIDragDropItem> self(this);
    // At rate 1 a first move of (3, 5) lifts the item and (5, 3) scrolls the list; at rate 2 the
    // latter lifts too, as 6 is more than 5. A tie goes to the list. Without onlyVerticalDrag the
    // direction does not matter.
    const bool lift =
        !onlyVerticalDrag || std::fabs(e.delta.y) * verticalDragTrrigerRate > std::fabs(e.delta.x);
    engine::RectTransform* plane = m_DraggingPlane.get();
    if (lift && !plane)
        Log::Error("UIDragDropItem '{0}': no drag plane (none set or destroyed); the drag goes to the list",
                   sceneObject()->name());
    if (lift && plane) {
        if (!plane->sceneObject()->GetComponentInParent<engine::Canvas>())
            Log::Warning("UIDragDropItem '{0}': drag plane '{1}' is under no canvas; the item will not show",
                         sceneObject()->name(), plane->sceneObject()->name());
        isDrag = true;
        // Parent and position are saved before SetParent, which changes both the parent and what
        // the anchored position is relative to.
        cacheParent = transform()->parent();
        if (engine::RectTransform* own = rt.get()) cachePosition = own->anchoredPosition();
        transform()->SetParent(plane, true);
        Unmask();
        onBeginDrag.Invoke();
    } else {
        HandToScroll(e, engine::ExecuteEvents::beginDragHandler());
        isDrag = false;
    }
    if (!self.get()) return;
    // The press ends for Update in both cases, so a drag cannot turn into a long press. Unlike
    // onBeginDrag, onBeginUIDrag also runs when the drag went to the list.
    isPress = false;
    Call(onBeginUIDrag, "onBeginUIDrag", sceneObject());
}

void UIDragDropItem::OnDrag(engine::PointerEventData& e) {
    if (!isDrag) {
        HandToScroll(e, engine::ExecuteEvents::dragHandler());
        return;
    }
    if (!dragdrop::Finite(e.position)) {
        Log::Error("UIDragDropItem '{0}': pointer position is not finite; drag step ignored",
                   sceneObject()->name());
        return;
    }
    // When the pointer cannot be projected onto the plane, the item stays where it is, but onDrag
    // may still run.
    engine::RectTransform* plane = m_DraggingPlane.get();
    engine::Vector3 p;
    if (plane && engine::RectTransformUtility::ScreenPointToWorldPointInRectangle(
                     plane, e.position, dragdrop::PlaneCamera(plane, e.pointerPressRaycast), p))
        transform()->position(p);
    // This silences onDrag only; the item has already followed the pointer. The next press or
    // release clears the flag through ResetPointEvent.
    if (ignoreCurrentDrag_) return;
    const engine::Vector3 m = engine::Input::mousePosition();
    Call(onDrag, "onDrag", sceneObject(), engine::Vector2{m.x, m.y});
}

void UIDragDropItem::OnEndDrag(engine::PointerEventData& e) {
    if (!isDrag) {
        HandToScroll(e, engine::ExecuteEvents::endDragHandler());
        return;
    }
    engine::Handle<UIDragDropItem> self(this);
    if (cacheParent) {
        transform()->SetParent(cacheParent.get(), true);
        if (engine::RectTransform* own = rt.get()) own->anchoredPosition = cachePosition;
    } else {
        Log::Warning("UIDragDropItem '{0}': its list parent is gone; the item stays on the drag plane",
                     sceneObject()->name());
    }
    // Raised even when the list parent is gone. isDrag is cleared only afterwards, so handlers
    // still see it set.
    onEndDrag.Invoke();
    if (self.get()) isDrag = false;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterUIDragDropItem) {
    using namespace BF;
    // ignoreCurrentDrag names both a getter and a setter, so the casts pick one each. onDrag and
    // onBeginUIDrag are plain functions that are not registered here, so they have to be assigned
    // from code.
    engine::ComponentClass<UIDragDropItem>(m, "BF.UIDragDropItem")
        .Base<engine::Behaviour>()
        .Field("longTriger", &UIDragDropItem::longTriger)
        .Field("m_DraggingPlane", &UIDragDropItem::m_DraggingPlane)
        .Field("clickEventRange", &UIDragDropItem::clickEventRange)
        .Field("onlyVerticalDrag", &UIDragDropItem::onlyVerticalDrag)
        .Field("verticalDragTrrigerRate", &UIDragDropItem::verticalDragTrrigerRate)
        .Field("useLongPress", &UIDragDropItem::useLongPress)
        .Field("onClick", &UIDragDropItem::onClick)
        .Field("onLongPress", &UIDragDropItem::onLongPress)
        .Field("onPointDown", &UIDragDropItem::onPointDown)
        .Field("onPointUp", &UIDragDropItem::onPointUp)
        .Field("onBeginDrag", &UIDragDropItem::onBeginDrag)
        .Field("onEndDrag", &UIDragDropItem::onEndDrag)
        .Property("ignoreCurrentDrag",
                  static_cast<bool (UIDragDropItem::*)() const>(&UIDragDropItem::ignoreCurrentDrag),
                  static_cast<void (UIDragDropItem::*)(bool)>(&UIDragDropItem::ignoreCurrentDrag))
        .Method("ResetPointEvent", &UIDragDropItem::ResetPointEvent);
}
