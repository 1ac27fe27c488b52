// The ring queue keeps first-in first-out order across wrapping and growing,
// and gives back what it popped or cleared.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "runtime/RingQueue.h"

namespace {

TEST(RingQueueTest, OrderHoldsAcrossWrapsAndGrowthAgainstADeque) {
    rt::RingQueue<int> ring;
    std::deque<int> model;
    int next = 0;
    // Pushes and pops in uneven runs, so the ring grows while its head is mid-way.
    const int runs[][2] = {{5, 3}, {6, 2}, {9, 4}, {3, 10}, {20, 7}, {1, 1}, {40, 25}};
    for (const auto& run : runs) {
        for (int i = 0; i < run[0]; ++i) {
            ring.push_back(next);
            model.push_back(next++);
        }
        for (int i = 0; i < run[1] && !model.empty(); ++i) {
            ASSERT_EQ(ring.front(), model.front());
            ring.pop_front();
            model.pop_front();
        }
        ASSERT_EQ(ring.size(), model.size());
        size_t at = 0;
        for (int v : ring) EXPECT_EQ(v, model[at++]);
        if (!model.empty()) {
            EXPECT_EQ(ring.back(), model.back());
        }
    }
}

TEST(RingQueueTest, PoppedAndClearedEntriesAreGivenBack) {
    auto held = std::make_shared<int>(1);
    rt::RingQueue<std::shared_ptr<int>> ring;
    ring.push_back(held);
    ring.push_back(held);
    EXPECT_EQ(held.use_count(), 3);
    ring.pop_front();
    EXPECT_EQ(held.use_count(), 2);
    ring.clear();
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_TRUE(ring.empty());
}

}  // namespace
