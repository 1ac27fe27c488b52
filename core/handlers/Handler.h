#pragma once
// Handler<Ts...>: a timer callback bound to 0 to 3 values, from Buff.
//
//     BF::PoolPtr<BF::IHandler<>> h = BF::Handler<int>::Create(f, 7);
//     h->OnCall();   // f(7)
//     h.reset();     // recycled
#include <utility>

#include "core/handlers/HandlerCall.h"
#include "core/handlers/IHandler.h"

namespace BF {

template <class... Ts>
class Handler : public detail::BoundHandler<Handler<Ts...>, IHandler<>, void, Ts...> {
    using Base = detail::BoundHandler<Handler<Ts...>, IHandler<>, void, Ts...>;

public:
    using typename Base::Fn;

    void Set(Fn f, Ts... values) { this->Bind(std::move(f), std::move(values)...); }
    void OnCall() override { this->Call(); }
    using Base::Free;
};

}  // namespace BF
