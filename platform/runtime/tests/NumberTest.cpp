/*
 * Checks how the runtime rounds numbers and parses integers, floats and bools from text. Most
 * parsing cases go through the Parse helper, which folds the success flag and the output value
 * into one optional, so a single comparison covers both. In the tables, an empty optional means
 * the text must be refused. Results that such a comparison cannot show, such as NaN, the sign of
 * zero or an output left alone on failure, are checked separately.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Number.h"

namespace {

TEST(Rounding, HalfToEven) {
    struct Case {
        double value, expected;
    };
    // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, while the doubles right
    // beside 2.5 are no ties and go to the nearer integer. The last value is 2^52 + 1, where
    // doubles have no fraction left; adding 0.5 and flooring would turn it into 2^52 + 2.
    for (const Case& c : std::vector<Case>{{2.5, 2},
                                           {3.5, 4},
                                           {-2.5, -2},
                                           {-3.5, -4},
                                           {0.5, 0},
                                           {1.5, 2},
                                           {2.4999999999999996, 2},
                                           {2.5000000000000004, 3},
                                           {-0.4, -0},
                                           {4503599627370497.0, 4503599627370497.0}}) {
        EXPECT_EQ(rt::RoundHalfEven(c.value), c.expected) << c.value;
    }
    // The table cannot see this, since 0.0 and -0.0 compare equal.
    EXPECT_TRUE(std::signbit(rt::RoundHalfEven(-0.4)));
    EXPECT_TRUE(std::isnan(rt::RoundHalfEven(std::nan(""))));
    EXPECT_EQ(rt::RoundHalfEven(INFINITY), INFINITY);

    // With digits, the tie is judged at the last kept place: 1.125 is 112.5 hundredths and goes to
    // 112, 1.135 goes to 114, and -1.25 is -12.5 tenths and goes to -12.
    EXPECT_DOUBLE_EQ(rt::RoundHalfEven(1.125, 2), 1.12);
    EXPECT_DOUBLE_EQ(rt::RoundHalfEven(1.135, 2), 1.14);
    EXPECT_DOUBLE_EQ(rt::RoundHalfEven(-1.25, 1), -1.2);
    EXPECT_DOUBLE_EQ(rt::RoundHalfEven(123.456, 0), 123);
    EXPECT_DOUBLE_EQ(rt::RoundHalfEven(0.123456789, 99), 0.123456789);  // clamped to 15 digits
    // Doubles near 1e17 are 16 apart, so this is the very next one after 1e17. The exact
    // comparison would catch an error from scaling up and back.
    EXPECT_EQ(rt::RoundHalfEven(1e17 + 16, 2), 1e17 + 16);              // no fraction left to round

    EXPECT_EQ(rt::RoundHalfAwayFromZero(2.5), 3);
    EXPECT_EQ(rt::RoundHalfAwayFromZero(-2.5), -3);

    EXPECT_EQ(rt::RoundToInt(2.5f), 2);
    EXPECT_EQ(rt::RoundToInt(3.5f), 4);
    EXPECT_EQ(rt::RoundToInt(-0.5f), 0);
    EXPECT_EQ(rt::RoundToInt(127.5f), 128);
    EXPECT_EQ(rt::RoundToInt(2147483647.0), 2147483647);
    // Values outside the int32 range and NaN all give INT32_MIN and are not clamped to the nearest
    // limit, so a caller cannot tell them from a real -2147483648.
    EXPECT_EQ(rt::RoundToInt(3e9), INT32_MIN);
    EXPECT_EQ(rt::RoundToInt(std::nan("")), INT32_MIN);
}

// T is named by the caller and F is deduced from the parser passed in. On failure the local value
// is dropped, so this helper cannot show what the parser left in it.
template <class T, class F>
std::optional<T> Parse(F parse, std::string_view text) {
    T v{};
    if (!parse(text, v)) return std::nullopt;
    return v;
}

TEST(Parse, Integers) {
    struct Case {
        const char* text;
        // Held as 64 bits, so that the limits of int32 and their neighbours can be written without
        // overflow.
        std::optional<int64_t> asInt32;
    };
    // Whitespace around the number, one sign and leading zeros are accepted. Inner spaces, a
    // second sign, separators, a decimal point, hex and exponents are refused, as is a value one
    // past either limit.
    for (const Case& c : std::vector<Case>{
             {"0", 0},
             {"42", 42},
             {"  -17\t\r\n", -17},
             {"+5", 5},
             {"007", 7},
             {"2147483647", 2147483647},
             {"-2147483648", -2147483648LL},
             {"2147483648", std::nullopt},
             {"-2147483649", std::nullopt},
             {"99999999999999999999999", std::nullopt},
             {"", std::nullopt},
             {"   ", std::nullopt},
             {"-", std::nullopt},
             {"+-1", std::nullopt},
             {"--1", std::nullopt},
             {"1 2", std::nullopt},
             {"12a", std::nullopt},
             {"1,000", std::nullopt},
             {"1.0", std::nullopt},
             {"0x10", std::nullopt},
             {"1e3", std::nullopt},
         }) {
        auto got = Parse<int32_t>(rt::TryParseInt32, c.text);
        EXPECT_EQ(got ? std::optional<int64_t>(*got) : std::nullopt, c.asInt32) << '"' << c.text << '"';
    }
    // Each width has its own range; unsigned types take "-0" but no other negative.
    EXPECT_EQ(Parse<int8_t>(rt::TryParseSByte, "-128"), int8_t(-128));
    EXPECT_EQ(Parse<int8_t>(rt::TryParseSByte, "128"), std::nullopt);
    EXPECT_EQ(Parse<uint8_t>(rt::TryParseByte, "255"), uint8_t(255));
    EXPECT_EQ(Parse<uint8_t>(rt::TryParseByte, "256"), std::nullopt);
    EXPECT_EQ(Parse<uint8_t>(rt::TryParseByte, "-0"), uint8_t(0));
    EXPECT_EQ(Parse<uint8_t>(rt::TryParseByte, "-1"), std::nullopt);
    EXPECT_EQ(Parse<int16_t>(rt::TryParseInt16, "-32768"), int16_t(-32768));
    EXPECT_EQ(Parse<uint16_t>(rt::TryParseUInt16, "65536"), std::nullopt);
    EXPECT_EQ(Parse<uint32_t>(rt::TryParseUInt32, "4294967295"), 4294967295u);
    // The magnitude of this minimum is one more than the largest int64, so a parser that built the
    // positive value first and then negated it would overflow.
    EXPECT_EQ(Parse<int64_t>(rt::TryParseInt64, "-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(Parse<int64_t>(rt::TryParseInt64, "9223372036854775808"), std::nullopt);
    EXPECT_EQ(Parse<uint64_t>(rt::TryParseUInt64, "18446744073709551615"),
              std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(Parse<uint64_t>(rt::TryParseUInt64, "18446744073709551616"), std::nullopt);

    // A failed parse must leave the caller's variable as it was, so a default set beforehand
    // survives.
    int32_t untouched = 9;
    EXPECT_FALSE(rt::TryParseInt32("bad", untouched));
    EXPECT_EQ(untouched, 9);
}

TEST(Parse, Floats) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // Commas are skipped between integer digits without checking group sizes, so "1,,2" is 12, but
    // they may not lead or follow the point. One side of the point may be empty, not both, and an
    // exponent needs digits. A number too large for double is refused and does not become
    // infinity.
    for (const Case& c : std::vector<Case>{
             {"1.5", 1.5},
             {"  -0.25 ", -0.25},
             {"+3", 3},
             {".5", 0.5},
             {"5.", 5},
             {"1e3", 1000},
             {"1E-2", 0.01},
             {"2.5e+2", 250},
             {"1,234.5", 1234.5},
             {"1,,2", 12},
             {"0001", 1},
             {"", std::nullopt},
             {".", std::nullopt},
             {"-", std::nullopt},
             {"e5", std::nullopt},
             {"1e", std::nullopt},
             {"1e+", std::nullopt},
             {"1.2.3", std::nullopt},
             {",1", std::nullopt},
             {"1.5,0", std::nullopt},
             {"1 .5", std::nullopt},
             {"--1", std::nullopt},
             {"0x1p3", std::nullopt},
             {"1f", std::nullopt},
             {"infinity", std::nullopt},
             {"inf", std::nullopt},
             {"1e400", std::nullopt},
             {"-1e400", std::nullopt},
         }) {
        EXPECT_EQ(Parse<double>(rt::TryParseDouble, c.text), c.value) << '"' << c.text << '"';
    }
    // Infinity is accepted in this spelling, with a minus sign or surrounding spaces, while the
    // table refuses "infinity" and "inf".
    EXPECT_EQ(Parse<double>(rt::TryParseDouble, " Infinity "), INFINITY);
    EXPECT_EQ(Parse<double>(rt::TryParseDouble, "-Infinity"), -INFINITY);
    // NaN is unequal to itself, so it needs isnan and not a comparison of optionals.
    double nan = 0;
    EXPECT_TRUE(rt::TryParseDouble("NaN", nan));
    EXPECT_TRUE(std::isnan(nan));
    EXPECT_EQ(Parse<double>(rt::TryParseDouble, "1e-400"), 0.0);  // underflow is zero, not failure

    // Floats are rounded once, from the text; too large for float fails.
    EXPECT_EQ(Parse<float>(rt::TryParseSingle, "0.1"), 0.1f);
    // This is 2^24 + 1, halfway between the floats 16777216 and 16777218, and the tie goes to the
    // even one.
    EXPECT_EQ(Parse<float>(rt::TryParseSingle, "16777217"), 16777216.f);
    // The text lies just above the midpoint between 1 and the next float. Parsed as a double
    // first, it would land exactly on the midpoint and then round down to 1; rounding once from
    // the text gives the upper float.
    EXPECT_EQ(Parse<float>(rt::TryParseSingle, "1.00000005960464477539062500001"),
              1.00000011920928955078125f);
    EXPECT_EQ(Parse<float>(rt::TryParseSingle, "3.4028235e38"), std::numeric_limits<float>::max());
    // Fits easily in a double, so the range check must be made against float.
    EXPECT_EQ(Parse<float>(rt::TryParseSingle, "3.5e38"), std::nullopt);
    EXPECT_EQ(Parse<float>(rt::TryParseSingle, "1e-50"), 0.0f);
    EXPECT_EQ(Parse<float>(rt::TryParseSingle, "-Infinity"), -INFINITY);
}

TEST(Parse, Bools) {
    struct Case {
        const char* text;
        std::optional<bool> value;
    };
    // Case and surrounding whitespace are ignored, but the whole word must match: digits, other
    // words, a cut-off "Tru" and a trailing character are refused.
    for (const Case& c : std::vector<Case>{{"True", true},
                                           {"false", false},
                                           {" TRUE\t", true},
                                           {"fAlSe", false},
                                           {"1", std::nullopt},
                                           {"yes", std::nullopt},
                                           {"Tru", std::nullopt},
                                           {"True1", std::nullopt},
                                           {"", std::nullopt}}) {
        EXPECT_EQ(Parse<bool>(rt::TryParseBool, c.text), c.value) << '"' << c.text << '"';
    }
}

}  // namespace
