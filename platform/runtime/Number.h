#pragma once
// Rounding and the parse rules of numbers and booleans in text (invariant
// culture). Every TryParse returns false and leaves `out` unchanged on failure;
// none of them throws.
#include <cstdint>
#include <string_view>

namespace rt {

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double RoundHalfEven(double value);
// The same at `digits` decimals (clamped to 0..15): the value is scaled by
// 10^digits, rounded half to even and scaled back (1.125 -> 1.12), so a tie
// is judged on the scaled double, not on the decimal text.
double RoundHalfEven(double value, int digits);
// Nearest integer, halves away from zero (2.5 -> 3, -2.5 -> -3).
double RoundHalfAwayFromZero(double value);
// The engine's RoundToInt: half to even, then to int. NaN and values outside
// the int range give INT32_MIN, as the x86 conversion does.
int32_t RoundToInt(double value);

// Integers: optional white space, one optional '+' or '-', decimal digits,
// optional white space. Anything else, or a value out of range, fails. For the
// unsigned types "-0" is accepted as 0.
bool TryParseSByte(std::string_view text, int8_t& out);
bool TryParseByte(std::string_view text, uint8_t& out);
bool TryParseInt16(std::string_view text, int16_t& out);
bool TryParseUInt16(std::string_view text, uint16_t& out);
bool TryParseInt32(std::string_view text, int32_t& out);
bool TryParseUInt32(std::string_view text, uint32_t& out);
bool TryParseInt64(std::string_view text, int64_t& out);
bool TryParseUInt64(std::string_view text, uint64_t& out);

// Floating point: optional white space, one optional sign, digits with ','
// group separators allowed among the integer digits, one optional '.', an
// optional exponent (e/E, optional sign, digits), optional white space; at
// least one digit. "Infinity", "-Infinity" and "NaN" (exact case, white space
// around) are accepted. The result is correctly rounded; a value too large for
// the type fails, one too small becomes zero.
bool TryParseSingle(std::string_view text, float& out);
bool TryParseDouble(std::string_view text, double& out);

// "True" or "False" in any case, with white space around.
bool TryParseBool(std::string_view text, bool& out);

// White space of the parse rules: tab, line feed, vertical tab, form feed,
// carriage return and space.
constexpr bool IsParseWhiteSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace rt
