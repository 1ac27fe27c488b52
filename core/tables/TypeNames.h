#pragma once
// The names a table reader reports a C++ cell type by: the registry's names
// when the type is registered ("Int32", "System.Int32"), else the C++ name.
#include <string>
#include <typeinfo>

#include "runtime/Collections.h"
#include "runtime/Object.h"
#include "runtime/Type.h"

namespace BF::detail {

template <class T>
concept HasRuntimeType = requires { rt::Boxing<std::remove_cvref_t<T>>::GetType(); };

template <class T>
const rt::Type* RuntimeTypeOrNull() {
    if constexpr (HasRuntimeType<T>) return rt::TypeOf<T>();
    else return nullptr;
}

// "Int32" for System.Int32; the C++ name after its last "::" otherwise.
template <class T>
std::string ShortTypeName() {
    if (const rt::Type* t = RuntimeTypeOrNull<T>()) return t->Name();
    std::string name = rt::detail::Demangle(typeid(T).name());
    const size_t angle = name.find('<');
    const size_t colon = name.rfind("::", angle);
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// The full name of a dictionary from K to V ("System.Collections.Generic.
// Dictionary`2[[...]]" when both are registered).
template <class K, class V, class Dict>
std::string DictionaryTypeName() {
    const rt::Type* k = RuntimeTypeOrNull<K>();
    const rt::Type* v = RuntimeTypeOrNull<V>();
    if (k && v) {
        if (const rt::Type* d = rt::DictionaryTypeOf(k, v)) return d->FullName();
    }
    return rt::detail::Demangle(typeid(Dict).name());
}

}  // namespace BF::detail
