/*
 * Compares the text made by rt::ToString, rt::Format and rt::AppendFormat with exact expected
 * strings, for default, standard and custom number formats, alignment and malformed input. Most
 * tests hand a table of finished strings to ExpectAll. Point shows how a user type joins in
 * through rt::Formatter, and compile-time checks at the end fix which pointer types an argument
 * may be built from.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "runtime/Format.h"

namespace {

struct Point {
    int x, y;
};

}  // namespace

// A specialisation must stand in a namespace that encloses rt, so the unnamed namespace is closed
// around it. It also has to come before the first use of Point as an argument.
template <>
struct rt::Formatter<Point> {
    static void Append(std::string& out, const Point& p, std::string_view spec) {
        // The format given for the whole point is applied to each coordinate, so X2 turns 10 and
        // 255 into "(0A, FF)".
        out += "(" + rt::FormatArg(p.x).ToString(spec) + ", " + rt::FormatArg(p.y).ToString(spec) + ")";
    }
};

namespace {

struct Case {
    std::string text;
    std::string expected;
};

// The whole table is formatted before this is called, so one throwing row ends the test before
// anything is compared. A mismatch, by contrast, does not stop the rows after it.
void ExpectAll(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(Format, FloatDefaultIsSevenSignificantDigits) {
    // The exponent form starts when the whole part needs more than seven digits: 1234567 stays
    // plain and 12345678 becomes 1.234568E+07. Among small values 0.0001 is still plain and
    // 0.00001 is not. Negative zero loses its sign.
    ExpectAll({
        {rt::ToString(1 / 3.f), "0.3333333"},
        {rt::ToString(0.1f), "0.1"},
        {rt::ToString(1e7f), "1E+07"},
        {rt::ToString(1234567.f), "1234567"},
        {rt::ToString(12345678.f), "1.234568E+07"},
        {rt::ToString(1e-5f), "1E-05"},
        {rt::ToString(0.0001f), "0.0001"},
        {rt::ToString(-2.5f), "-2.5"},
        {rt::ToString(-0.0f), "0"},
        {rt::ToString(std::numeric_limits<float>::max()), "3.402823E+38"},
        {rt::ToString(std::numeric_limits<float>::infinity()), "Infinity"},
        {rt::ToString(-std::numeric_limits<float>::infinity()), "-Infinity"},
        {rt::ToString(std::numeric_limits<float>::quiet_NaN()), "NaN"},
        // Doubles keep 15 digits.
        {rt::ToString(0.1), "0.1"},
        {rt::ToString(1 / 3.0), "0.333333333333333"},
        {rt::ToString(0.1 + 0.2), "0.3"},
        {rt::ToString(1e15), "1E+15"},
        {rt::ToString(123456789012345.0), "123456789012345"},
    });
}

// A float keeps 7 significant digits of its exact decimal value, a double 15,
// rounded once, half away from zero; a tie is not first rounded to even.
TEST(Format, ExactDigitsAreRoundedOnce) {
    // 100000.25 is held exactly by a float, so its seventh digit is a true tie: away from zero
    // gives .3, while rounding to even would give .2. In the same way 16777205 ends in 1 and not
    // in 0 after 1.67772.
    ExpectAll({
        {rt::Format("{0:F1}", 100000.25f), "100000.3"},  // exact tie at the 7th digit
        {rt::Format("{0:F1}", -100000.25f), "-100000.3"},
        {rt::ToString(16777205.f), "1.677721E+07"},
        {rt::Format("{0:G7}", 16777205.f), "1.677721E+07"},
        {rt::ToString(1234568.5f), "1234569"},
        {rt::Format("{0:N0}", 8388606.5f), "8,388,607"},
        {rt::Format("{0:0.0}", 100000.25f), "100000.3"},
        {rt::Format("{0:E6}", 100000.25f), "1.000003E+005"},
        // Near a tie: the first 8 digits end in 5, the exact value lies below.
        {rt::ToString(1.0000005f), "1"},        // 1.000000476837158...
        {rt::ToString(100000.24f), "100000.2"},  // 100000.2421875
        {rt::ToString(100000.26f), "100000.3"},  // 100000.2578125
        // Doubles: an exact tie at the 16th digit.
        {rt::ToString(1000000000000005.0), "1.00000000000001E+15"},
        {rt::ToString(-1000000000000005.0), "-1.00000000000001E+15"},
        {rt::ToString(100000000000002.5), "100000000000003"},
        {rt::ToString(100000000000002.4), "100000000000002"},
        {rt::ToString(999999999999999.5), "1E+15"},  // the carry runs through every digit
    });
}

TEST(Format, StandardNumericFormats) {
    // Precision applies to the limited digits: the double 2.675 lies slightly below that value,
    // but its 15 digits read 2.675, so F2 gives 2.68. Past those digits come zeros, as in
    // 0.3333333000. A result of only zeros has no minus sign, and a carry can add a group, as
    // 999.95 to 1,000.0. R adds digits where they are needed to read the same value back: 17 for
    // the double 1/3 and 9 for the float.
    ExpectAll({
        // Hexadecimal in the two's complement of the argument's own width.
        {rt::Format("{0:X2}", 10), "0A"},
        {rt::Format("{0:x4}", 255), "00ff"},
        {rt::Format("{0:X}", int8_t(-1)), "FF"},
        {rt::Format("{0:X}", int16_t(-2)), "FFFE"},
        {rt::Format("{0:X}", -1), "FFFFFFFF"},
        {rt::Format("{0:X}", int64_t(-1)), "FFFFFFFFFFFFFFFF"},
        {rt::Format("{0:X2}", uint8_t(200)), "C8"},
        {rt::Format("{0:D5}", -42), "-00042"},
        {rt::Format("{0:D}", std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {rt::Format("{0}", std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
        // Rounding happens on the decimal digits, half away from zero.
        {rt::Format("{0:F0}", 2.5f), "3"},
        {rt::Format("{0:F0}", -2.5), "-3"},
        {rt::Format("{0:F2}", 2.675), "2.68"},
        {rt::Format("{0:F2}", 1.005f), "1.01"},
        {rt::Format("{0:F2}", -0.001), "0.00"},
        {rt::Format("{0:F}", 3), "3.00"},
        {rt::Format("{0:F3}", 1 / 3.f), "0.333"},
        {rt::Format("{0:F10}", 1 / 3.f), "0.3333333000"},
        {rt::Format("{0:N2}", 1234567.891), "1,234,567.89"},
        {rt::Format("{0:N0}", -1234), "-1,234"},
        {rt::Format("{0:N1}", 999.95), "1,000.0"},
        {rt::Format("{0:E}", 12345.678), "1.234568E+004"},
        {rt::Format("{0:e2}", 0.0), "0.00e+000"},
        {rt::Format("{0:E0}", 5e-10), "5E-010"},
        {rt::Format("{0:G3}", 12345), "1.23E+04"},
        {rt::Format("{0:G}", 123456789.f), "1.234568E+08"},
        {rt::Format("{0:g2}", 0.000012345), "1.2e-05"},
        {rt::Format("{0:P}", 0.5), "50.00 %"},
        {rt::Format("{0:P1}", -0.1234), "-12.3 %"},
        {rt::Format("{0:R}", 0.1), "0.1"},
        {rt::Format("{0:R}", 1 / 3.0), "0.33333333333333331"},
        {rt::Format("{0:R}", 1 / 3.f), "0.333333343"},
    });
}

TEST(Format, CustomNumericFormats) {
    // Each comma after the last digit place divides by 1,000, so 1234567890 with two becomes
    // 1234.56789 and prints as 1235. Sections stand for positive, negative and zero; the negative
    // one brings its own marks, hence "(1.50)" without a minus. The zero section also takes values
    // that round to zero, such as 0.001. An optional # prints nothing for 0.
    ExpectAll({
        {rt::Format("{0:0.00}", 3.14159), "3.14"},
        {rt::Format("{0:0.00}", 99.995), "100.00"},
        {rt::Format("{0:0.00}", -0.001), "0.00"},
        {rt::Format("{0:0.00}", 0.5f), "0.50"},
        {rt::Format("{0:0.#}", 1.0), "1"},
        {rt::Format("{0:0.#}", 1.25), "1.3"},
        {rt::Format("{0:#,##0}", 1234567), "1,234,567"},
        {rt::Format("{0:#,##0}", 12), "12"},
        {rt::Format("{0:#,##0.00}", -1234.5), "-1,234.50"},
        {rt::Format("{0:00}", 7), "07"},
        {rt::Format("{0:00}", 123), "123"},
        {rt::Format("{0:#0.0}", 0.05), "0.1"},
        {rt::Format("{0:###}", 0), ""},
        {rt::Format("{0:0%}", 0.25), "25%"},
        {rt::Format("{0:0,,}", 1234567890), "1235"},
        {rt::Format("{0:0.0E+00}", 12345.0), "1.2E+04"},
        {rt::Format("{0:'#'0}", 5), "#5"},
        {rt::Format("{0:\\#0}", 5), "#5"},
        {rt::Format("{0:0.00;(0.00);zero}", -1.5), "(1.50)"},
        {rt::Format("{0:0.00;(0.00);zero}", 0), "zero"},
        {rt::Format("{0:0.00;(0.00);zero}", 0.001), "zero"},
        {rt::Format("{0:Lv 0}", 3), "Lv 3"},
    });
}

TEST(Format, ArgumentKindsAndAlignment) {
    // Has no text form of its own, so it is printed as its number.
    enum class Color { Red = 2 };
    const std::string s = "text";
    // The width is a minimum: a positive one pads on the left, a negative one on the right, and
    // longer text is never cut. A null text pointer and nullptr both give empty text. Doubled
    // braces stand for one literal brace.
    ExpectAll({
        {rt::Format("{0} {1} {2} [{3}] {4}", true, false, 'c', nullptr, s), "True False c [] text"},
        {rt::Format("{0}", static_cast<const char*>(nullptr)), ""},
        {rt::Format("{0}", Color::Red), "2"},
        {rt::Format("{0}", int8_t(-5)), "-5"},
        {rt::Format("{0}", uint8_t(250)), "250"},
        {rt::Format("{0:X2}", Point{10, 255}), "(0A, FF)"},
        {rt::Format("{1}{0}{1}", "a", "b"), "bab"},
        {rt::Format("[{0,5}]", 12), "[   12]"},
        {rt::Format("[{0,-5}]", 12), "[12   ]"},
        {rt::Format("[{0,2}]", "long"), "[long]"},
        {rt::Format("[{0,6:F1}]", 2.25), "[   2.3]"},
        {rt::Format("[{0 , -4 :X}]", 255), "[FF  ]"},
        // Width counts UTF-16 units: one for U+00E9, two for U+1F600.
        {rt::Format("[{0,3}]", "\xC3\xA9"), "[  \xC3\xA9]"},
        {rt::Format("[{0,3}]", "\xF0\x9F\x98\x80"), "[ \xF0\x9F\x98\x80]"},
        {rt::Format("{{{0}}} }}{{", 1), "{1} }{"},
        {rt::Format("{0:0}}}", 5), "5}"},
        {rt::Format("no placeholders"), "no placeholders"},
    });
    // Starts with text in it to show that AppendFormat adds to the string and does not replace it.
    std::string out = "x=";
    const rt::FormatArg args[] = {rt::FormatArg(1.5f)};
    rt::AppendFormat(out, "{0:0.00}", args);
    EXPECT_EQ(out, "x=1.50");
}

TEST(Format, MalformedFormatsThrow) {
    // Covers unclosed and stray braces, missing or bad numbers, and unknown format letters. Two
    // entries are well formed but cannot be met: {1} asks for a second argument where there is
    // one, and {12345678901} does not fit in 32 bits.
    for (const char* format : {"{", "}", "a}b", "{0", "{x}", "{-1}", "{0,}", "{0,-}", "{0,a}", "{0:", "{0:X",
                               "{0 1}", "{0:{}", "{1}", "{12345678901}", "{0:Z}", "{0:D}}"}) {
        SCOPED_TRACE(format);
        EXPECT_THROW(rt::Format(format, 1.5), rt::FormatError);
    }
    EXPECT_THROW(rt::Format("{0}"), rt::FormatError);
    try {
        rt::Format("{0", 1);
        // Reached only if nothing was thrown; without it the test would pass with the message
        // unchecked.
        FAIL();
    } catch (const rt::FormatError& e) {
        EXPECT_STREQ(e.what(), "Input string was not in a correct format.");
    }
}

}  // namespace

// A pointer other than text must not turn into the bool "True".
static_assert(!std::is_constructible_v<rt::FormatArg, int*>);
// Pointers convert to bool implicitly in C++, so the argument type has to exclude them itself. A
// break of this rule stops the build and not just a test.
static_assert(!std::is_constructible_v<rt::FormatArg, const double*>);
// Text pointers and nullptr stay allowed, and a const char* that is null prints as empty text.
static_assert(std::is_constructible_v<rt::FormatArg, char*>);
static_assert(std::is_constructible_v<rt::FormatArg, std::nullptr_t>);
