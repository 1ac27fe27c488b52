/*
 * Checks that the sorted multimap walks its keys in comparator order and the values of one key in
 * the order they were added, also after removals.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/containers/SortedDictionaryM.h"

namespace {

TEST(TimerSortedMultimap, KeysInOrderValuesInArrivalOrder) {
    BF::SortedDictionaryM<long, std::string> m;
    m.Add(5, "a");
    m.Add(1, "b");
    m.Add(5, "c");
    m.Add(5, "a");
    m.Add(3, "d");
    EXPECT_EQ(m.Count(), 5);
    std::string all;
    for (auto [k, v] : m) all += std::to_string(k) + v + " ";
    EXPECT_EQ(all, "1b 3d 5a 5c 5a ");

    EXPECT_TRUE(m.Remove(5, "a"));  // the first equal value only
    EXPECT_FALSE(m.Remove(5, "x"));
    EXPECT_FALSE(m.Remove(9, "a"));
    EXPECT_TRUE(m.Remove(1, "b"));  // the key goes with its last value
    std::string seen;
    // The map now holds 3d, 5c and 5a. The callback adds 5c before it returns false, so 5c is seen
    // and the last 5a is not.
    m.ForEach([&](long k, const std::string& v) {
        seen += std::to_string(k) + v + " ";
        return k < 5;  // stops at the first false
    });
    EXPECT_EQ(seen, "3d 5c ");
    EXPECT_EQ(m.Remove(5), 2);
    EXPECT_EQ(m.Remove(5), 0);
    EXPECT_EQ(m.Count(), 1);
    m.Clear();
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.begin(), m.end());

    // With std::greater the largest key comes first.
    BF::SortedDictionaryM<int, int, std::greater<int>> down{std::greater<int>()};
    down.Add(1, 10);
    down.Add(2, 20);
    EXPECT_EQ((*down.begin()).first, 2);
}

}  // namespace
