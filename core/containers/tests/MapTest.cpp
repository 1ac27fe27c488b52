/*
 * Checks the packing of small numbers and text hashes into single integer keys, then the map
 * containers and the comparers used for sorting. The key tests first fix the exact bit layout
 * through tables of expected values, then run the same keys through the split functions to get the
 * parts back. The container tests walk through adds, reads and removals in sequence, so the counts
 * and return values expected at one step depend on the steps before it. No state passes from one
 * test to another.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/containers/BestList.h"
#include "core/containers/CombineKey.h"
#include "core/containers/Map.h"
#include "core/containers/MultKeyMap.h"
#include "core/containers/ObjectComparer.h"
#include "core/containers/SDictionaryM.h"

using BF::CombineKey;

namespace {
// Plain x/y pair for the templated overloads. Its fields are wider than a byte, so it can carry
// 258 into CombineByte and show the masking.
struct Point {
    int x = 0, y = 0;
};
}  // namespace

TEST(CombineKey, PackingTable) {
    // Keys are compared as 64-bit values. A 32-bit key with its top bit set widens to a negative
    // number, so such expectations are cast to int32_t to widen the same way.
    struct Case {
        const char* name;
        int64_t got, expect;
    } cases[] = {
        {"CombineInt(3, 5)", CombineKey::CombineInt(3, 5), 5 * 65536 + 3},
        {"CombineInt(-1, 2)", CombineKey::CombineInt(-1, 2), 2 * 65536 + 65535},
        {"CombineInt(0, -1)", CombineKey::CombineInt(0, -1), int32_t(0xFFFF0000u)},
        {"Combine(1, -1)", CombineKey::Combine(1, -1), (int64_t(1) << 33) - 1},
        {"Combine(-1, 0)", CombineKey::Combine(-1, 0), int64_t(0xFFFFFFFF00000000ull)},
        {"CombineByte(1, 2)", CombineKey::CombineByte(1, 2), 258},
        {"CombineByte(point 1, 258)", CombineKey::CombineByte(Point{1, 258}), 258},
        {"Combine4Byte(1, 2, 3, 4)", CombineKey::Combine4Byte(1, 2, 3, 4), 0x01020304},
        {"Combine4Byte(255, 0, 0, 1)", CombineKey::Combine4Byte(255, 0, 0, 1), int32_t(0xFF000001u)},
        {"Combine4Int(5, 3)", CombineKey::Combine4Int(5, 3), 53},
        {"Combine(text, -1) low half", CombineKey::Combine("a", -1) & 0xFFFFFFFF, 0xFFFFFFFF},
        {"Combine(text, 2, 7) low bits",
         CombineKey::Combine("panel", 2, 7) - (int64_t(uint64_t(CombineKey::Hash("panel")) << 32)),
         (int64_t(2) << 28) | 7},
    };
    // The high half is the text's hash whatever the other parts hold: parts
    // are masked to their fields, so a negative one cannot cover it.
    struct TextCase {
        const char* name;
        int64_t key;
        // The three-part form gives the second part four bits from bit 28 and the third part the
        // 28 bits below. So 17 is cut to 1, and 1 << 28 is cut to 0, leaving only 3u << 28.
        uint32_t low;
    } textCases[] = {
        {"Combine(abc, -1)", CombineKey::Combine("abc", -1), 0xFFFFFFFFu},
        {"Combine(abc, INT32_MIN)", CombineKey::Combine("abc", INT32_MIN), 0x80000000u},
        {"Combine(abc, -1, 0)", CombineKey::Combine("abc", -1, 0), 0xF0000000u},
        {"Combine(abc, 0, -1)", CombineKey::Combine("abc", 0, -1), 0x0FFFFFFFu},
        {"Combine(abc, -1, -1)", CombineKey::Combine("abc", -1, -1), 0xFFFFFFFFu},
        {"Combine(abc, 17, 5)", CombineKey::Combine("abc", 17, 5), (1u << 28) | 5u},
        {"Combine(abc, 3, 1 << 28)", CombineKey::Combine("abc", 3, 1 << 28), 3u << 28},
    };
    for (auto& c : textCases) {
        // Both halves are taken from the unsigned value, so a hash with its top bit set is not
        // sign-extended by the shift.
        EXPECT_EQ(uint32_t(uint64_t(c.key) >> 32), CombineKey::Hash("abc")) << c.name;
        EXPECT_EQ(uint32_t(uint64_t(c.key)), c.low) << c.name;
    }
    // With -1 the low halves are identical, so only the hash can tell the keys apart. A
    // sign-extended -1 would fill all 64 bits and make both keys equal.
    EXPECT_NE(CombineKey::Combine("abc", -1), CombineKey::Combine("xyz", -1));
    EXPECT_NE(CombineKey::Combine("abc", -1, -1), CombineKey::Combine("xyz", -1, -1));
    for (auto& c : cases) EXPECT_EQ(c.got, c.expect) << c.name;
    // A string assembled at run time must give the same key as the literal: the characters count,
    // not their address.
    EXPECT_EQ(CombineKey::Combine("same", 1), CombineKey::Combine(std::string("sa") + "me", 1));
    EXPECT_NE(CombineKey::Combine("one", 1), CombineKey::Combine("two", 1));
}

TEST(CombineKey, SplitsGiveThePartsBack) {
    int16_t sx, sy;
    CombineKey::SplitShort(CombineKey::CombineInt(3, 5), sx, sy);
    EXPECT_EQ(std::pair(sx, sy), std::pair(int16_t(3), int16_t(5)));
    // The low half holds 65535, which has to come back as -1 through the signed 16-bit output.
    CombineKey::SplitShort(CombineKey::CombineInt(-1, 2), sx, sy);
    EXPECT_EQ(std::pair(sx, sy), std::pair(int16_t(-1), int16_t(2)));
    int32_t ix, iy;
    CombineKey::SplitInt(CombineKey::Combine(-7, -9), ix, iy);
    EXPECT_EQ(std::pair(ix, iy), std::pair(-7, -9));
    uint8_t bx, by, bz, bw;
    // 258 is 0x0102: the high byte goes to the first output, the low byte to the second.
    CombineKey::SplitByte(258, bx, by);
    EXPECT_EQ(std::pair(bx, by), std::pair(uint8_t(1), uint8_t(2)));
    auto p = CombineKey::SplitByteV2<Point>(258);
    EXPECT_EQ(std::pair(p.x, p.y), std::pair(1, 2));
    CombineKey::Split4Byte(CombineKey::Combine4Byte(1, 2, 3, 4), bx, by, bz, bw);
    EXPECT_EQ((std::vector<int>{bx, by, bz, bw}), (std::vector<int>{1, 2, 3, 4}));
    // 53 is 3 * 16 + 5: the low four bits are x and the rest is y.
    CombineKey::Split4Int(53, ix, iy);
    EXPECT_EQ(std::pair(ix, iy), std::pair(5, 3));
    CombineKey::Split4Int(-1, ix, iy);  // y shifted without sign
    EXPECT_EQ(std::pair(ix, iy), std::pair(15, 0x0FFFFFFF));
}

TEST(Maps, MissingKeyReadAddsOneValue) {
    BF::Map<std::string, std::vector<int>> m;
    // Reading the missing key stores an empty vector and returns a reference to it, so both
    // appends land in the same stored value.
    m["k"].push_back(1);
    m["k"].push_back(2);
    EXPECT_EQ(m.size(), 1u);
    EXPECT_EQ(m["k"], (std::vector<int>{1, 2}));
    // Set replaces the whole value and does not append to the two elements already there.
    m.Set("k", {9});
    EXPECT_EQ(m["k"], std::vector<int>{9});

    BF::SortedMap<int, int, std::greater<int>> s{std::greater<int>()};
    s[1] = 1;
    s[3] = 3;
    EXPECT_EQ(s.begin()->first, 3);

    BF::Multimap<int, std::string> mm;
    // Add returns how many values the key holds afterwards, hence 1 and then 2.
    EXPECT_EQ(mm.Add(1, "a"), 1);
    EXPECT_EQ(mm.Add(1, "b"), 2);
    EXPECT_EQ(mm.dictionary().at(1).size(), 2u);
}

TEST(Maps, MultKeyMapKeepsOneMapPerValueType) {
    BF::MultKeyMap<int> m;
    // With false, a value type that has no map yet gives null.
    EXPECT_EQ(m.Get<std::string>(false), nullptr);
    m.Add<std::string>(1, "one");
    m.Add<double>(1, 1.5);
    // The same key is accepted once per value type: 1 already serves a string and a double, but a
    // second string under it throws.
    EXPECT_THROW(m.Add<std::string>(1, "again"), std::invalid_argument);
    BF::Map<int, std::string>* strings = nullptr;
    // The pointer's type selects the map. The assertion stops the test before a null pointer would
    // be dereferenced below.
    ASSERT_TRUE(m.TryGetValue(strings));
    EXPECT_EQ((*strings)[1], "one");
    EXPECT_EQ((*m.Get<double>(false))[1], 1.5);
    m.RemoveAll();
    EXPECT_FALSE(m.TryGetValue(strings));
}

TEST(Maps, SDictionaryMStoresSingleValuesAndLists) {
    BF::SDictionaryM<std::string, std::string> d;
    d.Add("k", "a");
    d.Add("k", "b");
    d.Add("j", "c");
    // Count is the number of values, not of keys: two under "k" and one under "j".
    EXPECT_EQ(d.Count, 3);
    std::vector<std::string> walk;
    d.ForEach([&](const std::string& k, const std::string& v) {
        walk.push_back(k + v);
        // Returning true lets the walk go on to the next pair.
        return true;
    });
    // Keys come in sorted order although "j" was added last; values of one key keep the order in
    // which they were added.
    EXPECT_EQ(walk, (std::vector<std::string>{"jc", "ka", "kb"}));
    std::vector<std::string> stepped;
    // The enumerator starts before the first pair, so MoveNext has to succeed before Key and Value
    // are read.
    auto e = d.GetEnumerator();
    while (e.MoveNext()) stepped.push_back(e.Key() + e.Value());
    EXPECT_EQ(stepped, walk);
    EXPECT_FALSE(e.MoveNext());  // stays at the end
    e.Reset();
    ASSERT_TRUE(e.MoveNext());
    EXPECT_EQ(e.Key() + e.Value(), "jc");

    // Remove returns the number of values taken out, so a value the key does not hold gives 0.
    EXPECT_EQ(d.Remove("k", "x"), 0);
    EXPECT_EQ(d.Remove("k", "a"), 1);
    EXPECT_EQ(d.Remove("k", "b"), 1);  // the list emptied: the key goes
    EXPECT_EQ(d.Remove("k"), 0);
    d.Add("k", "a");
    d.Add("k", "b");
    // Without a value argument the whole key goes, and both its values are counted.
    EXPECT_EQ(d.Remove("k"), 2);
    EXPECT_EQ(d.Count, 1);
    // "j" holds a single value, not a list; it too is removed only when the value matches.
    EXPECT_EQ(d.Remove("j", "z"), 0);
    EXPECT_EQ(d.Remove("j", "c"), 1);
    EXPECT_EQ(d.Count, 0);
    EXPECT_FALSE(d.GetEnumerator().MoveNext());
}

TEST(Maps, ComparersOrder) {
    BF::BestList<int> l{1, 3, 2};
    // IntCompare orders from largest to smallest.
    l.Sort(BF::IntCompare());
    EXPECT_EQ(l.ToArray(), (std::vector<int>{3, 2, 1}));
    BF::ObjectComparer<std::string> bySize([](const std::string& a, const std::string& b) {
        // A negative result puts the first argument earlier. Casting before the subtraction keeps
        // it signed: for "a" and "bb" it is 1 - 2 = -1.
        return int32_t(a.size()) - int32_t(b.size());
    });
    BF::BestList<std::string> s{"ccc", "a", "bb"};
    s.Sort(bySize);
    EXPECT_EQ(s.ToArray(), (std::vector<std::string>{"a", "bb", "ccc"}));
}
