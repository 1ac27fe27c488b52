#pragma once
// Messages by name. A component class lists the messages it answers in a
// table of name -> member function, made once per class:
//
//   const engine::MessageTable* messageTable() const override {
//       static const engine::MessageTable table =
//           engine::MessageTable::Builder<Door>(Behaviour::messageTable())
//               .Add("Open", &Door::Open)           // void Open()
//               .Add("Damage", &Door::Damage)       // void Damage(float)
//               .Add("Hit", &Door::Hit)             // void Hit(int, std::string)
//               .Add("Any", &Door::Any)             // void Any(std::span<const rt::Object>)
//               .Build();
//       return &table;
//   }
//
// A message carries any number of boxed arguments. A handler takes none (the
// arguments are ignored), the first one as rt::Object, all of them as a span,
// or typed arguments that the message's must match in number and exactly in
// type (as unboxing checks them).
//
// Names are interned once into a MessageName, so a send by MessageName looks
// its handler up by index and allocates nothing. The engine raises the
// hierarchy messages below itself; other engine parts raise theirs (a canvas
// group its change) with SceneObject::SendMessage / BroadcastMessage.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runtime/Object.h"

namespace engine {

class Component;

enum class SendMessageOptions { RequireReceiver, DontRequireReceiver };

// An interned message name; 0 is none.
struct MessageName {
    uint32_t id = 0;

    constexpr MessageName() = default;
    constexpr explicit MessageName(uint32_t i) : id(i) {}
    // The name's id, made on first use.
    static MessageName Of(std::string_view name);
    // The name's id when it was ever made, else none.
    static MessageName Find(std::string_view name) noexcept;
    std::string_view text() const noexcept;
    explicit operator bool() const noexcept { return id != 0; }
    friend constexpr bool operator==(MessageName, MessageName) = default;
};

// The messages the engine raises about the hierarchy. Each reaches the
// components of active objects only, disabled ones included.
namespace messages {
// To the object and its subtree, before its parent changes and after (once
// the activation that the move causes has run).
inline constexpr MessageName OnBeforeTransformParentChanged{1};
inline constexpr MessageName OnTransformParentChanged{2};
// To an object whose children changed: one added, removed or moved in order.
inline constexpr MessageName OnTransformChildrenChanged{3};
// To an object whose rect transform's size changed.
inline constexpr MessageName OnRectTransformDimensionsChange{4};
// To an object whose rect transform is about to be replaced by a plain one.
inline constexpr MessageName OnRectTransformRemoved{5};
// To the object and its subtree when a canvas group there changed.
inline constexpr MessageName OnCanvasGroupChanged{6};
// To an animator's object after a step advanced its playing state (the
// animated values are applied by then).
inline constexpr MessageName OnDidApplyAnimationProperties{7};
}  // namespace messages

class MessageTable {
public:
    // Returns false when the arguments do not fit the handler.
    using Handler = std::function<bool(Component& target, std::span<const rt::Object> args)>;

    // Looks the name up in this table, then in the tables it extends.
    const Handler* Find(MessageName name) const noexcept {
        for (const MessageTable* t = this; t; t = t->base_)
            if (name.id < t->byId_.size() && t->byId_[name.id]) return &t->byId_[name.id];
        return nullptr;
    }
    const Handler* Find(std::string_view name) const noexcept { return Find(MessageName::Find(name)); }

    template <class T>
    class Builder;

private:
    std::vector<Handler> byId_;  // by MessageName id; empty where this table has none
    const MessageTable* base_ = nullptr;
};

template <class T>
class MessageTable::Builder {
public:
    explicit Builder(const MessageTable* base = nullptr) { table_.base_ = base; }
    Builder& Add(std::string_view name, void (T::*fn)()) {
        return Put(name, [fn](Component& c, std::span<const rt::Object>) {
            (static_cast<T&>(c).*fn)();
            return true;
        });
    }
    Builder& Add(std::string_view name, void (T::*fn)(const rt::Object&)) {
        return Put(name, [fn](Component& c, std::span<const rt::Object> a) {
            (static_cast<T&>(c).*fn)(a.empty() ? rt::Object() : a[0]);
            return true;
        });
    }
    Builder& Add(std::string_view name, void (T::*fn)(std::span<const rt::Object>)) {
        return Put(name, [fn](Component& c, std::span<const rt::Object> a) {
            (static_cast<T&>(c).*fn)(a);
            return true;
        });
    }
    template <class... A>
        requires(sizeof...(A) > 0 && (!std::is_same_v<std::decay_t<A>, rt::Object> && ...) &&
                 !(sizeof...(A) == 1 && (std::is_same_v<std::decay_t<A>, std::span<const rt::Object>> && ...)))
    Builder& Add(std::string_view name, void (T::*fn)(A...)) {
        return Put(name, [fn](Component& c, std::span<const rt::Object> a) {
            if (a.size() != sizeof...(A)) return false;
            return Call<A...>(static_cast<T&>(c), fn, a, std::index_sequence_for<A...>{});
        });
    }
    MessageTable Build() { return std::move(table_); }

private:
    template <class... A, size_t... I>
    static bool Call(T& target, void (T::*fn)(A...), std::span<const rt::Object> a, std::index_sequence<I...>) {
        if (!(a[I].template Is<std::decay_t<A>>() && ...)) return false;
        (target.*fn)(a[I].template As<std::decay_t<A>>()...);
        return true;
    }
    Builder& Put(std::string_view name, Handler h) {
        uint32_t id = MessageName::Of(name).id;
        if (id >= table_.byId_.size()) table_.byId_.resize(id + 1);
        table_.byId_[id] = std::move(h);
        return *this;
    }
    MessageTable table_;
};

}  // namespace engine
