/*
 * Delivers a UI event to the entries of its type and registers the trigger's types with the
 * runtime. Raise picks the matching entries, and each entry's Event then runs its own listeners
 * and reports those that throw, so one failure doesn't stop the later entries.
 */
#include "engine/objects/EventTrigger.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"

namespace engine {

void EventTrigger::Raise(EventTriggerType type, const rt::Ref<BaseEventData>& data) {
    // The copied shared pointers also keep each entry alive, so a listener that removes its own
    // entry doesn't destroy the Event whose Invoke is still running.
    std::vector<std::shared_ptr<Entry>> entries = triggers_;  // listeners may add or remove entries
    for (const std::shared_ptr<Entry>& e : entries)
        if (e && e->eventID == type) e->callback.Invoke(data);
}

}  // namespace engine

DURU_REGISTER_TYPES(RegisterEventTrigger) {
    using namespace engine;
    rt::Class<BaseEventData>(m, "OrrinEngine.EventSystems.BaseEventData");
    rt::Enum<EventTriggerType>(m, "OrrinEngine.EventSystems.EventTriggerType")
        .Value("PointerEnter", EventTriggerType::PointerEnter)
        .Value("PointerExit", EventTriggerType::PointerExit)
        .Value("PointerDown", EventTriggerType::PointerDown)
        .Value("PointerUp", EventTriggerType::PointerUp)
        .Value("PointerClick", EventTriggerType::PointerClick)
        .Value("Drag", EventTriggerType::Drag)
        .Value("Drop", EventTriggerType::Drop)
        .Value("Scroll", EventTriggerType::Scroll)
        .Value("UpdateSelected", EventTriggerType::UpdateSelected)
        .Value("Select", EventTriggerType::Select)
        .Value("Deselect", EventTriggerType::Deselect)
        .Value("Move", EventTriggerType::Move)
        .Value("InitializePotentialDrag", EventTriggerType::InitializePotentialDrag)
        .Value("BeginDrag", EventTriggerType::BeginDrag)
        .Value("EndDrag", EventTriggerType::EndDrag)
        .Value("Submit", EventTriggerType::Submit)
        .Value("Cancel", EventTriggerType::Cancel);
    ComponentClass<EventTrigger>(m, "OrrinEngine.EventSystems.EventTrigger").Base<Behaviour>();
}
