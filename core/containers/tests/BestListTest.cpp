/*
 * Checks a contiguous list and a list with holes against tables of cases with exact expected
 * contents, capacities and return values. BestList keeps a buffer that may be longer than its
 * Count, so several tests read slots past the end on purpose to see whether a removal or a clear
 * wiped them. ListBest keeps elements in place, and a removal leaves an empty slot for a later
 * Add. Each test builds its own lists, so the tests share no state and need no order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ranges>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/containers/ArrayEmpty.h"
#include "core/containers/BestList.h"
#include "core/containers/ListBest.h"

using BF::BestList;
using BF::ListBest;

namespace {
// Copies just the Count() live elements, so vacated slots behind them don't affect a comparison. A
// test that cares about those slots must read buff() itself.
std::vector<std::string> Items(const BestList<std::string>& l) { return {l.buff(), l.buff() + l.Count()}; }
BestList<std::string> Abc() { return {"a", "b", "c"}; }
}  // namespace

// The first Add allocates four slots and a full buffer then doubles: the fifth Add goes from 4 to
// 8, the ninth from 8 to 16. An explicit request is met exactly when doubling would fall short of
// it.
TEST(BestList, GrowsFromFourByDoubling) {
    struct Case {
        int adds, capacity;
    } cases[] = {{0, 0}, {1, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16}};
    for (auto c : cases) {
        BestList<int> l;
        for (int i = 0; i < c.adds; ++i) l.Add(i);
        EXPECT_EQ(l.Capacity(), c.capacity) << c.adds << " adds";
        EXPECT_EQ(l.Count(), c.adds);
    }
    BestList<int> l;
    l.EnsureCapacity(11);  // doubling from 0 gives 4, below the minimum
    EXPECT_EQ(l.Capacity(), 11);
    l.minCapacity(12);     // exact, no doubling
    EXPECT_EQ(l.Capacity(), 12);
    l.Add(1);
    // One element is stored here, so a capacity of 0 would cut it off. After Clear the same kind
    // of request is allowed.
    EXPECT_THROW(l.Capacity(0), std::out_of_range);  // never below Count
    l.Clear();
    // On an empty list a negative capacity is taken as 0 instead of throwing.
    l.Capacity(-1);
    EXPECT_EQ(l.Capacity(), 0);
}

// The limit is 90 percent of the capacity cut to a whole number, and trimming needs a size
// strictly below it. For 10 the limit is 9, so 8 trims and 9 doesn't. For 4 it is 3.6 cut to 3, so
// three elements stay in four slots. An empty list gives up its whole buffer.
TEST(BestList, TrimExcessOnlyBelowNinetyPercent) {
    struct Case {
        int capacity, size, after;
    } cases[] = {{10, 8, 8}, {10, 9, 10}, {10, 0, 0}, {4, 3, 4}, {20, 17, 17}, {20, 18, 20}};
    for (auto c : cases) {
        BestList<int> l(c.capacity);
        for (int i = 0; i < c.size; ++i) l.Add(i);
        l.TrimExcess();
        EXPECT_EQ(l.Capacity(), c.after) << c.capacity << "/" << c.size;
        EXPECT_EQ(l.Count(), c.size);
    }
}

// The first Add made room for four, so indexes 0 to 3 can be read whatever Count says, and 4 is
// the first one refused. Callers that need the live range must compare with Count themselves.
TEST(BestList, IndexesAreCheckedAgainstCapacityNotCount) {
    BestList<std::string> l;
    l.Add("a");
    l.Add("b");
    l.RemoveAt(1);
    EXPECT_EQ(l.Count(), 1);
    EXPECT_EQ(l[1], "b");  // the vacated slot keeps its element
    EXPECT_EQ(l[3], "");   // within capacity, never used
    EXPECT_THROW(l[4], std::out_of_range);
    EXPECT_THROW(l[-1], std::out_of_range);

    BestList<int> full(2);
    full.AddNoCheck(1);
    full.AddNoCheck(2);
    // AddNoCheck doesn't grow the buffer. With both slots used it throws, and Count must still be
    // 2 afterwards.
    EXPECT_THROW(full.AddNoCheck(3), std::out_of_range);
    EXPECT_EQ(full.Count(), 2);
    EXPECT_EQ(full.Pop(), 2);
    EXPECT_EQ(full.Pop(), 1);
    // Popping an empty list must throw before it lowers Count, or the next line would see -1.
    EXPECT_THROW(full.Pop(), std::out_of_range);
    EXPECT_EQ(full.Count(), 0);
}

// Removing moves the tail down as a plain array copy does: the slots behind
// the new count keep what they held, so the last element stays there too.
TEST(BestList, RemovedSlotsKeepTheirElements) {
    // The buffer column lists all four slots, not just the live ones. Removing two at index 1
    // moves "d" to slot 1 and leaves slots 2 and 3 alone, which gives a, d, c, d with a Count of
    // 2.
    struct Case {
        const char* what;
        int index, n;  // n 0: RemoveAt(index)
        std::vector<std::string> buffer;
    } cases[] = {
        {"RemoveAt first", 0, 0, {"b", "c", "d", "d"}},
        {"RemoveAt middle", 2, 0, {"a", "b", "d", "d"}},
        {"RemoveAt last", 3, 0, {"a", "b", "c", "d"}},
        {"RemoveRange head", 0, 2, {"c", "d", "c", "d"}},
        {"RemoveRange middle", 1, 2, {"a", "d", "c", "d"}},
        {"RemoveRange tail", 2, 2, {"a", "b", "c", "d"}},
        {"RemoveRange one", 1, 1, {"a", "c", "d", "d"}},
        {"RemoveRange all", 0, 4, {"a", "b", "c", "d"}},
    };
    for (auto& c : cases) {
        BestList<std::string> l{"a", "b", "c", "d"};
        if (c.n == 0)
            l.RemoveAt(c.index);
        else
            l.RemoveRange(c.index, c.n);
        // A zero n stands for RemoveAt, which takes away one element, so the expected Count is 3
        // in those rows.
        EXPECT_EQ(l.Count(), 4 - (c.n == 0 ? 1 : c.n)) << c.what;
        EXPECT_EQ(std::vector<std::string>(l.buff(), l.buff() + 4), c.buffer) << c.what;
    }
    // A reference element stays shared by the vacated slot.
    auto last = std::make_shared<int>(3);
    BestList<std::shared_ptr<int>> refs{std::make_shared<int>(1), last};
    // Slot 1 is past Count afterwards but still holds a reference, so a removed tail can keep an
    // object alive until the slot is overwritten or wiped.
    refs.RemoveAt(0);
    EXPECT_EQ(refs[0], last);
    EXPECT_EQ(refs[1], last);
    // Move-only elements still shift.
    BestList<std::unique_ptr<int>> owned;
    owned.Add(std::make_unique<int>(1));
    owned.Add(std::make_unique<int>(2));
    // A unique_ptr can't be copied, so the shift has to move it. The slot behind isn't checked,
    // since a moved-from pointer keeps nothing there.
    owned.RemoveAt(0);
    ASSERT_NE(owned[0], nullptr);
    EXPECT_EQ(*owned[0], 2);
}

TEST(BestList, ClearWipesReferencesClearOnlySizeKeepsThem) {
    auto shared = std::make_shared<int>(1);
    BestList<std::shared_ptr<int>> l;
    l.Add(shared);
    l.ClearOnlySize();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(l[0], shared);
    // Puts the old slot back under Count, so that Clear has a counted element to wipe.
    l.ResetSize(1);  // counts the slot again, content untouched
    l.Clear();
    EXPECT_EQ(l[0], nullptr);
    // Only the local pointer is left, which proves that the list's own reference is gone and not
    // just hidden.
    EXPECT_EQ(shared.use_count(), 1);

    BestList<int> values;
    values.Add(7);
    values.Clear();  // plain values are not wiped
    // Clear keeps the buffer, so index 0 is still within capacity and shows the old number.
    EXPECT_EQ(values[0], 7);
}

TEST(BestList, InsertRangeOfItself) {
    struct Case {
        int index;
        std::vector<std::string> expect;
    } cases[] = {
        {0, {"a", "b", "c", "a", "b", "c"}},
        {1, {"a", "a", "b", "c", "b", "c"}},
        {2, {"a", "b", "a", "b", "c", "c"}},
        {3, {"a", "b", "c", "a", "b", "c"}},
    };
    for (auto& c : cases) {
        auto l = Abc();
        // Source and target are the same list, so opening the gap moves part of what is to be
        // inserted. The result must look as if the source had been copied first: at index 1 that
        // is a, then a, b, c, then the old tail b, c.
        l.InsertRange(c.index, l);
        EXPECT_EQ(Items(l), c.expect) << "at " << c.index;
    }
    // A span over the list's own buffer is copied before the buffer moves.
    auto l = Abc();
    l.InsertRange(1, std::span<const std::string>(l.buff(), 2));
    EXPECT_EQ(Items(l), (std::vector<std::string>{"a", "a", "b", "b", "c"}));
    // Index 9 lies past the end of three elements and is refused.
    EXPECT_THROW(l.InsertRange(9, Abc()), std::out_of_range);
}

TEST(BestList, InsertRemoveAndRemoveAll) {
    auto l = Abc();
    l.Insert(0, "z");
    // After the first insert Count is 4, so index 4 is the end position: inserting there is
    // allowed and appends.
    l.Insert(4, "y");
    EXPECT_EQ(Items(l), (std::vector<std::string>{"z", "a", "b", "c", "y"}));
    l.RemoveRange(1, 2);
    EXPECT_EQ(Items(l), (std::vector<std::string>{"z", "c", "y"}));
    EXPECT_TRUE(l.Remove("c"));
    // The only "c" went with the call before, so a value that isn't found is reported by false,
    // not by an exception.
    EXPECT_FALSE(l.Remove("c"));

    BestList<std::string> m{"x", "a", "x", "b", "x"};
    // Returns how many were removed and keeps the rest in order. Unlike RemoveAt, it leaves no old
    // strings in the slots it frees.
    EXPECT_EQ(m.RemoveAll([](const std::string& s) { return s == "x"; }), 3);
    EXPECT_EQ(Items(m), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(m[2], "");  // freed slots of a resource type are wiped
    EXPECT_EQ(m.RemoveAll([](const std::string& s) { return s == "q"; }), 0);

    std::vector<int> seq{1, 2, 3};
    BestList<int> n;
    // A filter view has no known size and no contiguous storage, so the list can't reserve the
    // exact room or copy a block; it has to walk the elements.
    n.AddRange(std::views::filter(seq, [](int v) { return v != 2; }));  // a plain sequence
    n.InsertRange(1, std::views::filter(seq, [](int v) { return v == 2; }));
    EXPECT_EQ(n.ToArray(), (std::vector<int>{1, 2, 3}));
}

TEST(BestList, SearchingAndOrdering) {
    BestList<int> l{5, 1, 4, 1, 3};
    EXPECT_EQ(l.IndexOf(1), 1);
    // Starting at index 2 skips the 1 at index 1. With a count of 1 as well, only the 4 at index 2
    // is looked at, hence -1 below.
    EXPECT_EQ(l.IndexOf(1, 2), 3);
    EXPECT_EQ(l.IndexOf(1, 2, 1), -1);
    EXPECT_EQ(l.LastIndexOf(1), 3);
    // The backward search starts at index 2 and runs toward 0, so the 1 at index 3 is out of
    // reach.
    EXPECT_EQ(l.LastIndexOf(1, 2), 1);
    EXPECT_EQ(l.FindLastIndex([](int v) { return v > 3; }), 2);
    EXPECT_EQ(l.FindLastIndex(1, [](int v) { return v > 3; }), 0);
    // Without a match Find returns the type's default, so for ints a result of 0 can't be told
    // from a stored 0.
    EXPECT_EQ(l.Find([](int v) { return v > 9; }), 0);
    EXPECT_TRUE(l.Contains(3));
    EXPECT_FALSE(BestList<int>().Contains(0));
    EXPECT_EQ(BestList<int>().LastIndexOf(0), -1);
    l.Sort();
    EXPECT_EQ(l.ToArray(), (std::vector<int>{1, 1, 3, 4, 5}));
    EXPECT_EQ(l.BinarySearch(4), 3);
    // A missing value gives the complement of the index where it would be inserted: 2 belongs
    // between 1 and 3 at index 2, so the result is ~2, or -3.
    EXPECT_EQ(l.BinarySearch(2), ~2);
    // A first argument of -1 gives -1 here, not an exception.
    EXPECT_EQ(l.BinarySearch(-1, 2, 4, [](int a, int b) { return a - b; }), -1);
    // The comparer returns a negative number when its first argument goes first, so b - a sorts
    // downward.
    l.Sort([](int a, int b) { return b - a; });
    EXPECT_EQ(l.ToArray(), (std::vector<int>{5, 4, 3, 1, 1}));
    l.Reverse(0, 2);
    EXPECT_EQ(l.ToArray(), (std::vector<int>{4, 5, 3, 1, 1}));
    std::vector<int> out(3);
    // Five elements don't fit into three places, so the whole copy is refused. The longer form
    // copies three elements from list index 1 to output index 0.
    EXPECT_THROW(l.CopyTo(out), std::out_of_range);
    l.CopyTo(1, out, 0, 3);
    EXPECT_EQ(out, (std::vector<int>{5, 3, 1}));
}

TEST(BestList, WalkReadsTheCurrentCount) {
    BestList<int> l{1, 2};
    std::vector<int> seen;
    // Range-for calls end() once, before the Add. The walk sees the 3 only because its end test
    // follows the list's current Count.
    for (int v : l) {
        seen.push_back(v);
        if (v == 1) l.Add(3);  // appended during the walk: visited
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));

    auto e = l.GetEnumerator();
    int sum = 0;
    while (e.MoveNext()) sum += e.Current();
    EXPECT_EQ(sum, 6);
    // Moving past the end again stays false. Reset goes back to before the first element, so
    // MoveNext must come before Current.
    EXPECT_FALSE(e.MoveNext());
    e.Reset();
    EXPECT_TRUE(e.MoveNext());
    EXPECT_EQ(e.Current(), 1);
}

TEST(ArrayEmpty, OneSharedArrayPerType) {
    // Compares addresses, because two separate empty arrays would also be equal by content.
    EXPECT_EQ(&BF::ArrayEmpty<int>::Get(), &BF::ArrayEmpty<int>::Get());
    EXPECT_TRUE(BF::ArrayEmpty<float>::Get().empty());
    EXPECT_TRUE(BestList<int>().ToArray().empty());
}

TEST(ListBest, RemovalLeavesHolesThatAddFills) {
    int a = 0, b = 0, c = 0, x = 0;
    ListBest<int*> l;
    l.Add(&a);
    l.Add(&b);
    l.Add(&c);
    EXPECT_TRUE(l.Remove(&b));
    EXPECT_FALSE(l.Remove(&b));
    EXPECT_EQ(l.Count(), 2);
    EXPECT_EQ(l.GetIndex(1), nullptr);
    // Goes into the hole at index 1 instead of the end, so the number of slots stays 3 and &c
    // keeps its index 2.
    l.Add(&x);
    EXPECT_EQ(l.GetIndex(1), &x);
    EXPECT_EQ(l.SlotCount(), 3);
    EXPECT_EQ(l.FindIndex(&c), 2);
    EXPECT_EQ(l.FindIndex(nullptr), -1);
    EXPECT_THROW(l.RemoveAt(5), std::out_of_range);
    l.RemoveAt(0);
    // Removing a hole must throw without lowering Count a second time; it stays at 2 for &x and
    // &c.
    EXPECT_THROW(l.RemoveAt(0), std::out_of_range);  // already a hole
    EXPECT_EQ(l.Count(), 2);
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
}

TEST(ListBest, WalkToleratesRemovalAndAdditions) {
    auto p = [](int v) { return std::make_shared<int>(v); };
    ListBest<std::shared_ptr<int>> l;
    for (int v : {0, 1, 2, 3}) l.Add(p(v));
    l.RemoveAt(3);  // a hole at a later index
    std::vector<int> seen;
    // The walk covers the four slots that existed at its start. 30 lands in slot 3 before the walk
    // gets there and is seen; 40 goes to slot 4 and isn't. Left at the end are 1, 2, 30 and 40,
    // hence a Count of 4.
    l.ForEach([&](int32_t index, const std::shared_ptr<int>& item) {
        // The value is read before the callback removes slot 0, because item is a reference to the
        // list's element.
        seen.push_back(*item);
        if (index == 0) {
            l.Add(p(30));   // fills the hole at 3: visited
            l.Add(p(40));   // appended: not visited
            l.RemoveAt(0);  // the current element
        }
    });
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 30}));
    EXPECT_EQ(l.Count(), 4);

    int calls = 0;
    // A callback that returns a bool ends the walk with false: the second call returns 2 < 2, so
    // the other elements aren't visited.
    l.ForEach([&](const std::shared_ptr<int>&) { return ++calls < 2; });
    EXPECT_EQ(calls, 2);
}
