/*
 * Turns text into boxed enum values and lists an enum's values from its rt metadata. To hands over
 * to the global ::Str2Enum, while the TryParse pair does its own work: the text-first form deals
 * with empty and numeric text and passes names to the type-first form, which compares them
 * exactly.
 */
#include "app/host/Str2Enum.h"

#include <algorithm>

#include "core/util/Str2Enum.h"
#include "runtime/Format.h"
#include "runtime/Number.h"
#include "runtime/TypeErrors.h"

namespace zel {

rt::Object Str2Enum::To(std::string_view str, const rt::Type* type) { return ::Str2Enum::To(str, type); }

bool Str2Enum::TryParse(std::string_view value, const rt::Type* type, rt::Object& result) {
    result = rt::Object();
    if (value.empty()) return false;
    // Empty text has already returned false, so a type that is no enum raises only for non-empty
    // text.
    if (!type || !type->Enum()) throw rt::ArgumentException("Type provided must be an Enum.");
    const char first = value.front();
    if ((first >= '0' && first <= '9') || first == '-') {
        int32_t v = 0;
        // Text that begins like a number but does not parse raises here; it is not retried as a
        // name.
        if (!rt::TryParseInt32(value, v)) throw rt::FormatError("Input string was not in a correct format.");
        result = type->EnumValue(v);
        return true;
    }
    return TryParse(type, value, result);
}

bool Str2Enum::TryParse(const rt::Type* type, std::string_view value, rt::Object& ev) {
    ev = rt::Object();
    if (!type || !type->Enum()) return false;
    for (const rt::EnumInfo::Entry& e : type->Enum()->Entries())
        if (e.name == value) {
            ev = type->EnumValue(e.value);
            return true;
        }
    return false;
}

std::vector<rt::Object> Str2Enum::GetEnumValues(const rt::Type* type) {
    std::vector<rt::Object> values;
    if (!type || !type->Enum()) return values;
    for (const rt::EnumInfo::Entry& e : type->Enum()->Entries()) values.push_back(type->EnumValue(e.value));
    return values;
}

int32_t Str2Enum::GetMaxEnumValue(const rt::Type* type) {
    int32_t max = 0;
    if (!type || !type->Enum()) return max;
    for (const rt::EnumInfo::Entry& e : type->Enum()->Entries()) max = std::max(max, int32_t(e.value));
    return max;
}

}  // namespace zel
