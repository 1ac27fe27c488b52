#pragma once
// Descriptions of callbacks and types for log lines.
//
// A C++ callable carries no target object and no method name, so a callback is
// described from its type: a lambda by the function it was written in
// ("Class.Method"), a function object by its type's short name and
// "operator()", a function pointer by its signature and "Invoke". A caller can
// give its own description ("TimerMgr.OnTick") instead.
#include <functional>
#include <string>
#include <string_view>
#include <typeinfo>

namespace Utility {

// The readable full name of a type, with "." between scopes ("BF.TimerData").
std::string GetNativeTypeName(const std::type_info& type);
// The name without its scopes ("TimerData").
std::string GetNativeShortTypeName(const std::type_info& type);

// "method target:{0} {1}.{2}": {0} is "null" (a C++ callable exposes no
// target), {1}.{2} the callable's class and method as above, or `description`
// when one is given. "null" when there is no callable.
std::string GetDelegateInfo(const std::type_info* callable, std::string_view description = {});

template <class Sig>
std::string GetDelegateInfo(const std::function<Sig>& fun, std::string_view description = {}) {
    return GetDelegateInfo(fun ? &fun.target_type() : nullptr, description);
}

}  // namespace Utility
