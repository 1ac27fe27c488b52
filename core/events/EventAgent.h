#pragma once
// BF::EventAgent: a pooled subscriber of the application's bus
// (App::my()->eventSet()->E()) that remembers every subscription it makes,
// in order, and drops them all at once (Release). Everything it subscribes
// is an action in the default group (-1). Panel events are published under
// the panel's type name and then once more under "ALL_PANEL", so subscribers
// of one panel type hear of an event before those of every panel.
//
// Take one with Create, give it back with Recycle (which releases it); the
// agent must not be used after Recycle. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "core/containers/Buff.h"
#include "core/containers/IFree.h"
#include "core/events/EventArg.h"
#include "core/events/EventSet.h"
#include "core/events/IConnection.h"
#include "core/events/PanelEvent.h"

namespace BF {

class UIPanelBase;

class EventAgent final : public IFree {
public:
    using Ptr = std::unique_ptr<EventAgent>;  // as Buff<EventAgent>::Ptr
    using PanelFunc = std::function<void(UIPanelBase*)>;

    static Ptr Create() { return Buff<EventAgent>::Get(); }
    // Releases the agent, returns it to the pool and leaves `ea` null; nothing for null.
    static void Recycle(Ptr& ea);
    static void Recycle(Ptr&& ea) {
        Ptr p(std::move(ea));
        Recycle(p);
    }

    // Disconnects every subscription in order and empties Connects; the
    // agent stays usable. Safe to repeat.
    void Release();

    // Without an application bus each logs an error and gives null.
    rt::Ref<Ev::IConnection> Subscribe(uint64_t id, std::function<void()> action);
    rt::Ref<Ev::IConnection> Subscribe(uint64_t id, std::function<void(const Ev::Arg&)> action);
    rt::Ref<Ev::IConnection> Subscribe(uint64_t id, std::function<void(const Ev::Arg&, const Ev::Arg&)> action);
    template <class T>
    rt::Ref<Ev::IConnection> SubscribeAction(uint64_t id, std::function<void(const T&)> action) {
        Ev::EventSet<uint64_t>* bus = Bus("EventAgent.Subscribe");
        return bus ? Keep(bus->template Subscribe<T>(id, Ev::EventSet<uint64_t>::kDefaultGroup, std::move(action)))
                   : nullptr;
    }
    template <class T1, class T2>
    rt::Ref<Ev::IConnection> SubscribeAction(uint64_t id, std::function<void(const T1&, const T2&)> action) {
        Ev::EventSet<uint64_t>* bus = Bus("EventAgent.Subscribe");
        return bus ? Keep(bus->template Subscribe<T1, T2>(id, Ev::EventSet<uint64_t>::kDefaultGroup,
                                                          std::move(action)))
                   : nullptr;
    }
    // `func` receives the panel of every event `pe` of panel type `name`.
    rt::Ref<Ev::IConnection> Subscribe(PanelEvent pe, std::string_view name, PanelFunc func);
    // `func` receives every panel's event `pe`.
    rt::Ref<Ev::IConnection> Subscribe(PanelEvent pe, PanelFunc func);

    // Fire on the application's bus; the agent's own state is not used.
    static void fireEvent(uint64_t id);
    static void fireEvent(uint64_t id, const Ev::Arg& t);
    static void fireEvent(uint64_t id, const Ev::Arg& t1, const Ev::Arg& t2);
    // Under the panel type's key, then under "ALL_PANEL".
    static void fireEvent(PanelEvent pe, std::string_view name, UIPanelBase* panel);

    // The subscriptions made through this agent, in order.
    std::vector<rt::Ref<Ev::IConnection>> Connects;

private:
    static constexpr std::string_view ALL_PANEL = "ALL_PANEL";

    // The list is emptied by Release before the agent is pooled.
    void Free() override {}
    // The application's bus; null (logged with `what`) without one.
    static Ev::EventSet<uint64_t>* Bus(const char* what);
    rt::Ref<Ev::IConnection> Keep(rt::Ref<Ev::IConnection> c) {
        if (c) Connects.push_back(c);
        return c;
    }
};

}  // namespace BF
