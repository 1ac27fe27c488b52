#pragma once
// Designer-bindable events with no argument or one argument.
//
// Persistent listeners are set up with the scene or template; they can be
// counted and switched off, not removed, at run time. Run-time listeners are
// added and removed by code; a listener is identified by the handle that
// AddListener returns. Invoke calls the persistent listeners that are on, in
// order, then the run-time listeners as they were when the call began. A
// listener that throws is reported and the others still run.
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/objects/Object.h"
#include "engine/log/Report.h"

namespace engine {

enum class ListenerState { Off, RuntimeOnly };

template <class... Args>
class Event {
    static_assert(sizeof...(Args) <= 1, "events take no argument or one");

public:
    using Function = std::function<void(Args...)>;
    using Listener = std::shared_ptr<const Function>;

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
        persistent_.push_back({std::move(f), target, target.id() != 0, ListenerState::RuntimeOnly});
        return static_cast<int>(persistent_.size()) - 1;
    }
    int GetPersistentEventCount() const { return static_cast<int>(persistent_.size()); }
    void SetPersistentListenerState(int index, ListenerState state) {
        if (index >= 0 && index < GetPersistentEventCount()) persistent_[index].state = state;
    }
    ListenerState GetPersistentListenerState(int index) const {
        return index >= 0 && index < GetPersistentEventCount() ? persistent_[index].state : ListenerState::Off;
    }

    void Invoke(Args... args) {
        for (size_t i = 0; i < persistent_.size(); ++i) {
            auto& p = persistent_[i];
            if (p.state == ListenerState::Off || !p.call) continue;
            if (p.hasTarget && !p.target) continue;
            Function f = p.call;  // the list may change during the call
            Run(f, args...);
        }
        if (runtime_.empty()) return;
        std::vector<Listener> snapshot = runtime_;
        for (const Listener& l : snapshot) Run(*l, args...);
    }

private:
    struct Persistent {
        Function call;
        Handle<Object> target;
        bool hasTarget;
        ListenerState state;
    };
    static void Run(const Function& f, Args... args) {
        try {
            f(args...);
        } catch (...) {
            ReportException(std::current_exception());
        }
    }

    std::vector<Persistent> persistent_;
    std::vector<Listener> runtime_;
};

}  // namespace engine
