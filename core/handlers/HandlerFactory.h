#pragma once
// HandlerFactory: frame callbacks from an action (runs once) or a predicate
// (runs while it returns true), bound to 0 to 3 values.
//
//     BF::PoolPtr<BF::IHandler<bool>> h = BF::HandlerFactory::Create([] { ... });
//     auto p = BF::HandlerFactory::Create<int>([](int v) { return v > 0; }, 3);
#include <concepts>
#include <type_traits>
#include <utility>

#include "core/handlers/HandlerAction.h"
#include "core/handlers/HandlerFunc.h"
#include "core/handlers/IHandler.h"

namespace BF {

class HandlerFactory {
public:
    // A callable returning void gives a HandlerAction, one returning a flag a
    // HandlerFunc.
    template <class... Ts, class F>
        requires std::invocable<F&, Ts&...>
    static PoolPtr<IHandler<bool>> Create(F&& f, Ts... values) {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, Ts&...>>)
            return HandlerAction<Ts...>::Create(std::forward<F>(f), std::move(values)...);
        else
            return HandlerFunc<Ts...>::Create(std::forward<F>(f), std::move(values)...);
    }
};

}  // namespace BF
