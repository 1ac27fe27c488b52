#pragma once
// Handler<Ts...>: a timer callback bound to 0 to 3 values, from Buff.
//
//     BF::PoolPtr<BF::IHandler<>> h = BF::Handler<int>::Create(f, 7);
//     h->OnCall();   // f(7)
//     h.reset();     // recycled
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/Buff.h"
#include "core/HandlerCall.h"
#include "core/IHandler.h"
#include "core/UtilityDelegate.h"

namespace BF {

template <class... Ts>
class Handler : public IHandler<> {
    static_assert(sizeof...(Ts) <= 3, "a handler binds at most three values");

public:
    using Fn = std::function<void(Ts...)>;

    static PoolPtr<Handler> Create(Fn f, Ts... values) {
        PoolPtr<Handler> h(Buff<Handler>::Get().release());
        h->Set(std::move(f), std::move(values)...);
        return h;
    }
    void Set(Fn f, Ts... values) {
        fun = std::move(f);
        obj.emplace(std::move(values)...);
    }
    // Replaces the type-derived description in DebugInfo ("Class.Method").
    Handler& Describe(std::string_view text) {
        info.assign(text);
        return *this;
    }

    void OnCall() override {
        if (fun) detail::CallBound(fun, obj);
    }
    std::string DebugInfo() override { return Utility::GetDelegateInfo(fun, info); }
    void Recycle() override { Buff<Handler>::Free(std::unique_ptr<Handler>(this)); }
    void Free() override {
        fun = nullptr;
        obj.reset();
        info.clear();
    }

    Fn fun;
    std::optional<std::tuple<Ts...>> obj;  // the bound values

private:
    std::string info;
};

}  // namespace BF
