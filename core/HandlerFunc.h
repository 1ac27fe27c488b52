/*
 * Wraps a predicate and its bound values in a pooled object whose OnCall passes the predicate's
 * answer to the caller. Create fetches the object from Buff and Reset loads it; Recycle returns
 * it, so the pointer must not be used afterwards.
 */
#pragma once
// HandlerFunc<Ts...>: a frame callback that runs a predicate each frame until
// it returns false or throws.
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
class HandlerFunc final : public IHandler<bool> {
    static_assert(sizeof...(Ts) <= 3, "a handler binds at most three values");

public:
    using Fn = std::function<bool(Ts...)>;

    static PoolPtr<HandlerFunc> Create(Fn f, Ts... values) {
        PoolPtr<HandlerFunc> h(Buff<HandlerFunc>::Get().release());
        h->Reset(std::move(f), std::move(values)...);
        return h;
    }
    void Reset(Fn f, Ts... values) {
        fun = std::move(f);
        // Set together with fun, because CallPredicate dereferences obj without a check.
        obj.emplace(std::move(values)...);
    }
    HandlerFunc& Describe(std::string_view text) {
        info.assign(text);
        return *this;
    }

    // An empty fun answers false, just as a throw does. The tuple is passed as an lvalue, so a
    // bound int 7 is 7 again on the next call.
    bool OnCall() override { return fun ? detail::CallPredicate(fun, obj) : false; }
    void Recycle() override { Buff<HandlerFunc>::Free(std::unique_ptr<HandlerFunc>(this)); }
    std::string DebugInfo() override { return Utility::GetDelegateInfo(fun, info); }

    Fn fun;
    std::optional<std::tuple<Ts...>> obj;

private:
    void Free() override {
        fun = nullptr;
        obj.reset();
        info.clear();
    }
    std::string info;
};

}  // namespace BF
