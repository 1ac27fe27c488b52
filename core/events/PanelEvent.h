#pragma once
// Panel notifications on the application's bus. A panel event is published
// under EventKey::Create(pe, name) with the panel, as a UIPanelBase*, as its
// one argument; typed subscribers take UIPanelBase*. The UI framework defines
// UIPanelBase and implements IPanelEventSource on it.
#include <cstdint>
#include <string_view>

namespace BF {

enum class PanelEvent : int32_t {
    Open = 0,
    Close = 1,
};

class UIPanelBase;

namespace Ev {
template <class T>
class EventSet;
}

// The panel base as an event source.
class IPanelEventSource {
public:
    // The name its events are published under: the panel's type name.
    virtual std::string_view eventType() const = 0;
    // The panel itself, the argument its subscribers receive.
    virtual UIPanelBase* eventPanel() = 0;

protected:
    ~IPanelEventSource() = default;
};

// Fires `pe` for `name` on `bus` with `panel` as the argument.
void FirePanelEvent(Ev::EventSet<uint64_t>& bus, PanelEvent pe, std::string_view name, UIPanelBase* panel);
// The same under the panel's own type name.
void FirePanelEvent(Ev::EventSet<uint64_t>& bus, PanelEvent pe, IPanelEventSource& panel);

}  // namespace BF
