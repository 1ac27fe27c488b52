#pragma once
// Light multicast events: a plain list of listeners that may be removed at any
// time, also by a listener while the event is calling its listeners.
//
// An invoke visits the listeners present when it starts: one added during it
// is first called by the next invoke, one removed during it is not called
// later in it. Removal during an invoke only marks the entry; the list is
// compacted when the outermost invoke ends, so an invoke started by one of the
// event's own listeners is safe too. A listener that throws is logged and the
// invoke goes on. Main thread only.
#include <algorithm>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "core/log/Log.h"
#include "runtime/RefCounted.h"

namespace BF::Ev {

// The handle of one listener of a light event.
class IEventLink : public rt::RefCounted {
public:
    virtual bool connected() const = 0;
    virtual void disconnect() = 0;
};

// T is the listener's callback type.
template <class T>
class AE {
public:
    class Data final : public IEventLink {
    public:
        Data(T a, AE* owner) : action(std::move(a)), ae(owner) {}
        bool connected() const override { return ae != nullptr; }
        void disconnect() override {
            if (AE* owner = std::exchange(ae, nullptr)) owner->Remove(this);
        }

        const T action;

    private:
        friend class AE;
        AE* ae;  // not owned; null once disconnected
    };

    AE() = default;
    AE(const AE&) = delete;
    AE& operator=(const AE&) = delete;
    ~AE() {
        for (auto& d : actions) d->ae = nullptr;
        if (frame) {
            // Destroyed by one of its listeners: the running invoke keeps the
            // entries until it returns.
            frame->destroyed = true;
            frame->parked = std::move(actions);
        }
    }

    // Null for a null listener, which adds nothing.
    rt::Ref<IEventLink> Add(T action) {
        if (!action) return nullptr;
        auto d = rt::MakeRef<Data>(std::move(action), this);
        actions.push_back(d);
        return d;
    }

    // Entries in the list, including those removed during a running invoke.
    int Count() const { return static_cast<int>(actions.size()); }

    // Drops every listener. Their handles read as disconnected.
    void Release() {
        if (depth > 0) {
            for (auto& d : actions) d->ae = nullptr;
            checkRemove = true;
            return;
        }
        auto gone = std::move(actions);
        actions.clear();
        for (auto& d : gone) d->ae = nullptr;
    }

protected:
    // Calls onT(listener) for every live listener.
    template <class OnT>
    void Invoke(const OnT& onT) {
        if (actions.empty()) return;
        Frame local;
        const bool outermost = depth == 0;
        if (outermost) frame = &local;
        Frame* const f = frame;
        ++depth;
        // While an invoke runs, entries are only appended, never removed, so
        // indices and entries stay valid through every call.
        const size_t n = actions.size();
        for (size_t i = 0; i < n; ++i) {
            Data* d = actions[i].get();
            if (!d->ae) {
                checkRemove = true;
                continue;
            }
            try {
                onT(d->action);
            } catch (...) {
                Log::Exception(std::current_exception());
            }
            if (f->destroyed) return;  // a listener destroyed this event
        }
        --depth;
        if (!outermost) return;
        frame = nullptr;
        if (checkRemove) {
            checkRemove = false;
            std::erase_if(actions, [](const rt::Ref<Data>& e) { return e->ae == nullptr; });
        }
    }

private:
    bool Remove(Data* d) {
        if (depth > 0) {
            // Stays in the list, skipped, until the outermost invoke ends.
            checkRemove = true;
            return true;
        }
        auto it = std::find_if(actions.begin(), actions.end(),
                               [&](const rt::Ref<Data>& e) { return e.get() == d; });
        if (it == actions.end()) return false;
        actions.erase(it);
        return true;
    }

    // The outermost running invoke.
    struct Frame {
        bool destroyed = false;
        std::vector<rt::Ref<Data>> parked;
    };

    std::vector<rt::Ref<Data>> actions;
    bool checkRemove = false;
    int depth = 0;           // invokes running on this event
    Frame* frame = nullptr;  // set while an invoke runs
};

// A light event whose listeners take the arguments T...
template <class... T>
class ActionEvent : public AE<std::function<void(T...)>> {
    using Base = AE<std::function<void(T...)>>;

public:
    void Invoke(const T&... args) {
        Base::Invoke([&](const std::function<void(T...)>& f) { f(args...); });
    }
};

}  // namespace BF::Ev
