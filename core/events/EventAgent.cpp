/*
 * Subscribes callbacks to the application's event set and keeps a reference to each resulting
 * connection, so that a single Release can disconnect them together. Subscribing and firing both
 * look the bus up through Bus at the moment of the call instead of storing it, and without a bus
 * they log and do nothing else. Panel subscriptions become ordinary one-argument ones under a key
 * built from the event and a name.
 */
#include "core/events/EventAgent.h"

#include "app/host/App.h"
#include "core/events/EventKey.h"
#include "core/log/Log.h"

namespace BF {

Ev::EventSet<uint64_t>* EventAgent::Bus(const char* what) {
    App* app = App::my();
    if (!app || !app->eventSet()) {
        Log::Error("{0}: no App event set", what);
        return nullptr;
    }
    return &app->eventSet()->E();
}

void EventAgent::Recycle(Ptr& ea) {
    if (!ea) return;
    ea->Release();
    Buff<EventAgent>::Free(ea);
}

void EventAgent::Release() {
    // Disconnecting may run callers' code (destructors of callbacks) that
    // subscribes again: those new subscriptions stay listed.
    std::vector<rt::Ref<Ev::IConnection>> list;
    // The loop walks a local list, so a subscription made from inside disconnect() appends to
    // Connects and cannot reallocate the vector being iterated.
    list.swap(Connects);
    for (const rt::Ref<Ev::IConnection>& c : list)
        if (c) c->disconnect();
    // These references may be the last ones, so clearing can run callback destructors too; hence
    // the emptiness check follows it. One new subscription leaves Connects at size 1 and
    // untouched.
    list.clear();
    if (Connects.empty()) Connects.swap(list);  // keep the buffer for the next subscriptions
}

rt::Ref<Ev::IConnection> EventAgent::Subscribe(uint64_t id, std::function<void()> action) {
    Ev::EventSet<uint64_t>* bus = Bus("EventAgent.Subscribe");
    return bus ? Keep(bus->Subscribe(id, Ev::EventSet<uint64_t>::kDefaultGroup, std::move(action))) : nullptr;
}

rt::Ref<Ev::IConnection> EventAgent::Subscribe(uint64_t id, std::function<void(const Ev::Arg&)> action) {
    Ev::EventSet<uint64_t>* bus = Bus("EventAgent.Subscribe");
    return bus ? Keep(bus->Subscribe(id, Ev::EventSet<uint64_t>::kDefaultGroup, std::move(action))) : nullptr;
}

rt::Ref<Ev::IConnection> EventAgent::Subscribe(uint64_t id,
                                               std::function<void(const Ev::Arg&, const Ev::Arg&)> action) {
    Ev::EventSet<uint64_t>* bus = Bus("EventAgent.Subscribe");
    return bus ? Keep(bus->Subscribe(id, Ev::EventSet<uint64_t>::kDefaultGroup, std::move(action))) : nullptr;
}

rt::Ref<Ev::IConnection> EventAgent::Subscribe(PanelEvent pe, std::string_view name, PanelFunc func) {
    // PanelFunc takes the pointer by value, while SubscribeAction expects a callback taking a
    // const reference to it; naming the type explicitly lets func convert.
    return SubscribeAction<UIPanelBase*>(EventKey::Create(pe, name), std::move(func));
}

rt::Ref<Ev::IConnection> EventAgent::Subscribe(PanelEvent pe, PanelFunc func) {
    return Subscribe(pe, ALL_PANEL, std::move(func));
}

void EventAgent::fireEvent(uint64_t id) {
    if (Ev::EventSet<uint64_t>* bus = Bus("EventAgent.fireEvent")) bus->fireEvent(id);
}

void EventAgent::fireEvent(uint64_t id, const Ev::Arg& t) {
    if (Ev::EventSet<uint64_t>* bus = Bus("EventAgent.fireEvent")) bus->fireEvent(id, t);
}

void EventAgent::fireEvent(uint64_t id, const Ev::Arg& t1, const Ev::Arg& t2) {
    if (Ev::EventSet<uint64_t>* bus = Bus("EventAgent.fireEvent")) bus->fireEvent(id, t1, t2);
}

void EventAgent::fireEvent(PanelEvent pe, std::string_view name, UIPanelBase* panel) {
    Ev::EventSet<uint64_t>* bus = Bus("EventAgent.fireEvent");
    if (!bus) return;
    FirePanelEvent(*bus, pe, name, panel);
    // A subscriber of the named panel may have torn the application down.
    if ((bus = Bus("EventAgent.fireEvent"))) FirePanelEvent(*bus, pe, ALL_PANEL, panel);
}

}  // namespace BF
