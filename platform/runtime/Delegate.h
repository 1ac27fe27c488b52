#pragma once
// Delegates: a callable with an optional target, callable with boxed
// arguments and printable as "method target:{0} {1}.{2}". Registered type
// "System.MulticastDelegate" (its base is "System.Delegate").
#include <functional>
#include <span>
#include <string>

#include "runtime/Type.h"

namespace rt {

class Delegate final : public Instance {
public:
    using Fn = std::function<Object(std::span<const Object>)>;

    // A registered method, bound to `target` (ignored for a static method).
    static Ref<Delegate> Bind(const MethodInfo* method, Object target = {});
    // A C++ callable; `declaringType` and `method` are the names it prints under.
    static Ref<Delegate> FromFunction(Fn fn, std::string declaringType, std::string method, Object target = {});

    Object Invoke(std::span<const Object> args) const;
    template <class... A>
    Object Call(A&&... a) const {
        if constexpr (sizeof...(A) == 0) {
            return Invoke({});
        } else {
            const Object args[] = {Object(std::forward<A>(a))...};
            return Invoke(args);
        }
    }

    const Object& Target() const noexcept { return target_; }
    const MethodInfo* Method() const noexcept { return method_; }
    const std::string& MethodName() const noexcept { return methodName_; }
    const std::string& DeclaringTypeName() const noexcept { return declaringName_; }

    // "method target:{0} {1}.{2}": {0} TargetInfo of the target, {1} the
    // declaring type's short name, {2} the method name.
    std::string Describe() const;
    // "null" without a target, else "type:{0} value:{1}" (short type name, text form).
    static std::string TargetInfo(const Object& target);

private:
    Delegate() = default;
    const MethodInfo* method_ = nullptr;
    Fn fn_;
    Object target_;
    std::string declaringName_;
    std::string methodName_;
};

}  // namespace rt
