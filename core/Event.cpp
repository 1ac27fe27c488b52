#include "core/Event.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/Log.h"

namespace BF::Ev {

namespace {

using Snapshot = std::vector<rt::Ref<ConnectionBase>>;

// Spare snapshot lists shared by all events, used as a stack: a nested fire
// takes its own list, and lists keep their capacity, so once the stack is as
// deep as the deepest nesting seen a fire allocates nothing.
std::vector<Snapshot>& Pools() {
    thread_local std::vector<Snapshot> pools;
    return pools;
}

}  // namespace

Event::~Event() {
    for (auto& c : m_events) c->m_event = nullptr;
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
    m_events.erase(it);
    return true;
}

template <class Call>
bool Event::Walk(const Call& call) {
    auto& pools = Pools();
    Snapshot snapshot;
    if (!pools.empty()) {
        snapshot = std::move(pools.back());
        pools.pop_back();
    }
    snapshot.assign(m_events.begin(), m_events.end());
    // From here on only the snapshot is touched: a subscriber may even release
    // this event.
    bool result = false;
    for (auto& c : snapshot) {
        if (!c->connected()) continue;
        result = true;
        try {
            if (!call(*c)) break;
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    }
    snapshot.clear();
    pools.push_back(std::move(snapshot));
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
