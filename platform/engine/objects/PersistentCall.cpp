/*
 * Turns a stored listener's mode into the one parameter type it passes, then picks the registered
 * instance method that takes it. Both entry points turn down mode numbers outside the enum first,
 * since a mode may come from restored data. They then share ParameterOf, so an error line names
 * the same parameter that the search compared against. The thread's pointer to its innermost
 * running event call is also defined here.
 */
#include "engine/objects/PersistentCall.h"

#include <string>

#include "engine/objects/Event.h"
#include "runtime/Type.h"

namespace engine {

// The innermost running event call of this thread (Event.h).
thread_local constinit const detail::InvokingFrame* detail::g_invoking = nullptr;

namespace {

bool KnownMode(PersistentListenerMode mode) {
    auto m = static_cast<int32_t>(mode);
    return m >= 0 && m <= static_cast<int32_t>(PersistentListenerMode::Bool);
}

// The one parameter a mode passes; null for none.
const rt::Type* ParameterOf(PersistentListenerMode mode, const rt::Type* eventArgument) {
    switch (mode) {
        case PersistentListenerMode::EventDefined: return eventArgument;
        case PersistentListenerMode::Void: return nullptr;
        case PersistentListenerMode::Object: return rt::TypeOf<Object>();
        case PersistentListenerMode::Int: return rt::TypeOf<int32_t>();
        case PersistentListenerMode::Float: return rt::TypeOf<float>();
        case PersistentListenerMode::String: return rt::TypeOf<std::string>();
        case PersistentListenerMode::Bool: return rt::TypeOf<bool>();
    }
    return nullptr;
}

}  // namespace

const rt::MethodInfo* FindListenerMethod(const rt::Type* target, std::string_view name, PersistentListenerMode mode,
                                         const rt::Type* eventArgument, const rt::Type* objectArgument) {
    if (!target || name.empty() || !KnownMode(mode)) return nullptr;
    // Null means no parameter, so EventDefined on an event without an argument binds a
    // parameterless method, just as Void does.
    const rt::Type* wanted = ParameterOf(mode, eventArgument);
    bool none = !wanted;
    const rt::Type* objectBase = rt::TypeOf<Object>();
    for (const rt::MethodInfo* m : target->GetMethods(name)) {
        if (m->IsStatic()) continue;
        const auto& p = m->Parameters();
        if (none) {
            if (p.empty()) return m;
            continue;
        }
        if (p.size() != 1 || !p[0]) continue;
        // With no stored object, any single engine-object parameter fits, and the first such
        // overload in GetMethods order wins.
        if (mode == PersistentListenerMode::Object) {
            // Any engine-object parameter that the stored object fits.
            if (objectBase && objectBase->IsAssignableFrom(p[0]) && (!objectArgument || p[0]->IsAssignableFrom(objectArgument)))
                return m;
        } else if (p[0] == wanted) {
            // Types must be identical here: an Int listener does not bind a method taking a float,
            // as nothing converts the argument.
            return m;
        }
    }
    return nullptr;
}

std::string ListenerParameters(PersistentListenerMode mode, const rt::Type* eventArgument) {
    if (!KnownMode(mode)) return "(with the unknown mode " + std::to_string(static_cast<int32_t>(mode)) + ")";
    const rt::Type* p = ParameterOf(mode, eventArgument);
    return p ? "(" + p->FullName() + ")" : "()";
}

}  // namespace engine
