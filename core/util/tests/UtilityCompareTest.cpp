/*
 * Checks the collection comparing, rectangle footprint, random pick and property bag helpers
 * against results written out by hand. The comparison tests pass callbacks that append a tagged
 * text to one list, so a single equality covers which elements were reported, to which callback
 * and in what order. The random tests make chance checkable by sorting the result, by seeding a
 * generator or by comparing generator states. sRandoms() outlives a call, so the tests also look
 * that it is empty afterwards, even when the call threw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/containers/CombineKey.h"
#include "core/util/UtilityCompare.h"
#include "core/util/UtilityRandom.h"
#include "runtime/TypeErrors.h"

namespace {

using Calls = std::vector<std::string>;

TEST(UtilityCompare, SetsAndListsReportCommonThenAddedThenRemoved) {
    Calls calls;
    // Builds a callback that prefixes its element: rec("c") given 2 appends "c2". It holds calls
    // by reference, so it keeps working after calls.clear().
    auto rec = [&](const char* tag) { return [&calls, tag](const int& v) { calls.push_back(tag + std::to_string(v)); }; };
    Utility::HashSet<int> a, b;
    for (int v : {1, 2, 3}) a.insert(v);
    for (int v : {2, 3, 4}) b.insert(v);
    // The first argument is the side held now: 1 is only in a and is reported as added, 4 is only
    // in b and is reported as removed.
    Utility::Compare<Utility::HashSet<int>>(a, b, rec("c"), rec("a"), rec("r"));
    EXPECT_EQ(calls, (Calls{"c2", "c3", "a1", "r4"}));

    calls.clear();
    std::vector<int> l1{1, 2, 2, 5}, l2{2, 6, 6};
    // Matching goes by membership, not by pairing occurrences: the single 2 in l2 makes both 2s of
    // l1 common.
    Utility::Compare<std::vector<int>>(l1, l2, rec("c"), rec("a"), rec("r"));
    EXPECT_EQ(calls, (Calls{"c2", "c2", "a1", "a5", "r6", "r6"}));  // once per occurrence

    // Callbacks may change the collections: the groups were collected first.
    calls.clear();
    std::set<int> s1{1, 2}, s2{2, 3};
    // v is read after s2.erase(v), so it must not refer to the element inside s2, which is gone by
    // then.
    Utility::Compare<std::set<int>>(
        s1, s2, [&](const int& v) { s2.erase(v); calls.push_back("c" + std::to_string(v)); }, rec("a"),
        [&](const int& v) { s1.insert(v); calls.push_back("r" + std::to_string(v)); });
    EXPECT_EQ(calls, (Calls{"c2", "a1", "r3"}));
}

TEST(UtilityCompare, DictionaryForms) {
    using M = std::map<int, std::string>;
    using E = std::pair<int, std::string>;
    Calls calls;
    const M now{{1, "a"}, {2, "b"}}, old{{2, "B"}, {3, "C"}};
    // Entries match by key alone: key 2 is common though its values differ, and the callback gets
    // the pair of now first, hence "cbB".
    Utility::Compare<M>(
        now, old, [&](const E& x, const E& y) { calls.push_back("c" + x.second + y.second); },
        [&](const E& e) { calls.push_back("a" + e.second); }, [&](const E& e) { calls.push_back("r" + e.second); });
    EXPECT_EQ(calls, (Calls{"cbB", "aa", "rC"}));

    // Dictionary (held now) against wanted keys: kept, then removed, then added.
    const std::set<int> wanted{2, 4};
    for (bool withCommon : {true, false}) {
        calls.clear();
        // Left empty in the second pass. Calling an empty std::function throws, so the helper has
        // to test it before reporting kept keys.
        std::function<void(const int&, const std::string&)> common;
        if (withCommon) common = [&](const int& k, const std::string& v) { calls.push_back("k" + v); };
        Utility::Compare(
            now, wanted, common, [&](const int& k) { calls.push_back("n" + std::to_string(k)); },
            [&](const int& k, const std::string& v) { calls.push_back("x" + v); });
        EXPECT_EQ(calls, withCommon ? (Calls{"kb", "xa", "n4"}) : (Calls{"xa", "n4"}));
    }

    calls.clear();
    const std::set<int> olds{1, 5};
    // Here the set is the old side and the dictionary the new one: 2 and 3 come with their values
    // as additions, then 1 and 5 as bare keys to take away.
    Utility::SetAddOrSub(
        olds, old, [&](const int& k, const std::string& v) { calls.push_back("+" + v); },
        [&](const int& k) { calls.push_back("-" + std::to_string(k)); });
    EXPECT_EQ(calls, (Calls{"+B", "+C", "-1", "-5"}));
}

TEST(UtilityCompare, RectangleFootprints) {
    auto L = [](int x, int y) { return BF::CombineKey::Combine(x, y); };
    auto I = [](int x, int y) { return BF::CombineKey::CombineInt(x, y); };
    struct Long {
        // add expects the cells covered only by the rectangle at (x, y), sub those covered only by
        // the one at (nx, ny). In the first case the two cover columns 0 to 1 and 1 to 2, so
        // column 1 is common, 0 is added and 2 is removed.
        int x, y, w, h, nx, ny;
        std::vector<int64_t> commons, add, sub;
    };
    for (const Long& c : std::vector<Long>{
             {0, 0, 2, 2, 1, 0, {L(1, 0), L(1, 1)}, {L(0, 0), L(0, 1)}, {L(2, 0), L(2, 1)}},
             {0, 0, 1, 1, 0, 0, {L(0, 0)}, {}, {}},
             {0, 0, 1, 1, 5, 5, {}, {L(0, 0)}, {L(5, 5)}},
         }) {
        std::vector<int64_t> commons{99}, add, sub;  // appended to, not cleared
        Utility::RectCompare(c.x, c.y, c.w, c.h, c.nx, c.ny, commons, add, sub);
        std::vector<int64_t> expectCommons{99};
        expectCommons.insert(expectCommons.end(), c.commons.begin(), c.commons.end());
        EXPECT_EQ(commons, expectCommons);
        EXPECT_EQ(add, c.add);
        EXPECT_EQ(sub, c.sub);
    }

    struct Int {
        // rot turns only the rectangle at (x, y); the one at (nx, ny) keeps w by h.
        bool rot;
        int x, y, w, h, nx, ny, bx, by;
        std::vector<int32_t> commons, add, sub;
    };
    for (const Int& c : std::vector<Int>{
             // 2 x 1 at (0, 0), rotated: 1 x 2 at (0, 0) -> (0, 1) new, (1, 0) gone.
             {true, 0, 0, 2, 1, 0, 0, 1, 1, {I(0, 0)}, {I(0, 1)}, {I(1, 0)}},
             {false, 0, 0, 2, 1, 0, 0, 1, 1, {I(0, 0), I(1, 0)}, {}, {}},
             // Blocks of 2 x 3: corners only; rotated, the blocks swap too.
             {true, 0, 0, 2, 1, 0, 0, 2, 3, {I(0, 0)}, {I(0, 2)}, {I(2, 0)}},
         }) {
        std::vector<int32_t> commons, add, sub;
        // With blocks of 2 x 3 the unturned side has its corners at x = 0 and 2. Turned, a block
        // is 3 wide and 2 high, so the second corner lies at y = 2, not 3.
        Utility::RectCompare(c.rot, c.x, c.y, c.w, c.h, c.nx, c.ny, c.bx, c.by, commons, add, sub);
        EXPECT_EQ(commons, c.commons);
        EXPECT_EQ(add, c.add);
        EXPECT_EQ(sub, c.sub);
    }
    EXPECT_TRUE(Utility::GetIntXYs(0, 0, 3, 3, 0, 1).empty());  // no step, no loop
}

TEST(UtilityRandom, DistinctPicks) {
    engine::Random::InitState(11);
    // The upper bound is exclusive: five picks from 0 to 4 must use each value once, so the sorted
    // result does not depend on the seed.
    auto perm = Utility::RandomNoChongFu(0, 5, 5);
    std::sort(perm.begin(), perm.end());
    EXPECT_EQ(perm, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(Utility::RandomNoChongFu(0, 5, 0).empty());
    // An empty range is accepted as long as nothing is asked of it; the same range with a count of
    // 1 is refused below.
    EXPECT_TRUE(Utility::RandomNoChongFu(5, 5, 0).empty());
    EXPECT_TRUE(Utility::sRandoms().empty());

    struct Bad {
        int min, max, cnt;
    };
    // In turn: more picks than values, a pick from an empty range, a reversed range and a negative
    // count.
    for (const Bad& b : std::vector<Bad>{{0, 5, 6}, {5, 5, 1}, {6, 5, 1}, {0, 5, -1}}) {
        EXPECT_THROW(Utility::RandomNoChongFu(b.min, b.max, b.cnt), rt::ArgumentOutOfRangeException);
        EXPECT_TRUE(Utility::sRandoms().empty());
        rt::Random r(1);
        EXPECT_THROW(Utility::RandomNoChongFu(r, b.min, b.max, b.cnt), rt::ArgumentOutOfRangeException);
        EXPECT_TRUE(Utility::sRandoms().empty());
    }
}

// Expected orders computed apart from this code from the generator's steps.
TEST(UtilityRandom, SeededFormsFollowTheGenerator) {
    rt::Random a(42);
    EXPECT_EQ(Utility::RandomNoChongFu(a, 0, 10, 10), (std::vector<int32_t>{6, 1, 8, 3, 7, 5, 2, 4, 0, 9}));
    rt::Random b(7);
    EXPECT_EQ(Utility::RandomNoChongFu(b, -3, 3, 4), (std::vector<int32_t>{-1, 1, 2, -3}));
    rt::Random c(99);
    std::vector<int> list{0, 1, 2, 3, 4, 5, 6, 7};
    Utility::RandomSelf(list, c);
    EXPECT_EQ(list, (std::vector<int>{2, 1, 5, 6, 4, 7, 3, 0}));

    // One element: nothing changes and nothing is drawn.
    rt::Random d(3), fresh(3);
    std::vector<int> one{9};
    Utility::RandomSelf(one, d);
    EXPECT_EQ(one, std::vector<int>{9});
    // Both generators started from seed 3, so a single draw inside RandomSelf would have put d one
    // step ahead of fresh.
    EXPECT_EQ(d.Sample(), fresh.Sample());
    const auto before = engine::Random::state();
    Utility::RandomSelf(one);
    EXPECT_EQ(engine::Random::state(), before);
}

TEST(UtilityRandom, DictionaryPickArraysAndSwap) {
    std::map<int, std::string> dic;
    int key = 5;
    std::string value = "x";
    // A failed pick still writes its outputs: 5 and "x" are reset to the default values.
    EXPECT_FALSE(Utility::RandomDictionary(dic, key, value));
    EXPECT_EQ(key, 0);
    EXPECT_EQ(value, "");
    dic = {{1, "a"}, {2, "b"}};
    EXPECT_TRUE(Utility::RandomDictionary(dic, key, value));
    EXPECT_EQ(dic.at(key), value);

    struct Case {
        int index;
        bool removed;
        std::vector<int> after;
    };
    // Removal keeps the order of the rest. An index equal to the size or below zero returns false
    // and leaves the array as it was.
    for (const Case& c : std::vector<Case>{
             {2, true, {1, 2}}, {0, true, {2, 3}}, {1, true, {1, 3}}, {3, false, {1, 2, 3}}, {-1, false, {1, 2, 3}}}) {
        std::vector<int> arr{1, 2, 3};
        EXPECT_EQ(Utility::ArrayRemove(arr, c.index), c.removed) << c.index;
        EXPECT_EQ(arr, c.after) << c.index;
    }
    int x = 1, y = 2;
    Utility::Swap(x, y);
    EXPECT_EQ(x * 10 + y, 21);
}

struct Bag : AnyObject {
    bool has() const { return hasKvs(); }
};

TEST(AnyObject, PropertyBag) {
    Bag bag;
    bag.SetValue("k", rt::Object());
    EXPECT_FALSE(bag.has());
    EXPECT_TRUE(bag.GetValue("k").IsNull());
    bag.SetValue("k", rt::Object(5));
    bag.SetValue("k", rt::Object(6));
    EXPECT_EQ(bag.GetValue("k").As<int>(), 6);
    // Null over an existing key reads back as null, yet hasKvs() stays true, unlike a null put
    // into a fresh bag. It turns false again only after ReleaseAny.
    bag.SetValue("k", rt::Object());
    EXPECT_TRUE(bag.GetValue("k").IsNull());
    EXPECT_TRUE(bag.has());
    bag.SetValue("s", rt::Object("t"));
    bag.ReleaseAny();
    EXPECT_FALSE(bag.has());
    EXPECT_TRUE(bag.GetValue("s").IsNull());
}

}  // namespace
