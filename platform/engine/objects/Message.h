#pragma once
// Messages by name. A component class lists the messages it answers in a
// table of name -> member function, made once per class:
//
//   const engine::MessageTable* messageTable() const override {
//       static const engine::MessageTable table =
//           engine::MessageTable::Builder<Door>(Behaviour::messageTable())
//               .Add("Open", &Door::Open)           // void Open()
//               .Add("Damage", &Door::Damage)       // void Damage(float)
//               .Build();
//       return &table;
//   }
//
// A handler takes no argument, the boxed rt::Object, or one typed argument
// that the message's argument must hold exactly (as unboxing checks it).
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "runtime/Object.h"

namespace engine {

class Component;

enum class SendMessageOptions { RequireReceiver, DontRequireReceiver };

class MessageTable {
public:
    // Returns false when the argument does not fit the handler.
    using Handler = std::function<bool(Component& target, const rt::Object& arg)>;

    // Looks the name up in this table, then in the tables it extends.
    const Handler* Find(std::string_view name) const;

    template <class T>
    class Builder;

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, Handler, Hash, std::equal_to<>> handlers_;
    const MessageTable* base_ = nullptr;
};

template <class T>
class MessageTable::Builder {
public:
    explicit Builder(const MessageTable* base = nullptr) { table_.base_ = base; }
    Builder& Add(std::string name, void (T::*fn)()) {
        return Put(std::move(name), [fn](Component& c, const rt::Object&) {
            (static_cast<T&>(c).*fn)();
            return true;
        });
    }
    Builder& Add(std::string name, void (T::*fn)(const rt::Object&)) {
        return Put(std::move(name), [fn](Component& c, const rt::Object& a) {
            (static_cast<T&>(c).*fn)(a);
            return true;
        });
    }
    template <class A>
        requires(!std::is_same_v<std::decay_t<A>, rt::Object>)
    Builder& Add(std::string name, void (T::*fn)(A)) {
        return Put(std::move(name), [fn](Component& c, const rt::Object& a) {
            using V = std::decay_t<A>;
            if (!a.Is<V>()) return false;
            (static_cast<T&>(c).*fn)(a.As<V>());
            return true;
        });
    }
    MessageTable Build() { return std::move(table_); }

private:
    Builder& Put(std::string name, Handler h) {
        table_.handlers_[std::move(name)] = std::move(h);
        return *this;
    }
    MessageTable table_;
};


}  // namespace engine
