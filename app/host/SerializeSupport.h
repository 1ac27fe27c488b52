#pragma once
// What the serializer's codecs need of the runtime beyond the registry's
// type questions: nesting bounds, access to containers and enums held in a
// boxed value, and creation of defaults, each through the registry's own
// calls (capacity constructors, checked access, enum integers).
#include <cstdint>
#include <string_view>

#include "runtime/Collections.h"
#include "runtime/Object.h"
#include "runtime/Type.h"

namespace zel::detail {

// Nested values (object forms, lists, dictionaries, polymorphic and `object`
// values) deeper than this fail to read or write with an error, so damaged
// bytes or an object that holds itself cannot exhaust the stack.
inline constexpr int kMaxNesting = 64;
// Type descriptors of `object` values nest at most this deep.
inline constexpr int kMaxDescriptorNesting = 16;

class NestingGuard {
public:
    NestingGuard();
    ~NestingGuard();
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

// The list or array a value holds, else null.
rt::IList* ListOf(const rt::Object& value) noexcept;
// The dictionary a value holds, else null.
rt::Dictionary* DictionaryOf(const rt::Object& value) noexcept;
// An empty list of the closed list type with room for `capacity` elements.
rt::Object MakeList(const rt::Type* listType, int32_t capacity);
// An empty dictionary of the closed dictionary type.
rt::Object MakeDictionary(const rt::Type* dictionaryType, int32_t capacity);
// An array of `length` default elements.
rt::Object MakeArray(const rt::Type* elementType, int32_t length);

// The 32-bit value of a boxed enum (or int32).
int32_t EnumToInt(const rt::Object& value);
// A value of the enum type, named or not: the 32 bits cut to the enum's
// underlying type (an unsigned enum's top bit comes back from a negative value).
rt::Object IntToEnum(const rt::Type* enumType, int32_t value);

// The default instance of a type (zel::IL::Help::Create; an empty object for
// System.Object).
rt::Object CreateDefault(const rt::Type* type);
// A type by the full name the bytes carry: the hot-type registry first, then
// the runtime's registry (System.DateTime, arrays, closed generics). A miss
// gives null, logged as "type:{0} not find!" unless `quiet`.
const rt::Type* FindType(std::string_view fullName, bool quiet);
// Whether the type is the engine's base object class or derives from it
// (a field declared as the base class holds a reference like any other).
bool IsEngineObjectType(const rt::Type* type);

}  // namespace zel::detail
