#pragma once
// Stored listeners of bindable events (Event.h): a target object, a method
// name and an argument, kept as data in templates and scenes and bound by
// name through the runtime registry's methods when the event is restored.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/objects/Object.h"

namespace rt {
class MethodInfo;
class Type;
}  // namespace rt

namespace engine {

enum class ListenerState { Off = 0, RuntimeOnly = 1 };

// What a stored listener passes to its method.
enum class PersistentListenerMode : int32_t {
    EventDefined = 0,  // the event's own argument (none for an event without one)
    Void = 1,          // nothing
    Object = 2,        // objectArgument
    Int = 3,           // intArgument
    Float = 4,         // floatArgument
    String = 5,        // stringArgument
    Bool = 6,          // boolArgument
};

struct PersistentCall {
    Handle<Object> target;
    std::string methodName;
    PersistentListenerMode mode = PersistentListenerMode::EventDefined;
    ListenerState callState = ListenerState::RuntimeOnly;
    Handle<Object> objectArgument;
    int32_t intArgument = 0;
    float floatArgument = 0;
    std::string stringArgument;
    bool boolArgument = false;
};

// The instance method named `name` of `target` (a registered type, bases
// included) whose parameters fit `mode`: `eventArgument` is the event's
// argument type (null for none), `objectArgument` the type of the stored
// object argument (null when it is empty). Null when there is none.
const rt::MethodInfo* FindListenerMethod(const rt::Type* target, std::string_view name, PersistentListenerMode mode,
                                         const rt::Type* eventArgument, const rt::Type* objectArgument);
// "(System.Int32)", "()": the parameters a stored listener looks for, for error lines.
std::string ListenerParameters(PersistentListenerMode mode, const rt::Type* eventArgument);

}  // namespace engine
