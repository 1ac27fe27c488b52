#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Watchdog.h"
#include "app/host/App.h"
#include "core/tasks/Coroutine.h"
#include "core/threads/MsgDispatcher.h"
#include "core/timers/TimerMgr.h"
#include "core/tasks/WaitForSeconds.h"
#include "engine/files/AppFolders.h"
#include "engine/loop/Application.h"

namespace {

using BF::App;
namespace fs = std::filesystem;

struct Posting : ::testing::Test {
    ~Posting() override { App::isQuit(false); }
    std::shared_ptr<BF::MsgDispatcher> queue = std::make_shared<BF::MsgDispatcher>();
};

TEST_F(Posting, WorkIsDroppedWithoutAnAppAndWhileQuitting) {
    int ran = 0;
    App::__AddMainThread__([&] { ran += 1; });  // no App yet
    {
        App app;
        app.mainDispatcher(queue);
        EXPECT_EQ(App::my(), &app);
        App::__AddMainThread__([&] { ran += 10; });
        App::isQuit(true);
        App::__AddMainThread__([&] { ran += 100; });
        queue->Update();
        EXPECT_EQ(ran, 10);
    }
    EXPECT_EQ(App::my(), nullptr);
    App::isQuit(false);
    App::__AddMainThread__([&] { ran += 1000; });  // torn down
    queue->Update();
    EXPECT_EQ(ran, 10);
}

TEST_F(Posting, ThreadsPostWhileAppsComeAndGo) {
    testsupport::Watchdog watchdog(std::chrono::seconds(20), "posting threads");
    std::atomic<bool> stop{false};
    std::atomic<int> ran{0};
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Yield between posts so a starved main thread under a loaded
            // machine is not buried under millions of queued calls.
            while (!stop) {
                App::__AddMainThread__([&] { ++ran; });
                std::this_thread::yield();
            }
        });
    for (int round = 0; round < 200; ++round) {
        auto app = std::make_unique<App>();
        auto q = std::make_shared<BF::MsgDispatcher>();
        app->mainDispatcher(q);
        std::this_thread::yield();
        q->Update();
        app.reset();
        q->Update();
    }
    stop = true;
    threads.clear();
    EXPECT_EQ(App::my(), nullptr);
}

// The old main queue is destroyed outside the App's lock: a pending value
// whose destructor posts again must not deadlock on it.
TEST_F(Posting, DroppingTheQueueMayPostFromAPendingValue) {
    testsupport::Watchdog watchdog(std::chrono::seconds(20), "queue dropped while posting");
    struct Case {
        const char* what;
        bool destroyApp;  // else the queue slot is set to a new queue
        int expected;     // runs of the re-posted work
    };
    const Case cases[] = {
        {"App destroyed", true, 0},  // no App any more: the post is dropped
        {"queue replaced", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int ran = 0;
        auto app = std::make_unique<App>();
        auto next = std::make_shared<BF::MsgDispatcher>();
        {
            auto old = std::make_shared<BF::MsgDispatcher>();
            app->mainDispatcher(old);
            // The queue's handler holds the last reference; its deleter posts.
            std::shared_ptr<int> value(new int(1), [&ran](int* p) {
                delete p;
                App::__AddMainThread__([&ran] { ++ran; });
            });
            old->Message<std::shared_ptr<int>>([](std::shared_ptr<int>) {}, std::move(value));
        }
        if (c.destroyApp)
            app.reset();
        else
            app->mainDispatcher(next);  // the App held the old queue's last reference
        next->Update();
        EXPECT_EQ(ran, c.expected);
    }
}

TEST(AppFirstRun, ARestartAfterTheFirstRunIsNotTheFirstRun) {
    const fs::path root = fs::temp_directory_path() / ("duru-app-" + std::to_string(::getpid()));
    fs::remove_all(root);
    engine::AppFolders::SetRoot(root.string());
    const fs::path marker = fs::path(App::LocalBasePath()) / App::isFirstRunKey;
    {
        App first;
        EXPECT_TRUE(first.isFirstRun());
        EXPECT_TRUE(fs::exists(marker));
        fs::remove(marker);
        EXPECT_TRUE(first.isFirstRun());  // cached for this App
    }
    {
        App first;
        EXPECT_TRUE(first.isFirstRun());  // writes the marker again
    }
    App restarted;
    EXPECT_FALSE(restarted.isFirstRun());
    engine::AppFolders::SetRoot({});
    fs::remove_all(root);
}

rt::Routine WaitsOneSecond(int& stage) {
    stage = 1;
    co_yield BF::WaitForSeconds::Create(1.0f);
    stage = 2;
}

TEST(AppServices, TheMainTimerServesWaitForSecondsWhileTheAppLives) {
    int64_t now = rt::DateTime(2024, 3, 4, 12, 0, 0).Ticks();
    auto timer = std::make_shared<BF::TimerMgr>(std::make_shared<BF::TimeGet>([&] { return now; }));
    auto runner = BF::wThread::Coroutine::Create();
    int stage = 0;
    {
        App app;
        app.mainTimer(timer);
        EXPECT_TRUE(BF::WaitForSeconds::HasMainTimer());
        runner->BeginCoroutine(WaitsOneSecond(stage));
        EXPECT_EQ(timer->Count(), 1u);
        now += rt::TicksPerSecond - 1;
        timer->CheckTimer();
        runner->Update();
        EXPECT_EQ(stage, 1);
        now += 1;
        timer->CheckTimer();
        runner->Update();
        EXPECT_EQ(stage, 2);
    }
    EXPECT_FALSE(BF::WaitForSeconds::HasMainTimer());

    // An earlier App going away leaves the timer of the App that set it last.
    auto earlier = std::make_unique<App>();
    earlier->mainTimer(timer);
    App later;
    later.mainTimer(timer);
    earlier.reset();
    EXPECT_TRUE(BF::WaitForSeconds::HasMainTimer());
    later.mainTimer(nullptr);
    EXPECT_FALSE(BF::WaitForSeconds::HasMainTimer());
}

TEST(AppServices, RefreshRateSetsTheFrameRateTarget) {
    const int before = engine::Application::targetFrameRate();
    EXPECT_EQ(App::refreshRate(), BF::RefreshRate::RR_60);
    App::refreshRate(BF::RefreshRate::RR_30);
    EXPECT_EQ(engine::Application::targetFrameRate(), 30);
    App::refreshRate(BF::RefreshRate::RR_60);
    EXPECT_EQ(engine::Application::targetFrameRate(), 60);
    engine::Application::targetFrameRate(before);
}

}  // namespace
