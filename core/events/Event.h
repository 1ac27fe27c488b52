#pragma once
// One event: its subscriptions ordered by priority group (highest first) and
// the fire walk over them.
//
// A fire walks a snapshot of the list, so a subscription made during a fire is
// first called by the next one, and one disconnected during a fire is skipped
// by the rest of it. A subscriber may fire any event, this one included. A
// predicate that returns false stops the walk. Whatever a subscriber throws is
// logged and the walk goes on. Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/events/ActionConnection.h"
#include "core/events/EventArg.h"
#include "core/events/IConnection.h"
#include "runtime/RefCounted.h"

namespace BF::Ev {

class Event : public IEvent, public rt::RefCounted {
public:
    static constexpr int32_t kDefaultGroup = -1;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    // Connections still in the list stay with their subscribers, detached.
    ~Event() override;

    rt::Ref<IConnection> subscribe(std::function<bool()> action) {
        return subscribe(kDefaultGroup, std::move(action));
    }
    rt::Ref<IConnection> subscribe(int32_t group, std::function<bool()> action) {
        return Add(rt::MakeRef<ActionConnection<>>(group, std::move(action), this));
    }
    rt::Ref<IConnection> Subscribe(std::function<void()> action) {
        return Subscribe(kDefaultGroup, std::move(action));
    }
    rt::Ref<IConnection> Subscribe(int32_t group, std::function<void()> action) {
        return Add(rt::MakeRef<ActionConnectionNo<>>(group, std::move(action), this));
    }
    rt::Ref<IConnection> Subscribe(rt::Ref<IAction> action) {
        return Subscribe(kDefaultGroup, std::move(action));
    }
    rt::Ref<IConnection> Subscribe(int32_t group, rt::Ref<IAction> action) {
        return Add(rt::MakeRef<EAction>(group, std::move(action), this));
    }

    template <class P>
    rt::Ref<IConnection> subscribe(std::function<bool(const P&)> action) {
        return subscribe<P>(kDefaultGroup, std::move(action));
    }
    template <class P>
    rt::Ref<IConnection> subscribe(int32_t group, std::function<bool(const P&)> action) {
        return Add(rt::MakeRef<ActionConnection<P>>(group, std::move(action), this));
    }
    template <class P>
    rt::Ref<IConnection> Subscribe(std::function<void(const P&)> action) {
        return Subscribe<P>(kDefaultGroup, std::move(action));
    }
    template <class P>
    rt::Ref<IConnection> Subscribe(int32_t group, std::function<void(const P&)> action) {
        return Add(rt::MakeRef<ActionConnectionNo<P>>(group, std::move(action), this));
    }
    template <class P1, class P2>
    rt::Ref<IConnection> subscribe(int32_t group, std::function<bool(const P1&, const P2&)> action) {
        return Add(rt::MakeRef<ActionConnection<P1, P2>>(group, std::move(action), this));
    }
    template <class P1, class P2>
    rt::Ref<IConnection> Subscribe(int32_t group, std::function<void(const P1&, const P2&)> action) {
        return Add(rt::MakeRef<ActionConnectionNo<P1, P2>>(group, std::move(action), this));
    }

    // True when at least one live subscription was called, whatever it returned.
    bool fireEvent();
    bool fireEvent(const Arg& args);
    bool fireEvent(const Arg& x, const Arg& y);

    // Removes the first occurrence of exactly this connection.
    bool unsubscribe(IConnection* connection) override;
    int Count() const { return static_cast<int>(m_events.size()); }

protected:
    std::vector<rt::Ref<ConnectionBase>> m_events;

private:
    rt::Ref<IConnection> Add(rt::Ref<ConnectionBase> c);
    template <class Call>
    bool Walk(const Call& call);
};

}  // namespace BF::Ev
