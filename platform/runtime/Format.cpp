/*
 * Turns integers, floating-point values, text and custom arguments into text, and expands
 * composite format strings such as "{0,8:F2}". AppendFormat copies literal text, parses each
 * placeholder and hands the argument its specifier through FormatArg::AppendTo, which picks a path
 * by kind. Numeric kinds that need more than plain decimal or hex become a Number, which
 * NumberToString renders for standard formats and NumberToStringFormat for custom patterns. Both
 * round the Number in place before writing, so it serves for one rendering. Output is appended to
 * the caller's string, and malformed input raises FormatError.
 */
#include "runtime/Format.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "runtime/Utf16.h"

namespace rt {

// [SECTION] Decimal digits of a value
// A value to format is held as decimal digits d1 d2 .. (no trailing zeros)
// and a scale: value = 0.d1d2.. x 10^scale. A float keeps 7 significant
// digits of its exact decimal value and a double 15, each rounded once, half
// away from zero; every format rounds these digits, never the binary value,
// so a float shows what its 7 significant digits say.

namespace {

constexpr const char* kBadFormat = "Input string was not in a correct format.";
constexpr const char* kBadIndex =
    "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.";
constexpr const char* kBadSpecifier = "Format specifier was invalid.";

// Nine significant digits tell any two floats apart and 17 any two doubles, so the wider counts
// are enough for a value to parse back unchanged.
constexpr int kFloatDigits = 7, kFloatRoundTripDigits = 9;
constexpr int kDoubleDigits = 15, kDoubleRoundTripDigits = 17;

// Zero is held as an empty digit string with scale 0, so the code tests digits[0] == 0 for it. As
// an example, 1234.5 is "12345" with scale 4, and 0.05 is "5" with scale -1.
struct Number {
    int scale = 0;
    bool negative = false;
    int precision = 0;     // significant digits the type keeps (the 'G' default)
    char digits[24] = {};  // NUL-terminated
};

void StripTrailingZeros(char* digits, int len) {
    while (len > 0 && digits[len - 1] == '0') --len;
    digits[len] = 0;
}

// Takes the magnitude apart from the sign so that the most negative 64-bit value fits. 1200
// becomes "12" with scale 4: the scale is taken from the full length before the zeros are
// stripped.
Number FromInteger(uint64_t magnitude, bool negative, int precision) {
    Number n;
    n.negative = negative;
    n.precision = precision;
    if (magnitude == 0) return n;
    auto r = std::to_chars(n.digits, n.digits + 21, magnitude);
    int len = int(r.ptr - n.digits);
    n.scale = len;
    StripTrailingZeros(n.digits, len);
    return n;
}

// Reads the digits and the exponent of to_chars' scientific form
// "d[.ddd]e[+-]xx" into `digits` (at most `max`); returns the digit count.
int ScientificDigits(const char* p, const char* end, char* digits, int max, int& exponent) {
    int len = 0;
    // Digits beyond `max` are skipped, not rounded, which is what lets FromDouble look at the
    // exact digit after the cut.
    for (; p < end && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9' && len < max) digits[len++] = *p;
    exponent = 0;
    // from_chars accepts a leading '-' but not a '+', so the plus sign is stepped over first.
    if (p < end) std::from_chars(p + 1 + (p + 1 < end && p[1] == '+'), end, exponent);
    return len;
}

// `v` is finite. Keeps `precision` significant digits of the exact decimal
// value of `v`, rounded once, half away from zero. The first precision + 1
// digits, correctly rounded, settle it unless the last of them is a 5 (the
// exact value may lie either side of the half); then the exact digits do.
Number FromDouble(double v, int precision) {
    Number n;
    n.negative = std::signbit(v);
    n.precision = precision;
    // Negative zero returns here with its sign still set; the rounding step that comes before
    // output clears it.
    if (v == 0) return n;
    const double a = std::fabs(v);
    char buf[40];
    char dig[24];
    int exponent = 0;
    // In scientific form the precision counts digits after the point, so this yields precision + 1
    // significant digits, one more than are kept.
    auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, precision);
    ScientificDigits(buf, r.ptr, dig, precision + 1, exponent);
    bool up = dig[precision] >= '5';
    if (dig[precision] == '5') {
        // Every finite double has at most 767 significant decimal digits.
        char exact[800];
        // The 5 may itself come from rounding up, as when 1.2346 is cut to 1.235. Asking for more
        // digits than a double can have gives its exact expansion, and ScientificDigits then
        // truncates it, so the digit read back here is 4 and the value is not rounded a second
        // time. The exponent is read again as well, since the shorter form may have carried into
        // it.
        r = std::to_chars(exact, exact + sizeof exact, a, std::chars_format::scientific, 770);
        ScientificDigits(exact, r.ptr, dig, precision + 1, exponent);
        up = dig[precision] >= '5';
    }
    int len = precision;
    if (up) {
        int i = precision;
        while (i > 0 && dig[i - 1] == '9') dig[--i] = '0';
        if (i > 0) {
            dig[i - 1]++;
        } else {
            // The nines were turned to zeros on the way left, so only the leading digit and the
            // exponent need setting. With three digits kept, 9.996 ends as "100" with its exponent
            // raised by one, and the zeros are stripped below.
            dig[0] = '1';  // 9.99.. became 10.0..
            ++exponent;
        }
    }
    std::memcpy(n.digits, dig, size_t(len));
    n.scale = exponent + 1;
    StripTrailingZeros(n.digits, len);
    return n;
}

// Parses the digits back as a T, rounded once, for the round-trip check of
// the 'R' format.
template <class T>
T ParseBack(const Number& n) {
    char buf[48];
    int len = std::snprintf(buf, sizeof buf, "0.%se%d", n.digits[0] ? n.digits : "0", n.scale);
    // from_chars leaves `v` untouched when the result is out of range. The largest double cut to
    // 15 digits rounds up past the range, so this returns 0, the comparison fails and 'R' falls
    // back to 17 digits.
    T v = 0;
    std::from_chars(buf, buf + len, v);
    return n.negative ? -v : v;
}

// Rounds to `pos` digits, half away from zero. A result of zero loses its sign.
void RoundNumber(Number& n, int pos) {
    char* dig = n.digits;
    int i = 0;
    while (i < pos && dig[i] != 0) ++i;
    // This test needs i == pos, so a negative `pos` drops through to the zero result, while a
    // `pos` of 0 can still round up: 0.5 to no decimals has digits "5" and scale 0, and becomes
    // "1" with scale 1. If the digits end at or before `pos`, the NUL compares below '5' and
    // nothing is rounded up.
    if (i == pos && dig[i] >= '5') {
        while (i > 0 && dig[i - 1] == '9') --i;
        if (i > 0) {
            dig[i - 1]++;
        } else {
            n.scale++;
            dig[0] = '1';
            i = 1;
        }
    } else {
        while (i > 0 && dig[i - 1] == '0') --i;
    }
    if (i == 0) {
        // Resetting the scale gives zero its standard form, which the formatters rely on: 'P' has
        // already added 2 to it by now.
        n.scale = 0;
        n.negative = false;
    }
    dig[i] = 0;
}

// [SECTION] Standard formats

// A letter with up to two digits of precision is a standard format; anything
// else is custom (returns 0). Empty is 'G'.
char ParseSpecifier(std::string_view spec, int& digits) {
    // -1 means that no precision was given, which lets callers apply their own default and still
    // tell it from an explicit 0.
    digits = -1;
    if (spec.empty()) return 'G';
    char ch = spec[0];
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))) return 0;
    size_t i = 1;
    int n = -1;
    if (i < spec.size() && spec[i] >= '0' && spec[i] <= '9') {
        n = spec[i++] - '0';
        while (i < spec.size() && spec[i] >= '0' && spec[i] <= '9') {
            n = n * 10 + (spec[i++] - '0');
            // Reading stops once the value reaches two digits, so "F100" leaves a character unread
            // and is taken as a custom format. Leading zeros do not count towards this: "F005" is
            // 'F' with 5.
            if (n >= 10) break;
        }
    }
    if (i != spec.size()) return 0;
    digits = n;
    return ch;
}

// The minimum covers digits only, not the sign: 4 with a minimum of 3 and positiveSign set gives
// "E+004". Without positiveSign, only negative exponents show a sign.
void FormatExponent(std::string& out, int value, char expChar, int minDigits, bool positiveSign) {
    out += expChar;
    if (value < 0) {
        out += '-';
        value = -value;
    } else if (positiveSign) {
        out += '+';
    }
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    int len = int(r.ptr - buf);
    if (len < minDigits) out.append(size_t(minDigits - len), '0');
    out.append(buf, size_t(len));
}

void InsertGroups(std::string& out, size_t start) {
    size_t len = out.size() - start;
    // Works from the right so that the positions still to be visited do not shift: "1234567" gets
    // a comma at 4, then at 1. `start` keeps a sign or earlier output from being counted as
    // digits.
    for (size_t k = len > 3 ? len - 3 : 0; k > 0; k = k > 3 ? k - 3 : 0) out.insert(start + k, 1, ',');
}

// Expects `n` already rounded to `decimals` places. Missing digits come out as zeros on both sides
// of the point, which restores the stripped ones.
void FormatFixed(std::string& out, const Number& n, int decimals, bool groups) {
    int digPos = n.scale;
    const char* dig = n.digits;
    if (digPos > 0) {
        size_t start = out.size();
        do {
            out += *dig ? *dig++ : '0';
        } while (--digPos > 0);
        if (groups) InsertGroups(out, start);
    } else {
        out += '0';
    }
    if (decimals > 0) {
        out += '.';
        // A negative scale is a run of zeros after the point. 0.00123 to four places arrives as
        // "12" with scale -2, so two zeros are written, the remaining count drops to 2 and the
        // result is "0.0012".
        if (digPos < 0) {
            int zeros = -digPos < decimals ? -digPos : decimals;
            out.append(size_t(zeros), '0');
            decimals -= zeros;
        }
        for (; decimals > 0; --decimals) out += *dig ? *dig++ : '0';
    }
}

// `digits` counts the one before the point too, so 1 means no point at all. 1234.5 with three
// digits arrives as "123" with scale 4 and gives "1.23E+003".
void FormatScientific(std::string& out, const Number& n, int digits, char expChar) {
    const char* dig = n.digits;
    out += *dig ? *dig++ : '0';
    if (digits != 1) out += '.';
    while (--digits > 0) out += *dig ? *dig++ : '0';
    // Zero has scale 0, which would otherwise show as an exponent of -1.
    FormatExponent(out, n.digits[0] == 0 ? 0 : n.scale - 1, expChar, 3, true);
}

void FormatGeneral(std::string& out, const Number& n, int maxDigits, char expChar) {
    int digPos = n.scale;
    bool scientific = false;
    // The number stays in plain form while its scale is from -3 to maxDigits. 0.0001 has scale -3
    // and is written out in full; 0.00001 has scale -4 and becomes "1E-05". At the other end,
    // 12345 with three digits has scale 5 and becomes "1.23E+04".
    if (digPos > maxDigits || digPos < -3) {
        digPos = 1;
        scientific = true;
    }
    const char* dig = n.digits;
    if (digPos > 0) {
        do {
            out += *dig ? *dig++ : '0';
        } while (--digPos > 0);
    } else {
        out += '0';
    }
    if (*dig || digPos < 0) {
        out += '.';
        for (; digPos < 0; ++digPos) out += '0';
        while (*dig) out += *dig++;
    }
    if (scientific) FormatExponent(out, n.scale - 1, expChar, 2, true);
}

// In each case the rounding comes before the sign is written, because rounding to zero clears the
// sign: -0.001 with 'F2' gives "0.00", not "-0.00".
void NumberToString(std::string& out, Number& n, char fmt, int digits) {
    switch (fmt) {
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            if (digits < 0) digits = 2;
            // The scale is the count of integer digits, so adding the decimals gives the number of
            // significant digits to keep. It can be negative for small values, which RoundNumber
            // turns into zero.
            RoundNumber(n, n.scale + digits);
            if (n.negative) out += '-';
            FormatFixed(out, n, digits, fmt == 'N' || fmt == 'n');
            return;
        case 'E':
        case 'e':
            if (digits < 0) digits = 6;
            // The precision of 'E' counts digits after the point; one more is needed for the digit
            // before it.
            ++digits;
            RoundNumber(n, digits);
            if (n.negative) out += '-';
            FormatScientific(out, n, digits, fmt);
            return;
        case 'G':
        case 'g':
            if (digits < 1) digits = n.precision;
            RoundNumber(n, digits);
            if (n.negative) out += '-';
            FormatGeneral(out, n, digits, fmt == 'G' ? 'E' : 'e');
            return;
        case 'P':
        case 'p':
            if (digits < 0) digits = 2;
            // Multiplies by 100 by moving the decimal point, with no floating-point arithmetic and
            // so no new error.
            n.scale += 2;
            RoundNumber(n, n.scale + digits);
            if (n.negative) out += '-';
            FormatFixed(out, n, digits, true);
            out += " %";
            return;
        default:
            throw FormatError(kBadSpecifier);
    }
}

// [SECTION] Custom formats
// '0' digit or zero, '#' digit if any, '.' decimal point, ',' groups (or, right
// before the point, divides by 1000), '%' times 100, E0/E+0/E-0 exponent,
// quotes and '\' for literal text, ';' separates the positive, negative and
// zero sections.

struct Cursor {
    // Reading past the end yields 0, so the scanners can look ahead without length checks. A NUL
    // inside the format ends it in the same way.
    std::string_view s;
    char at(size_t i) const { return i < s.size() ? s[i] : 0; }
};

// Position after the closing `quote` of quoted text starting at `src`.
size_t SkipQuoted(const Cursor& f, size_t src, char quote) {
    while (f.at(src) != 0)
        if (f.at(src++) == quote) break;
    return src;
}

// Returns 0 for a section that is absent or empty, which is also where the first section starts.
// The caller therefore reads 0 as "use the first section" and writes the minus sign itself in that
// case.
size_t FindSection(const Cursor& f, int section) {
    if (section == 0) return 0;
    size_t src = 0;
    for (;;) {
        char ch = f.at(src++);
        switch (ch) {
            case '\'':
            case '"':
                src = SkipQuoted(f, src, ch);
                break;
            case '\\':
                if (f.at(src) != 0) ++src;
                break;
            case ';':
                if (--section != 0) break;
                if (f.at(src) != 0 && f.at(src) != ';') return src;
                return 0;
            case 0:
                return 0;
            default:
                break;
        }
    }
}

void NumberToStringFormat(std::string& out, Number& n, std::string_view format) {
    const Cursor f{format};
    int digitCount, decimalPos, firstDigit, lastDigit;
    bool scientific;
    int thousandPos, thousandCount = 0;
    bool thousandSeps;
    int scaleAdjust;
    size_t section = FindSection(f, n.digits[0] == 0 ? 2 : n.negative ? 1 : 0);
    // The scan measures the section before anything is written. It is repeated at most once: a
    // value that rounds to zero may move to another section, and on the second pass it has no
    // digits and takes the final branch.
    for (;;) {
        digitCount = 0;
        decimalPos = -1;
        firstDigit = 0x7FFFFFFF;
        lastDigit = 0;
        scientific = false;
        thousandPos = -1;
        thousandSeps = false;
        scaleAdjust = 0;
        size_t src = section;
        char ch;
        while ((ch = f.at(src++)) != 0 && ch != ';') {
            switch (ch) {
                case '#':
                    ++digitCount;
                    break;
                case '0':
                    if (firstDigit == 0x7FFFFFFF) firstDigit = digitCount;
                    ++digitCount;
                    lastDigit = digitCount;
                    break;
                case '.':
                    if (decimalPos < 0) decimalPos = digitCount;
                    break;
                case ',':
                    if (digitCount > 0 && decimalPos < 0) {
                        if (thousandPos >= 0) {
                            // Commas in a row at one position are counted; a comma at a later
                            // position proves that the earlier ones were for grouping. The last
                            // position decides between the two uses after the scan.
                            if (thousandPos == digitCount) {
                                ++thousandCount;
                                break;
                            }
                            thousandSeps = true;
                        }
                        thousandPos = digitCount;
                        thousandCount = 1;
                    }
                    break;
                case '%':
                    scaleAdjust += 2;
                    break;
                case '\'':
                case '"':
                    src = SkipQuoted(f, src, ch);
                    break;
                case '\\':
                    if (f.at(src) != 0) ++src;
                    break;
                case 'E':
                case 'e':
                    if (f.at(src) == '0' ||
                        ((f.at(src) == '+' || f.at(src) == '-') && f.at(src + 1) == '0')) {
                        // Steps over the sign or first zero and then the remaining zeros, so that
                        // the exponent's zeros are not counted as digit placeholders.
                        do ++src;
                        while (f.at(src) == '0');
                        scientific = true;
                    }
                    break;
                default:
                    break;
            }
        }
        if (decimalPos < 0) decimalPos = digitCount;
        if (thousandPos >= 0) {
            // Commas right before the point each divide by 1000. For "0,," the position and the
            // point are both 1 with a count of 2, so the scale drops by 6 and 1234567 prints as
            // "1".
            if (thousandPos == decimalPos)
                scaleAdjust -= thousandCount * 3;
            else
                thousandSeps = true;
        }
        if (n.digits[0] != 0) {
            n.scale += scaleAdjust;
            // Keeps the integer digits plus one for each placeholder after the point: 1234.567
            // with "0.00" has scale 4, three placeholders and the point at 1, so 6 digits remain
            // and give 1234.57. In scientific form the placeholders alone set the count.
            int pos = scientific ? digitCount : n.scale + digitCount - decimalPos;
            RoundNumber(n, pos);
            if (n.digits[0] == 0) {
                size_t zero = FindSection(f, 2);
                // With "0.00;-0.00;none", 0.001 rounds to zero and must print "none", although the
                // positive section was chosen at first.
                if (zero != section) {
                    section = zero;
                    continue;
                }
            }
        } else {
            n.negative = false;
            n.scale = 0;
        }
        break;
    }

    // Both become distances from the decimal point, between which zeros are forced. "#,##0.00"
    // gives 1 and -2: the units digit is position 1, the first decimal 0 and the second -1.
    firstDigit = firstDigit < decimalPos ? decimalPos - firstDigit : 0;
    lastDigit = lastDigit > decimalPos ? decimalPos - lastDigit : 0;
    int digPos, adjust;
    if (scientific) {
        digPos = decimalPos;
        adjust = 0;
    } else {
        digPos = n.scale > decimalPos ? n.scale : decimalPos;
        // Positive means more integer digits than placeholders before the point; negative means
        // leading placeholders that have no digit of their own.
        adjust = n.scale - decimalPos;
    }

    // Digit positions (counted from the decimal point) after which a group
    // separator goes, innermost last.
    int sepPos[128];  // enough for the 309 integer digits of a double
    int sepCtr = -1;
    if (thousandSeps) {
        int total = digPos + (adjust < 0 ? adjust : 0);
        // Forced leading zeros are grouped too: 5 with "0,000" has one real digit but four to
        // print, so it comes out as "0,005".
        int numDigits = firstDigit > total ? firstDigit : total;
        for (int g = 3; numDigits > g && sepCtr < 127; g += 3) sepPos[++sepCtr] = g;
    }
    auto afterDigit = [&] {
        if (thousandSeps && digPos > 1 && sepCtr >= 0 && digPos == sepPos[sepCtr] + 1) {
            out += ',';
            --sepCtr;
        }
    };

    // A negative section of its own is expected to show the sign in its own text, so none is added
    // there.
    if (n.negative && section == 0) out += '-';
    bool decimalWritten = false;
    const char* dig = n.digits;
    size_t src = section;
    char ch;
    while ((ch = f.at(src++)) != 0 && ch != ';') {
        if (adjust > 0 && (ch == '#' || ch == '0' || ch == '.')) {
            // Integer digits beyond the format's placeholders come out at the first one.
            while (adjust > 0) {
                out += *dig ? *dig++ : '0';
                afterDigit();
                --digPos;
                --adjust;
            }
        }
        switch (ch) {
            case '#':
            case '0': {
                char c;
                if (adjust < 0) {
                    ++adjust;
                    c = digPos <= firstDigit ? '0' : 0;
                } else {
                    // Once the digits run out, zeros go on only down to the last '0' placeholder;
                    // a '#' beyond it writes nothing.
                    c = *dig ? *dig++ : digPos > lastDigit ? '0' : 0;
                }
                if (c != 0) {
                    out += c;
                    afterDigit();
                }
                --digPos;
                break;
            }
            case '.':
                if (digPos != 0 || decimalWritten) break;
                // The point appears only if a decimal follows it, forced or real: 5 with "0.##"
                // gives "5".
                if (lastDigit < 0 || (decimalPos < digitCount && *dig != 0)) {
                    out += '.';
                    decimalWritten = true;
                }
                break;
            case '%':
                out += '%';
                break;
            case ',':
                break;
            case '\'':
            case '"':
                while (f.at(src) != 0 && f.at(src) != ch) out += f.at(src++);
                if (f.at(src) != 0) ++src;
                break;
            case '\\':
                if (f.at(src) != 0) out += f.at(src++);
                break;
            case 'E':
            case 'e': {
                if (!scientific) {
                    out += ch;
                    if (f.at(src) == '+' || f.at(src) == '-') out += f.at(src++);
                    while (f.at(src) == '0') out += f.at(src++);
                    break;
                }
                bool positiveSign = false;
                if (f.at(src) == '+' && f.at(src + 1) == '0') {
                    positiveSign = true;
                    ++src;
                } else if (f.at(src) == '-' && f.at(src + 1) == '0') {
                    ++src;
                } else if (f.at(src) != '0') {
                    out += ch;
                    break;
                }
                int zeros = 0;
                while (f.at(src) == '0') {
                    ++src;
                    ++zeros;
                }
                if (zeros > 10) zeros = 10;
                // The mantissa takes as many integer digits as there are placeholders before the
                // point. 1234 with "0.00E+0" has scale 4 and one such placeholder, so the exponent
                // is 3 and the text "1.23E+3".
                FormatExponent(out, n.digits[0] == 0 ? 0 : n.scale - decimalPos, ch, zeros, positiveSign);
                // The exponent is written once; a later E in the section is copied as literal
                // text.
                scientific = false;
                break;
            }
            default:
                out += ch;
                break;
        }
    }
}

// [SECTION] Arguments

void AppendDecimal(std::string& out, uint64_t magnitude, bool negative, int minDigits) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, magnitude);
    int len = int(r.ptr - buf);
    if (negative) out += '-';
    if (len < minDigits) out.append(size_t(minDigits - len), '0');
    out.append(buf, size_t(len));
}

// Fills the buffer from its end, lowest digit first. The loop runs at least once, so 0 gives "0".
void AppendHex(std::string& out, uint64_t value, bool upper, int minDigits) {
    const char* hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char buf[16];
    int len = 0;
    do {
        buf[15 - len++] = hex[value & 15];
        value >>= 4;
    } while (value != 0);
    if (len < minDigits) out.append(size_t(minDigits - len), '0');
    out.append(buf + 16 - len, size_t(len));
}

void AppendInteger(std::string& out, uint64_t bits, bool isSigned, int size, std::string_view spec) {
    const bool negative = isSigned && int64_t(bits) < 0;
    // Negating in unsigned arithmetic is defined even for the most negative value, whose magnitude
    // has no signed counterpart.
    const uint64_t magnitude = negative ? 0 - bits : bits;
    if (spec.empty()) return AppendDecimal(out, magnitude, negative, -1);
    int digits;
    char fmt = ParseSpecifier(spec, digits);
    char upper = char(fmt & ~0x20);
    if ((upper == 'G' && digits < 1) || upper == 'D') return AppendDecimal(out, magnitude, negative, digits);
    if (upper == 'X') {
        // A negative value arrives extended to 64 bits; the mask cuts it to its own width, so a
        // 4-byte -1 prints as FFFFFFFF. Eight bytes are set apart because a shift by 64 is
        // undefined.
        uint64_t mask = size >= 8 ? ~uint64_t(0) : (uint64_t(1) << (size * 8)) - 1;
        return AppendHex(out, bits & mask, fmt == 'X', digits);
    }
    static constexpr int kPrecision[] = {3, 3, 5, 5, 10, 10, 10, 10, 19};
    int precision = size >= 8 ? (isSigned ? 19 : 20) : kPrecision[size];
    Number n = FromInteger(magnitude, negative, precision);
    if (fmt != 0)
        NumberToString(out, n, fmt, digits);
    else
        NumberToStringFormat(out, n, spec);
}

void AppendFloating(std::string& out, double v, bool single, std::string_view spec) {
    if (std::isnan(v)) {
        out += "NaN";
        return;
    }
    if (std::isinf(v)) {
        out += v > 0 ? "Infinity" : "-Infinity";
        return;
    }
    int digits;
    char fmt = ParseSpecifier(spec, digits);
    int precision = single ? kFloatDigits : kDoubleDigits;
    const int wide = single ? kFloatRoundTripDigits : kDoubleRoundTripDigits;
    switch (fmt) {
        case 'R':
        case 'r': {
            Number n = FromDouble(v, precision);
            // The shorter digits win if they parse back to the same value. A float is parsed as a
            // float, since going through double would round twice.
            if (single ? ParseBack<float>(n) != float(v) : ParseBack<double>(n) != v) n = FromDouble(v, wide);
            NumberToString(out, n, 'G', n.precision);
            return;
        }
        case 'E':
        case 'e':
            // 'E' prints one digit more than its precision, hence the minus one: 'E14' on a double
            // fits in 15 digits, while 'E15' needs the wider set.
            if (digits > precision - 1) precision = wide;
            break;
        case 'G':
        case 'g':
            if (digits > precision) precision = wide;
            break;
        default:
            break;
    }
    Number n = FromDouble(v, precision);
    if (fmt != 0)
        NumberToString(out, n, fmt, digits);
    else
        NumberToStringFormat(out, n, spec);
}

}  // namespace

// Alignment counts UTF-16 units, not UTF-8 bytes. For pure ASCII the two are equal, which saves
// the conversion.
size_t TextWidth(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return Utf16Length(text);
    return text.size();
}

std::string ToString(float v) {
    return ToString(v, {});
}
std::string ToString(double v) {
    return ToString(v, {});
}
std::string ToString(int64_t v) {
    return FormatArg(v).ToString();
}

std::string ToString(float v, std::string_view format) {
    std::string s;
    AppendFloating(s, v, true, format);
    return s;
}

std::string ToString(double v, std::string_view format) {
    std::string s;
    AppendFloating(s, v, false, format);
    return s;
}

// Null adds nothing, though a placeholder's width still pads it. Bool, Char and String ignore the
// specifier, while Custom passes it on to its own function.
void FormatArg::AppendTo(std::string& out, std::string_view spec) const {
    switch (kind_) {
        case Kind::Null:
            break;
        case Kind::Bool:
            out += u_.b ? "True" : "False";
            break;
        case Kind::Char:
            out += u_.c;
            break;
        case Kind::Int:
            AppendInteger(out, uint64_t(u_.i), true, size_, spec);
            break;
        case Kind::UInt:
            AppendInteger(out, u_.u, false, size_, spec);
            break;
        case Kind::Float:
            AppendFloating(out, u_.f, true, spec);
            break;
        case Kind::Double:
            AppendFloating(out, u_.d, false, spec);
            break;
        case Kind::String:
            out.append(u_.s.p, u_.s.n);
            break;
        case Kind::Custom:
            u_.custom.fn(out, u_.custom.p, spec);
            break;
    }
}

std::string FormatArg::ToString(std::string_view spec) const {
    std::string s;
    AppendTo(s, spec);
    return s;
}

// [SECTION] Composite format

void AppendFormat(std::string& out, std::string_view f, FormatArgs args) {
    const size_t len = f.size();
    size_t pos = 0;
    // Declared outside the loop because `spec` may point into it while the argument is being
    // formatted; its storage is reused between placeholders.
    std::string escapedSpec;
    for (;;) {
        // Literal text up to the next placeholder, plain runs appended whole.
        char ch = 0;
        while (pos < len) {
            size_t run = f.find_first_of("{}", pos);
            if (run == std::string_view::npos) run = len;
            out.append(f.data() + pos, run - pos);
            pos = run;
            if (pos == len) break;
            ch = f[pos++];
            if (ch == '}') {
                if (pos < len && f[pos] == '}')
                    ++pos;
                else
                    throw FormatError(kBadFormat);
            } else if (ch == '{') {
                if (pos < len && f[pos] == '{') {
                    ++pos;
                } else {
                    // Steps back onto the brace, so that ending here differs from reaching the end
                    // of the format, where the function returns.
                    --pos;
                    break;
                }
            }
            out += ch;
        }
        if (pos == len) return;

        // "{index[,alignment][:format]}", spaces allowed after the index and
        // around the alignment.
        ++pos;
        if (pos == len || (ch = f[pos]) < '0' || ch > '9') throw FormatError(kBadFormat);
        size_t index = 0;
        do {
            index = index * 10 + size_t(ch - '0');
            if (++pos == len) throw FormatError(kBadFormat);
            ch = f[pos];
        } while (ch >= '0' && ch <= '9' && index < 1000000);
        if (index >= args.size()) throw FormatError(kBadIndex);
        while (pos < len && (ch = f[pos]) == ' ') ++pos;
        bool left = false;
        size_t width = 0;
        if (ch == ',') {
            ++pos;
            while (pos < len && f[pos] == ' ') ++pos;
            if (pos == len) throw FormatError(kBadFormat);
            ch = f[pos];
            if (ch == '-') {
                left = true;
                if (++pos == len) throw FormatError(kBadFormat);
                ch = f[pos];
            }
            if (ch < '0' || ch > '9') throw FormatError(kBadFormat);
            do {
                width = width * 10 + size_t(ch - '0');
                if (++pos == len) throw FormatError(kBadFormat);
                // A digit left over when the bound stops this loop is neither ':' nor '}', so an
                // oversized width ends as a format error.
                ch = f[pos];
            } while (ch >= '0' && ch <= '9' && width < 1000000);
        }
        while (pos < len && (ch = f[pos]) == ' ') ++pos;
        std::string_view spec;
        if (ch == ':') {
            const size_t start = ++pos;
            bool escaped = false;
            for (;;) {
                if (pos == len) throw FormatError(kBadFormat);
                ch = f[pos++];
                if (ch == '{') {
                    if (pos == len || f[pos] != '{') throw FormatError(kBadFormat);
                    escaped = true;
                    ++pos;
                } else if (ch == '}') {
                    // A doubled brace is taken as an escape before a single one can close the
                    // placeholder. "{0:F2}}}" therefore has the specifier "F2}", which is custom,
                    // not standard.
                    if (pos < len && f[pos] == '}') {
                        escaped = true;
                        ++pos;
                    } else {
                        --pos;
                        break;
                    }
                }
            }
            spec = f.substr(start, pos - start);
            if (escaped) {
                escapedSpec.clear();
                for (size_t i = 0; i < spec.size(); ++i) {
                    escapedSpec += spec[i];
                    // The scan above let braces through only in pairs, so skipping the second of
                    // each is enough.
                    if (spec[i] == '{' || spec[i] == '}') ++i;
                }
                spec = escapedSpec;
            }
            ch = f[pos];
        }
        if (ch != '}') throw FormatError(kBadFormat);
        ++pos;

        // The argument is written straight into the output, and its width is then measured from
        // this mark. Right alignment inserts the padding at the mark, in front of the argument.
        const size_t start = out.size();
        args[index].AppendTo(out, spec);
        if (width > 0) {
            size_t w = TextWidth(std::string_view(out).substr(start));
            if (w < width) {
                if (left)
                    out.append(width - w, ' ');
                else
                    out.insert(start, width - w, ' ');
            }
        }
    }
}

std::string FormatArray(std::string_view format, FormatArgs args) {
    std::string out;
    // A rough guess at the final size that only saves reallocations; the string still grows as
    // needed.
    out.reserve(format.size() + 16 * args.size());
    AppendFormat(out, format, args);
    return out;
}

}  // namespace rt
