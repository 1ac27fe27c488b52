#pragma once
// Designer-bindable events with no argument or one argument.
//
// Persistent listeners are set up with the scene or template; they can be
// counted and switched off, not removed, at run time. Run-time listeners are
// added and removed by code; a listener is identified by the handle that
// AddListener returns. Invoke calls the persistent listeners that are on, in
// order, then the run-time listeners as they were when the call began. A
// listener that throws is reported and the others still run.
//
// Persistent listeners are called where they are stored. A listener may add
// to, rebind or replace its own event's list: the list it runs from is kept
// until the event's outermost Invoke ends, and the call goes on through the
// event's current list.
//
// Stored listeners (PersistentCall: target, method name, argument) are the
// event's data in templates and scenes; they come first among the persistent
// listeners and are bound by name when the event is restored (or added with
// AddPersistentCall). Copying an event copies every listener, the stored
// ones into a list of their own; templates and scenes keep only the stored.
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "engine/log/Report.h"
#include "engine/objects/Object.h"
#include "engine/objects/ScratchVector.h"
#include "engine/objects/PersistentCall.h"
#include "runtime/Collections.h"
#include "runtime/Type.h"

namespace engine {

namespace detail {
// One per running Invoke on this thread, on that call's stack; innermost first.
struct InvokingFrame {
    const void* event;
    const void* kind;  // which event type
    const InvokingFrame* outer;
};
// The innermost frame. It lives in the engine library, loaded with the
// program, so reaching it is a load from the thread pointer, not a call.
extern thread_local constinit const InvokingFrame* g_invoking __attribute__((tls_model("initial-exec")));
}  // namespace detail

template <class... Args>
class Event {
    static_assert(sizeof...(Args) <= 1, "events take no argument or one");

public:
    using Function = std::function<void(Args...)>;
    using Listener = std::shared_ptr<const Function>;

    Event() = default;
    Event(const Event& other) : persistent_(other.persistent_), runtime_(other.runtime_), calls_(Clone(other.calls_)) {}
    Event& operator=(const Event& other) {
        if (this != &other) {
            if (depth_) Retire();  // assigning in place would overwrite a running listener
            persistent_ = other.persistent_;
            runtime_ = other.runtime_;
            calls_ = Clone(other.calls_);
        }
        return *this;
    }
    Event(Event&& other) noexcept : runtime_(std::move(other.runtime_)), calls_(std::move(other.calls_)) {
        TakePersistent(other);
    }
    Event& operator=(Event&& other) noexcept {
        if (this != &other) {
            if (RetireForAssign()) TakePersistent(other);
            runtime_ = std::move(other.runtime_);
            calls_ = std::move(other.calls_);
        }
        return *this;
    }

    Listener AddListener(Function f) {
        if (!f) return nullptr;
        auto l = std::make_shared<const Function>(std::move(f));
        runtime_.push_back(l);
        return l;
    }
    void AddListener(const Listener& l) {
        if (l) runtime_.push_back(l);
    }
    // Removes every entry of this listener.
    void RemoveListener(const Listener& l) { std::erase(runtime_, l); }
    void RemoveAllListeners() { runtime_.clear(); }
    int GetRuntimeListenerCount() const { return static_cast<int>(runtime_.size()); }

    // A persistent listener; with a target it is skipped once the target is destroyed.
    int AddPersistentListener(Function f, Handle<Object> target = {}) {
        if (depth_ && persistent_.size() == persistent_.capacity()) Regrow();
        persistent_.push_back({std::move(f), target, target.id() != 0, ListenerState::RuntimeOnly, -1});
        return static_cast<int>(persistent_.size()) - 1;
    }
    // A stored listener, bound by name at once; false (the call is kept, but
    // not called) when its target has no method that fits.
    bool AddPersistentCall(const PersistentCall& call) {
        if (!calls_) calls_ = rt::ListOf<PersistentCall>::New();
        calls_.Add(call);
        BindPersistentCalls();
        return persistent_[static_cast<size_t>(calls_.Count()) - 1].call != nullptr;
    }
    int GetPersistentEventCount() const { return static_cast<int>(persistent_.size()); }
    void SetPersistentListenerState(int index, ListenerState state) {
        if (index < 0 || index >= GetPersistentEventCount()) return;
        Persistent& p = persistent_[static_cast<size_t>(index)];
        p.state = state;
        if (p.stored >= 0 && static_cast<size_t>(p.stored) < calls_.Count()) {
            PersistentCall c = calls_[static_cast<size_t>(p.stored)];
            c.callState = state;
            calls_.Set(static_cast<size_t>(p.stored), c);
        }
    }
    ListenerState GetPersistentListenerState(int index) const {
        return index >= 0 && index < GetPersistentEventCount() ? persistent_[index].state : ListenerState::Off;
    }
    // The stored listeners (target, method name, argument).
    size_t GetPersistentCallCount() const { return calls_.Count(); }
    PersistentCall GetPersistentCall(size_t index) const { return calls_[index]; }

    void Invoke(Args... args) {
        InvokingScope scope(this);
        for (size_t i = 0; i < persistent_.size(); ++i) {
            const Persistent& p = persistent_[i];
            if (p.state == ListenerState::Off || !p.call) continue;
            if (p.hasTarget && !p.target) continue;
            // In place: a list changed meanwhile is kept until the outermost call ends.
            Run(p.call, args...);
        }
        if (runtime_.empty()) return;
        // A borrowed copy: listeners may be added or removed during the calls.
        ScratchVector<Listener> scratch;
        std::vector<Listener>& snapshot = *scratch;
        snapshot.assign(runtime_.begin(), runtime_.end());
        for (const Listener& l : snapshot) Run(*l, args...);
    }

    // Binds the stored listeners by name again (after their data was set):
    // they become the first persistent listeners, in stored order, followed
    // by those added from code. One whose target is gone or has no fitting
    // method stays in place but is never called.
    void BindPersistentCalls() {
        std::vector<Persistent> next;
        size_t n = calls_.Count();
        next.reserve(n + persistent_.size());
        for (size_t i = 0; i < n; ++i) {
            PersistentCall c = calls_[i];
            Persistent p{nullptr, c.target, true, c.callState, static_cast<int32_t>(i)};
            p.call = MakeCall(c);
            next.push_back(std::move(p));
        }
        for (Persistent& p : persistent_)
            if (p.stored < 0) {
                if (depth_) next.push_back(p);  // a running listener is left where it is
                else next.push_back(std::move(p));
            }
        if (depth_) Retire();
        persistent_ = std::move(next);
    }
    // The event whose Invoke is calling its listeners on this thread (the
    // innermost one), or null: how a listener finds the event that called it,
    // e.g. to remove itself, wherever that event has been moved or copied to.
    static Event* Invoking() noexcept {
        for (const detail::InvokingFrame* f = detail::g_invoking; f; f = f->outer)
            if (f->kind == &kind_) return static_cast<Event*>(const_cast<void*>(f->event));
        return nullptr;
    }

    // The registered type of the event's argument; null for none.
    static const rt::Type* ArgumentType() {
        if constexpr (sizeof...(Args) == 0) return nullptr;
        else return rt::TypeOf<std::remove_cvref_t<Args>...>();
    }
    // The stored field, for registration (EventClass in engine/content/EngineTypes.h).
    static constexpr auto StoredCalls() noexcept { return &Event::calls_; }

private:
    struct InvokingScope {
        explicit InvokingScope(Event* e) noexcept : event(e), frame{e, &kind_, detail::g_invoking} {
            detail::g_invoking = &frame;
            ++e->depth_;
        }
        ~InvokingScope() {
            detail::g_invoking = frame.outer;
            // The outermost call ends: lists replaced meanwhile go.
            if (--event->depth_ == 0 && event->retired_) event->retired_.reset();
        }
        InvokingScope(const InvokingScope&) = delete;
        InvokingScope& operator=(const InvokingScope&) = delete;
        Event* event;
        detail::InvokingFrame frame;
    };
    static inline char kind_ = 0;  // its address tells this event type from the others

    struct Persistent {
        Function call;
        Handle<Object> target;
        bool hasTarget;
        ListenerState state;
        int32_t stored;  // index among the stored listeners; -1 for those added from code
    };

    // Lists replaced while the event calls its listeners, kept until the
    // outermost call ends (their listeners may be running).
    using Retired = std::vector<std::vector<Persistent>>;

    // Moves the persistent list aside while a call runs; it is left empty.
    void Retire() {
        if (!retired_) retired_ = std::make_unique<Retired>();
        retired_->push_back(std::move(persistent_));
        persistent_ = {};
    }
    // Growth while a call runs: the running list stays as it is, and a copy
    // with room goes on.
    void Regrow() {
        std::vector<Persistent> next;
        next.reserve(persistent_.size() * 2 + 4);
        next.assign(persistent_.begin(), persistent_.end());
        Retire();
        persistent_ = std::move(next);
    }
    // False (reported) when the running list cannot be kept: it then stays.
    bool RetireForAssign() noexcept {
        if (!depth_) return true;
        try {
            Retire();
            return true;
        } catch (...) {
            ReportException(std::current_exception());
            return false;
        }
    }
    // The other's persistent list; a copy while the other is calling from
    // it. Without memory for that the other keeps it (reported).
    void TakePersistent(Event& other) noexcept {
        if (!other.depth_) {
            persistent_ = std::move(other.persistent_);
            return;
        }
        try {
            persistent_ = other.persistent_;
            other.Retire();
        } catch (...) {
            persistent_.clear();
            ReportException(std::current_exception());
        }
    }

    static rt::ListOf<PersistentCall> Clone(const rt::ListOf<PersistentCall>& from) {
        if (!from || from.Count() == 0) return {};
        auto copy = rt::ListOf<PersistentCall>::New(from.Count());
        for (size_t i = 0; i < from.Count(); ++i) copy.Add(from[i]);
        return copy;
    }

    static Function MakeCall(const PersistentCall& c) {
        Object* target = c.target.get();
        if (!target) return nullptr;
        Object* objectArgument = c.objectArgument.get();
        const rt::MethodInfo* m =
            FindListenerMethod(target->RuntimeType(), c.methodName, c.mode, ArgumentType(),
                               objectArgument ? objectArgument->RuntimeType() : nullptr);
        if (!m) return nullptr;
        Handle<Object> t = c.target;
        switch (c.mode) {
            case PersistentListenerMode::EventDefined:
                return [m, t](Args... a) {
                    if constexpr (sizeof...(Args) == 0) {
                        CallOn(m, t, {});
                    } else {
                        const rt::Object arg[] = {rt::Object(a)...};
                        CallOn(m, t, arg);
                    }
                };
            case PersistentListenerMode::Void: return [m, t](Args...) { CallOn(m, t, {}); };
            case PersistentListenerMode::Object: {
                Handle<Object> o = c.objectArgument;
                return [m, t, o](Args...) {
                    const rt::Object arg[] = {Box(o.get())};
                    CallOn(m, t, arg);
                };
            }
            case PersistentListenerMode::Int: return Bound(m, t, rt::Object(c.intArgument));
            case PersistentListenerMode::Float: return Bound(m, t, rt::Object(c.floatArgument));
            case PersistentListenerMode::String: return Bound(m, t, rt::Object(c.stringArgument));
            case PersistentListenerMode::Bool: return Bound(m, t, rt::Object(c.boolArgument));
        }
        return nullptr;
    }
    static Function Bound(const rt::MethodInfo* m, Handle<Object> t, rt::Object value) {
        return [m, t, value](Args...) { CallOn(m, t, std::span<const rt::Object>(&value, 1)); };
    }
    static void CallOn(const rt::MethodInfo* m, const Handle<Object>& t, std::span<const rt::Object> args) {
        rt::Object self = Box(t.get());
        if (!self.IsNull()) m->Invoke(self, args);
    }

    static void Run(const Function& f, Args... args) {
        try {
            f(args...);
        } catch (...) {
            ReportException(std::current_exception());
        }
    }

    std::vector<Persistent> persistent_;
    std::vector<Listener> runtime_;
    rt::ListOf<PersistentCall> calls_;
    uint32_t depth_ = 0;  // Invoke calls running on this event
    std::unique_ptr<Retired> retired_;
};

}  // namespace engine
