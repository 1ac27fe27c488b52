#pragma once
// Engine classes in the runtime type registry, and what stored fields need.
//
// Component classes register through ComponentClass, which also teaches the
// engine to make them by registered type (templates and scenes name their
// components by full name):
//
//   engine::ComponentClass<Door>(m, "TQ.Door").Base<engine::Behaviour>()
//       .Field("speed", &Door::speed)                                   // public: stored
//       .Field("hinge", &Door::hinge).NonPublic().Attr<engine::SerializeField>()  // stored
//       .Field("cache", &Door::cache).NonPublic();                      // not stored
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/objects/Component.h"
#include "engine/objects/Event.h"
#include "runtime/Builder.h"

namespace engine {

// Marks a non-public field as stored in templates and scenes.
class SerializeField final : public rt::Attribute {};

// Components that want to hear when their stored fields are read or set.
class IStoredFieldCallbacks {
public:
    virtual ~IStoredFieldCallbacks() = default;
    // Before the fields are read (for a copy or a document).
    virtual void OnBeforeStore() = 0;
    // After the fields are set (instantiate, scene load), before Awake.
    virtual void OnAfterRestore() = 0;
};

using ComponentFactory = std::unique_ptr<Component> (*)();

namespace detail {
void AddComponentFactory(const rt::Type* type, ComponentFactory make);
}
// The maker of a registered component type; null for types without one
// (abstract classes, the engine's own transforms, types not registered
// through ComponentClass).
ComponentFactory FindComponentFactory(const rt::Type* type) noexcept;

template <class T>
rt::Class<T> ComponentClass(rt::ModuleBuilder& m, std::string_view fullName) {
    static_assert(std::is_base_of_v<Component, T>, "ComponentClass needs a component type");
    rt::Class<T> c(m, fullName);
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
        detail::AddComponentFactory(&c.type(), []() -> std::unique_ptr<Component> {
            auto p = std::make_unique<T>();
            p->SetRuntimeTypeGetter(&rt::TypeOf<T>);
            return p;
        });
    }
    return c;
}

// Bindable events as stored fields: each event type a component stores is
// registered once (Event<> is the engine's "OrrinEngine.Events.Event"):
//
//   engine::EventClass<engine::Event<float>>(m, "TQ.Slider+SliderEvent");
//
// Its stored listeners are the field "persistentCalls" (a list of
// "OrrinEngine.Events.PersistentCall"); they are bound by name when the
// event is restored.
namespace detail {
struct EventTypeInfo {
    void (*bind)(void* event);       // binds the stored listeners of the event at that address
    const rt::Type* (*argument)();   // the event's argument type; null for none
};
void AddEventType(const rt::Type* type, EventTypeInfo info);
}  // namespace detail
const detail::EventTypeInfo* FindEventType(const rt::Type* type) noexcept;

template <class E>
rt::Class<E> EventClass(rt::ModuleBuilder& m, std::string_view fullName) {
    rt::Class<E> c(m, fullName);
    c.Field("persistentCalls", E::StoredCalls()).NonPublic().template Attr<SerializeField>();
    detail::AddEventType(&c.type(), {[](void* e) { static_cast<E*>(e)->BindPersistentCalls(); }, &E::ArgumentType});
    return c;
}

// The stored fields of a registered type, in the registry's field order:
// instance fields that are public or carry SerializeField, are not marked
// non-serialized, are not delegates, and whose type can be stored.
const std::vector<const rt::FieldInfo*>& StoredFields(const rt::Type* type);
// Whether values of the type can be stored (numbers, bool, char, strings,
// enums, registered structs, engine objects, serializable classes, and
// arrays and lists of those).
bool IsStorableType(const rt::Type* type);
// Whether the type is the engine's base object class or derives from it.
bool IsEngineObjectType(const rt::Type* type);

}  // namespace engine
