/*
 * Delivers UI events to the components of scene objects. A caller passes an EventFunction from one
 * of the getters to Execute or ExecuteHierarchy; the function decides which components qualify and
 * calls them through Call, or through RaiseTrigger for an EventTrigger. Delivery works on handles
 * gathered before the first handler runs, held in Scratch lists that nested deliveries share as a
 * stack. CanHandleEvent and GetEventHandler apply the same tests without calling a handler, so
 * input modules can find a target before they send anything.
 */
#include "engine/ui/events/ExecuteEvents.h"

#include <deque>
#include <exception>

#include "engine/log/Report.h"
#include "engine/objects/Transform.h"

namespace engine {
namespace {

// Handlers get the data of their kind; data of another kind is refused.
template <class D, class H, void (H::*M)(D&)>
void Call(H& h, BaseEventData& data) {
    // For handlers that take BaseEventData the cast succeeds with data of every kind. A pointer
    // handler given AxisEventData gets null here, so it is reported and not called.
    if (auto* d = dynamic_cast<D*>(&data)) {
        (h.*M)(*d);
        return;
    }
    ReportError("UI event: handler given the wrong kind of event data");
}

// Each getter builds its function object on the first call and returns that same object
// afterwards. The handler method is a template argument of Call, so the stored function pointer
// needs no further state.
#define ENGINE_UI_KIND(Getter, Iface, Method, Data, Kind)                                         \
    const EventFunction<Iface>& ExecuteEvents::Getter() {                                         \
        static const EventFunction<Iface> f(EventTriggerType::Kind, &Call<Data, Iface, &Iface::Method>); \
        return f;                                                                                \
    }

// A Behaviour can be disabled on its own; other components have no such switch here and count as
// active while their object is active in the hierarchy.
bool ActiveComponent(Component* c) {
    if (!engine::IsAlive(c)) return false;
    if (auto* b = dynamic_cast<Behaviour*>(c)) return b->isActiveAndEnabled();
    return c->sceneObject() && c->sceneObject()->activeInHierarchy();
}

// Scratch lists reused across deliveries, one per nesting level, so a
// delivery allocates nothing once the lists have grown.
template <class T>
class Scratch {
public:
    Scratch() {
        // The pool grows just when every list is in use. An outer delivery holds list 0, one
        // started from its handler takes list 1, and a later delivery at the top level takes list
        // 0 again.
        if (depth() == pool().size()) pool().emplace_back();
        list_ = &pool()[depth()++];
        list_->clear();
    }
    ~Scratch() {
        // Drops the handles but keeps the capacity. Lists must be given back in reverse order of
        // taking, which scoped locals ensure.
        list_->clear();
        --depth();
    }
    std::vector<T>& operator*() { return *list_; }

private:
    // A deque, because adding at its end leaves existing elements where they are. With a vector, a
    // nested delivery that grew the pool would leave the outer list_ pointers dangling.
    static std::deque<std::vector<T>>& pool() {
        static std::deque<std::vector<T>> p;
        return p;
    }
    // Counted separately for each T, so component lists and object chains do not use up each
    // other's levels.
    static size_t& depth() {
        static size_t d = 0;
        return d;
    }
    std::vector<T>* list_;
};

// A heap copy of event data of its own kind, for data that no reference holds.
rt::Ref<BaseEventData> CopyOf(const BaseEventData& data) {
    // The derived kinds are tested first, since the last line copies just the BaseEventData part.
    if (auto* p = dynamic_cast<const PointerEventData*>(&data)) return rt::Ref<BaseEventData>(new PointerEventData(*p));
    if (auto* a = dynamic_cast<const AxisEventData*>(&data)) return rt::Ref<BaseEventData>(new AxisEventData(*a));
    return rt::Ref<BaseEventData>(new BaseEventData(data));
}

}  // namespace

void detail::RaiseTrigger(EventTrigger& trigger, EventTriggerType kind, BaseEventData& data) {
    // Data that a reference already holds is passed on as it is, so what listeners do to it
    // reaches the caller directly.
    if (data.RefCountValue() > 0) {
        trigger.Raise(kind, rt::Ref<BaseEventData>(&data));
        return;
    }
    // Data on the caller's stack: listeners get a copy they may keep, and a
    // use of it counts for the original.
    rt::Ref<BaseEventData> copy = CopyOf(data);
    trigger.Raise(kind, copy);
    // The used flag is the one thing carried back; other changes that listeners make to the copy
    // stay in the copy.
    if (copy->used()) data.Use();
}

ENGINE_UI_KIND(pointerEnterHandler, IPointerEnterHandler, OnPointerEnter, PointerEventData, PointerEnter)
ENGINE_UI_KIND(pointerExitHandler, IPointerExitHandler, OnPointerExit, PointerEventData, PointerExit)
ENGINE_UI_KIND(pointerDownHandler, IPointerDownHandler, OnPointerDown, PointerEventData, PointerDown)
ENGINE_UI_KIND(pointerUpHandler, IPointerUpHandler, OnPointerUp, PointerEventData, PointerUp)
ENGINE_UI_KIND(pointerClickHandler, IPointerClickHandler, OnPointerClick, PointerEventData, PointerClick)
ENGINE_UI_KIND(initializePotentialDrag, IInitializePotentialDragHandler, OnInitializePotentialDrag, PointerEventData,
               InitializePotentialDrag)
ENGINE_UI_KIND(beginDragHandler, IBeginDragHandler, OnBeginDrag, PointerEventData, BeginDrag)
ENGINE_UI_KIND(dragHandler, IDragHandler, OnDrag, PointerEventData, Drag)
ENGINE_UI_KIND(endDragHandler, IEndDragHandler, OnEndDrag, PointerEventData, EndDrag)
ENGINE_UI_KIND(dropHandler, IDropHandler, OnDrop, PointerEventData, Drop)
ENGINE_UI_KIND(scrollHandler, IScrollHandler, OnScroll, PointerEventData, Scroll)
ENGINE_UI_KIND(updateSelectedHandler, IUpdateSelectedHandler, OnUpdateSelected, BaseEventData, UpdateSelected)
ENGINE_UI_KIND(selectHandler, ISelectHandler, OnSelect, BaseEventData, Select)
ENGINE_UI_KIND(deselectHandler, IDeselectHandler, OnDeselect, BaseEventData, Deselect)
ENGINE_UI_KIND(moveHandler, IMoveHandler, OnMove, AxisEventData, Move)
ENGINE_UI_KIND(submitHandler, ISubmitHandler, OnSubmit, BaseEventData, Submit)
ENGINE_UI_KIND(cancelHandler, ICancelHandler, OnCancel, BaseEventData, Cancel)
#undef ENGINE_UI_KIND

const EventFunctionBase& ExecuteEvents::ForKind(EventTriggerType kind) {
    switch (kind) {
        case EventTriggerType::PointerEnter: return pointerEnterHandler();
        case EventTriggerType::PointerExit: return pointerExitHandler();
        case EventTriggerType::PointerDown: return pointerDownHandler();
        case EventTriggerType::PointerUp: return pointerUpHandler();
        case EventTriggerType::PointerClick: return pointerClickHandler();
        case EventTriggerType::Drag: return dragHandler();
        case EventTriggerType::Drop: return dropHandler();
        case EventTriggerType::Scroll: return scrollHandler();
        case EventTriggerType::UpdateSelected: return updateSelectedHandler();
        case EventTriggerType::Select: return selectHandler();
        case EventTriggerType::Deselect: return deselectHandler();
        case EventTriggerType::Move: return moveHandler();
        case EventTriggerType::InitializePotentialDrag: return initializePotentialDrag();
        case EventTriggerType::BeginDrag: return beginDragHandler();
        case EventTriggerType::EndDrag: return endDragHandler();
        case EventTriggerType::Submit: return submitHandler();
        case EventTriggerType::Cancel: return cancelHandler();
    }
    // Reached when the value matches no enumerator above, for example an integer cast to the enum.
    return pointerClickHandler();
}

// Works in two passes: first the accepting components are collected, then they are called.
// Components that a handler adds are therefore not called in this delivery, and whether a
// component is active is tested in the first pass alone.
bool ExecuteEvents::Execute(SceneObject* target, BaseEventData& data, const EventFunctionBase& f) {
    if (!engine::IsAlive(target)) return false;
    // Handles: a handler may destroy its own or another component.
    Scratch<Handle<Component>> scratch;
    std::vector<Handle<Component>>& found = *scratch;
    for (Component* c : target->components())
        if (ActiveComponent(c) && f.Accepts(c)) found.emplace_back(c);
    for (const Handle<Component>& h : found) {
        Component* c = h.get();
        // Destroyed by an earlier handler of this same delivery.
        if (!c) continue;
        try {
            f.Invoke(c, data);
        } catch (...) {
            ReportException(std::current_exception());
        }
    }
    // Counts the components found, not the calls that succeeded: an object whose one handler
    // throws still counts as having handled the event, and ExecuteHierarchy stops there.
    return !found.empty();
}

SceneObject* ExecuteEvents::ExecuteHierarchy(SceneObject* root, BaseEventData& data, const EventFunctionBase& f) {
    Scratch<Handle<SceneObject>> scratch;
    std::vector<Handle<SceneObject>>& chain = *scratch;
    // The whole chain is taken before any handler runs, so a handler that moves an object to
    // another parent does not change which objects are visited.
    GetEventChain(root, chain);
    for (const Handle<SceneObject>& h : chain) {
        SceneObject* go = h.get();
        if (go && Execute(go, data, f)) return go;
    }
    return nullptr;
}

// Uses the same test as the first pass of Execute. An active EventTrigger accepts every kind, so
// an object that has one passes here whatever entries it holds.
bool ExecuteEvents::CanHandleEvent(const SceneObject* go, const EventFunctionBase& f) {
    if (!engine::IsAlive(go)) return false;
    for (Component* c : go->components())
        if (ActiveComponent(c) && f.Accepts(c)) return true;
    return false;
}

SceneObject* ExecuteEvents::GetEventHandler(SceneObject* root, const EventFunctionBase& f) {
    if (!engine::IsAlive(root)) return nullptr;
    // Follows the live parent links without a copied chain, which is enough because no handler
    // runs during this walk.
    for (Transform* t = root->transform(); t; t = t->parent())
        if (CanHandleEvent(t->sceneObject(), f)) return t->sceneObject();
    return nullptr;
}

void ExecuteEvents::GetEventChain(SceneObject* root, std::vector<Handle<SceneObject>>& chain) {
    // Emptied before the liveness test, so a dead or null root leaves an empty chain rather than
    // an old one.
    chain.clear();
    if (!engine::IsAlive(root)) return;
    for (Transform* t = root->transform(); t; t = t->parent()) chain.emplace_back(t->sceneObject());
}


}  // namespace engine
