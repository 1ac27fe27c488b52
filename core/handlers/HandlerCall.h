#pragma once
// The shared body of every handler: the bound callback and values, the call
// inside a catch-all (an exception is logged), the description for log lines
// and the way back to the pool. Each handler class adds its setter and the
// result of its OnCall.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/containers/Buff.h"
#include "core/handlers/IHandler.h"
#include "core/log/Log.h"
#include "core/util/UtilityDelegate.h"

namespace BF::detail {

// Self: the handler class; Interface: what it implements; R: the callback's
// result (void for actions, bool for predicates).
template <class Self, class Interface, class R, class... Ts>
class BoundHandler : public Interface {
    static_assert(sizeof...(Ts) <= 3, "a handler binds at most three values");

public:
    using Fn = std::function<R(Ts...)>;

    // An instance from the pool of Self, bound to `f` and `values`.
    static PoolPtr<Self> Create(Fn f, Ts... values) {
        PoolPtr<Self> h(Buff<Self>::Get().release());
        h->Bind(std::move(f), std::move(values)...);
        return h;
    }
    // Replaces the type-derived description in DebugInfo ("Class.Method").
    Self& Describe(std::string_view text) {
        info.assign(text);
        return static_cast<Self&>(*this);
    }
    std::string DebugInfo() override { return Utility::GetDelegateInfo(fun, info); }
    void Recycle() override { Buff<Self>::Free(std::unique_ptr<Self>(static_cast<Self*>(this))); }

    Fn fun;
    std::optional<std::tuple<Ts...>> obj;  // the bound values

protected:
    void Bind(Fn f, Ts... values) {
        fun = std::move(f);
        obj.emplace(std::move(values)...);
    }
    // The predicate's result, or true for an action that returned; false
    // without a callback, without values to call it with (a callback stored
    // straight into `fun`), or when it threw.
    bool Call() noexcept {
        if (!fun) return false;
        if constexpr (sizeof...(Ts) > 0) {
            if (!obj) return false;
        }
        try {
            if constexpr (std::is_void_v<R>) {
                Invoke();
                return true;
            } else {
                return Invoke();
            }
        } catch (...) {
            Log::Exception(std::current_exception());
            return false;
        }
    }
    void Free() override {
        fun = nullptr;
        obj.reset();
        info.clear();
    }

private:
    R Invoke() {
        if constexpr (sizeof...(Ts) == 0) return fun();
        else return std::apply(fun, *obj);
    }
    std::string info;
};

}  // namespace BF::detail
