#pragma once
// zel::RefMethodInfo: calls on a method the caller has already looked up.
// Whatever the call raises is logged and gives null.
#include <span>

#include "app/host/ILObjects.h"
#include "app/host/RefType.h"
#include "runtime/Type.h"

namespace zel {

class RefMethodInfo {
public:
    static rt::Object InvokeMethod(const rt::MethodInfo* method, const rt::Object& instance,
                                   std::span<const rt::Object> args);
    // Up to nine separate arguments, through a pooled array.
    template <detail::CallArg... A>
        requires(sizeof...(A) <= 9)
    static rt::Object InvokeMethod(const rt::MethodInfo* method, const rt::Object& instance, A&&... a) {
        return ::IL::WithArgs([&](std::span<const rt::Object> args) { return InvokeMethod(method, instance, args); },
                              std::forward<A>(a)...);
    }
};

}  // namespace zel
