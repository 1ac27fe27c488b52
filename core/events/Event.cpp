#include "core/events/Event.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/log/Log.h"

namespace BF::Ev {

namespace {

// Per-thread state of the fire walks. Snapshots hold plain pointers; what
// keeps a snapshot's connections alive is that, while any fire runs on the
// thread, a connection leaving an event's list (disconnected, or its event
// destroyed) is parked here instead of being released, until the outermost
// fire ends. Spare snapshot lists form a stack: a nested fire takes its own
// list, and lists keep their capacity, so once the stack is as deep as the
// deepest nesting seen a fire allocates nothing.

// Fires running on this thread: a plain int, so that events destroyed after
// the thread's other state (statics at exit) can still read it.
thread_local int t_depth = 0;

struct FireLists {
    std::vector<std::vector<ConnectionBase*>> pools;
    std::vector<rt::Ref<ConnectionBase>> parked;
};

FireLists& Lists() {
    thread_local FireLists lists;
    return lists;
}

}  // namespace

Event::~Event() {
    for (auto& c : m_events) {
        c->m_event = nullptr;
        if (t_depth > 0) Lists().parked.push_back(std::move(c));
    }
}

rt::Ref<IConnection> Event::Add(rt::Ref<ConnectionBase> c) {
    // Kept sorted by group, highest first; a new subscription goes after the
    // others of its group, so subscription order holds within a group.
    auto at = std::upper_bound(m_events.begin(), m_events.end(), c->group(),
                               [](int32_t g, const rt::Ref<ConnectionBase>& e) { return g > e->group(); });
    m_events.insert(at, c);
    return c;
}

bool Event::unsubscribe(IConnection* connection) {
    auto it = std::find_if(m_events.begin(), m_events.end(),
                           [&](const rt::Ref<ConnectionBase>& e) { return e.get() == connection; });
    if (it == m_events.end()) return false;
    if (t_depth > 0) Lists().parked.push_back(std::move(*it));
    m_events.erase(it);
    return true;
}

template <class Call>
bool Event::Walk(const Call& call) {
    auto& st = Lists();
    std::vector<ConnectionBase*> snapshot;
    if (!st.pools.empty()) {
        snapshot = std::move(st.pools.back());
        st.pools.pop_back();
    }
    snapshot.resize(m_events.size());
    for (size_t i = 0; i < m_events.size(); ++i) snapshot[i] = m_events[i].get();
    ++t_depth;
    // From here on only the snapshot is touched: a subscriber may even release
    // this event.
    bool result = false;
    for (ConnectionBase* c : snapshot) {
        if (!c->connected()) continue;
        result = true;
        try {
            if (!call(*c)) break;
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    }
    snapshot.clear();
    st.pools.push_back(std::move(snapshot));
    if (--t_depth == 0 && !st.parked.empty()) {
        // Released outside the list: a connection's callback may fire events
        // as it goes away.
        auto parked = std::move(st.parked);
        st.parked.clear();
    }
    return result;
}

bool Event::fireEvent() {
    return Walk([](IConnection& c) { return c.Subscriber(); });
}

bool Event::fireEvent(const Arg& args) {
    return Walk([&](IConnection& c) { return c.Subscriber(args); });
}

bool Event::fireEvent(const Arg& x, const Arg& y) {
    return Walk([&](IConnection& c) { return c.Subscriber(x, y); });
}

}  // namespace BF::Ev
