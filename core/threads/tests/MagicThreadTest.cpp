#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "Watchdog.h"
#include "core/threads/MagicThread.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/loop/Time.h"

namespace {

using namespace std::chrono_literals;
using BF::MagicThread;

// Where each segment of a routine ran.
struct Segments {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::thread::id>> seen;
    std::atomic<bool> done{false};
    void Note(const char* what) {
        std::lock_guard lock(mutex);
        seen.emplace_back(what, std::this_thread::get_id());
    }
};

class Hopping : public ::testing::Test {
protected:
    Hopping() : player(std::make_unique<engine::Player>(clock)) { MagicThread::CreateInstance(); }
    ~Hopping() override {
        MagicThread::ReleaseInstance();
        player.reset();
    }
    void Frame() {
        clock.Advance(0.02);
        player->Step();
    }
    // Steps frames until `ready` holds, a little real time apart, at most 2 s.
    template <class P>
    bool FramesUntil(P ready) {
        for (int i = 0; i < 400; ++i) {
            if (ready()) return true;
            Frame();
            std::this_thread::sleep_for(5ms);
        }
        return ready();
    }
    testsupport::Watchdog watchdog{10s, "thread hopping test"};
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player;
    const std::thread::id mainId = std::this_thread::get_id();
};

rt::Routine Hops(Segments& s) {
    s.Note("first");
    co_yield rt::MakeRef<BF::ForegroundTask>();
    s.Note("middle");
    co_yield nullptr;  // a plain yield on the main thread waits a frame
    s.Note("middle2");
    co_yield rt::MakeRef<BF::BackgroundTask>();
    s.Note("last");
    s.done = true;
}

TEST_F(Hopping, SegmentsRunOnTheSideTheyAskFor) {
    Segments s;
    MagicThread::StartBackground(Hops(s));
    ASSERT_TRUE(FramesUntil([&] { return s.done.load(); }));
    MagicThread::ReleaseInstance();
    Frame();  // joins the workers
    std::lock_guard lock(s.mutex);
    ASSERT_EQ(s.seen.size(), 4u);
    EXPECT_NE(s.seen[0].second, mainId);
    EXPECT_EQ(s.seen[1].second, mainId);
    EXPECT_EQ(s.seen[2].second, mainId);
    EXPECT_NE(s.seen[3].second, mainId);
}

TEST_F(Hopping, AForegroundCallableRunsTheFrameAfterItIsPickedUp) {
    int calledAt = -1;
    std::thread::id where;
    MagicThread::StartForeground([&] {
        calledAt = engine::Time::frameCount();
        where = std::this_thread::get_id();
    });
    Frame();  // picked up: the wrapper yields first
    EXPECT_EQ(calledAt, -1);
    Frame();
    EXPECT_EQ(calledAt, 2);
    EXPECT_EQ(where, mainId);

    std::atomic<int> got{0};
    MagicThread::StartBackground([&](const std::any& p) { got = std::any_cast<int>(p); }, std::any(7));
    EXPECT_TRUE(FramesUntil([&] { return got.load() == 7; }));
}

rt::Routine Spins(std::atomic<int>& n, int times) {
    for (int i = 0; i < times; ++i) {
        ++n;
        co_yield nullptr;
    }
}

TEST_F(Hopping, APoolRoutineRunsWithoutPauseBetweenPlainYields) {
    std::atomic<int> n{0};
    MagicThread::StartBackground(Spins(n, 1000));
    Frame();  // handed to a pool thread; no further frames are needed
    auto until = std::chrono::steady_clock::now() + 2s;
    while (n.load() < 1000 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(n.load(), 1000);
}

rt::Routine ThrowsOnThePool(std::atomic<bool>& handedBack) {
    co_yield nullptr;
    throw std::runtime_error("unzip failed");
    co_yield rt::MakeRef<BF::ForegroundTask>();
    handedBack = true;
}

TEST_F(Hopping, APoolExceptionIsLoggedOnceAndNotHandedBack) {
    testsupport::LogCapture log;
    std::atomic<bool> handedBack{false};
    MagicThread::StartBackground(ThrowsOnThePool(handedBack));
    ASSERT_TRUE(FramesUntil([&] { return log.Errors("Exception in MagicThread: ") > 0; }));
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(log.Errors("Exception in MagicThread: unzip failed StackTrace:"), 1u);
    EXPECT_FALSE(handedBack);
}

TEST_F(Hopping, ReleasingStopsPoolRoutinesAndJoinsTheirThreads) {
    std::atomic<int> n{0};
    MagicThread::StartBackground(Spins(n, 1 << 30));
    ASSERT_TRUE(FramesUntil([&] { return n.load() > 0; }));
    MagicThread::ReleaseInstance();
    Frame();  // destroyed: the routine stops at its next plain yield, its worker is joined
    int stopped = n.load();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(n.load(), stopped);

    testsupport::LogCapture log;
    MagicThread::StartForeground(Spins(n, 1));  // no instance any more
    EXPECT_EQ(log.Errors("MagicThread: no instance"), 1u);
}

}  // namespace

namespace {
// Stays inside one pool-side step until `release` is set.
rt::Routine StuckInAStep(std::shared_ptr<std::atomic<int>> state) {
    state->store(1);
    while (state->load() != 2) std::this_thread::sleep_for(1ms);
    state->store(3);
    co_return;
}
}  // namespace

// Tear-down waits for a stuck pool routine only as long as its bound: the
// routine is left on its own thread and the release says so.
TEST_F(Hopping, ReleaseWaitsForAStuckPoolRoutineOnlyAsLongAsItsBound) {
    const auto before = MagicThread::poolStopTimeout.exchange(100ms);
    auto state = std::make_shared<std::atomic<int>>(0);
    MagicThread::StartBackground(StuckInAStep(state));
    ASSERT_TRUE(FramesUntil([&] { return state->load() == 1; }));
    testsupport::LogCapture log;
    MagicThread::ReleaseInstance();
    Frame();  // destroyed; the watchdog ends the test if this waits for the routine
    EXPECT_EQ(log.Errors("did not stop in time"), 1u);
    MagicThread::poolStopTimeout = before;
    state->store(2);  // the left thread ends on its own
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (state->load() != 3 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(state->load(), 3);
}

namespace {
rt::Routine WaitsForTheOthers(std::atomic<int>& started, std::atomic<int>& met, std::atomic<int>& ended,
                              int total) {
    started.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (started.load() < total && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    if (started.load() >= total) met.fetch_add(1);
    ended.fetch_add(1);
    co_return;
}
}  // namespace

// Background routines that wait for each other all start, however many run
// at once (more than the hardware threads here).
TEST_F(Hopping, RoutinesWaitingForEachOtherAllStart) {
    constexpr int kTotal = 24;
    std::atomic<int> started{0}, met{0}, ended{0};
    for (int i = 0; i < kTotal; ++i) MagicThread::StartBackground(WaitsForTheOthers(started, met, ended, kTotal));
    ASSERT_TRUE(FramesUntil([&] { return ended.load() == kTotal; }));
    EXPECT_EQ(met.load(), kTotal);
}
