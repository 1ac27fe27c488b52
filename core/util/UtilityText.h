#pragma once
// Texts for logs and screens: address lists, durations, byte sizes, type
// names and object descriptions.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/util/UtilityDelegate.h"
#include "runtime/Format.h"

namespace rt {
class Object;
class Type;
}  // namespace rt

namespace Utility {

// The pieces between commas, empty ones left out.
std::vector<std::string> SplitURL(std::string_view text);
// One element → itself, none → "", more → joined with ','.
std::string UnionURL(const std::vector<std::string>& urls);

// Seconds as "s" / "00:ss" (below a minute, the flag chooses), "mm:ss" or
// "hh:mm:ss"; numbers in at least two digits.
std::string TimeToText(int64_t time, bool showMiniute);
// "hh:mm" of a count of seconds.
std::string TimeToHHmmText(int64_t time);

// "1024 b", "1.5k", "1.00m".
std::string ToMb(int64_t bytes);

// The namespace the engine registers its types under, whose names are shown whole.
inline constexpr std::string_view EngineRootNamespace = "OrrinEngine";

// A type's name for logs, from its registered names (namespace, short name,
// full name): "Ns.Name" for a type in a namespace, the full name (engine
// types, types without a namespace) otherwise; a generic instance without a
// namespace, "Pool`1[[Ns.Outer+Item, Mod]]", reads "Pool<Ns.Outer.Item>".
std::string GetTypeName(std::string_view nameSpace, std::string_view name, std::string_view fullName);
// The same for a registered type; "null" without one.
std::string GetTypeName(const rt::Type* type);

// "null" for a null object, else "type:{short type name} value:{its text}".
std::string GetTargetInfo(const rt::Object& target);

// The same for a C++ object; a value without a text form is shown by its
// full type name.
template <class T>
std::string GetTargetInfo(const T* target) {
    if (!target) return "null";
    const std::type_info& type = typeid(*target);  // the dynamic type of a polymorphic object
    if constexpr (std::is_same_v<T, std::string>)
        return "type:string value:" + *target;
    else if constexpr (std::is_constructible_v<rt::FormatArg, const T&>)
        return rt::Format("type:{0} value:{1}", GetNativeShortTypeName(type), *target);
    else
        return rt::Format("type:{0} value:{1}", GetNativeShortTypeName(type), GetNativeTypeName(type));
}

}  // namespace Utility
