/*
 * Runs registered hooks around the delivery of UI events. Each event kind has one static handler
 * that owns its hooks, and For maps a kind to it. Execute runs the pre-hooks, the target's own
 * handlers and the post-hooks in that order, and ExecuteHierarchy repeats this along the event
 * chain until an object counts as having handled the event. A hook's record sits both in an id
 * map, for removal, and in a sorted list, for running; the lists change only while no run of that
 * kind is in progress. The last part turns script delegates into hooks.
 */
#include "uiinput/EventHandler.h"

#include <algorithm>
#include <deque>
#include <exception>

#include "engine/content/EngineTypes.h"
#include "engine/log/Report.h"
#include "engine/objects/Transform.h"
#include "runtime/Builder.h"
#include "runtime/Delegate.h"

namespace BF {

using engine::BaseEventData;
using engine::SceneObject;

// ---- one kind's hooks ----

int32_t EventHandler::HandlerBase::Register(std::unique_ptr<IH> h, int32_t priority, bool end) {
    auto call = std::make_shared<Call>();
    // Ids start at 1, which leaves 0 to mean that nothing was added. Pre- and post-hooks share the
    // counter, so an id alone is enough for Remove.
    call->onlyid = ++total;
    call->priority = priority;
    call->h = std::move(h);
    Calls.emplace(call->onlyid, call);
    if (running_ > 0) {
        // Joins from the next run of its list.
        (end ? addedEnd_ : addedPre_).push_back(std::move(call));
    } else {
        List& list = end ? EndLists : Lists;
        list.push_back(std::move(call));
        Settle(list, end ? addedEnd_ : addedPre_);
    }
    return total;
}

int32_t EventHandler::HandlerBase::Add(DataFn fun, int32_t priority) {
    // Calling an empty std::function would throw on each delivery, so it is refused here.
    if (!fun) return 0;
    return Register(std::make_unique<HCF>(std::move(fun)), priority, false);
}

int32_t EventHandler::HandlerBase::Add(HookFn fun, int32_t priority) {
    if (!fun) return 0;
    return Register(std::make_unique<HC>(std::move(fun)), priority, false);
}

int32_t EventHandler::HandlerBase::AddEnd(HookFn fun, int32_t priority) {
    if (!fun) return 0;
    return Register(std::make_unique<HC>(std::move(fun)), priority, true);
}

bool EventHandler::HandlerBase::Remove(int32_t id) {
    auto it = Calls.find(id);
    if (it == Calls.end()) return false;
    // The list still holds this record after the erase; the mark makes runs skip it until Settle
    // drops it.
    it->second->isCannel = true;
    Calls.erase(it);
    dirty_ = true;
    return true;
}

void EventHandler::HandlerBase::Settle(List& list, List& added) {
    dirty_ = false;
    for (auto& c : added) list.push_back(std::move(c));
    added.clear();
    std::erase_if(list, [](const std::shared_ptr<Call>& c) { return !c || c->isCannel; });
    // Highest priority first; equal priorities keep the order they were added in.
    std::stable_sort(list.begin(), list.end(),
                     [](const std::shared_ptr<Call>& a, const std::shared_ptr<Call>& b) {
                         return a->priority > b->priority;
                     });
}

bool EventHandler::HandlerBase::Run(List& list, List& added, SceneObject* target, BaseEventData& eventData) {
    bool isfire = true;
    if (list.empty()) return isfire;
    // A count, not a flag: a hook may set off another event of the same kind, and only the
    // outermost run may tidy the list.
    ++running_;
    // The list does not change while any run is in progress: additions wait
    // in `added`, removals only mark their record.
    const size_t count = list.size();
    for (size_t i = 0; i < count; ++i) {
        // A raw pointer is enough, as the list keeps its reference to the record for the whole
        // run.
        Call* c = list[i].get();
        if (!c || c->isCannel) continue;
        try {
            bool again = c->h->Call(target, eventData, isfire);
            // The hook may already have been removed during its own call. The check matters after
            // a Release, which restarts the ids: the hook with id 1 could release all, add another
            // that also gets id 1, and the erase would then take out the new one.
            if (!again && !c->isCannel) {
                c->isCannel = true;
                Calls.erase(c->onlyid);
                dirty_ = true;
            }
        } catch (...) {
            // A hook that throws stays registered and does not veto, because isfire is written
            // only after the function returns.
            engine::ReportException(std::current_exception());
            continue;
        }
        // Tested after the removal above, so a hook that vetoes and returns false is still taken
        // out. Hooks of lower priority do not run.
        if (!isfire) break;
    }
    if (--running_ == 0 && (dirty_ || !added.empty())) Settle(list, added);
    return isfire;
}

bool EventHandler::HandlerBase::Execute(SceneObject* target, BaseEventData& eventData) {
    return Run(Lists, addedPre_, target, eventData);
}

void EventHandler::HandlerBase::ExecuteEnd(SceneObject* target, BaseEventData& eventData) {
    // The result is dropped: post-hooks are HC objects, which never touch isfire, so none of them
    // cuts the run short.
    Run(EndLists, addedEnd_, target, eventData);
}

void EventHandler::HandlerBase::Release() {
    for (auto& [id, c] : Calls) c->isCannel = true;
    for (auto& c : Lists) c->isCannel = true;
    for (auto& c : EndLists) c->isCannel = true;
    Calls.clear();
    dirty_ = true;
    addedPre_.clear();
    addedEnd_.clear();
    // Run indexes into its list, so the list must stay intact while a run is in progress; the
    // marks set above stop the remaining hooks.
    if (running_ == 0) {
        Lists.clear();
        EndLists.clear();
    }
    // Ids given out before this point can be given out again, so a kept id must not be passed to
    // Remove afterwards.
    total = 0;
}

// ---- the kinds ----

#define BF_HOOK_KIND(Getter, Iface)                                                \
    EventHandler::Handler<engine::Iface>& EventHandler::Getter() {                 \
        static Handler<engine::Iface> h(engine::ExecuteEvents::Getter());          \
        return h;                                                                  \
    }
// Each expansion defines a getter with its own static handler, built on the first call and shared
// by later ones.
BF_HOOK_KIND(beginDragHandler, IBeginDragHandler)
BF_HOOK_KIND(cancelHandler, ICancelHandler)
BF_HOOK_KIND(deselectHandler, IDeselectHandler)
BF_HOOK_KIND(dragHandler, IDragHandler)
BF_HOOK_KIND(dropHandler, IDropHandler)
BF_HOOK_KIND(endDragHandler, IEndDragHandler)
BF_HOOK_KIND(initializePotentialDrag, IInitializePotentialDragHandler)
BF_HOOK_KIND(moveHandler, IMoveHandler)
BF_HOOK_KIND(pointerClickHandler, IPointerClickHandler)
BF_HOOK_KIND(pointerDownHandler, IPointerDownHandler)
BF_HOOK_KIND(pointerEnterHandler, IPointerEnterHandler)
BF_HOOK_KIND(pointerExitHandler, IPointerExitHandler)
BF_HOOK_KIND(pointerUpHandler, IPointerUpHandler)
BF_HOOK_KIND(scrollHandler, IScrollHandler)
BF_HOOK_KIND(selectHandler, ISelectHandler)
BF_HOOK_KIND(submitHandler, ISubmitHandler)
BF_HOOK_KIND(updateSelectedHandler, IUpdateSelectedHandler)
#undef BF_HOOK_KIND

EventHandler::HandlerBase& EventHandler::For(engine::EventTriggerType kind) {
    using K = engine::EventTriggerType;
    switch (kind) {
        case K::PointerEnter: return pointerEnterHandler();
        case K::PointerExit: return pointerExitHandler();
        case K::PointerDown: return pointerDownHandler();
        case K::PointerUp: return pointerUpHandler();
        case K::PointerClick: return pointerClickHandler();
        case K::Drag: return dragHandler();
        case K::Drop: return dropHandler();
        case K::Scroll: return scrollHandler();
        case K::UpdateSelected: return updateSelectedHandler();
        case K::Select: return selectHandler();
        case K::Deselect: return deselectHandler();
        case K::Move: return moveHandler();
        case K::InitializePotentialDrag: return initializePotentialDrag();
        case K::BeginDrag: return beginDragHandler();
        case K::EndDrag: return endDragHandler();
        case K::Submit: return submitHandler();
        case K::Cancel: return cancelHandler();
    }
    // Reached only by a value that matches no case, which gets the click hooks.
    return pointerClickHandler();
}

bool EventHandler::Execute(SceneObject* target, BaseEventData& eventData, const engine::EventFunctionBase& functor) {
    HandlerBase& h = For(functor.kind);
    // A veto skips the target's handlers and the post-hooks, and the true result also ends a walk
    // up the hierarchy.
    if (!h.Execute(target, eventData)) return true;
    bool handled = engine::ExecuteEvents::Execute(target, eventData, functor);
    // Runs whether or not the target handled the event. If the third object of a chain is the
    // first to handle it, the hooks run three times, once for each target.
    h.ExecuteEnd(target, eventData);
    return handled;
}

namespace {
// Chains reused across deliveries, one per nesting level: a delivery started
// inside another walks a chain of its own and allocates nothing once grown.
struct ChainPool {
    // A deque, because emplace_back leaves references to its elements valid. A nested delivery may
    // add a list while the outer one still walks its own.
    std::deque<std::vector<engine::Handle<SceneObject>>> lists;
    size_t depth = 0;
};
ChainPool& Chains() {
    static ChainPool p;
    return p;
}
}  // namespace

SceneObject* EventHandler::ExecuteHierarchy(SceneObject* root, BaseEventData& eventData,
                                            const engine::EventFunctionBase& functor) {
    ChainPool& pool = Chains();
    if (pool.depth == pool.lists.size()) pool.lists.emplace_back();
    std::vector<engine::Handle<SceneObject>>& chain = pool.lists[pool.depth++];
    // Gives the list back on every way out, including an exception. Clearing keeps the vector's
    // capacity for the next delivery at this depth.
    struct Pop {
        ChainPool& p;
        std::vector<engine::Handle<SceneObject>>& c;
        ~Pop() {
            c.clear();
            --p.depth;
        }
    } pop{pool, chain};
    engine::ExecuteEvents::GetEventChain(root, chain);
    for (const auto& h : chain) {
        SceneObject* go = h.get();
        // Handles are checked at each step because a hook or handler run for an earlier object may
        // have destroyed a later one.
        if (go && Execute(go, eventData, functor)) return go;
    }
    return nullptr;
}

// Fills the list with root's transform first, then its parents up to the top. It is cleared
// beforehand, so a dead root leaves it empty.
void EventHandler::GetEventChain(SceneObject* root, std::vector<engine::Transform*>& list) {
    list.clear();
    if (!engine::IsAlive(root)) return;
    for (engine::Transform* t = root->transform(); t; t = t->parent()) list.push_back(t);
}

void EventHandler::Release() {
    using K = engine::EventTriggerType;
    // Relies on PointerEnter and Cancel being the first and last kinds, with no gaps between them;
    // KnownKind uses the same bounds.
    for (int k = int(K::PointerEnter); k <= int(K::Cancel); ++k) For(K(k)).Release();
}

void UIEventHandler::OnDestroy() {
    // Releases whatever the callbacks captured. Fire calls a copy, so a callback that is running
    // while its field is cleared here can finish.
    OnPointerEnter_ = OnPointerExit_ = OnPointerDown_ = OnPointerUp_ = OnPointerClick_ = nullptr;
    OnInitializePotentialDrag_ = OnBeginDrag_ = OnDrag_ = OnEndDrag_ = OnDrop_ = OnScroll_ = nullptr;
    OnSelect_ = OnUpdateSelected_ = OnDeselect_ = OnSubmit_ = OnCancel_ = nullptr;
    OnMove_ = nullptr;
}

void UIDragHandler::OnDestroy() { OnInitializePotentialDrag_ = OnBeginDrag_ = OnDrag_ = OnEndDrag_ = nullptr; }

namespace {

// Hooks for hot code: a delegate of (target handle, event data) answering
// whether the hook stays. Event data that no reference owns (made on the
// stack) reaches the delegate as null.
EventHandler::HookFn HotHook(rt::Ref<rt::Delegate> fun) {
    return [fun](SceneObject* target, BaseEventData& data) {
        rt::Ref<BaseEventData> ref;
        if (data.RefCountValue() > 0) ref = rt::Ref<BaseEventData>(&data);
        rt::Object r = fun->Call(engine::Handle<SceneObject>(target), ref);
        // Only a returned false removes the hook; a delegate that returns no bool stays.
        return !r.Is<bool>() || r.As<bool>();
    };
}

bool KnownKind(int32_t kind) {
    if (kind >= int32_t(engine::EventTriggerType::PointerEnter) && kind <= int32_t(engine::EventTriggerType::Cancel))
        return true;
    engine::ReportError("EventHandler: no event kind {0}", kind);
    return false;
}

int32_t HotAdd(int32_t kind, rt::Ref<rt::Delegate> fun, int32_t priority) {
    // The kind is tested first, so a bad number is reported even when the delegate is null.
    if (!KnownKind(kind) || !fun) return 0;
    // HotHook yields a HookFn, which selects the overload without a veto: a script hook can end
    // itself but not the delivery.
    return EventHandler::For(engine::EventTriggerType(kind)).Add(HotHook(std::move(fun)), priority);
}

int32_t HotAddEnd(int32_t kind, rt::Ref<rt::Delegate> fun, int32_t priority) {
    if (!KnownKind(kind) || !fun) return 0;
    return EventHandler::For(engine::EventTriggerType(kind)).AddEnd(HotHook(std::move(fun)), priority);
}

bool HotRemove(int32_t kind, int32_t id) {
    // The short circuit keeps an unknown number away from For, which would answer with the click
    // hooks.
    return KnownKind(kind) && EventHandler::For(engine::EventTriggerType(kind)).Remove(id);
}

void HotRelease() { EventHandler::Release(); }

}  // namespace

}  // namespace BF

DURU_REGISTER_TYPES(RegisterEventHandler) {
    using namespace BF;
    rt::Class<EventHandler>(m, "BF.EventHandler")
        .StaticMethod("Add", &HotAdd)
        .StaticMethod("AddEnd", &HotAddEnd)
        .StaticMethod("Remove", &HotRemove)
        .StaticMethod("Release", &HotRelease);
    engine::ComponentClass<EventMask>(m, "BF.EventMask").Base<engine::Behaviour>();
    engine::ComponentClass<UIEventHandler>(m, "BF.UIEventHandler").Base<EventMask>();
    // Based on the plain behaviour and not on EventMask, so it takes just the four drag kinds.
    engine::ComponentClass<UIDragHandler>(m, "BF.UIDragHandler").Base<engine::Behaviour>();
}
