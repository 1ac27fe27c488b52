#pragma once
// HandlerFunc<Ts...>: a frame callback that runs a predicate each frame until
// it returns false or throws.
#include <utility>

#include "core/handlers/HandlerCall.h"
#include "core/handlers/IHandler.h"

namespace BF {

template <class... Ts>
class HandlerFunc final : public detail::BoundHandler<HandlerFunc<Ts...>, IHandler<bool>, bool, Ts...> {
    using Base = detail::BoundHandler<HandlerFunc<Ts...>, IHandler<bool>, bool, Ts...>;

public:
    using typename Base::Fn;

    void Reset(Fn f, Ts... values) { this->Bind(std::move(f), std::move(values)...); }
    bool OnCall() override { return this->Call(); }
};

}  // namespace BF
