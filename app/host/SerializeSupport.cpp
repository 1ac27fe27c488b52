/*
 * Helpers the codecs share: a nesting count that bounds recursion, creation of containers and
 * defaults, enum conversion and type lookup. Creation and conversion report a bad type by
 * throwing, while a failed type lookup gives null and leaves the decision to the caller.
 */
#include "app/host/SerializeSupport.h"

#include <stdexcept>
#include <string>

#include "app/host/ILHelp.h"
#include "core/log/Log.h"
#include "engine/objects/Object.h"
#include "runtime/Collections.h"
#include "runtime/Registry.h"
#include "runtime/Type.h"

namespace zel::detail {

namespace {
// One count for each thread, so values being handled on one thread don't use up the depth of
// another.
thread_local int t_nesting = 0;
}

NestingGuard::NestingGuard() {
    // Tested before the count goes up, because a constructor that throws gets no destructor call
    // to take it down again. With a limit of 64, the 64th nested guard still passes and the 65th
    // throws.
    if (t_nesting >= kMaxNesting)
        throw std::length_error("serializer: values nested deeper than " + std::to_string(kMaxNesting));
    ++t_nesting;
}
NestingGuard::~NestingGuard() { --t_nesting; }

rt::IList* ListOf(const rt::Object& value) noexcept { return rt::AsIList(value); }

rt::Dictionary* DictionaryOf(const rt::Object& value) noexcept { return rt::AsDictionary(value); }

namespace {
// Makes a closed list or dictionary through its (int capacity) constructor.
rt::Object MakeByCapacity(const rt::Type* type, int32_t capacity, const char* what) {
    if (!type) throw rt::MissingMemberException(std::string("no ") + what + " type to make: null");
    static const rt::Type* const intType = rt::TypeOf<int32_t>();
    const rt::Type* params[] = {intType};
    const rt::ConstructorInfo* ctor = type->GetConstructor(params);
    if (!ctor) throw rt::MissingMemberException(std::string("no (int capacity) constructor: ") + type->FullName());
    // A negative capacity, such as -1, becomes 0 before it reaches the constructor.
    const rt::Object args[] = {rt::Object(capacity < 0 ? int32_t(0) : capacity)};
    return ctor->Invoke(args);
}
}  // namespace

rt::Object MakeList(const rt::Type* listType, int32_t capacity) { return MakeByCapacity(listType, capacity, "list"); }

rt::Object MakeDictionary(const rt::Type* dictionaryType, int32_t capacity) {
    return MakeByCapacity(dictionaryType, capacity, "dictionary");
}

rt::Object MakeArray(const rt::Type* elementType, int32_t length) {
    // Clamped before the cast, as -1 turned into size_t would ask for an enormous array.
    return rt::Object(rt::Array::New(elementType, size_t(length < 0 ? 0 : length)));
}

int32_t EnumToInt(const rt::Object& value) {
    const rt::Type* t = value.GetType();
    if (value.kind() == rt::ObjectKind::Null) throw rt::NullReferenceException();
    if (t && t->PrimitiveKind() == rt::Prim::Int32) return int32_t(value.RawInt());
    // Keeps the low 32 bits, so an unsigned 4294967295 comes out as -1; IntToEnum takes it from
    // there back to the enum's type.
    return int32_t(rt::EnumToInteger(value));
}

rt::Object IntToEnum(const rt::Type* enumType, int32_t value) {
    if (!enumType || !enumType->IsEnum()) throw rt::InvalidCastException("not an enum type");
    return enumType->EnumFromInteger(rt::Object(value));
}

rt::Object CreateDefault(const rt::Type* type) { return IL::Help::Create(type); }

const rt::Type* FindType(std::string_view fullName, bool quiet) {
    const rt::Type* t = nullptr;
    // A hit that leaves t null counts as a miss and goes on to the runtime's registry. An empty
    // name skips that second lookup and ends as a miss.
    if (IL::Help::TryGetTypeByFullName(fullName, t) && t) return t;
    if (!fullName.empty()) {
        if ((t = rt::Registry::Instance().FindType(fullName))) return t;
    }
    if (!quiet) Log::Error("type:{0} not find!", fullName);
    return nullptr;
}

// The engine-object base itself counts too: a field declared as it holds a
// reference like any other, which the plain-class form would lose.
bool IsEngineObjectType(const rt::Type* type) {
    // Looked up on the first call and kept; a null type gives false.
    static const rt::Type* base = rt::TypeOf<engine::Object>();
    return type && base && (type == base || type->IsSubclassOf(base));
}

}  // namespace zel::detail
