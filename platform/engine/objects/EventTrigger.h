#pragma once
// The event-trigger component: a list of entries, each a trigger type and an
// event that receives the UI event's data. The UI controls and the UI event
// system raise it (Raise); code and hot code attach listeners to its entries.
//
// BaseEventData is the root of the UI event data ("OrrinEngine.EventSystems.
// BaseEventData"); the UI event system's pointer and axis data extend it.
// Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/Component.h"
#include "engine/objects/Event.h"
#include "runtime/Object.h"

namespace engine {

class BaseEventData : public rt::Instance {
public:
    // Marks the event as handled; later handlers may look at it.
    void Use() noexcept { used_ = true; }
    bool used() const noexcept { return used_; }
    void Reset() noexcept { used_ = false; }

private:
    bool used_ = false;
};

enum class EventTriggerType : int32_t {
    PointerEnter = 0,
    PointerExit = 1,
    PointerDown = 2,
    PointerUp = 3,
    PointerClick = 4,
    Drag = 5,
    Drop = 6,
    Scroll = 7,
    UpdateSelected = 8,
    Select = 9,
    Deselect = 10,
    Move = 11,
    InitializePotentialDrag = 12,
    BeginDrag = 13,
    EndDrag = 14,
    Submit = 15,
    Cancel = 16,
};

class EventTrigger : public Behaviour {
public:
    using TriggerEvent = Event<rt::Ref<BaseEventData>>;
    struct Entry {
        EventTriggerType eventID = EventTriggerType::PointerClick;
        TriggerEvent callback;
    };

    // The entries in order; an entry keeps its address while it is listed.
    std::vector<std::shared_ptr<Entry>>& triggers() noexcept { return triggers_; }
    const std::vector<std::shared_ptr<Entry>>& triggers() const noexcept { return triggers_; }

    // Invokes the event of every entry of `type`, in order, with `data`.
    // Entries added meanwhile wait for the next raise.
    void Raise(EventTriggerType type, const rt::Ref<BaseEventData>& data);

private:
    std::vector<std::shared_ptr<Entry>> triggers_;
};

}  // namespace engine
