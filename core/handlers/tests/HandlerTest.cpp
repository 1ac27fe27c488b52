/*
 * Takes handlers through their whole life: Create binds a callback and its values, OnCall runs it
 * inside the catch-all, and dropping the PoolPtr recycles the instance. The pools belong to the
 * handler types, not to a test, so instances carry over from one test to the next and recycling
 * has to leave them blank. The last test does the same across threads, with workers creating and
 * the main thread running and recycling.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "Watchdog.h"
#include "core/handlers/Handler.h"
#include "core/handlers/HandlerFactory.h"
#include "core/handlers/TSHandler.h"

using BF::HandlerFactory;
using BF::IHandler;
using BF::PoolPtr;

namespace {
struct Tick {
    void operator()() const {}
};
void Plain(int) {}
}  // namespace

TEST(HandlerFactory, ActionRunsOncePredicateRunsWhileTrue) {
    int calls = 0;
    PoolPtr<IHandler<bool>> action = HandlerFactory::Create([&] { ++calls; });
    EXPECT_FALSE(action->OnCall());
    EXPECT_EQ(calls, 1);

    std::vector<bool> answers{true, true, false};
    size_t next = 0;
    // Indexing a vector<bool> gives a proxy object; the cast makes the predicate return a plain
    // bool. There are three answers, so a fourth call would read past the end.
    auto pred = HandlerFactory::Create([&] { return bool(answers[next++]); });
    EXPECT_TRUE(pred->OnCall());
    EXPECT_TRUE(pred->OnCall());
    EXPECT_FALSE(pred->OnCall());

    int sum = 0;
    auto bound = HandlerFactory::Create<int, int, int>([&](int a, int b, int c) { sum = a * 100 + b * 10 + c; }, 1, 2, 3);
    EXPECT_FALSE(bound->OnCall());
    EXPECT_EQ(sum, 123);
    auto deduced = HandlerFactory::Create([](int v) { return v > 0; }, 5);
    EXPECT_TRUE(deduced->OnCall());
}

TEST(HandlerFactory, ThrowingCallbacksAreLoggedAndEndTheCallback) {
    testsupport::LogCapture log;
    auto pred = HandlerFactory::Create([]() -> bool { throw std::runtime_error("boom"); });
    EXPECT_FALSE(pred->OnCall());
    auto action = HandlerFactory::Create([] { throw 42; });  // not a std::exception
    EXPECT_FALSE(action->OnCall());
    auto timer = BF::Handler<>::Create([] { throw std::logic_error("late"); });
    EXPECT_NO_THROW(timer->OnCall());
    // One entry per throwing callback, the thrown int included, since catch (...) takes any type.
    EXPECT_EQ(log.Count(engine::LogType::Exception), 3u);
    EXPECT_TRUE(log.Contains("boom"));
}

TEST(Handler, RecycledInstanceIsReusedWithNewBinding) {
    std::vector<int> got;
    auto f = [&](int v) { got.push_back(v); };
    auto h = BF::Handler<int>::Create(f, 7);
    h->OnCall();
    EXPECT_EQ(got, std::vector<int>{7});
    // Kept only to compare addresses; the handler must not be used through it after the reset.
    auto* first = h.get();
    h.reset();  // recycled

    // A different lambda still gives the same handler type, because std::function hides the
    // callable's type, so both draw on one pool. The result -8 shows that neither the old callback
    // nor the 7 survived.
    auto again = BF::Handler<int>::Create([&](int v) { got.push_back(-v); }, 8);
    EXPECT_EQ(again.get(), first);
    again->OnCall();
    EXPECT_EQ(got, (std::vector<int>{7, -8}));
}

TEST(Handler, RecycleDropsCallbackAndValues) {
    auto value = std::make_shared<int>(1);
    {
        PoolPtr<IHandler<>> h = BF::Handler<std::shared_ptr<int>>::Create([](std::shared_ptr<int>) {}, value);
        // One owner is `value`, the other the tuple in the handler; the temporaries on the way in
        // were moved from and hold nothing.
        EXPECT_EQ(value.use_count(), 2);
    }
    EXPECT_EQ(value.use_count(), 1);  // a pooled handler keeps nothing alive

    auto empty = BF::Handler<>::Create(nullptr);
    EXPECT_NO_THROW(empty->OnCall());

    // A callback stored straight into the field: without bound values a
    // handler of values has nothing to call it with; one without values runs.
    int calls = 0;
    auto unbound = BF::Handler<std::string>::Create(nullptr, "x");
    // Create bound "x" even though the callback was null, so the values have to be dropped by
    // hand.
    unbound->obj.reset();
    unbound->fun = [&](std::string) { ++calls; };
    unbound->OnCall();
    EXPECT_EQ(calls, 0);
    empty->fun = [&] { ++calls; };
    empty->OnCall();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(HandlerFactory::Create<int>(std::function<bool(int)>(), 1)->OnCall());
}

TEST(Handler, DebugInfoDescribesTheCallback) {
    // A lambda is described by the function it is written in, here the TestBody of the class that
    // TEST generates, so renaming this test changes the expected texts.
    struct Case {
        std::string info, expect;
    } cases[] = {
        {BF::Handler<>::Create(nullptr)->DebugInfo(), "null"},
        {BF::Handler<>::Create([] {})->DebugInfo(),
         "method target:null Handler_DebugInfoDescribesTheCallback_Test.TestBody"},
        {BF::Handler<>::Create(Tick())->DebugInfo(), "method target:null Tick.operator()"},
        {BF::Handler<int>::Create(&Plain, 1)->DebugInfo(), "method target:null void (*)(int).Invoke"},
        {BF::Handler<>::Create([] {})->Describe("TimerMgr.OnTick").DebugInfo(),
         "method target:null TimerMgr.OnTick"},
        {HandlerFactory::Create([] { return true; })->DebugInfo(),
         "method target:null Handler_DebugInfoDescribesTheCallback_Test.TestBody"},
    };
    for (auto& c : cases) EXPECT_EQ(c.info, c.expect);
}

TEST(TSHandler, CreatedOnWorkersRunAndRecycledOnMain) {
    using H = BF::TS::Handler<int>;
    testsupport::Watchdog dog(std::chrono::seconds(60), "thread-safe handlers");
    std::mutex mutex;
    std::deque<PoolPtr<BF::TS::IHandler>> queue;
    std::atomic<int> sum{0};
    constexpr int kPerWorker = 2000;
    auto worker = [&](int sign) {
        for (int i = 1; i <= kPerWorker; ++i) {
            auto h = H::Create([&sum](int v) { sum += v; }, sign);
            // Taken after Create, so the mutex guards only the queue and the pool has to rely on
            // its own lock.
            std::lock_guard lock(mutex);
            queue.push_back(std::move(h));
        }
    };
    std::thread a(worker, 1), b(worker, 2);
    int ran = 0;
    // Counts the handlers run instead of testing for an empty queue, which may just mean that the
    // workers are behind.
    while (ran < 2 * kPerWorker) {
        PoolPtr<BF::TS::IHandler> h;
        {
            std::lock_guard lock(mutex);
            if (!queue.empty()) {
                h = std::move(queue.front());
                queue.pop_front();
            }
        }
        if (!h) {
            std::this_thread::yield();
            continue;
        }
        h->OnCall();
        h.reset();  // recycled here while the workers take new ones
        ++ran;
    }
    a.join();
    b.join();
    // 2000 calls add 1 and 2000 add 2, which makes 6000.
    EXPECT_EQ(sum, 3 * kPerWorker);
}
