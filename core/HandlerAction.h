/*
 * Packs a callable and up to three values into a pooled IHandler<bool>. Create takes an instance
 * from Buff and fills it through Reset, OnCall invokes it, and Recycle hands it back, after which
 * the caller must not touch it.
 */
#pragma once
// HandlerAction<Ts...>: a frame callback that runs an action once. OnCall
// returns false whether the action succeeded or threw.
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
class HandlerAction final : public IHandler<bool> {
    static_assert(sizeof...(Ts) <= 3, "a handler binds at most three values");

public:
    using Fn = std::function<void(Ts...)>;

    static PoolPtr<HandlerAction> Create(Fn f, Ts... values) {
        PoolPtr<HandlerAction> h(Buff<HandlerAction>::Get().release());
        h->Reset(std::move(f), std::move(values)...);
        return h;
    }
    void Reset(Fn f, Ts... values) {
        fun = std::move(f);
        // Engages obj even with no bound values, since CallBound dereferences it whenever fun is
        // set.
        obj.emplace(std::move(values)...);
    }
    HandlerAction& Describe(std::string_view text) {
        info.assign(text);
        return *this;
    }

    bool OnCall() override {
        // An empty fun is skipped; CallBound is noexcept and logs what the callback throws.
        if (fun) detail::CallBound(fun, obj);
        return false;
    }
    void Recycle() override { Buff<HandlerAction>::Free(std::unique_ptr<HandlerAction>(this)); }
    std::string DebugInfo() override { return Utility::GetDelegateInfo(fun, info); }

    Fn fun;
    std::optional<std::tuple<Ts...>> obj;

private:
    void Free() override {
        // Drops the callable and the values, and with them whatever they own.
        fun = nullptr;
        obj.reset();
        info.clear();
    }
    std::string info;
};

}  // namespace BF
