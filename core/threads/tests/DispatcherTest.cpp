#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "Watchdog.h"
#include "core/threads/MsgDispatcher.h"
#include "core/threads/MsgDispatcherM.h"
#include "core/threads/ThreadDispatcher.h"

using namespace std::chrono_literals;

namespace {

// Spins (with short sleeps) until `done` holds; false after `limit`.
template <class Pred>
bool WaitFor(Pred done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(100us);
    }
    return true;
}

}  // namespace

TEST(MsgDispatcher, RunsEveryFormInOrderNextUpdate) {
    testsupport::LogCapture log;
    BF::MsgDispatcher d;
    std::vector<std::string> ran;
    d.Message([&] { ran.push_back("A"); });
    d.Message([&](int x) { ran.push_back("B" + std::to_string(x)); }, 1);
    d.Message([] { throw std::runtime_error("action failed"); });
    d.Message<int, std::string>([&](int x, std::string s) { ran.push_back("C" + std::to_string(x) + s); }, 2,
                                "x");
    d.Message<int, int, int>([&](int a, int b, int c) { ran.push_back("D" + std::to_string(a + b + c)); }, 1,
                             2, 3);
    EXPECT_EQ(d.Count(), 5);
    EXPECT_TRUE(ran.empty());
    d.Update();
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "B1", "C2x", "D6"}));
    EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
    EXPECT_EQ(d.Count(), 0);
}

TEST(MsgDispatcher, PostsDuringADrainRunNextFrame) {
    BF::MsgDispatcher d;
    std::vector<std::string> ran;
    d.Message([&] {
        ran.push_back("A");
        d.Message([&] { ran.push_back("A2"); });
        d.Update();  // nested drain does nothing
    });
    d.Message([&] { ran.push_back("B"); });
    d.Update();
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "B"}));
    d.Update();
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "B", "A2"}));
}

TEST(MsgDispatcher, ReleaseDropsWithoutRunningAndStaysUsable) {
    BF::MsgDispatcher d;
    auto bound = std::make_shared<int>(7);
    int ran = 0;
    d.Message<std::shared_ptr<int>>([&](std::shared_ptr<int>) { ++ran; }, bound);
    EXPECT_EQ(bound.use_count(), 2);
    d.Release();
    EXPECT_EQ(bound.use_count(), 1);  // the handler was recycled with its values
    d.Update();
    EXPECT_EQ(ran, 0);
    d.Message([&] { ++ran; });
    d.Update();
    EXPECT_EQ(ran, 1);
}

// An action that destroys its queue (as a tear-down run from a posted action
// would): the rest of the batch is dropped, its bound values released.
TEST(MsgDispatcher, ActionMayDestroyTheQueue) {
    auto d = std::make_unique<BF::MsgDispatcher>();
    BF::MsgDispatcher* raw = d.get();
    auto bound = std::make_shared<int>(7);
    int ran = 0;
    d->Message([&] {
        ++ran;
        d.reset();
    });
    d->Message<std::shared_ptr<int>>([&](std::shared_ptr<int>) { ++ran; }, bound);
    raw->Update();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(bound.use_count(), 1);
}

TEST(MsgDispatcher, KeepsPerProducerOrderFromEightThreads) {
    testsupport::Watchdog dog(60s, "MsgDispatcher producers");
    constexpr int kProducers = 8, kPosts = 20000;
    BF::MsgDispatcher d;
    std::vector<std::vector<int>> seen(kProducers);  // main thread only
    std::atomic<int> started{0};
    std::vector<std::jthread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            started.fetch_add(1);
            while (started.load() < kProducers) std::this_thread::yield();
            for (int i = 0; i < kPosts; ++i)
                d.Message<int, int>([&](int who, int n) { seen[who].push_back(n); }, p, i);
        });
    size_t total = 0;
    while (total < size_t(kProducers) * kPosts) {  // the main thread's frames
        d.Update();
        total = 0;
        for (auto& s : seen) total += s.size();
    }
    for (int p = 0; p < kProducers; ++p) {
        ASSERT_EQ(seen[p].size(), size_t(kPosts));
        for (int i = 0; i < kPosts; ++i) ASSERT_EQ(seen[p][i], i) << "producer " << p;
    }
}

TEST(MsgDispatcherM, WorkerWakesOnFirstPostDrainsAndBlocksAgain) {
    testsupport::Watchdog dog(30s, "MsgDispatcherM worker");
    BF::MsgDispatcherM q;
    std::atomic<int> ran{0}, updates{0};
    std::jthread worker([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            q.Update(stop);
            updates.fetch_add(1);
        }
    });
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(updates.load(), 0);  // blocked: nothing posted
    q.Message([&] {
        ran.fetch_add(1);
        q.Message([&] { ran.fetch_add(1); });  // queued before the worker finds the queue empty
    });
    ASSERT_TRUE(WaitFor([&] { return updates.load() == 1; }));
    EXPECT_EQ(ran.load(), 2);
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(updates.load(), 1);  // blocked again
    q.Message([&] { ran.fetch_add(1); });
    ASSERT_TRUE(WaitFor([&] { return updates.load() == 2; }));
    EXPECT_EQ(ran.load(), 3);

    q.Release();  // closing wakes the blocked worker for good
    ASSERT_TRUE(WaitFor([&] { return updates.load() > 2; }));
    worker.request_stop();
}

TEST(MsgDispatcherM, NeverBlocksWithWorkQueued) {
    testsupport::Watchdog dog(120s, "MsgDispatcherM stress");
    constexpr int kProducers = 8, kPosts = 20000;
    for (int round = 0; round < 3; ++round) {
        BF::MsgDispatcherM q;
        std::atomic<int> ran{0};
        std::jthread worker([&] {
            while (ran.load(std::memory_order_relaxed) < kProducers * kPosts) q.Update();
        });
        std::vector<std::jthread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([&, p] {
                for (int i = 0; i < kPosts; ++i) {
                    q.Message([&] { ran.fetch_add(1, std::memory_order_relaxed); });
                    if ((i + p) % 997 == 0) std::this_thread::sleep_for(50us);  // let the queue run dry
                }
            });
        producers.clear();
        worker.join();  // a lost wake-up hangs here and the watchdog ends the run
        EXPECT_EQ(ran.load(), kProducers * kPosts);
    }
}

TEST(MsgDispatcherM, DestroyRunsTheRestOnTheCaller) {
    BF::MsgDispatcherM q;
    std::vector<int> ran;
    for (int i = 0; i < 3; ++i) q.Message<int>([&](int n) { ran.push_back(n); }, i);
    q.Destroy();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    q.Update();  // closed: returns at once
}

TEST(ThreadDispatcher, RunsEachActionOnceOnAWorker) {
    testsupport::Watchdog dog(30s, "ThreadDispatcher");
    BF::ThreadDispatcher pool(2);
    std::mutex m;
    std::vector<int> count(10);
    std::set<std::thread::id> threads;
    for (int i = 0; i < 10; ++i)
        pool.Message<int>(
            [&](int n) {
                std::lock_guard lock(m);
                ++count[n];
                threads.insert(std::this_thread::get_id());
            },
            i);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(m);
        for (int c : count)
            if (c == 0) return false;
        return true;
    }));
    pool.Release();
    EXPECT_EQ(count, std::vector<int>(10, 1));
    EXPECT_LE(threads.size(), 2u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    EXPECT_TRUE(pool.mThreads.empty());
    EXPECT_FALSE(pool.isRunning.load());
}

TEST(ThreadDispatcher, ReleaseJoinsBusyAndIdleWorkers) {
    testsupport::Watchdog dog(60s, "ThreadDispatcher release");
    {  // a worker busy with a long action finishes it before Release returns
        BF::ThreadDispatcher pool(3);
        std::atomic<bool> started{false}, finished{false};
        pool.Message([&] {
            started = true;
            std::this_thread::sleep_for(30ms);
            finished = true;
        });
        ASSERT_TRUE(WaitFor([&] { return started.load(); }));
        pool.Release();
        EXPECT_TRUE(finished.load());
    }
    // Idle workers wake at once, including one that reaches its wait after
    // another worker has reset the event; a lost wake-up would hang here.
    for (int round = 0; round < 200; ++round) {
        BF::ThreadDispatcher pool(4);
        std::atomic<int> ran{0};
        for (int i = 0; i < round % 5; ++i) pool.Message([&] { ran.fetch_add(1); });
        pool.Release();
        EXPECT_EQ(ran.load(), round % 5);  // work queued before Release still runs
    }
    {  // released from inside one of its own actions
        auto pool = std::make_shared<BF::ThreadDispatcher>(2);
        std::atomic<bool> done{false};
        pool->Message<std::shared_ptr<BF::ThreadDispatcher>>(
            [&](std::shared_ptr<BF::ThreadDispatcher> self) {
                self->Release();
                done = true;
            },
            pool);
        pool.reset();
        ASSERT_TRUE(WaitFor([&] { return done.load(); }));
    }
}

TEST(MsgDispatcherM, UpdateTellsAClosedQueue) {
    testsupport::Watchdog dog(30s, "MsgDispatcherM closed");
    BF::MsgDispatcherM q;
    std::atomic<int> passes{0};
    std::jthread worker([&] {
        while (q.Update()) passes.fetch_add(1);  // would spin for ever on a closed queue
    });
    q.Message([] {});
    ASSERT_TRUE(WaitFor([&] { return passes.load() >= 1; }));
    q.Release();
    worker.join();
    EXPECT_FALSE(q.Update());
}

// Release ends at a stated point under producers that never stop: the action
// running and what was queued before it run; later posts wait for Init.
TEST(ThreadDispatcher, ReleaseUnderSteadyPostingEndsAtTheWorkQueuedBeforeIt) {
    testsupport::Watchdog dog(60s, "ThreadDispatcher release under load");
    BF::ThreadDispatcher pool(3);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> posted{0}, ran{0};
    std::vector<std::jthread> producers;
    for (int p = 0; p < 4; ++p)
        producers.emplace_back([&] {
            while (!stop.load()) {
                pool.Message([&] { ran.fetch_add(1); });
                posted.fetch_add(1);
            }
        });
    ASSERT_TRUE(WaitFor([&] { return ran.load() > 10000; }));
    std::atomic<bool> before{false}, after{false};
    pool.Message([&] { before = true; });
    pool.Release();  // drained "until empty" this never returns
    pool.Message([&] { after = true; });
    EXPECT_TRUE(before.load());
    EXPECT_FALSE(pool.isRunning.load());
    const int64_t stopped = ran.load();
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ran.load(), stopped);  // no worker is left running
    EXPECT_FALSE(after.load());

    pool.Init(2);  // the posts made since run now
    stop = true;
    producers.clear();
    ASSERT_TRUE(WaitFor([&] { return after.load() && ran.load() == posted.load(); }));
    pool.Release();
}

// The owner and one of the pool's own actions release at the same time, in
// either order: one Release runs at a time, each worker is joined once, and
// the owner's Release returns only when the releasing worker has ended.
TEST(ThreadDispatcher, OwnerAndOwnActionReleaseTogether) {
    testsupport::Watchdog dog(60s, "ThreadDispatcher double release");
    enum class First { Owner, Action };
    for (First first : {First::Owner, First::Action}) {
        for (int round = 0; round < 50; ++round) {
            SCOPED_TRACE(first == First::Owner ? "owner first" : "action first");
            BF::ThreadDispatcher pool(3);
            std::atomic<bool> started{false}, releasedInside{false}, done{false};
            pool.Message([&] {
                started = true;
                if (first == First::Owner)  // the owner's Release has begun
                    while (pool.isRunning.load()) std::this_thread::yield();
                pool.Release();
                releasedInside = true;
                std::this_thread::sleep_for(1ms);
                done = true;
            });
            for (int i = 0; i < 20; ++i) pool.Message([] { std::this_thread::sleep_for(50us); });
            ASSERT_TRUE(WaitFor([&] { return started.load(); }));
            if (first == First::Action) {
                ASSERT_TRUE(WaitFor([&] { return releasedInside.load(); }));
            }
            pool.Release();
            EXPECT_TRUE(done.load());
            EXPECT_TRUE(pool.mThreads.empty());
        }
    }
}
