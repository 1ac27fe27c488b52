#pragma once
// Calls of the panel system's hot-fix hooks: a set hook receives the instance
// boxed as an engine object and the method's arguments boxed; its result is
// converted to the method's result. A hook that throws is logged with the
// hook's name and the method returns its default.
#include <exception>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/log/Log.h"
#include "engine/objects/Object.h"
#include "runtime/Delegate.h"

namespace BF::PanelHooks {

template <class R>
R FromResult(const rt::Object& result) {
    if constexpr (std::is_void_v<R>) {
        return;
    } else if constexpr (std::is_pointer_v<R>) {
        using T = std::remove_pointer_t<R>;
        return dynamic_cast<T*>(engine::UnboxObject(result));
    } else {
        if (result.IsNull() || !result.template Is<R>()) return R{};
        return result.template As<R>();
    }
}

template <class T>
rt::Object BoxArg(T&& v) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, rt::Object>) {
        return std::forward<T>(v);
    } else if constexpr (std::is_pointer_v<D> && std::is_base_of_v<engine::Object, std::remove_pointer_t<D>>) {
        return engine::Box(v);
    } else {
        return rt::Object(std::forward<T>(v));
    }
}

// True when the hook was set (and called): the method returns `out` then.
template <class R, class Self, class... A>
bool Run(const rt::Ref<rt::Delegate>& hook, std::string_view name, R* out, Self* self, A&&... args) {
    if (!hook) return false;
    // A copy, so a hook that clears or replaces itself keeps running.
    rt::Ref<rt::Delegate> h = hook;
    try {
        const rt::Object boxed[] = {engine::Box(self), BoxArg(std::forward<A>(args))...};
        rt::Object result = h->Invoke(boxed);
        if constexpr (!std::is_void_v<R>) {
            if (out) *out = FromResult<R>(result);
        }
    } catch (const std::exception& e) {
        Log::Error("{0} hook error!", std::string(name));
        Log::Exception(e);
        if constexpr (!std::is_void_v<R>) {
            if (out) *out = R{};
        }
    } catch (...) {
        Log::Error("{0} hook error!", std::string(name));
        if constexpr (!std::is_void_v<R>) {
            if (out) *out = R{};
        }
    }
    return true;
}

}  // namespace BF::PanelHooks
