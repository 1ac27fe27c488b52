/*
 * Rounds doubles and parses numbers and booleans from text without using the locale. The integer
 * parsers share ParseInteger, which builds an unsigned magnitude under a limit chosen by the sign,
 * and ParseSigned or ParseUnsigned turns it into the target type. The floating-point parsers let
 * ScanFloat check the grammar and produce a cleaned copy, which std::from_chars then converts.
 * Results reach `out` only once the whole text has been accepted, and no state is kept between
 * calls.
 */
#include "runtime/Number.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace rt {

// Starts from the floor and steps up when the rest is above one half, or is one half and the floor
// is odd. For -2.5 the floor is -3 and the rest 0.5; -3 is odd, so the result is -2. NaN and
// infinities fail both tests and come back unchanged.
double RoundHalfEven(double value) {
    double f = std::floor(value);
    double diff = value - f;  // exact for every finite double
    if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0.0)) f += 1.0;
    // A zero result takes the sign of the input, so -0.3 gives -0.0.
    return f == 0.0 ? std::copysign(0.0, value) : f;
}

// The clamp keeps `digits` inside the table. The magnitude test below is written negated so that
// NaN, like the infinities, returns unchanged.
double RoundHalfEven(double value, int digits) {
    static constexpr double kPower10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (digits < 0) digits = 0;
    if (digits > 15) digits = 15;
    // Past 1e16 a double has no fraction left to round.
    if (!(std::fabs(value) < 1e16)) return value;
    double p = kPower10[digits];
    // The product stays below 1e31, so scaling cannot overflow. 1.005 at two decimals becomes
    // 100.49999999999999, rounds to 100 and gives 1.0.
    return RoundHalfEven(value * p) / p;
}

double RoundHalfAwayFromZero(double value) {
    return std::round(value);
}

int32_t RoundToInt(double value) {
    double r = RoundHalfEven(value);
    // Tested after rounding: 2147483647.4 still fits, while 2147483647.5 rounds up to 2147483648
    // and does not. The negated form also catches NaN. Casting such values directly would be
    // undefined behaviour.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(r);
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns a view into the caller's text; text of white space only gives an empty view.
std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsParseWhiteSpace(s[b])) ++b;
    while (e > b && IsParseWhiteSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Parses sign and digits into a magnitude no larger than `limit` (positive)
// or `negLimit` (negative).
bool ParseInteger(std::string_view text, uint64_t limit, uint64_t negLimit, bool& negative,
                  uint64_t& magnitude) {
    std::string_view s = Trim(text);
    size_t i = 0;
    negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // Empty text and a lone sign end here.
    if (i == s.size()) return false;
    const uint64_t max = negative ? negLimit : limit;
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        if (!IsDigit(s[i])) return false;
        unsigned d = unsigned(s[i] - '0');
        // Tests before multiplying, so `v` cannot wrap even for 64-bit limits. With a limit of 127
        // and v = 12, the digit 7 passes since (127 - 7) / 10 = 12, but 8 fails since (127 - 8) /
        // 10 = 11. The first half keeps max - d from wrapping when the limit is 0.
        if (d > max || v > (max - d) / 10) return false;
        v = v * 10 + d;
    }
    magnitude = v;
    return true;
}

// The negative limit is one larger than the positive one, as two's complement needs: 128 against
// 127 for int8_t.
template <class T>
bool ParseSigned(std::string_view text, T& out) {
    constexpr uint64_t max = uint64_t(std::numeric_limits<T>::max());
    bool neg;
    uint64_t m;
    if (!ParseInteger(text, max, max + 1, neg, m)) return false;
    // Subtracting 1 before negating lets the minimum through without signed overflow: m = 128
    // gives -127 - 1 = -128. For "-0" the subtraction wraps to -1, and 1 - 1 gives 0.
    out = neg ? T(-int64_t(m - 1) - 1) : T(m);
    return true;
}

// A negative limit of 0 accepts "-0" and refuses "-1" at its first nonzero digit.
template <class T>
bool ParseUnsigned(std::string_view text, T& out) {
    bool neg;
    uint64_t m;
    if (!ParseInteger(text, std::numeric_limits<T>::max(), 0, neg, m)) return false;
    out = T(m);
    return true;
}

// Checks the float grammar and rewrites the number without sign and group
// separators for from_chars. `magnitude` is the decimal position of the first
// significant digit (> 0 for values of 1 and more).
enum class Scan { Fail, Number, PositiveInfinity, NegativeInfinity, NaN };

Scan ScanFloat(std::string_view text, bool& negative, std::string& norm, int64_t& magnitude) {
    std::string_view s = Trim(text);
    // The names are matched before a sign is taken off, so "+Infinity" and "-NaN" fail later for
    // want of digits.
    if (s == "Infinity") return Scan::PositiveInfinity;
    if (s == "-Infinity") return Scan::NegativeInfinity;
    if (s == "NaN") return Scan::NaN;
    size_t i = 0;
    negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    bool digits = false, point = false;
    // Leading zeros are not counted: "0012" has 2 integer digits, and "0.0012" has 2 leading
    // fraction zeros.
    int64_t intDigits = 0, leadingFracZeros = 0;
    bool significant = false;
    norm.clear();
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (IsDigit(c)) {
            digits = true;
            if (c != '0') significant = true;
            if (!point) {
                if (significant) ++intDigits;
            } else if (!significant) {
                ++leadingFracZeros;
            }
            norm += c;
        } else if (c == '.' && !point) {
            point = true;
            norm += '.';
        } else if (c == ',' && digits && !point) {
            // Separators are dropped without checking group sizes, so "1,2,3" reads as 123. A
            // comma before the first digit or after the point ends the scan and fails.
            continue;
        } else {
            break;
        }
    }
    if (!digits) return Scan::Fail;
    int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // `i` moves on only if the exponent has a digit; for "1e" or "1e+" it stays on the 'e' and
        // the full-length test below fails.
        size_t j = i + 1;
        bool negExp = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) negExp = s[j++] == '-';
        if (j < s.size() && IsDigit(s[j])) {
            norm += negExp ? "e-" : "e";
            for (; j < s.size() && IsDigit(s[j]); ++j) {
                norm += s[j];
                // Stops growing at 10 digits so that a long exponent cannot overflow. `norm` still
                // gets all its digits.
                if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[j] - '0');
            }
            if (negExp) exponent = -exponent;
            i = j;
        }
    }
    if (i != s.size()) return Scan::Fail;
    if (norm[0] == '.') norm.insert(norm.begin(), '0');
    // "0.0012e5" gives -2 + 5 = 3, which fits its value of 120.
    magnitude = (intDigits > 0 ? intDigits : -leadingFracZeros) + exponent;
    return Scan::Number;
}

template <class T>
bool ParseFloat(std::string_view text, T& out) {
    bool negative;
    std::string norm;
    int64_t magnitude = 0;
    switch (ScanFloat(text, negative, norm, magnitude)) {
        case Scan::Fail:
            return false;
        case Scan::PositiveInfinity:
            out = std::numeric_limits<T>::infinity();
            return true;
        case Scan::NegativeInfinity:
            out = -std::numeric_limits<T>::infinity();
            return true;
        case Scan::NaN:
            out = std::numeric_limits<T>::quiet_NaN();
            return true;
        case Scan::Number:
            break;
    }
    T v{};
    // Parsing straight into T rounds once; going through double could round a float twice.
    auto r = std::from_chars(norm.data(), norm.data() + norm.size(), v);
    // from_chars reports too large and too small with the same code, so `magnitude` decides:
    // "1e400" gives 401 and fails, "1e-400" gives -399 and becomes zero.
    if (r.ec == std::errc::result_out_of_range) {
        if (magnitude > 0) return false;  // overflow
        v = 0;                            // underflow
    } else if (r.ec != std::errc() || r.ptr != norm.data() + norm.size() || std::isinf(v)) {
        return false;
    }
    // The sign comes last, so "-0" and a negative underflow give -0.0.
    out = negative ? -v : v;
    return true;
}

// Folds ASCII letters only; other bytes must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// The type of `out` selects T and with it the limits in all of these wrappers.
bool TryParseSByte(std::string_view t, int8_t& out) {
    return ParseSigned(t, out);
}
bool TryParseByte(std::string_view t, uint8_t& out) {
    return ParseUnsigned(t, out);
}
bool TryParseInt16(std::string_view t, int16_t& out) {
    return ParseSigned(t, out);
}
bool TryParseUInt16(std::string_view t, uint16_t& out) {
    return ParseUnsigned(t, out);
}
bool TryParseInt32(std::string_view t, int32_t& out) {
    return ParseSigned(t, out);
}
bool TryParseUInt32(std::string_view t, uint32_t& out) {
    return ParseUnsigned(t, out);
}
bool TryParseInt64(std::string_view t, int64_t& out) {
    return ParseSigned(t, out);
}
// The limit is the largest uint64_t itself, so the test before each multiplication is what detects
// overflow; there is no wider type behind it.
bool TryParseUInt64(std::string_view t, uint64_t& out) {
    return ParseUnsigned(t, out);
}

// The range is that of float: "1e39" fails here and passes in TryParseDouble.
bool TryParseSingle(std::string_view t, float& out) {
    return ParseFloat(t, out);
}
bool TryParseDouble(std::string_view t, double& out) {
    return ParseFloat(t, out);
}

// Only the two words count; "1" and "yes" fail.
bool TryParseBool(std::string_view text, bool& out) {
    std::string_view s = Trim(text);
    if (EqualsIgnoreCase(s, "True")) {
        out = true;
        return true;
    }
    if (EqualsIgnoreCase(s, "False")) {
        out = false;
        return true;
    }
    return false;
}

}  // namespace rt
