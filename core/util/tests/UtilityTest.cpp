/*
 * Checks helpers for colours, vectors, text, timestamps, bits, routine steps and threads against
 * exact results, largely through tables of input and expected output. Bad input ends in one of
 * three ways, and the tests keep them apart: a fallback value such as white, an exception for the
 * caller, or an error caught by the helper and logged, which a LogCapture in scope then counts.
 * The clock, the local offset and the cached epochs are state shared by the whole process, so a
 * test that replaces them must put them back before the next one runs.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "Watchdog.h"
#include "core/util/BinaryWRExtensions.h"
#include "core/util/ByteStream.h"
#include "core/util/DateProxy.h"
#include "core/util/UtilityParse.h"
#include "core/util/UtilityText.h"
#include "core/util/UtilityTime.h"
#include "core/util/UtilityValue.h"
#include "runtime/Routine.h"

using engine::Color;
using testsupport::LogCapture;

namespace {
// 1/255 as a float. Channels are compared exactly, so expected values are written as byte times
// this factor; dividing by 255 instead could differ in the last bit.
constexpr float k255 = 0.003921569f;

// Uses EXPECT rather than ASSERT, so a wrong colour reports every differing channel, and `what`
// names the table row it came from.
void ExpectColor(const Color& got, float r, float g, float b, float a, const std::string& what) {
    EXPECT_EQ(got.r, r) << what;
    EXPECT_EQ(got.g, g) << what;
    EXPECT_EQ(got.b, b) << what;
    EXPECT_EQ(got.a, a) << what;
}
}  // namespace

// ---------------------------------------------------------------------------
// Colours and vectors as text

TEST(UtilityColor, HexColours) {
    // Takes one UTF-16 unit. Either letter case works, and a unit that is no hex digit gives 15
    // instead of an error, which is why bad digits in a colour read as F.
    EXPECT_EQ(Utility::HexToDecimal(u'0'), 0);
    EXPECT_EQ(Utility::HexToDecimal(u'9'), 9);
    EXPECT_EQ(Utility::HexToDecimal(u'a'), 10);
    EXPECT_EQ(Utility::HexToDecimal(u'F'), 15);
    EXPECT_EQ(Utility::HexToDecimal(u'g'), 15);
    EXPECT_EQ(Utility::HexToDecimal(u' '), 15);

    // `offset` is where the digits start, and the units left after it choose the form: eight or
    // more give RGBA, six or seven give RGB with alpha 1, fewer give white. "xx102030405" at 2 has
    // nine left, so 10 20 30 40 are read and the final 5 is ignored. In the last row é is one
    // unit, so six are left and the first pair reads F0, which is 240; counted as two bytes it
    // would read FF.
    struct Case {
        const char* text;
        int offset;
        float r, g, b, a;
    } cases[] = {
        {"FF000080", 0, 1, 0, 0, 128 * k255},
        {"#FF0000", 1, 1, 0, 0, 1},
        {"F00", 0, 1, 1, 1, 1},               // too short: white
        {"ZZ0000", 0, 1, 0, 0, 1},            // not a digit counts as F
        {"xx102030405", 2, 16 * k255, 32 * k255, 48 * k255, 64 * k255},
        {"1020304", 0, 16 * k255, 32 * k255, 48 * k255, 1},  // 7 left: six digits
        {"FF0000", 7, 1, 1, 1, 1},            // offset past the end
        {"FF0000", -1, 1, 1, 1, 1},
        {"\xC3\xA9" "00000", 0, 240 * k255, 0, 0, 1},  // 'é' is one unit, not a digit
    };
    for (const auto& c : cases)
        ExpectColor(Utility::ParseColor(c.text, c.offset), c.r, c.g, c.b, c.a, c.text);

    // Unlike ParseColor, the fixed-length parsers do not fall back to a shorter form: six digits
    // are too few for ParseColor32. Both short inputs give white and log one error each, while the
    // good "00FF00" adds none, hence two.
    LogCapture log;
    ExpectColor(Utility::ParseColor32("FF0000", 0), 1, 1, 1, 1, "short 32");
    ExpectColor(Utility::ParseColor24("FF00", 0), 1, 1, 1, 1, "short 24");
    ExpectColor(Utility::ParseColor24("00FF00", 0), 0, 1, 0, 1, "24");
    EXPECT_EQ(log.Errors("ParseColor"), 2u);
}

// Numbers are written with up to seven significant digits and a capital E exponent for very large
// or small values. The comma separates the pieces, so the decimal mark has to stay a point.
TEST(UtilityColor, TextFormsRoundTrip) {
    EXPECT_EQ(Utility::ToString(Color(1, 0.5f, 0.25f, 1)), "1,0.5,0.25,1");
    EXPECT_EQ(Utility::ToString(Color(1.0f / 3, 0, -2, 1e-8f)), "0.3333333,0,-2,1E-08");
    EXPECT_EQ(Utility::ToString(engine::Vector4(1, 2, 3.5f, -4)), "1,2,3.5,-4");
    EXPECT_EQ(Utility::ToString(engine::Vector2(0.1f, 100000000)), "0.1,1E+08");
    EXPECT_EQ(Utility::ToRect(engine::Rect(1, 2, 30, 40.5f)), "1,2,30,40.5");

    ExpectColor(Utility::ToColor("1,0.5,0.25,1"), 1, 0.5f, 0.25f, 1, "color");
    // Blanks around a number are accepted. Pieces after the fourth are not parsed, so the word
    // "extra" raises nothing.
    ExpectColor(Utility::ToColor(" 1, 2 ,3,4,5,extra"), 1, 2, 3, 4, "extra pieces");
    const engine::Vector4 v4 = Utility::ToVector4("1,2,3.5,-4");
    EXPECT_EQ(Utility::ToString(v4), "1,2,3.5,-4");
    const engine::Vector2 v2 = Utility::ToVector2("0.1,1E+08");
    EXPECT_EQ(v2.x, 0.1f);
    EXPECT_EQ(v2.y, 1e8f);
    // The round trip is checked from text to text because seven digits do not always name the same
    // float. The float nearest to 0.3333333 is one step below 1.0f / 3, yet it prints as the same
    // text.
    for (const char* text : {"0.3333333,0,-2,1E-08", "0.1,0.2,0.3,0.4", "-1.5,255,1E+10,0"})
        EXPECT_EQ(Utility::ToString(Utility::ToColor(text)), text);
}

// Two failures are told apart: a missing piece is std::out_of_range, a piece that is not a float
// is rt::FormatError. Pieces are parsed from the left, so "" and "1;2;3;4" fail on their single
// bad piece before the missing second one matters. 1e39 is a number but exceeds the float range.
TEST(UtilityColor, BadListsAreErrorsToTheCaller) {
    for (const char* text : {"1,2,3", "1,2", "1"})
        EXPECT_THROW(Utility::ToColor(text), std::out_of_range) << text;
    for (const char* text : {"", "1,2,x,4", "1,,3,4", "1;2;3;4", "1,2,3,1e39"})
        EXPECT_THROW(Utility::ToVector4(text), rt::FormatError) << text;
    EXPECT_THROW(Utility::ToVector2("5"), std::out_of_range);
    // The trailing comma makes an empty third piece, which is past the two that a Vector2 needs
    // and is therefore ignored.
    EXPECT_NO_THROW(Utility::ToVector2("5,6,"));
}

TEST(UtilityColor, Color32Equal) {
    const engine::Color32 a(1, 2, 3, 4);
    EXPECT_TRUE(Utility::Color32Equal(a, engine::Color32(1, 2, 3, 4)));
    // Each candidate differs from `a` in a single channel, so a comparison that skipped any
    // channel would fail here.
    for (auto b : {engine::Color32(0, 2, 3, 4), engine::Color32(1, 0, 3, 4), engine::Color32(1, 2, 0, 4),
                   engine::Color32(1, 2, 3, 0)})
        EXPECT_FALSE(Utility::Color32Equal(a, b));
}

// ---------------------------------------------------------------------------
// Colour and vector cells in binary data

TEST(UtilityColor, BinaryCells) {
    // A colour cell stores red last: 0x40 becomes red 64, 0x80 green 128 and 0xFF blue 255. The
    // leading 0x00 does not become the alpha; both readers return an opaque colour.
    const std::vector<uint8_t> bytes{0x00, 0xFF, 0x80, 0x40};
    BF::ByteReader r(bytes);
    ExpectColor(BinaryWRExtensions::ReadColor(r), 64 * k255, 128 * k255, 1.0f, 1.0f, "ReadColor");
    BF::ByteReader r32(bytes);
    EXPECT_EQ(BinaryWRExtensions::ReadColor32(r32), engine::Color32(0x40, 0x80, 0xFF, 255));

    // 1.5f and -2.0f, little-endian.
    const std::vector<uint8_t> vec{0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0};
    BF::ByteReader rv(vec);
    const engine::Vector2 v = BinaryWRExtensions::ReaderVector2(rv);
    EXPECT_EQ(v.x, 1.5f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(rv.Remaining(), 0u);

    // Every truncation ends in the reader's end-of-stream error.
    for (size_t n = 0; n < vec.size(); ++n) {
        // A Vector2 needs eight bytes, so all lengths from 0 to 7 must throw, while a colour needs
        // four and is tried only below that. Separate readers keep one failed read from
        // influencing the next.
        const std::span<const uint8_t> part(vec.data(), n);
        BF::ByteReader a(part), b(part), c(part);
        EXPECT_THROW(BinaryWRExtensions::ReaderVector2(a), BF::EndOfStreamError) << n;
        if (n < 4) {
            EXPECT_THROW(BinaryWRExtensions::ReadColor(b), BF::EndOfStreamError) << n;
            EXPECT_THROW(BinaryWRExtensions::ReadColor32(c), BF::EndOfStreamError) << n;
        }
    }
}

// ---------------------------------------------------------------------------
// Lists, durations, sizes and names

TEST(UtilityText, AddressLists) {
    // Splitting drops empty pieces, but joining keeps them, so the two are not exact inverses:
    // {"a", "", "b"} joins to "a,,b", which would split back into just a and b.
    EXPECT_EQ(Utility::SplitURL(",a,,b,"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Utility::SplitURL("http://x:1/p,http://y"), (std::vector<std::string>{"http://x:1/p", "http://y"}));
    EXPECT_TRUE(Utility::SplitURL("").empty());
    EXPECT_TRUE(Utility::SplitURL(",,").empty());
    EXPECT_EQ(Utility::UnionURL({"a,b"}), "a,b");
    EXPECT_EQ(Utility::UnionURL({}), "");
    EXPECT_EQ(Utility::UnionURL({"a", "", "b"}), "a,,b");
}

TEST(UtilityText, Durations) {
    // Below a minute `flag` chooses between the bare number and the mm:ss form. Hours appear from
    // 3600 on and do not wrap at a day: 3725 is 1 h, 2 min, 5 s, and 360000 is 100 h. A negative
    // time counts as below a minute, and its padding goes after the sign, giving "00:-05".
    struct Case {
        int64_t time;
        bool flag;
        const char* expect;
    } cases[] = {
        {5, false, "5"},          {5, true, "00:05"},         {0, true, "00:00"},      {9, false, "9"},
        {10, true, "00:10"},      {42, false, "42"},          {59, false, "59"},       {59, true, "00:59"},
        {60, false, "01:00"},     {75, true, "01:15"},        {3599, false, "59:59"},  {3600, true, "01:00:00"},
        {3725, false, "01:02:05"}, {360000, false, "100:00:00"}, {-5, false, "-5"},    {-5, true, "00:-05"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utility::TimeToText(c.time, c.flag), c.expect) << c.time << ' ' << c.flag;

    // Seconds are cut, not rounded, so 59 stays at 00:00 and 86399 at 23:59.
    for (auto [time, expect] : {std::pair<int64_t, const char*>{3725, "01:02"}, {0, "00:00"}, {59, "00:00"},
                                {86399, "23:59"}, {360000, "100:00"}})
        EXPECT_EQ(Utility::TimeToHHmmText(time), expect) << time;
}

TEST(UtilityText, ByteSizes) {
    // The two thresholds differ: exactly 1024 is still shown in bytes, but exactly 1048576 already
    // counts as megabytes. There is no larger unit, so 5 * 2^40 bytes print as 5242880 m, and
    // negative sizes stay in bytes.
    struct Case {
        int64_t bytes;
        const char* expect;
    } cases[] = {
        {0, "0 b"},           {1024, "1024 b"},           {1025, "1.0k"},           {1536, "1.5k"},
        {1024 * 1024 - 1, "1024.0k"},  // 1023.999 shown with one decimal
        {1048576, "1.00m"},   {1048576 * 3 / 2, "1.50m"}, {5LL << 40, "5242880.00m"}, {-7, "-7 b"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utility::ToMb(c.bytes), c.expect) << c.bytes;
}

TEST(UtilityText, TypeNames) {
    // With a namespace, the result is namespace plus short name, which drops outer classes and
    // type arguments; OrrinEngine types keep the full name. Without one, a generic with a single
    // argument is rewritten: the part before the backtick, then the argument up to its first
    // comma, with + turned into a dot. So "Box+Pool`1[[A, M]]" becomes "Box.Pool<A>", while the
    // non-generic "Outer+Item" keeps its +.
    struct Case {
        const char* ns;
        const char* name;
        const char* full;
        const char* expect;
    } cases[] = {
        {"BF", "TimerMgr", "BF.TimerMgr", "BF.TimerMgr"},
        {"BF", "Inner", "BF.Outer+Inner", "BF.Inner"},  // nested: namespace and short name
        {"", "Item", "Outer+Item", "Outer+Item"},
        {"OrrinEngine", "Inner", "OrrinEngine.Outer+Inner", "OrrinEngine.Outer+Inner"},  // engine types in full
        {"OrrinEngine", "Pool`1", "OrrinEngine.Pool`1[[A+B, M]]", "OrrinEngine.Pool`1[[A+B, M]]"},
        {"System.Collections.Generic", "List`1", "System.Collections.Generic.List`1[[TQ.START, Logic]]",
         "System.Collections.Generic.List`1"},
        {"", "Pool`1", "Pool`1[[TQ.Outer+Item, Logic, Version=1.0]]", "Pool<TQ.Outer.Item>"},
        {"", "Box+Pool`1", "Box+Pool`1[[A, M]]", "Box.Pool<A>"},
        // Kept as they are: an array, and two type arguments.
        {"", "Item[]", "Item[]", "Item[]"},
        {"", "Map`2", "Map`2[[A, M],[B, M]]", "Map`2[[A, M],[B, M]]"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utility::GetTypeName(c.ns, c.name, c.full), c.expect) << c.full;
}

namespace utiltest {
struct Plain {};
// The virtual destructor makes the type polymorphic, without which a Base pointer could not reveal
// that it points to a Derived.
struct Base {
    virtual ~Base() = default;
};
struct Derived : Base {};
}  // namespace utiltest

TEST(UtilityText, TargetInfo) {
    const int* none = nullptr;
    EXPECT_EQ(Utility::GetTargetInfo(none), "null");
    const int n = 42;
    EXPECT_EQ(Utility::GetTargetInfo(&n), "type:int value:42");
    const std::string s = "hi";
    EXPECT_EQ(Utility::GetTargetInfo(&s), "type:string value:hi");
    const utiltest::Plain p;
    EXPECT_EQ(Utility::GetTargetInfo(&p), "type:Plain value:utiltest.Plain");
    const utiltest::Derived d;
    // The static type is Base, yet the text must name the object's run-time type. Types without a
    // text form of their own show their dotted full name as the value.
    const utiltest::Base* b = &d;
    EXPECT_EQ(Utility::GetTargetInfo(b), "type:Derived value:utiltest.Derived");
}

// ---------------------------------------------------------------------------
// Timestamps

class UtilityTime : public ::testing::Test {
protected:
    static constexpr int64_t kPlus8 = 8 * rt::TicksPerHour;
    void SetUp() override { UseOffset(kPlus8); }
    // The hook goes first and the cached epochs second, so the next use computes them from the
    // real offset again.
    void TearDown() override {
        rt::testing::SetStandardOffset(nullptr);
        Utility::testing::ResetLocalEpochs();
    }
    // Both steps are needed: the epochs are cached on first use, so a new offset has no effect
    // until they are reset. The lambda copies `ticks` because it outlives this call.
    static void UseOffset(int64_t ticks) {
        rt::testing::SetStandardOffset([ticks] { return ticks; });
        Utility::testing::ResetLocalEpochs();
    }
};

TEST_F(UtilityTime, TimestampsAreLocalStandardTime) {
    EXPECT_EQ(Utility::utc_1970_local_sub(), rt::UnixEpochTicks + kPlus8);
    EXPECT_EQ(DateProxy::server_local_sub(), rt::UnixEpochTicks + kPlus8);
    EXPECT_EQ(Utility::MsToDateTime(0), rt::DateTime(1970, 1, 1, 8, 0, 0));
    EXPECT_EQ(Utility::MsToDateTime(1'500), rt::DateTime(1970, 1, 1, 8, 0, 1, 500));
    EXPECT_EQ(Utility::SecToDateTimenpc(86'400), rt::DateTime(1970, 1, 2, 8, 0, 0));
    // 2026-07-01 00:00 UTC, a summer day: still the standard offset.
    EXPECT_EQ(Utility::SecToDateTimenpc(1'782'864'000), rt::DateTime(2026, 7, 1, 8, 0, 0));
    EXPECT_EQ(Utility::ToTimeStamp(rt::DateTime(2026, 7, 1, 8, 0, 0)), 1'782'864'000'000);

    // Includes -28'800'000, which is local midnight of 1 January 1970 at +8 hours, and a final
    // value on the last day of 9999.
    for (int64_t m : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{999}, int64_t{1'766'707'200'123},
                      int64_t{-28'800'000}, int64_t{253'402'271'999'999} - 8 * 3'600'000})
        EXPECT_EQ(Utility::ToTimeStamp(Utility::MsToDateTime(m)), m) << m;

    // Timestamps naming no date of years 1..9999 are refused, not wrapped.
    const int64_t lastMs = (rt::MaxTicks - Utility::utc_1970_local_sub()) / rt::TicksPerMillisecond;
    // The epoch is a whole number of seconds, so this second falls exactly on tick 0, the start of
    // year 1, and one second less is already out of range.
    const int64_t firstSec = -Utility::utc_1970_local_sub() / rt::TicksPerSecond;
    EXPECT_NO_THROW(Utility::MsToDateTime(lastMs));
    EXPECT_NO_THROW(Utility::SecToDateTimenpc(firstSec));
    // Beyond the value just past the limit, these would overflow 64 bits when turned into ticks,
    // so the range has to be checked without relying on the product.
    for (int64_t m : {lastMs + 1, INT64_MAX, INT64_MIN, INT64_MAX / rt::TicksPerMillisecond + 1})
        EXPECT_THROW(Utility::MsToDateTime(m), std::out_of_range) << m;
    // The middle value still fits after multiplication by TicksPerSecond, but adding the epoch
    // would overflow.
    for (int64_t s : {firstSec - 1, INT64_MAX / rt::TicksPerSecond, INT64_MIN / rt::TicksPerSecond})
        EXPECT_THROW(Utility::SecToDateTimenpc(s), std::out_of_range) << s;
    EXPECT_THROW(Utility::ToTimeStamp(rt::DateTime(INT64_MIN)), std::out_of_range);

    // Sub-millisecond ticks are cut toward zero on both sides of the epoch.
    const int64_t epoch = Utility::utc_1970_local_sub();
    // With 10'000 ticks to a millisecond, 19'999 ticks are 1.9999 ms. Cutting gives 1 and -1,
    // where rounding down would give -2 on the negative side.
    EXPECT_EQ(Utility::ToTimeStamp(rt::DateTime(epoch + 19'999)), 1);
    EXPECT_EQ(Utility::ToTimeStamp(rt::DateTime(epoch - 19'999)), -1);
    EXPECT_EQ(Utility::ToTimeStamp(rt::DateTime(epoch - 5)), 0);
}

TEST_F(UtilityTime, EpochIsFixedOnFirstUse) {
    // These two reads fix both epochs at +8 hours; the hook replaced next, without a reset, must
    // not move them.
    const int64_t first = Utility::utc_1970_local_sub();
    const int64_t server = DateProxy::server_local_sub();
    rt::testing::SetStandardOffset([] { return -5 * rt::TicksPerHour; });
    EXPECT_EQ(Utility::utc_1970_local_sub(), first);
    EXPECT_EQ(DateProxy::server_local_sub(), server);
    EXPECT_EQ(Utility::MsToDateTime(0), rt::DateTime(1970, 1, 1, 8, 0, 0));

    UseOffset(-5 * rt::TicksPerHour);
    EXPECT_EQ(Utility::MsToDateTime(0), rt::DateTime(1969, 12, 31, 19, 0, 0));
    // Local midnight at -5 hours comes five hours after midnight UTC, hence a positive timestamp.
    EXPECT_EQ(Utility::ToTimeStamp(rt::DateTime(1970, 1, 1, 0, 0, 0)), 5 * 3'600'000);
}

TEST(UtilityTimeCalls, CallTimingAndLapTimer) {
    LogCapture log;
    int calls = 0;
    EXPECT_GE(Utility::GetCallTime([&] { ++calls; }), 0);
    Utility::LogCallTime("load took {0} ms", [&] { ++calls; });
    EXPECT_EQ(calls, 2);
    // ASSERT, because back() on an empty list of entries would be undefined.
    ASSERT_EQ(log.Count(engine::LogType::Warning, "load took "), 1u);
    EXPECT_TRUE(log.entries().back().text.ends_with(" ms"));

    // A throwing action is logged and still timed.
    log.Clear();
    EXPECT_GE(Utility::GetCallTime([] { throw std::runtime_error("slow"); }), 0);
    EXPECT_EQ(log.Count(engine::LogType::Exception, "slow"), 1u);

    rt::DateTime now(2026, 12, 26, 10, 0, 0);
    // The hook reads `now` by reference, so assigning to `now` moves the clock.
    rt::testing::SetNow([&] { return now; });
    rt::DateTime lap(2026, 12, 26, 9, 59, 58, 500);
    // Returns the seconds since `lap` and sets `lap` to the current time, so the next call
    // measures 0.25 from here and not 1.75 from the start.
    EXPECT_FLOAT_EQ(Utility::GetNowSubTime(lap), 1.5f);
    EXPECT_EQ(lap, now);
    now = now.AddSeconds(0.25);
    EXPECT_FLOAT_EQ(Utility::GetNowSubTime(lap), 0.25f);
    // The hook refers to a local variable and must be removed before that goes out of scope.
    rt::testing::SetNow(nullptr);
}

// ---------------------------------------------------------------------------
// Values, bits and routine steps

TEST(UtilityValue, BytesAndBits) {
    const std::vector<uint8_t> a{1, 2, 3}, same{1, 2, 3}, other{1, 2, 4}, shorter{1, 2}, empty;
    EXPECT_TRUE(Utility::IsBytesSame(a, a));
    EXPECT_TRUE(Utility::IsBytesSame(a, same));
    EXPECT_FALSE(Utility::IsBytesSame(a, other));
    EXPECT_FALSE(Utility::IsBytesSame(a, shorter));
    EXPECT_TRUE(Utility::IsBytesSame({}, empty));  // absent equals empty
    EXPECT_TRUE(Utility::IsBytesSame({}, {}));
    EXPECT_FALSE(Utility::IsBytesSame({}, a));

    EXPECT_TRUE(Utility::GetBitValue(int32_t{5}, 2));
    EXPECT_FALSE(Utility::GetBitValue(int32_t{5}, 1));
    // The position is taken modulo 32 for a byte as well: bit 8 of a uint8_t lies outside the
    // value and reads as false instead of wrapping to bit 0.
    EXPECT_TRUE(Utility::GetBitValue(int32_t{1}, 32));  // the position wraps at 32
    EXPECT_TRUE(Utility::GetBitValue(int32_t{-1}, 31));
    EXPECT_FALSE(Utility::GetBitValue(uint8_t{0xFF}, 8));
    EXPECT_TRUE(Utility::GetBitValue(uint8_t{0x80}, 7));

    uint8_t b = 0;
    Utility::SetBitValue(b, 7, true);
    // 33 modulo 32 is 1, so with bit 7 already set the result is 0x80 + 0x02 = 0x82.
    Utility::SetBitValue(b, 33, true);  // bit 1
    Utility::SetBitValue(b, 9, true);   // past the byte: no change
    EXPECT_EQ(b, 0x82);
    Utility::SetBitValue(b, 7, false);
    Utility::SetBitValue(b, 12, false);
    EXPECT_EQ(b, 0x02);
}

TEST(UtilityValue, OnBitChangeCallsEachChangedBitInOrder) {
    std::vector<std::pair<int, bool>> seen;
    auto record = [&](int bit, bool on) { seen.emplace_back(bit, on); };
    // 5 is 101 and 6 is 110 in binary. Bit 0 goes off, bit 1 goes on, and bit 2 is set in both and
    // so not reported.
    Utility::OnBitChange(5, 6, record);
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{0, false}, {1, true}}));
    seen.clear();
    Utility::OnBitChange(7, 7, record);
    EXPECT_TRUE(seen.empty());
    Utility::OnBitChange(0, INT32_MIN, record);
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{31, true}}));

    LogCapture log;
    seen.clear();
    // A callback that throws is logged and does not stop the walk: bit 1 is still reported after
    // bit 0 failed.
    Utility::OnBitChange(0, 3, [&](int bit, bool on) {
        if (bit == 0) throw std::runtime_error("bad bit");
        seen.emplace_back(bit, on);
    });
    EXPECT_EQ(log.Count(engine::LogType::Exception, "bad bit"), 1u);
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{1, true}}));
}

namespace {
// Yields on the first step and throws on the second. The coroutine keeps a reference to `steps`,
// so the counter must outlive the routine.
rt::Routine FailsOnSecondStep(int& steps) {
    ++steps;
    co_yield nullptr;
    ++steps;
    throw std::runtime_error("step failed");
}
}  // namespace

TEST(UtilityValue, SafeMoveNextLogsAndEndsTheRoutine) {
    LogCapture log;
    int steps = 0;
    rt::Routine routine = FailsOnSecondStep(steps);
    EXPECT_TRUE(Utility::SafeMoveNext(routine));
    EXPECT_EQ(log.count(), 0u);
    EXPECT_FALSE(Utility::SafeMoveNext(routine));
    EXPECT_EQ(log.Count(engine::LogType::Exception, "step failed"), 1u);
    EXPECT_TRUE(routine.Done());
    EXPECT_FALSE(Utility::SafeMoveNext(routine));  // ended: no further step, no further log
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(log.count(), 1u);

    // A hand-written step that throws something other than an exception.
    int calls = 0;
    // An int is not a std::exception, so a handler for that type alone would let it through. The
    // third call below must not run the step again, which `calls` staying at 2 proves.
    rt::Routine stepped([&](rt::YieldValue&) -> bool {
        if (++calls == 2) throw 7;
        return true;
    });
    EXPECT_TRUE(Utility::SafeMoveNext(stepped));
    EXPECT_FALSE(Utility::SafeMoveNext(stepped));
    EXPECT_FALSE(Utility::SafeMoveNext(stepped));
    EXPECT_EQ(calls, 2);
    // One entry from the coroutine above and one from this step, as both use the same log.
    EXPECT_EQ(log.Count(engine::LogType::Exception), 2u);

    rt::Routine empty;
    EXPECT_FALSE(Utility::SafeMoveNext(empty));
}

TEST(UtilityValue, AbortThreadRequestsAStop) {
    // Declared before the worker and so destroyed after it, which keeps the watchdog in place
    // while the thread is joined.
    testsupport::Watchdog watchdog(std::chrono::seconds(10), "AbortThread");
    Utility::AbortThread(nullptr);
    std::jthread worker([](std::stop_token stop) {
        while (!stop.stop_requested()) std::this_thread::yield();
    });
    // Only asks the thread to stop; the loop has to poll its token for the request to take effect.
    // The null call above must simply return.
    Utility::AbortThread(&worker);
    EXPECT_TRUE(worker.get_stop_token().stop_requested());
    worker.join();  // returns because the worker saw the request
}
