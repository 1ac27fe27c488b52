/*
 * Builds the bus key from the event number and name, then fires it with the panel pointer wrapped
 * as the single argument.
 */
#include "core/events/PanelEvent.h"

#include "core/events/EventKey.h"
#include "core/events/EventSet.h"

namespace BF {

void FirePanelEvent(Ev::EventSet<uint64_t>& bus, PanelEvent pe, std::string_view name, UIPanelBase* panel) {
    bus.fireEvent(EventKey::Create(pe, name), Ev::Arg(panel));
}

void FirePanelEvent(Ev::EventSet<uint64_t>& bus, PanelEvent pe, IPanelEventSource& panel) {
    FirePanelEvent(bus, pe, panel.eventType(), panel.eventPanel());
}

}  // namespace BF
