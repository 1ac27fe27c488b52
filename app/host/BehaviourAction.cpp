/*
 * Routes engine messages to the delegates that hot-update code stores in the fields. The two
 * message lists in the header are expanded here into the overrides, the by-name handlers, the
 * message table and the field registration, so a name added to a list reaches them all. Both
 * delivery paths end in Call.
 */
#include "app/host/BehaviourAction.h"

#include <exception>
#include <vector>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"

namespace zel {

void BehaviourAction::Call(const rt::Ref<rt::Delegate>& action, std::span<const rt::Object> args) {
    if (!action) return;
    rt::Ref<rt::Delegate> keep = action;  // the delegate may replace its own field
    std::vector<rt::Object> all;
    all.reserve(args.size() + 1);
    // The component goes first: OnApplicationPause(true) invokes the delegate with {component,
    // true}.
    all.push_back(engine::Box(this));
    all.insert(all.end(), args.begin(), args.end());
    try {
        keep->Invoke(all);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

// The empty leading Object keeps the array legal for messages without arguments, as C++ has no
// zero-length arrays; subspan(1) drops it again. Update thus passes an empty span,
// OnApplicationFocus a span of one.
#define ZEL_CALL(name, params, args)                 \
    void BehaviourAction::name params {              \
        const rt::Object values[] = {rt::Object() , ZEL_UNPACK args}; \
        Call(name##Action, std::span<const rt::Object>(values).subspan(1)); \
    }
// Strips the parentheses around a list entry's arguments. Defining it after ZEL_CALL works because
// macros expand at the point of use.
#define ZEL_UNPACK(...) __VA_ARGS__
ZEL_BEHAVIOUR_CALLS(ZEL_CALL)
#undef ZEL_UNPACK
#undef ZEL_CALL

#define ZEL_HANDLER(name) \
    void BehaviourAction::Handle##name(std::span<const rt::Object> args) { Call(name##Action, args); }
ZEL_BEHAVIOUR_MESSAGES(ZEL_HANDLER)
#undef ZEL_HANDLER

const engine::MessageTable* BehaviourAction::messageTable() const {
    static const engine::MessageTable table = [] {
        engine::MessageTable::Builder<BehaviourAction> b(nullptr);
#define ZEL_ADD(name) b.Add(#name, &BehaviourAction::Handle##name);
        ZEL_BEHAVIOUR_MESSAGES(ZEL_ADD)
#undef ZEL_ADD
        return b.Build();
    }();
    return &table;
}

// Scans a list built once and shared by all instances. Names outside ZEL_BEHAVIOUR_MESSAGES, such
// as Update, give false even when their delegate is set.
bool BehaviourAction::AnswersMessage(engine::MessageName name) const {
    using Field = rt::Ref<rt::Delegate> BehaviourAction::*;
    static const std::vector<std::pair<engine::MessageName, Field>> fields = [] {
        std::vector<std::pair<engine::MessageName, Field>> v;
#define ZEL_ADD(name) v.emplace_back(engine::MessageName::Of(#name), &BehaviourAction::name##Action);
        ZEL_BEHAVIOUR_MESSAGES(ZEL_ADD)
#undef ZEL_ADD
        return v;
    }();
    for (const auto& [n, f] : fields)
        if (n == name) return static_cast<bool>(this->*f);
    return false;
}

}  // namespace zel

DURU_REGISTER_TYPES(RegisterBehaviourAction) {
    using zel::BehaviourAction;
    rt::Class<BehaviourAction> c = engine::ComponentClass<BehaviourAction>(m, "zel.BehaviourAction");
    c.Base<engine::Behaviour>();
// Variadic because entries of this list also carry parameters and arguments, which registration
// ignores.
#define ZEL_FIELD(name, ...) c.Field(#name "Action", &BehaviourAction::name##Action);
    ZEL_BEHAVIOUR_CALLS(ZEL_FIELD)
#undef ZEL_FIELD
#define ZEL_FIELD(name) c.Field(#name "Action", &BehaviourAction::name##Action);
    ZEL_BEHAVIOUR_MESSAGES(ZEL_FIELD)
#undef ZEL_FIELD
}
