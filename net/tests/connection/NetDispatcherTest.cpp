// The delivery queue on its own: order, pause, errors, Release and Destroy.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "LogCapture.h"
#include "net/connection/NetDispatcher.h"

namespace {

using BF::Network::NetDispatcher;

TEST(NetDispatcher, RunsInOrderPausesAndGoesOnAfterErrors) {
    testsupport::LogCapture log;
    NetDispatcher q;
    std::vector<int> ran;
    // The five first posts go into one batch: 0, 1, 2, a throwing handler, the handler that
    // pauses, then 4. The throw costs one log entry and the drain goes on to 3.
    for (int i = 0; i < 3; ++i) q.Message<int>([&ran](int v) { ran.push_back(v); }, i);
    q.Message([] { throw std::runtime_error("bad result"); });
    q.Message<int>([&](int v) {
        ran.push_back(v);
        q.isStopMessage = true;
        q.Message<int>([&ran](int w) { ran.push_back(w); }, 9);  // posted during the drain
    }, 3);
    q.Message<int>([&ran](int v) { ran.push_back(v); }, 4);
    q.Update();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(log.count(), 1u);
    // 4 was already taken by the drain when 3 paused it, so it counts as waiting. 9 was posted
    // after the batch was taken, so it counts as posted and later runs behind 4.
    EXPECT_EQ(q.WaitingCount(), 1);
    EXPECT_EQ(q.PostedCount(), 1);
    q.Update();  // paused
    EXPECT_EQ(ran.size(), 4u);
    q.isStopMessage = false;
    q.Update();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4, 9}));
    EXPECT_EQ(q.WaitingCount(), 0);
}

TEST(NetDispatcher, ReleaseDropsTheWaitingAndDestroyAlsoThePosted) {
    NetDispatcher q;
    std::vector<int> ran;
    auto post = [&](int v) { q.Message<int>([&ran](int w) { ran.push_back(w); }, v); };
    post(1);
    q.Message([&] { q.isStopMessage = true; });
    post(2);
    q.Update();  // 1 runs, the pause leaves 2 waiting
    post(3);     // posted, not taken
    // Release drops 2 and lifts the pause, but leaves 3 among the posted, so the next Update runs
    // it.
    q.Release();
    EXPECT_FALSE(q.isStopMessage);
    EXPECT_EQ(q.WaitingCount(), 0);
    EXPECT_EQ(q.PostedCount(), 1);
    q.Update();
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));

    post(4);
    q.Message([&] { q.isStopMessage = true; });
    post(5);
    q.Update();
    post(6);
    // Here 5 is waiting and 6 is posted. Destroy drops both, so the Update that follows adds
    // nothing after 4.
    q.Destroy();
    EXPECT_FALSE(q.isStopMessage);
    q.Update();
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
}

TEST(NetDispatcher, AHandlerThatReleasesOrDestroysTheQueueEndsTheDrain) {
    std::vector<int> ran;
    auto q = std::make_unique<NetDispatcher>();
    q->Message([&] {
        ran.push_back(1);
        // The second message is already in the batch being drained, so the drain has to notice the
        // release once this handler returns.
        q->Release();
    });
    q->Message([&] { ran.push_back(2); });
    q->Update();
    EXPECT_EQ(ran, std::vector<int>{1});

    q->Message([&] {
        ran.push_back(3);
        // This deletes the queue inside its own Update, which therefore may not touch a member
        // after the handler returns. `ran` lives outside the queue and is written before the
        // reset.
        q.reset();
    });
    q->Message([&] { ran.push_back(4); });
    q->Update();
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

}  // namespace
