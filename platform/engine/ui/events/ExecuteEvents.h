#pragma once
// The UI event kinds, their handler interfaces and their delivery.
//
// A component receives a kind by implementing its interface. Execute gives
// the event to every active component of one object that implements it (in
// component order) and says whether any did; ExecuteHierarchy walks from an
// object up its parents and stops at the first that handled it. Each walk
// keeps its own chain, so a handler that starts another delivery cannot
// disturb the walk in progress. Exceptions from handlers are reported and
// the delivery goes on. Main thread only.
#include <vector>

#include "engine/objects/Component.h"
#include "engine/objects/EventTrigger.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/events/EventData.h"

namespace engine {

class IEventSystemHandler {
public:
    virtual ~IEventSystemHandler() = default;
};

#define ENGINE_UI_HANDLER(Name, Method, Data)          \
    class Name : public virtual IEventSystemHandler {  \
    public:                                            \
        virtual void Method(Data& eventData) = 0;      \
    };
ENGINE_UI_HANDLER(IPointerEnterHandler, OnPointerEnter, PointerEventData)
ENGINE_UI_HANDLER(IPointerExitHandler, OnPointerExit, PointerEventData)
ENGINE_UI_HANDLER(IPointerDownHandler, OnPointerDown, PointerEventData)
ENGINE_UI_HANDLER(IPointerUpHandler, OnPointerUp, PointerEventData)
ENGINE_UI_HANDLER(IPointerClickHandler, OnPointerClick, PointerEventData)
ENGINE_UI_HANDLER(IInitializePotentialDragHandler, OnInitializePotentialDrag, PointerEventData)
ENGINE_UI_HANDLER(IBeginDragHandler, OnBeginDrag, PointerEventData)
ENGINE_UI_HANDLER(IDragHandler, OnDrag, PointerEventData)
ENGINE_UI_HANDLER(IEndDragHandler, OnEndDrag, PointerEventData)
ENGINE_UI_HANDLER(IDropHandler, OnDrop, PointerEventData)
ENGINE_UI_HANDLER(IScrollHandler, OnScroll, PointerEventData)
ENGINE_UI_HANDLER(IUpdateSelectedHandler, OnUpdateSelected, BaseEventData)
ENGINE_UI_HANDLER(ISelectHandler, OnSelect, BaseEventData)
ENGINE_UI_HANDLER(IDeselectHandler, OnDeselect, BaseEventData)
ENGINE_UI_HANDLER(IMoveHandler, OnMove, AxisEventData)
ENGINE_UI_HANDLER(ISubmitHandler, OnSubmit, BaseEventData)
ENGINE_UI_HANDLER(ICancelHandler, OnCancel, BaseEventData)
#undef ENGINE_UI_HANDLER

namespace detail {
// Gives the event to the trigger's entries of `kind`.
void RaiseTrigger(EventTrigger& trigger, EventTriggerType kind, BaseEventData& data);
}  // namespace detail

// One event kind: which components take it and how they are called. An
// event trigger takes every kind and hands it to its entries of that kind.
class EventFunctionBase {
public:
    explicit constexpr EventFunctionBase(EventTriggerType k) : kind(k) {}
    virtual ~EventFunctionBase() = default;
    virtual bool Accepts(Component* c) const = 0;
    // Calls the component's handler (Accepts must hold).
    virtual void Invoke(Component* c, BaseEventData& data) const = 0;
    EventTriggerType kind;
};

template <class T>
class EventFunction final : public EventFunctionBase {
public:
    using Fn = void (*)(T& handler, BaseEventData& data);
    constexpr EventFunction(EventTriggerType k, Fn f) : EventFunctionBase(k), fn_(f) {}
    bool Accepts(Component* c) const override {
        return dynamic_cast<T*>(c) != nullptr || dynamic_cast<EventTrigger*>(c) != nullptr;
    }
    void Invoke(Component* c, BaseEventData& data) const override {
        if (auto* h = dynamic_cast<T*>(c))
            fn_(*h, data);
        else if (auto* t = dynamic_cast<EventTrigger*>(c))
            detail::RaiseTrigger(*t, kind, data);
    }

private:
    Fn fn_;
};

class ExecuteEvents {
public:
    static const EventFunction<IPointerEnterHandler>& pointerEnterHandler();
    static const EventFunction<IPointerExitHandler>& pointerExitHandler();
    static const EventFunction<IPointerDownHandler>& pointerDownHandler();
    static const EventFunction<IPointerUpHandler>& pointerUpHandler();
    static const EventFunction<IPointerClickHandler>& pointerClickHandler();
    static const EventFunction<IInitializePotentialDragHandler>& initializePotentialDrag();
    static const EventFunction<IBeginDragHandler>& beginDragHandler();
    static const EventFunction<IDragHandler>& dragHandler();
    static const EventFunction<IEndDragHandler>& endDragHandler();
    static const EventFunction<IDropHandler>& dropHandler();
    static const EventFunction<IScrollHandler>& scrollHandler();
    static const EventFunction<IUpdateSelectedHandler>& updateSelectedHandler();
    static const EventFunction<ISelectHandler>& selectHandler();
    static const EventFunction<IDeselectHandler>& deselectHandler();
    static const EventFunction<IMoveHandler>& moveHandler();
    static const EventFunction<ISubmitHandler>& submitHandler();
    static const EventFunction<ICancelHandler>& cancelHandler();
    // The function of a kind.
    static const EventFunctionBase& ForKind(EventTriggerType kind);

    // Whether any active component of `target` handled the event.
    static bool Execute(SceneObject* target, BaseEventData& data, const EventFunctionBase& f);
    // The first object from `root` upwards that handled it, or null.
    static SceneObject* ExecuteHierarchy(SceneObject* root, BaseEventData& data, const EventFunctionBase& f);
    // Whether `go` has an active component of the kind.
    static bool CanHandleEvent(const SceneObject* go, const EventFunctionBase& f);
    // The first object from `root` upwards that can handle the kind, or null.
    static SceneObject* GetEventHandler(SceneObject* root, const EventFunctionBase& f);
    // `root` and its parents up to the top (emptied first).
    static void GetEventChain(SceneObject* root, std::vector<Handle<SceneObject>>& chain);
};

}  // namespace engine
