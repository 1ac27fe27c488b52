/*
 * Turns three engine messages about an element's rectangle and parent into calls of assignable
 * actions. A listener asks Get for the relay, which finds or adds the component, and then assigns
 * the actions it needs. The message table routes each engine message to a private handler, and the
 * handlers run their action through Call, so an exception in a listener does not travel back into
 * the engine's dispatch. Each event holds a single action, so assigning one replaces the previous
 * one.
 */
#include "ui/screen/RectTransformEvent.h"

#include <exception>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/Message.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Registry.h"

namespace BF {

RectTransformEvent* RectTransformEvent::Get(engine::RectTransform* rect) {
    if (!rect || !engine::IsAlive(rect) || !rect->sceneObject()) {
        Log::Error("RectTransformEvent.Get: no rect transform");
        return nullptr;
    }
    engine::SceneObject* go = rect->sceneObject();
    // An existing relay is handed out again, so callers for the same element share its three
    // actions and can overwrite each other's.
    if (auto* e = go->GetComponent<RectTransformEvent>()) return e;
    return go->AddComponent<RectTransformEvent>();
}

void RectTransformEvent::DestroyRTE(engine::RectTransform* rect) {
    if (!rect || !engine::IsAlive(rect) || !rect->sceneObject()) return;
    if (auto* e = rect->sceneObject()->GetComponent<RectTransformEvent>())
        engine::Object::DestroyImmediate(e);
}

// An action that was not assigned is skipped without a log line. The text in what serves only to
// name the failing action in the log.
void RectTransformEvent::Call(const std::function<void()>& action, const char* what) {
    if (!action) return;
    // A copy: the action may replace itself (a fitter moving to another target).
    std::function<void()> run = action;
    try {
        run();
    } catch (const std::exception& e) {
        Log::Error("RectTransformEvent.{0}: {1}", what, e.what());
    } catch (...) {
        Log::Error("RectTransformEvent.{0}: unknown exception", what);
    }
}

void RectTransformEvent::OnRectTransformDimensionsChange() {
    Call(onRectTransformDimensionsChange, "onRectTransformDimensionsChange");
}
void RectTransformEvent::OnBeforeTransformParentChanged() {
    Call(onBeforeTransformParentChanged, "onBeforeTransformParentChanged");
}
void RectTransformEvent::OnTransformParentChanged() {
    Call(onTransformParentChanged, "onTransformParentChanged");
}

const engine::MessageTable* RectTransformEvent::messageTable() const {
    using namespace engine;
    // Built on the first call and shared by all instances. It starts from Behaviour's table, so
    // the base entries are kept beside these three.
    static const MessageTable table =
        MessageTable::Builder<RectTransformEvent>(Behaviour::messageTable())
            .Add(messages::OnRectTransformDimensionsChange.text(),
                 &RectTransformEvent::OnRectTransformDimensionsChange)
            .Add(messages::OnBeforeTransformParentChanged.text(),
                 &RectTransformEvent::OnBeforeTransformParentChanged)
            .Add(messages::OnTransformParentChanged.text(), &RectTransformEvent::OnTransformParentChanged)
            .Build();
    return &table;
}

DURU_REGISTER_TYPES(RegisterRectTransformEvent) {
    engine::ComponentClass<RectTransformEvent>(m, "BF.RectTransformEvent")
        .Base<engine::Behaviour>()
        .StaticMethod(
            "Get",
            +[](engine::Handle<engine::RectTransform> r) {
                return engine::Handle<RectTransformEvent>(RectTransformEvent::Get(r.get()));
            })
        .StaticMethod(
            "DestroyRTE",
            +[](engine::Handle<engine::RectTransform> r) { RectTransformEvent::DestroyRTE(r.get()); });
}

}  // namespace BF
