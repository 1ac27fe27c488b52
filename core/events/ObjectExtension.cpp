/*
 * Finds script hosts on scene objects and attaches callbacks to event triggers and plain UI
 * events. The component overloads reduce their argument to a scene object and pass it on, so the
 * liveness test and the lookup sit in the scene-object forms that fill a list. The trigger
 * overloads go through GetEntry, which finds or makes the entry, and then hook the callback onto
 * that entry. A dead trigger therefore logs once, in GetEntry, and comes back as a null listener.
 */
#include "core/events/ObjectExtension.h"

namespace BF {

namespace {
// A dead component maps to null, which the scene-object overloads treat like a dead object: the
// list comes out empty and nothing is logged here.
const engine::SceneObject* ObjectOf(const engine::Component* c) {
    return engine::IsAlive(c) ? c->sceneObject() : nullptr;
}
}  // namespace

void ObjectExtension::GetILScriptors(const engine::SceneObject* go, std::vector<zel::ILScriptor*>& ils) {
    // Cleared before the liveness test, so a reused list can't keep hosts from an earlier call
    // when the object is gone.
    ils.clear();
    if (engine::IsAlive(go)) go->GetComponents(ils);
}
void ObjectExtension::GetILScriptors(const engine::Component* go, std::vector<zel::ILScriptor*>& ils) {
    GetILScriptors(ObjectOf(go), ils);
}
std::vector<zel::ILScriptor*> ObjectExtension::GetILScriptors(const engine::SceneObject* go) {
    std::vector<zel::ILScriptor*> out;
    GetILScriptors(go, out);
    return out;
}
std::vector<zel::ILScriptor*> ObjectExtension::GetILScriptors(const engine::Component* go) {
    return GetILScriptors(ObjectOf(go));
}

void ObjectExtension::GetILScriptorsInChildren(const engine::SceneObject* go, bool includeInactive,
                                               std::vector<zel::ILScriptor*>& ils) {
    ils.clear();
    if (engine::IsAlive(go)) go->GetComponentsInChildren(ils, includeInactive);
}
void ObjectExtension::GetILScriptorsInChildren(const engine::Component* go, bool includeInactive,
                                               std::vector<zel::ILScriptor*>& ils) {
    GetILScriptorsInChildren(ObjectOf(go), includeInactive, ils);
}
std::vector<zel::ILScriptor*> ObjectExtension::GetILScriptorsInChildren(const engine::SceneObject* go,
                                                                        bool includeInactive) {
    std::vector<zel::ILScriptor*> out;
    GetILScriptorsInChildren(go, includeInactive, out);
    return out;
}
std::vector<zel::ILScriptor*> ObjectExtension::GetILScriptorsInChildren(const engine::Component* go,
                                                                        bool includeInactive) {
    return GetILScriptorsInChildren(ObjectOf(go), includeInactive);
}

// Searches in list order and skips null slots. The trigger's list holds the entry through a
// shared_ptr, so the raw pointer returned survives growth of that list but must not be used after
// the entry is removed from it.
engine::EventTrigger::Entry* ObjectExtension::GetEntry(engine::EventTrigger* trigger, engine::EventTriggerType ett) {
    if (!engine::IsAlive(trigger)) {
        Log::Error("ObjectExtension.GetEntry: no event trigger");
        return nullptr;
    }
    for (const auto& e : trigger->triggers())
        if (e && e->eventID == ett) return e.get();
    auto entry = std::make_shared<engine::EventTrigger::Entry>();
    entry->eventID = ett;
    trigger->triggers().push_back(entry);
    return entry.get();
}

ObjectExtension::TriggerEvent::Listener ObjectExtension::AddListener(engine::EventTrigger* trigger,
                                                                     engine::EventTriggerType ett,
                                                                     TriggerEvent::Function call) {
    engine::EventTrigger::Entry* e = GetEntry(trigger, ett);
    return e ? e->callback.AddListener(std::move(call)) : nullptr;
}

ObjectExtension::TriggerEvent::Listener ObjectExtension::AddListener(engine::EventTrigger* trigger,
                                                                     engine::EventTriggerType ett,
                                                                     TriggerEvent::Function call, int count) {
    engine::EventTrigger::Entry* e = GetEntry(trigger, ett);
    return e ? AddListener<rt::Ref<engine::BaseEventData>>(e->callback, std::move(call), count) : nullptr;
}

ObjectExtension::TriggerEvent::Listener ObjectExtension::SetListener(engine::EventTrigger* trigger,
                                                                     engine::EventTriggerType ett,
                                                                     TriggerEvent::Function call) {
    engine::EventTrigger::Entry* e = GetEntry(trigger, ett);
    return e ? SetListener<rt::Ref<engine::BaseEventData>>(e->callback, std::move(call)) : nullptr;
}

ObjectExtension::TriggerEvent::Listener ObjectExtension::SetListener(engine::EventTrigger* trigger,
                                                                     engine::EventTriggerType ett,
                                                                     TriggerEvent::Function call, int count) {
    engine::EventTrigger::Entry* e = GetEntry(trigger, ett);
    if (!e) return nullptr;
    // Clearing comes first, or it would take the new listener away too. With a null `call` nothing
    // is added afterwards: the entry is left without run-time listeners and the caller gets the
    // shared do-nothing one.
    e->callback.RemoveAllListeners();
    return AddListener<rt::Ref<engine::BaseEventData>>(e->callback, std::move(call), count);
}

engine::Event<>::Listener ObjectExtension::SetListener(engine::Event<>& f, engine::Event<>::Function call) {
    f.RemoveAllListeners();
    // RemoveAllListeners leaves persistent listeners in place, so these are silenced through their
    // state. They stay in the list and keep their indices.
    for (int i = 0, n = f.GetPersistentEventCount(); i < n; ++i)
        f.SetPersistentListenerState(i, engine::ListenerState::Off);
    return f.AddListener(std::move(call));
}

}  // namespace BF
