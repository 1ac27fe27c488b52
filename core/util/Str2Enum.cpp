/*
 * Turns text into a value of a runtime enum type. Number-like text goes through ParseInt, other
 * text through the enum's own name parser, and either result is handed to the type's EnumValue.
 * Failures travel as exceptions to the one catch in To, which logs them and falls through to the
 * second error line and the int 0.
 */
#include "core/util/Str2Enum.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "core/log/Log.h"
#include "runtime/Number.h"
#include "runtime/Type.h"
#include "runtime/TypeErrors.h"

namespace {

bool IsIntegerText(std::string_view s) {
    if (!s.empty() && s.front() == '-') s.remove_prefix(1);
    while (!s.empty() && rt::IsParseWhiteSpace(s.back())) s.remove_suffix(1);
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

int64_t ParseInt(std::string_view str) {
    int32_t v = 0;
    if (rt::TryParseInt32(str, v)) return v;
    // The parse has already failed here, so text made only of digits must be out of range:
    // "3000000000" overflows, while "12x" or a lone "-" is a format error.
    if (IsIntegerText(str)) throw std::overflow_error("Value was either too large or too small for an Int32.");
    throw rt::FormatError("Input string was not in a correct format.");
}

}  // namespace

rt::Object Str2Enum::To(std::string_view str, const rt::Type* type) {
    // Comes before the type checks, so empty text logs nothing even when the type is null.
    if (str.empty()) return rt::Object(int32_t{0});
    try {
        if (!type) throw rt::ArgumentException("Value cannot be null. (Parameter 'enumType')");
        if (!type->Enum()) throw rt::ArgumentException("Type provided must be an Enum.");
        const char first = str.front();
        const int64_t value = (first >= '0' && first <= '9') || first == '-' ? ParseInt(str) : type->Enum()->Parse(str);
        return type->EnumValue(value);
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
    Log::Error(std::string("type:")
                   .append(type ? std::string_view(type->Name()) : std::string_view("null"))
                   .append(" not find ")
                   .append(str)
                   .append("!"));
    return rt::Object(int32_t{0});
}
