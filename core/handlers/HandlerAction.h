#pragma once
// HandlerAction<Ts...>: a frame callback that runs an action once. OnCall
// returns false whether the action succeeded or threw.
#include <utility>

#include "core/handlers/HandlerCall.h"
#include "core/handlers/IHandler.h"

namespace BF {

template <class... Ts>
class HandlerAction final : public detail::BoundHandler<HandlerAction<Ts...>, IHandler<bool>, void, Ts...> {
    using Base = detail::BoundHandler<HandlerAction<Ts...>, IHandler<bool>, void, Ts...>;

public:
    using typename Base::Fn;

    void Reset(Fn f, Ts... values) { this->Bind(std::move(f), std::move(values)...); }
    bool OnCall() override {
        this->Call();
        return false;
    }
};

}  // namespace BF
