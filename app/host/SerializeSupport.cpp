#include "app/host/SerializeSupport.h"

#include <stdexcept>
#include <string>

#include "app/host/ILHelp.h"
#include "core/log/Log.h"
#include "engine/objects/Object.h"
#include "runtime/Registry.h"

namespace zel::detail {

namespace {
thread_local int t_nesting = 0;
}

NestingGuard::NestingGuard() {
    if (t_nesting >= kMaxNesting)
        throw std::length_error("serializer: values nested deeper than " + std::to_string(kMaxNesting));
    ++t_nesting;
}
NestingGuard::~NestingGuard() { --t_nesting; }

rt::IList* ListOf(const rt::Object& value) noexcept {
    // Waits for the registry's checked list access; a dynamic cast of the
    // held count is checked the same way.
    if (value.kind() != rt::ObjectKind::Ref) return nullptr;
    return const_cast<rt::IList*>(dynamic_cast<const rt::IList*>(value.Counted()));
}

rt::Dictionary* DictionaryOf(const rt::Object& value) noexcept {
    // Waits for the registry's checked dictionary access.
    if (value.kind() != rt::ObjectKind::Ref) return nullptr;
    return const_cast<rt::Dictionary*>(dynamic_cast<const rt::Dictionary*>(value.Counted()));
}

rt::Object MakeList(const rt::Type* listType, int32_t capacity) {
    // Waits for the (int capacity) constructor of closed list types.
    const rt::Type* element = IL::Help::GetElementByList(listType);
    if (!element) throw rt::MissingMemberException("no list type to make: " + (listType ? listType->FullName() : "null"));
    return rt::Object(rt::List::New(element, size_t(capacity < 0 ? 0 : capacity)));
}

rt::Object MakeDictionary(const rt::Type* dictionaryType, int32_t capacity) {
    // Waits for the (int capacity) constructor of closed dictionary types.
    const rt::Type *key = nullptr, *value = nullptr;
    IL::Help::GetDictionaryKVType(dictionaryType, nullptr, key, value);
    if (!key || !value)
        throw rt::MissingMemberException("no dictionary type to make: " +
                                         (dictionaryType ? dictionaryType->FullName() : "null"));
    return rt::Object(rt::Dictionary::New(key, value, size_t(capacity < 0 ? 0 : capacity)));
}

rt::Object MakeArray(const rt::Type* elementType, int32_t length) {
    return rt::Object(rt::Array::New(elementType, size_t(length < 0 ? 0 : length)));
}

int32_t EnumToInt(const rt::Object& value) {
    // Waits for the registry's enum read-as-integer call.
    const rt::Type* t = value.GetType();
    if (t && (t->IsEnum() || t->PrimitiveKind() == rt::Prim::Int32)) return int32_t(value.RawInt());
    if (value.kind() == rt::ObjectKind::Null) throw rt::NullReferenceException();
    throw rt::InvalidCastException("not an enum value: " + t->FullName());
}

rt::Object IntToEnum(const rt::Type* enumType, int32_t value) {
    // Waits for the registry's enum set-as-integer call.
    if (!enumType || !enumType->IsEnum()) throw rt::InvalidCastException("not an enum type");
    return enumType->EnumValue(value);
}

rt::Object CreateDefault(const rt::Type* type) {
    // Waits for Help::Create("System.Object") giving an empty object.
    if (type == rt::TypeOf<rt::Object>()) return {};
    return IL::Help::Create(type);
}

const rt::Type* FindType(std::string_view fullName, bool quiet) {
    const rt::Type* t = nullptr;
    if (IL::Help::TryGetTypeByFullName(fullName, t) && t) return t;
    if (!fullName.empty()) {
        if ((t = rt::Registry::Instance().FindType(fullName))) return t;
    }
    if (!quiet) Log::Error("type:{0} not find!", fullName);
    return nullptr;
}

bool IsEngineObjectType(const rt::Type* type) {
    static const rt::Type* base = rt::TypeOf<engine::Object>();
    return type && base && type != base && type->IsSubclassOf(base);
}

}  // namespace zel::detail
