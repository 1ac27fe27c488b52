#pragma once
// TS::Handler<Ts...>: work posted to an action queue, bound to 0 to 3 values.
// It may be created on any thread and is called and recycled on the thread
// that drains the queue, so its pool is the locked form from the start; the
// handler itself is used by one thread at a time.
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

namespace BF::TS {

template <class... Ts>
class Handler : public IHandler {
    static_assert(sizeof...(Ts) <= 3, "a handler binds at most three values");

public:
    static constexpr bool kLockedPool = true;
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
    std::optional<std::tuple<Ts...>> obj;

private:
    std::string info;
};

}  // namespace BF::TS
