#pragma once
// TS::Handler<Ts...>: work posted to an action queue, bound to 0 to 3 values.
// It may be created on any thread and is called and recycled on the thread
// that drains the queue, so its pool is the locked form from the start; the
// handler itself is used by one thread at a time.
#include <utility>

#include "core/handlers/HandlerCall.h"
#include "core/handlers/IHandler.h"

namespace BF::TS {

template <class... Ts>
class Handler : public BF::detail::BoundHandler<Handler<Ts...>, IHandler, void, Ts...> {
    using Base = BF::detail::BoundHandler<Handler<Ts...>, IHandler, void, Ts...>;

public:
    static constexpr bool kLockedPool = true;
    using typename Base::Fn;

    void Set(Fn f, Ts... values) { this->Bind(std::move(f), std::move(values)...); }
    void OnCall() override { this->Call(); }
    using Base::Free;
};

}  // namespace BF::TS
