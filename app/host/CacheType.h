#pragma once
// CacheType: the reflection cache of one type. Member lookups by name are
// remembered per member kind (misses included), constructor lookups per
// parameter type, and the serializable field list is made once. Main thread.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/Type.h"

namespace zel {

namespace detail {
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
struct NameEq {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};
// Name to member (null for a remembered miss); looked up without copying the name.
template <class M>
using NameMap = std::unordered_map<std::string, const M*, NameHash, NameEq>;
}  // namespace detail

class CacheType {
public:
    // Member-lookup filter: instance, static, public and non-public members.
    static constexpr int Flags = 60;

    struct Ctor {
        const rt::Type* param = nullptr;
        const rt::ConstructorInfo* ctor = nullptr;
    };

    explicit CacheType(const rt::Type* type) : type_(type) {}

    const rt::Type* type() const noexcept { return type_; }
    // Pointing the cache at another type forgets everything cached so far.
    void type(const rt::Type* t);

    // The parameterless constructor (public or not), looked up once.
    const rt::ConstructorInfo* GetCtor();
    // A one-parameter constructor taking `parameterType`, else one taking the
    // nearest base class of it; remembered per parameter type.
    const rt::ConstructorInfo* GetCtor(const rt::Type* parameterType);

    // The first declared method of the name, on the type or its bases,
    // whatever its parameters.
    static const rt::MethodInfo* GetMethodInfo(const rt::Type* type, std::string_view name);
    const rt::MethodInfo* GetMethod(std::string_view name);
    const rt::PropertyInfo* GetProperty(std::string_view name);
    const rt::FieldInfo* GetField(std::string_view name);

    // The fields the tagged serializer stores, in field order; made on first call.
    const std::vector<const rt::FieldInfo*>& GetSerializeField();
    const std::vector<const rt::FieldInfo*>& Serializes() { return GetSerializeField(); }

    const std::vector<Ctor>& Ctors() const noexcept { return ctors_; }

private:
    template <class M, class Find>
    const M* Lookup(detail::NameMap<M>& map, std::string_view name, Find find);

    const rt::Type* type_;
    detail::NameMap<rt::MethodInfo> methods_;
    detail::NameMap<rt::PropertyInfo> properties_;
    detail::NameMap<rt::FieldInfo> fields_;
    std::vector<Ctor> ctors_;
    const rt::ConstructorInfo* default_ctor = nullptr;
    bool is_default_ctor = false;
    std::vector<const rt::FieldInfo*> serializes;
    bool hasSerializes_ = false;
};

}  // namespace zel
