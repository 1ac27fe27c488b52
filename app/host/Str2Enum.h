#pragma once
// zel::Str2Enum: text to enum value for the serializer's enum-by-name codec
// (the same answers as ::Str2Enum), with parsing that reports success.
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/Object.h"
#include "runtime/Type.h"

namespace zel {

class Str2Enum {
public:
    // The empty text gives the int32 0; a leading digit or '-' a number; else
    // a name (or names joined by ','), case as written. A failure is logged
    // (Log::Exception, then "type:{name} not find {text}!") and gives the int32 0.
    static rt::Object To(std::string_view str, const rt::Type* type);
    // Empty: null and false. A leading digit or '-': the number as a value
    // of `type` and true (a malformed number raises rt::FormatError). Else
    // the name match of the other form.
    static bool TryParse(std::string_view value, const rt::Type* type, rt::Object& result);
    // True with the value when one of the enum's names equals the text exactly.
    static bool TryParse(const rt::Type* type, std::string_view value, rt::Object& ev);
    static std::vector<rt::Object> GetEnumValues(const rt::Type* type);
    // The largest value as int32; 0 when every value is below 0.
    static int32_t GetMaxEnumValue(const rt::Type* type);
    // Nothing is cached; called with the serializer's release.
    static void Release() {}
};

}  // namespace zel
