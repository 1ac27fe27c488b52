#pragma once
// The keyed event bus: a map from keys to events, with muting. A key's entry
// is made by its first subscription and removed by the first fire that leaves
// it without subscriptions (or by removeEvent/removeAllEvents, which
// disconnect nothing). Callbacks without a typed parameter receive Arg, the
// view of whatever the fire passed. Main thread only.
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "core/events/Event.h"
#include "core/events/EventArg.h"
#include "core/events/IConnection.h"
#include "runtime/RefCounted.h"

namespace BF::Ev {

template <class T>
class EventSet {
public:
    using Key = T;
    static constexpr int32_t kDefaultGroup = Event::kDefaultGroup;

    EventSet() = default;
    EventSet(const EventSet&) = delete;
    EventSet& operator=(const EventSet&) = delete;

    // No argument.
    rt::Ref<IConnection> subscribe(const T& name, std::function<bool()> action) {
        return subscribe(name, kDefaultGroup, std::move(action));
    }
    rt::Ref<IConnection> subscribe(const T& name, int32_t group, std::function<bool()> action) {
        return getEvent(name, true)->subscribe(group, std::move(action));
    }
    rt::Ref<IConnection> Subscribe(const T& name, std::function<void()> action) {
        return Subscribe(name, kDefaultGroup, std::move(action));
    }
    rt::Ref<IConnection> Subscribe(const T& name, int32_t group, std::function<void()> action) {
        return getEvent(name, true)->Subscribe(group, std::move(action));
    }
    // One argument of any type.
    rt::Ref<IConnection> subscribe(const T& name, std::function<bool(const Arg&)> action) {
        return subscribe<Arg>(name, kDefaultGroup, std::move(action));
    }
    rt::Ref<IConnection> subscribe(const T& name, int32_t group, std::function<bool(const Arg&)> action) {
        return subscribe<Arg>(name, group, std::move(action));
    }
    rt::Ref<IConnection> Subscribe(const T& name, std::function<void(const Arg&)> action) {
        return Subscribe<Arg>(name, kDefaultGroup, std::move(action));
    }
    rt::Ref<IConnection> Subscribe(const T& name, int32_t group, std::function<void(const Arg&)> action) {
        return Subscribe<Arg>(name, group, std::move(action));
    }
    // Two arguments of any type.
    rt::Ref<IConnection> subscribe(const T& name, std::function<bool(const Arg&, const Arg&)> action) {
        return subscribe<Arg, Arg>(name, kDefaultGroup, std::move(action));
    }
    rt::Ref<IConnection> subscribe(const T& name, int32_t group,
                                   std::function<bool(const Arg&, const Arg&)> action) {
        return subscribe<Arg, Arg>(name, group, std::move(action));
    }
    rt::Ref<IConnection> Subscribe(const T& name, std::function<void(const Arg&, const Arg&)> action) {
        return Subscribe<Arg, Arg>(name, kDefaultGroup, std::move(action));
    }
    rt::Ref<IConnection> Subscribe(const T& name, int32_t group,
                                   std::function<void(const Arg&, const Arg&)> action) {
        return Subscribe<Arg, Arg>(name, group, std::move(action));
    }
    // An object with all three arities.
    rt::Ref<IConnection> Subscribe(const T& name, rt::Ref<IAction> action) {
        return Subscribe(name, kDefaultGroup, std::move(action));
    }
    rt::Ref<IConnection> Subscribe(const T& name, int32_t group, rt::Ref<IAction> action) {
        return getEvent(name, true)->Subscribe(group, std::move(action));
    }

    // Typed callbacks: the argument is checked against P at each fire.
    template <class P>
    rt::Ref<IConnection> subscribe(const T& name, std::function<bool(const P&)> action) {
        return subscribe<P>(name, kDefaultGroup, std::move(action));
    }
    template <class P>
    rt::Ref<IConnection> subscribe(const T& name, int32_t group, std::function<bool(const P&)> action) {
        return getEvent(name, true)->template subscribe<P>(group, std::move(action));
    }
    template <class P>
    rt::Ref<IConnection> Subscribe(const T& name, std::function<void(const P&)> action) {
        return Subscribe<P>(name, kDefaultGroup, std::move(action));
    }
    template <class P>
    rt::Ref<IConnection> Subscribe(const T& name, int32_t group, std::function<void(const P&)> action) {
        return getEvent(name, true)->template Subscribe<P>(group, std::move(action));
    }
    template <class P1, class P2>
    rt::Ref<IConnection> subscribe(const T& name, std::function<bool(const P1&, const P2&)> action) {
        return subscribe<P1, P2>(name, kDefaultGroup, std::move(action));
    }
    template <class P1, class P2>
    rt::Ref<IConnection> subscribe(const T& name, int32_t group,
                                   std::function<bool(const P1&, const P2&)> action) {
        return getEvent(name, true)->template subscribe<P1, P2>(group, std::move(action));
    }
    template <class P1, class P2>
    rt::Ref<IConnection> Subscribe(const T& name, std::function<void(const P1&, const P2&)> action) {
        return Subscribe<P1, P2>(name, kDefaultGroup, std::move(action));
    }
    template <class P1, class P2>
    rt::Ref<IConnection> Subscribe(const T& name, int32_t group,
                                   std::function<void(const P1&, const P2&)> action) {
        return getEvent(name, true)->template Subscribe<P1, P2>(group, std::move(action));
    }

    void fireEvent(const T& name) {
        Fire(name, [](Event& e) { e.fireEvent(); });
    }
    void fireEvent(const T& name, const Arg& args) {
        Fire(name, [&](Event& e) { e.fireEvent(args); });
    }
    void fireEvent(const T& name, const Arg& x, const Arg& y) {
        Fire(name, [&](Event& e) { e.fireEvent(x, y); });
    }

    void removeEvent(const T& name) { m_events.erase(name); }
    void removeAllEvents() {
        // Released after the map is emptied, so a subscriber touched by the
        // release finds a consistent set.
        auto gone = std::move(m_events);
        m_events.clear();
    }
    bool isEventPresent(const T& name) const { return m_events.find(name) != m_events.end(); }
    bool isMuted() const { return m_muted; }
    void isMuted(bool value) { m_muted = value; }

protected:
    std::unordered_map<T, rt::Ref<Event>> m_events;
    bool m_muted = false;

private:
    Event* getEvent(const T& name, bool bCreateIfMissing) {
        auto it = m_events.find(name);
        if (it != m_events.end()) return it->second.get();
        if (!bCreateIfMissing) return nullptr;
        return m_events.emplace(name, rt::MakeRef<Event>()).first->second.get();
    }

    template <class F>
    void Fire(const T& name, const F& fire) {
        if (m_muted) return;
        auto it = m_events.find(name);
        if (it == m_events.end()) return;
        rt::Ref<Event> ev = it->second;  // alive even if a subscriber removes the key
        fire(*ev);
        if (ev->Count() != 0) return;
        // Only the entry that was fired: a subscriber may have replaced it.
        it = m_events.find(name);
        if (it != m_events.end() && it->second == ev) m_events.erase(it);
    }
};

}  // namespace BF::Ev

namespace BF {

// The application's bus, keyed by 64-bit unsigned integers (EventKey builds
// the keys of panel events).
class EventSet {
public:
    EventSet() = default;
    Ev::EventSet<uint64_t>& E() { return eventSet; }
    const Ev::EventSet<uint64_t>& E() const { return eventSet; }
    bool isMuted() const { return eventSet.isMuted(); }
    void isMuted(bool value) { eventSet.isMuted(value); }
    void removeAllEvents() { eventSet.removeAllEvents(); }

private:
    Ev::EventSet<uint64_t> eventSet;
};

}  // namespace BF
