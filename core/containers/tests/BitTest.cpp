/*
 * Exercises bit sets of fixed and free width, the helpers that choose between them, a boolean that
 * stays true while nobody vetoes it, and range helpers for vectors. Out-of-range positions are
 * checked by exception text, by log lines or by a silent miss, depending on the type. BoolValue
 * takes its bit numbers from a name registry that lasts as long as the process, so those tests
 * must also hold when they are run again in the same process.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "core/containers/ArrayBit.h"
#include "core/containers/BitHelp.h"
#include "core/containers/BoolValue.h"
#include "core/containers/ClassExtension.h"

using namespace BF;

namespace {
// Gives the message of an out_of_range, or an empty string when nothing was thrown. Any other
// exception passes through and fails the test.
std::string RangeError(auto&& fn) {
    try {
        fn();
    } catch (const std::out_of_range& e) {
        return e.what();
    }
    return "";
}
// The values are used as bit positions, not as masks: B means bit 5.
enum class Flag { A = 1, B = 5 };
}  // namespace

TEST(Bits, FixedWidthChecks) {
    Int32Bit i32;
    EXPECT_EQ(RangeError([&] { i32.Set(32, true); }), "Int32Bit Index Range! pos:32");
    i32.Set(31, true);
    // Bit 31 is the sign bit of the signed value.
    EXPECT_LT(i32.value, 0);
    Int16Bit i16;
    EXPECT_EQ(RangeError([&] { (void)i16.Get(16); }), "Int16Bit Index Range! pos:16");
    EXPECT_EQ(RangeError([&] { i16[-1] = true; }), "Int16Bit Index Range! pos:-1");

    Int8Bit i8;
    // This width doesn't throw on a bad position. The position is taken modulo 32, and a result of
    // 8 or more has no bit to write.
    i8.Set(9, true);  // no stored bit
    EXPECT_EQ(i8.realValue(), 0);
    i8.Set(33, true);  // mod 32: bit 1
    EXPECT_EQ(i8.realValue(), 2);
    EXPECT_FALSE(i8.Get(9));

    i8[Flag::B] = true;
    EXPECT_TRUE(i8.Get(5));
    EXPECT_TRUE(i8[Flag::B]);
    EXPECT_TRUE(i8.Get(Flag::A));  // bit 1, set through position 33
    // The clone has its own bits, so clearing the source below must not reach it.
    auto copy = i8.Clone();
    i8.SetZero();
    EXPECT_TRUE(i8.isZero());
    EXPECT_TRUE(copy->Get(5));
    i16.SetAll(true);
    EXPECT_EQ(i16.value, 0xFFFF);
    Int32Bit bits;
    bits[2] = true;
    // Both sides are indexer objects, so the assignment has to carry the bit's value across and
    // not just rebind the left object. Bits 2 and 7 make 4 + 128 = 0x84.
    bits[7] = bits[2];  // one indexer read straight into another's write
    EXPECT_EQ(bits.value, 0x84);
}

TEST(Bits, ArrayBitOverBytes) {
    testsupport::LogCapture log;
    ArrayBit nine(9);
    EXPECT_EQ(nine.GetBytes().size(), 2u);
    EXPECT_EQ(nine.Count(), 9);
    EXPECT_TRUE(nine.isZero());
    nine.SetAll(true);
    // Nine bits need two bytes, and SetAll fills whole bytes, so the seven spare bits of the
    // second one are set too.
    EXPECT_EQ(nine.GetBytes(), (std::vector<uint8_t>{255, 255}));
    EXPECT_FALSE(nine.isZero());
    EXPECT_EQ(RangeError([&] { nine.CheckIndex(9); }), "ArrayBit Index Range! pos:9/9");

    // The bound is 2^31 - 1 bits, which rounds up to 2^28 bytes, so the test really allocates 256
    // MiB.
    ArrayBit widest(std::numeric_limits<int32_t>::max());  // width / 8 rounded up, without overflow
    EXPECT_EQ(widest.GetBytes().size(), 268435456u);

    ArrayBit three(std::vector<uint8_t>{1, 0, 0x80});
    EXPECT_EQ(three.Count(), 24);
    EXPECT_TRUE(three.Get(0));
    // Bits count from the lowest of the first byte: 23 is byte 2, bit 7, which is the 0x80.
    EXPECT_TRUE(three.Get(23));
    auto clone = three.Clone();
    three.SetZero();
    EXPECT_TRUE(clone->Get(23));
    EXPECT_EQ(clone->Count(), 24);

    ArrayBit two(std::vector<uint8_t>{0, 0});
    // Two bytes hold positions 0 to 15. Set logs one error and also throws, and the log is counted
    // before the Get calls could add to it.
    EXPECT_THROW(two.Set(16, true), std::out_of_range);
    EXPECT_EQ(log.Errors("p >= bytes.Length"), 1u);
    EXPECT_THROW((void)two.Get(16), std::out_of_range);
    EXPECT_THROW((void)two.Get(-1), std::out_of_range);
}

TEST(Bits, BitHelpPicksTheSmallestForm) {
    struct Case {
        // Widths up to 32 are rounded up to 8, 16 or 32; beyond that the width is kept exactly, so
        // 33 stays 33.
        int width, count;
    } cases[] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 33}, {100, 100}};
    for (auto c : cases) EXPECT_EQ(BitHelp::Create(c.width)->Count(), c.count) << c.width;
    // For an int the position wraps, 35 mod 32 = 3. For a byte, position 8 reads as false even
    // with all eight bits set.
    EXPECT_TRUE(BitHelp::Get(int32_t(1 << 3), 35));
    EXPECT_FALSE(BitHelp::Get(uint8_t(0xFF), 8));
    EXPECT_EQ(BitHelp::Set(uint8_t(0), 7, true), 0x80);
    EXPECT_EQ(BitHelp::Set(int32_t(-1), 31, false), 0x7FFFFFFF);
}

TEST(BoolValue, CallsBackOnlyOnTheTwoTransitions) {
    std::vector<bool> heard;
    BoolValue v([&](bool b) { heard.push_back(b); });
    const int32_t a = BoolValue::GetIndex("test.fullScreen");
    const int32_t b = BoolValue::GetIndex("test.Monopoly");
    EXPECT_EQ(BoolValue::GetIndex("test.fullScreen"), a);
    // Indexes are handed out in order of first use, so two new names in a row get neighbouring
    // numbers, and a known name keeps its own.
    EXPECT_EQ(b, a + 1);
    v.AddFalse(a);
    v.AddFalse(a);  // counted once
    // Now two vetoes are held, so removing the first keeps the value false. The callback hears
    // false at the first veto and true at the last removal, nothing in between.
    v.AddFalse(b);
    v.RemoveFalse(a);
    v.RemoveFalse(a);  // not present: nothing
    EXPECT_FALSE(v.value());
    v.RemoveFalse(b);
    EXPECT_TRUE(v.value());
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));

    v.AddFalse(40);
    EXPECT_TRUE(v.HasFalse(40));
    EXPECT_FALSE(v.HasFalse(41));
    v.Release();  // silently true again
    EXPECT_TRUE(v.value());
    EXPECT_FALSE(v.HasFalse(40));
    // The veto at 40 made the third call; Release added none.
    EXPECT_EQ(heard.size(), 3u);

    BoolValue throwing([](bool) { throw std::runtime_error("listener"); });
    testsupport::LogCapture log;
    throwing.AddFalse(1);
    // The exception ends up in the log and doesn't undo the change of value.
    EXPECT_FALSE(throwing.value());
    EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
}

namespace {
// The callback reaches these without captures, so its report doesn't depend on the lifetime being
// tested.
bool g_released = false, g_releasedInside = true;
BoolValue* g_value = nullptr;
struct Held {
    ~Held() { g_released = true; }
};
}  // namespace

TEST(BoolValue, CallbackMayReplaceItselfWhileItRuns) {
    g_released = false;
    // Starts as true so that a callback that never runs fails the check.
    g_releasedInside = true;
    BoolValue v;
    g_value = &v;
    // Held lives only in the callback's captures, so its destructor marks the moment the callable
    // is destroyed. The callback swaps itself out while running, and the old callable must last
    // until that call returns.
    v.SetOnChange([held = std::make_shared<Held>()](bool) {
        g_value->SetOnChange(nullptr);
        g_releasedInside = g_released;  // its own captures must outlive the call
    });
    v.AddFalse(1);
    EXPECT_FALSE(g_releasedInside);
    EXPECT_TRUE(g_released);
}

TEST(BoolValue, SixtyFifthNameIsLoggedAndSharesABit) {
    // Names stay registered for the process: a later run starts past 64, and
    // its first new name is the one over the limit.
    static int run = 0;
    const bool first = run++ == 0;
    testsupport::LogCapture log;
    int32_t last = 0;
    // The run number makes the names new on each repeat. At most 64 names fit below the limit, so
    // 70 tries are enough to pass it, and the loop stops at the first index over it.
    for (int i = 0; i < 70 && last < 64; ++i)
        last = BoolValue::GetIndex("veto.name." + std::to_string(run) + "." + std::to_string(i));
    if (first) {
        EXPECT_EQ(last, 64);
    }
    ASSERT_GE(last, 64);
    EXPECT_EQ(log.Errors(" -> " + std::to_string(last) + "!!!"), 1u);
    // Names within the limit are registered without a log line.
    EXPECT_EQ(log.count(), 1u);
    BoolValue v;
    v.AddFalse(last);
    EXPECT_TRUE(v.HasFalse(last % 64));  // 64 mod 64 on the first run
    EXPECT_EQ(v.Count, 1);
}

TEST(ClassExtension, RangesOnVectors) {
    std::vector<int> src{1, 2, 3, 4};
    std::vector<std::string> out;
    // The range is half open: indexes 1 and 2 are taken, giving 2 and 3, which the function turns
    // into "20" and "30".
    ClassExtension::AddRange(out, src, [](int v) { return std::to_string(v * 10); }, 1, 3);
    EXPECT_EQ(out, (std::vector<std::string>{"20", "30"}));
    std::vector<int> ints;
    ClassExtension::AddRange(ints, src, 2, 4);
    EXPECT_EQ(ints, (std::vector<int>{3, 4}));
    EXPECT_THROW(ClassExtension::AddRange(ints, src, 2, 5), std::out_of_range);
    // A list appended to itself, with no spare room, keeps the copied elements.
    std::vector<std::string> self{"a", "b", "c"};
    // Asks for no spare capacity, so the append is likely to reallocate while its source is the
    // same vector.
    self.shrink_to_fit();
    ClassExtension::AddRange(self, self, 0, 2);
    EXPECT_EQ(self, (std::vector<std::string>{"a", "b", "c", "a", "b"}));
    // Still 4, so the refused range above added nothing. The next call empties the vector, and the
    // one after has nothing to remove.
    EXPECT_EQ(ClassExtension::GetLastAndRemove(ints), 4);
    ClassExtension::RemoveLast(ints);
    EXPECT_THROW(ClassExtension::RemoveLast(ints), std::out_of_range);
}
