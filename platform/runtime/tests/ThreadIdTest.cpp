/*
 * Checks that thread ids are positive, stay the same within a thread and rise by one for each new
 * thread, and that a test can override its own.
 */
#include <gtest/gtest.h>

#include <thread>

#include "runtime/ThreadId.h"

TEST(ThreadId, NewThreadsCountUpAndKeepTheirIds) {
    const int32_t mine = rt::CurrentThreadId();
    int32_t first = 0, firstAgain = 0, second = 0;
    std::thread([&] {
        first = rt::CurrentThreadId();
        firstAgain = rt::CurrentThreadId();
    }).join();
    // The first thread has ended by now; exactly first + 1 requires that no other thread takes an
    // id in between.
    std::thread([&] { second = rt::CurrentThreadId(); }).join();
    EXPECT_GT(mine, 0);
    EXPECT_GT(first, mine);
    EXPECT_EQ(firstAgain, first);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(rt::CurrentThreadId(), mine);
}

TEST(ThreadId, TestsCanFixTheCallingThreadsId) {
    constexpr int32_t kFixed = 0x7FFF0007;  // far above the ids real threads get
    const int32_t mine = rt::CurrentThreadId();
    rt::testing::SetCurrentThreadId(kFixed);
    EXPECT_EQ(rt::CurrentThreadId(), kFixed);
    int32_t other = 0;
    std::thread([&] { other = rt::CurrentThreadId(); }).join();
    EXPECT_NE(other, kFixed);
    // Zero lifts the override, and the earlier id returns.
    rt::testing::SetCurrentThreadId(0);
    EXPECT_EQ(rt::CurrentThreadId(), mine);
}
