#pragma once
// The hook layer over UI event delivery.
//
// For each of the 17 event kinds, pre-hooks run before the target's own
// handlers and may veto the delivery (a vetoed event counts as handled);
// post-hooks run after. Hooks run by priority, highest first (equal
// priorities in the order they were added). A hook returns false to remove
// itself. A hook added while its list runs joins from the next run; a run
// visits the hooks it began with, once each, skipping those removed
// meanwhile. Hook exceptions are reported and the run goes on.
//
// EventMask takes every kind and does nothing, so events stop at its object.
// UIEventHandler and UIDragHandler hand events to callback fields.
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/objects/Component.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/events/ExecuteEvents.h"

namespace BF {

class EventHandler {
public:
    // What a data hook sees; clearing isOutValue vetoes the delivery.
    struct Data {
        engine::SceneObject* go = nullptr;
        engine::BaseEventData* eventData = nullptr;
        bool isOutValue = true;
    };
    using HookFn = std::function<bool(engine::SceneObject* target, engine::BaseEventData& eventData)>;
    using DataFn = std::function<bool(Data& data)>;

    class IH {
    public:
        virtual ~IH() = default;
        // True keeps the hook.
        virtual bool Call(engine::SceneObject* target, engine::BaseEventData& eventData, bool& isfire) = 0;
    };
    class HC final : public IH {
    public:
        explicit HC(HookFn f) : fn(std::move(f)) {}
        bool Call(engine::SceneObject* target, engine::BaseEventData& eventData, bool&) override {
            return fn(target, eventData);
        }
        HookFn fn;
    };
    class HCF final : public IH {
    public:
        explicit HCF(DataFn f) : fn(std::move(f)) {}
        bool Call(engine::SceneObject* target, engine::BaseEventData& eventData, bool& isfire) override {
            Data d{target, &eventData, isfire};
            bool keep = fn(d);
            isfire = d.isOutValue;
            return keep;
        }
        DataFn fn;
    };

    // The hooks of one event kind.
    class HandlerBase {
    public:
        struct Call {
            int32_t onlyid = 0;
            int32_t priority = -1;
            std::unique_ptr<IH> h;
            bool isCannel = false;
        };

        explicit HandlerBase(const engine::EventFunctionBase& fn) : handler(fn) {}
        HandlerBase(const HandlerBase&) = delete;
        HandlerBase& operator=(const HandlerBase&) = delete;

        // Pre-hooks; the id, or 0 (nothing added) for an empty function.
        int32_t Add(DataFn fun, int32_t priority);
        int32_t Add(HookFn fun, int32_t priority);
        // A post-hook.
        int32_t AddEnd(HookFn fun, int32_t priority);
        bool Remove(int32_t id);
        // Runs the pre-hooks; false when one vetoed.
        bool Execute(engine::SceneObject* target, engine::BaseEventData& eventData);
        void ExecuteEnd(engine::SceneObject* target, engine::BaseEventData& eventData);
        // Drops every hook; ids start again at 1.
        void Release();

        size_t hookCount() const noexcept { return Calls.size(); }
        const engine::EventFunctionBase& handler;

    private:
        using List = std::vector<std::shared_ptr<Call>>;
        int32_t Register(std::unique_ptr<IH> h, int32_t priority, bool end);
        bool Run(List& list, List& added, engine::SceneObject* target, engine::BaseEventData& eventData);
        void Settle(List& list, List& added);

        std::map<int32_t, std::shared_ptr<Call>> Calls;
        List Lists, EndLists;
        List addedPre_, addedEnd_;  // added while their list ran
        int32_t total = 0;
        int running_ = 0;
        bool dirty_ = false;  // a record was removed since the lists were last tidied
    };

    template <class T>
    class Handler final : public HandlerBase {
    public:
        using HandlerBase::HandlerBase;
    };

    static Handler<engine::IBeginDragHandler>& beginDragHandler();
    static Handler<engine::ICancelHandler>& cancelHandler();
    static Handler<engine::IDeselectHandler>& deselectHandler();
    static Handler<engine::IDragHandler>& dragHandler();
    static Handler<engine::IDropHandler>& dropHandler();
    static Handler<engine::IEndDragHandler>& endDragHandler();
    static Handler<engine::IInitializePotentialDragHandler>& initializePotentialDrag();
    static Handler<engine::IMoveHandler>& moveHandler();
    static Handler<engine::IPointerClickHandler>& pointerClickHandler();
    static Handler<engine::IPointerDownHandler>& pointerDownHandler();
    static Handler<engine::IPointerEnterHandler>& pointerEnterHandler();
    static Handler<engine::IPointerExitHandler>& pointerExitHandler();
    static Handler<engine::IPointerUpHandler>& pointerUpHandler();
    static Handler<engine::IScrollHandler>& scrollHandler();
    static Handler<engine::ISelectHandler>& selectHandler();
    static Handler<engine::ISubmitHandler>& submitHandler();
    static Handler<engine::IUpdateSelectedHandler>& updateSelectedHandler();
    // The hooks of a kind.
    static HandlerBase& For(engine::EventTriggerType kind);

    // Whether the event counts as handled (a veto counts).
    static bool Execute(engine::SceneObject* target, engine::BaseEventData& eventData,
                        const engine::EventFunctionBase& functor);
    // The object that handled it (or where it was vetoed), or null. Each call
    // walks a chain of its own.
    static engine::SceneObject* ExecuteHierarchy(engine::SceneObject* root, engine::BaseEventData& eventData,
                                                 const engine::EventFunctionBase& functor);
    static void GetEventChain(engine::SceneObject* root, std::vector<engine::Transform*>& list);
    // Every kind's Release.
    static void Release();
};

// Takes every UI event kind and does nothing with it.
class EventMask : public engine::Behaviour,
                  public engine::IPointerEnterHandler,
                  public engine::IPointerExitHandler,
                  public engine::IDragHandler,
                  public engine::IDropHandler,
                  public engine::IPointerDownHandler,
                  public engine::IPointerUpHandler,
                  public engine::IPointerClickHandler,
                  public engine::ISelectHandler,
                  public engine::IDeselectHandler,
                  public engine::IScrollHandler,
                  public engine::IMoveHandler,
                  public engine::IUpdateSelectedHandler,
                  public engine::IInitializePotentialDragHandler,
                  public engine::IBeginDragHandler,
                  public engine::IEndDragHandler,
                  public engine::ISubmitHandler,
                  public engine::ICancelHandler {
public:
    void OnPointerEnter(engine::PointerEventData&) override {}
    void OnPointerExit(engine::PointerEventData&) override {}
    void OnDrag(engine::PointerEventData&) override {}
    void OnDrop(engine::PointerEventData&) override {}
    void OnPointerDown(engine::PointerEventData&) override {}
    void OnPointerUp(engine::PointerEventData&) override {}
    void OnPointerClick(engine::PointerEventData&) override {}
    void OnSelect(engine::BaseEventData&) override {}
    void OnDeselect(engine::BaseEventData&) override {}
    void OnScroll(engine::PointerEventData&) override {}
    void OnMove(engine::AxisEventData&) override {}
    void OnUpdateSelected(engine::BaseEventData&) override {}
    void OnInitializePotentialDrag(engine::PointerEventData&) override {}
    void OnBeginDrag(engine::PointerEventData&) override {}
    void OnEndDrag(engine::PointerEventData&) override {}
    void OnSubmit(engine::BaseEventData&) override {}
    void OnCancel(engine::BaseEventData&) override {}
};

// Every UI event kind handed to the callback field of its name (when set).
class UIEventHandler : public EventMask {
public:
    using PointerFn = std::function<void(engine::PointerEventData&)>;
    using BaseFn = std::function<void(engine::BaseEventData&)>;
    using AxisFn = std::function<void(engine::AxisEventData&)>;
    PointerFn OnPointerEnter_, OnPointerExit_, OnPointerDown_, OnPointerUp_, OnPointerClick_,
        OnInitializePotentialDrag_, OnBeginDrag_, OnDrag_, OnEndDrag_, OnDrop_, OnScroll_;
    BaseFn OnSelect_, OnUpdateSelected_, OnDeselect_;
    AxisFn OnMove_;
    BaseFn OnSubmit_, OnCancel_;

    void OnPointerEnter(engine::PointerEventData& e) override { Fire(OnPointerEnter_, e); }
    void OnPointerExit(engine::PointerEventData& e) override { Fire(OnPointerExit_, e); }
    void OnPointerDown(engine::PointerEventData& e) override { Fire(OnPointerDown_, e); }
    void OnPointerUp(engine::PointerEventData& e) override { Fire(OnPointerUp_, e); }
    void OnPointerClick(engine::PointerEventData& e) override { Fire(OnPointerClick_, e); }
    void OnInitializePotentialDrag(engine::PointerEventData& e) override { Fire(OnInitializePotentialDrag_, e); }
    void OnBeginDrag(engine::PointerEventData& e) override { Fire(OnBeginDrag_, e); }
    void OnDrag(engine::PointerEventData& e) override { Fire(OnDrag_, e); }
    void OnEndDrag(engine::PointerEventData& e) override { Fire(OnEndDrag_, e); }
    void OnDrop(engine::PointerEventData& e) override { Fire(OnDrop_, e); }
    void OnScroll(engine::PointerEventData& e) override { Fire(OnScroll_, e); }
    void OnSelect(engine::BaseEventData& e) override { Fire(OnSelect_, e); }
    void OnUpdateSelected(engine::BaseEventData& e) override { Fire(OnUpdateSelected_, e); }
    void OnDeselect(engine::BaseEventData& e) override { Fire(OnDeselect_, e); }
    void OnMove(engine::AxisEventData& e) override { Fire(OnMove_, e); }
    void OnSubmit(engine::BaseEventData& e) override { Fire(OnSubmit_, e); }
    void OnCancel(engine::BaseEventData& e) override { Fire(OnCancel_, e); }

protected:
    void OnDestroy() override;

private:
    template <class F, class E>
    static void Fire(const F& f, E& e) {
        if (!f) return;
        F copy = f;  // the callback may replace itself
        copy(e);
    }
};

// The four drag kinds handed to callback fields.
class UIDragHandler : public engine::Behaviour,
                      public engine::IInitializePotentialDragHandler,
                      public engine::IBeginDragHandler,
                      public engine::IDragHandler,
                      public engine::IEndDragHandler {
public:
    using PointerFn = std::function<void(engine::PointerEventData&)>;
    PointerFn OnInitializePotentialDrag_, OnBeginDrag_, OnDrag_, OnEndDrag_;

    void OnInitializePotentialDrag(engine::PointerEventData& e) override { Fire(OnInitializePotentialDrag_, e); }
    void OnBeginDrag(engine::PointerEventData& e) override { Fire(OnBeginDrag_, e); }
    void OnDrag(engine::PointerEventData& e) override { Fire(OnDrag_, e); }
    void OnEndDrag(engine::PointerEventData& e) override { Fire(OnEndDrag_, e); }

protected:
    void OnDestroy() override;

private:
    static void Fire(const PointerFn& f, engine::PointerEventData& e) {
        if (!f) return;
        PointerFn copy = f;
        copy(e);
    }
};

}  // namespace BF
