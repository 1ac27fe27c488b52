#include "app/host/CacheType.h"

#include "app/host/ILHelp.h"
#include "core/log/Log.h"

namespace zel {

void CacheType::type(const rt::Type* t) {
    if (t == type_) return;
    type_ = t;
    methods_.clear();
    properties_.clear();
    fields_.clear();
    ctors_.clear();
    default_ctor = nullptr;
    is_default_ctor = false;
    serializes.clear();
    hasSerializes_ = false;
}

const rt::ConstructorInfo* CacheType::GetCtor() {
    if (is_default_ctor) return default_ctor;
    is_default_ctor = true;
    try {
        default_ctor = type_ ? type_->GetDefaultConstructor() : nullptr;
    } catch (...) {
        Log::Error("type:{0} ctor error!", type_ ? type_->FullName() : std::string("null"));
        Log::Exception(std::current_exception());
    }
    return default_ctor;
}

const rt::ConstructorInfo* CacheType::GetCtor(const rt::Type* parameterType) {
    for (const Ctor& c : ctors_)
        if (c.param == parameterType) return c.ctor;
    const rt::ConstructorInfo* found = nullptr;
    if (type_)
        for (const rt::Type* p = parameterType; p && !found; p = p->BaseType()) {
            const rt::Type* one[] = {p};
            found = type_->GetConstructor(one);
        }
    ctors_.push_back({parameterType, found});
    return found;
}

const rt::MethodInfo* CacheType::GetMethodInfo(const rt::Type* type, std::string_view name) {
    return type ? type->GetMethod(name) : nullptr;
}

template <class M, class Find>
const M* CacheType::Lookup(detail::NameMap<M>& map, std::string_view name, Find find) {
    if (auto it = map.find(name); it != map.end()) return it->second;
    // The registry's lookups already walk the base chain.
    const M* m = type_ ? find(name) : nullptr;
    map.emplace(std::string(name), m);
    return m;
}

const rt::MethodInfo* CacheType::GetMethod(std::string_view name) {
    return Lookup(methods_, name, [this](std::string_view n) { return GetMethodInfo(type_, n); });
}
const rt::PropertyInfo* CacheType::GetProperty(std::string_view name) {
    return Lookup(properties_, name, [this](std::string_view n) { return type_->GetProperty(n); });
}
const rt::FieldInfo* CacheType::GetField(std::string_view name) {
    return Lookup(fields_, name, [this](std::string_view n) { return type_->GetField(n); });
}

const std::vector<const rt::FieldInfo*>& CacheType::GetSerializeField() {
    if (!hasSerializes_) {
        hasSerializes_ = true;
        if (type_) IL::Help::GetSerializeField(type_, serializes, Flags);
    }
    return serializes;
}

}  // namespace zel
