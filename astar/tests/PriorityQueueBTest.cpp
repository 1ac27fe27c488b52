#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "astar/PriorityQueueB.h"

namespace {

using AStar::PriorityQueueB;

struct Item {
    int key = 0;
    int id = 0;
    friend bool operator==(const Item&, const Item&) = default;
};

// Orders by key through the comparer only: the heap's literal swapping sifts.
struct Plain {
    int operator()(const Item& a, const Item& b) const { return a.key > b.key ? 1 : a.key < b.key ? -1 : 0; }
};
// The same order with Key(): the heap's keyed sifts.
struct Keyed : Plain {
    int Key(const Item& i) const { return i.key; }
};

template <class C>
std::vector<Item> Contents(const PriorityQueueB<Item, C>& q) {
    std::vector<Item> out;
    for (size_t i = 0; i < q.Count(); ++i) out.push_back(q[i]);
    return out;
}

TEST(PriorityQueueB, EqualKeysNeverMove) {
    PriorityQueueB<Item, Plain> q;
    // A new element stays below an equal parent.
    EXPECT_EQ(q.Push({5, 1}), 0u);
    EXPECT_EQ(q.Push({5, 2}), 1u);
    EXPECT_EQ(q.Push({5, 3}), 2u);
    EXPECT_EQ(q.Push({4, 4}), 0u);  // strictly less: rises to the top
    EXPECT_EQ(Contents(q), (std::vector<Item>{{4, 4}, {5, 1}, {5, 3}, {5, 2}}));
    // Pop moves the last element to the top and sinks it; it stays above an
    // equal child.
    EXPECT_EQ(q.Pop(), (Item{4, 4}));
    EXPECT_EQ(Contents(q), (std::vector<Item>{{5, 2}, {5, 1}, {5, 3}}));
    PriorityQueueB<Item, Plain> r;
    for (Item i : {Item{1, 1}, Item{3, 2}, Item{3, 3}, Item{9, 4}}) r.Push(i);
    EXPECT_EQ(r.Pop(), (Item{1, 1}));  // 9 sinks: both children 3, the left one rises
    EXPECT_EQ(Contents(r), (std::vector<Item>{{3, 2}, {9, 4}, {3, 3}}));
    EXPECT_EQ(r.Peek(), (Item{3, 2}));
    r.Clear();
    EXPECT_EQ(r.Peek(), Item{});  // the default value when empty
}

TEST(PriorityQueueB, KeyedSiftsMakeTheSameMovesAsTheSwappingOnes) {
    std::mt19937 rng(17);
    PriorityQueueB<Item, Plain> plain;
    PriorityQueueB<Item, Keyed> keyed;
    int id = 0;
    for (int step = 0; step < 20000; ++step) {
        if (plain.Count() == 0 || rng() % 3 != 0) {
            const Item item{int(rng() % 6), ++id};  // few keys: many ties
            ASSERT_EQ(plain.Push(item), keyed.Push(item)) << step;
        } else {
            ASSERT_EQ(plain.Pop(), keyed.Pop()) << step;
        }
        if (step % 97 == 0) {
            ASSERT_EQ(Contents(plain), Contents(keyed)) << step;
        }
    }
}

TEST(PriorityQueueB, UpdateAndRemoveLocation) {
    PriorityQueueB<Item, Plain> q;
    for (int k : {2, 4, 6, 8, 10}) q.Push({k, k});
    // Writing through Set sifts the changed element up or down.
    q.Set(4, {1, 10});
    EXPECT_EQ(q.Peek(), (Item{1, 10}));
    q.Set(0, {11, 10});
    EXPECT_EQ(q.Peek(), (Item{2, 2}));
    // RemoveLocation drops the last element of an equal key.
    q.Push({4, 99});
    const size_t before = q.Count();
    q.RemoveLocation({4, 0});
    EXPECT_EQ(q.Count(), before - 1);
    bool kept4 = false, kept99 = false;
    for (const Item& i : Contents(q)) {
        kept4 |= i.id == 4;
        kept99 |= i.id == 99;
    }
    EXPECT_TRUE(kept4);
    EXPECT_FALSE(kept99);
    q.Reset(Plain{});
    EXPECT_EQ(q.Count(), 0u);
}

}  // namespace
