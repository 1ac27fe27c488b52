/*
 * Raises the nice value of a separate thread and checks that a smaller request leaves it alone and
 * that the main thread is unaffected.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "runtime/ThreadNice.h"

namespace {

TEST(ThreadNice, RaisingTouchesTheCallingThreadOnlyAndNeverLowers) {
    const int32_t mine = rt::CurrentThreadNice();
    // Nice values start at -20, so -100 shows that a reading was never taken.
    int32_t raised = -100, kept = -100;
    bool ok1 = false, ok2 = false;
    std::string error;
    std::thread t([&] {
        ok1 = rt::RaiseCurrentThreadNice(rt::kBelowNormalNice + 2, error);
        raised = rt::CurrentThreadNice();
        // Asking for less than the thread has keeps what it has.
        ok2 = rt::RaiseCurrentThreadNice(rt::kBelowNormalNice, error);
        kept = rt::CurrentThreadNice();
    });
    t.join();
    EXPECT_TRUE(ok1) << error;
    EXPECT_TRUE(ok2) << error;
    EXPECT_GE(raised, rt::kBelowNormalNice + 2);
    EXPECT_EQ(kept, raised);
    EXPECT_EQ(rt::CurrentThreadNice(), mine);
}

}  // namespace
