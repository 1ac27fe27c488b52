/*
 * Checks the calendar arithmetic in Helper and the clocks that timers read their time from. The
 * calendar tests compare fixed dates, so they depend on no clock. The frame-time tests replace the
 * wall clock and the frame source with functions, then show that TimeReal::Update takes a snapshot
 * which readers see unchanged until the next Update, also from other threads. The fixture takes
 * both replacements out again, because they are global and refer to locals of the test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "Watchdog.h"
#include "core/timers/Helper.h"
#include "core/timers/IGetTime.h"
#include "core/timers/TimeReal.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/loop/Time.h"

using BF::Helper;
using rt::DateTime;

namespace {

// Parts of the time left out are 0, so D(y, mo, d) is midnight at the start of that day.
DateTime D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return DateTime(y, mo, d, h, mi, s);
}

// A week runs from Monday as day 1 to Sunday as day 7. From Monday 4 March, day 7 is 4 + 6 = 10
// March, and day 0 is one day before that Monday, 3 March. The result may lie before or after the
// given time.
TEST(TimerCalendar, InstantsAcrossWeekMonthAndYearEnds) {
    struct Case {
        const char* what;
        DateTime got, want;
    };
    // 2024-03-03 is a Sunday, 2024-03-04 a Monday; 2024 is a leap year.
    const Case cases[] = {
        {"day drops the fraction", Helper::GetDayTime(DateTime(D(2024, 3, 3, 17).Ticks() + 1234), 5, 6, 7),
         D(2024, 3, 3, 5, 6, 7)},
        {"Sunday belongs to the week begun 6 days before", Helper::GetWeekTime(D(2024, 3, 3, 23), 1, 8, 0, 0),
         D(2024, 2, 26, 8)},
        {"Monday, day 7 is the Sunday after", Helper::GetWeekTime(D(2024, 3, 4, 1), 7, 0, 0, 0),
         D(2024, 3, 10)},
        {"day 0 is the Sunday before Monday", Helper::GetWeekTime(D(2024, 3, 6), 0, 0, 0, 0), D(2024, 3, 3)},
        {"week across a year end", Helper::GetWeekTime(D(2025, 1, 1), 1, 0, 0, 0), D(2024, 12, 30)},
        {"day of this month", Helper::GetMonthTime(D(2024, 2, 10), 29, 1, 2, 3), D(2024, 2, 29, 1, 2, 3)},
        {"month and day of this year", Helper::GetMonthTime(D(2024, 7, 1), 12, 31, 23, 59, 59),
         D(2024, 12, 31, 23, 59, 59)},
        {"next month", Helper::GetNextMonthTime(D(2024, 1, 31, 12), 29, 0, 0, 0), D(2024, 2, 29)},
        {"next month after December", Helper::GetNextMonthTime(D(2024, 12, 31, 23, 59, 59), 1, 5, 0, 0),
         D(2025, 1, 1, 5)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// A field out of range throws and is not clamped or carried over: hour 24 does not become the next
// day, and 29 February of a common year does not become 1 March.
TEST(TimerCalendar, FieldsNamingNoDateThrow) {
    DateTime jan = D(2023, 1, 15);
    EXPECT_THROW(Helper::GetDayTime(jan, 24, 0, 0), std::out_of_range);
    EXPECT_THROW(Helper::GetDayTime(jan, 0, 60, 0), std::out_of_range);
    EXPECT_THROW(Helper::GetDayTime(jan, 0, 0, 60), std::out_of_range);
    EXPECT_THROW(Helper::GetMonthTime(jan, 0, 0, 0, 0), std::out_of_range);
    EXPECT_THROW(Helper::GetMonthTime(jan, 13, 1, 0, 0, 0), std::out_of_range);
    EXPECT_THROW(Helper::GetMonthTime(jan, 2, 29, 0, 0, 0), std::out_of_range);  // common year
    EXPECT_THROW(Helper::GetMonthTime(jan, 4, 31, 0, 0, 0), std::out_of_range);
    // The day is judged against the month it lands in, so 30 is refused although January has it.
    EXPECT_THROW(Helper::GetNextMonthTime(jan, 30, 0, 0, 0), std::out_of_range);  // no 30 February
}

// Counts how often the given time of day, week or month occurs from the first moment to the
// second. A moment that falls exactly on either end counts.
TEST(TimerCalendar, CountsInstantsBothEndsIncluded) {
    DateTime today = D(2024, 3, 1, 5);
    EXPECT_EQ(Helper::GetTotalNumDay(today, today, 5, 0, 0), 1);
    // The range starts one tick after one 05:00 and stops one tick before the next, so it holds
    // none.
    EXPECT_EQ(Helper::GetTotalNumDay(today.AddTicks(1), D(2024, 3, 2, 5).AddTicks(-1), 5, 0, 0), 0);
    EXPECT_EQ(Helper::GetTotalNumDay(D(2024, 3, 1), D(2024, 3, 3, 23, 59), 5, 0, 0), 3);
    EXPECT_EQ(Helper::GetTotalNumDay(D(2024, 3, 2, 6), D(2024, 3, 2, 4), 5, 0, 0), 0);  // ct before b
    // The start is an hour too late for 31 December. That leaves the 366 days of 2024 plus 1
    // January 2025, whose 05:00 is the end itself: 367.
    EXPECT_EQ(Helper::GetTotalNumDay(D(2023, 12, 31, 6), D(2025, 1, 1, 5), 5, 0, 0), 367);

    // Mondays 08:00 from Wednesday 2024-02-28 to Monday 2024-03-18 08:00: 4th, 11th, 18th.
    EXPECT_EQ(Helper::GetTotalNumWeek(D(2024, 2, 28), D(2024, 3, 18, 8), 1, 8, 0, 0), 3);

    // The 15th across a year end: 2024-11-15 .. 2025-02-15.
    EXPECT_EQ(Helper::GetTotalNumMonth(D(2024, 11, 15), D(2025, 2, 15), 15, 0, 0, 0), 4);
    // One day less at each end loses both outer dates and leaves 15 December and 15 January.
    EXPECT_EQ(Helper::GetTotalNumMonth(D(2024, 11, 16), D(2025, 2, 14), 15, 0, 0, 0), 2);
    // Day 31 fails in the first month that lacks it, whether dt's or one stepped through.
    EXPECT_THROW(Helper::GetTotalNumMonth(D(2024, 4, 1), D(2024, 4, 30), 31, 0, 0, 0), std::out_of_range);
    // March has a 31st, so the failure comes from stepping on to April.
    EXPECT_THROW(Helper::GetTotalNumMonth(D(2024, 3, 1), D(2024, 6, 1), 31, 0, 0, 0), std::out_of_range);
}

// Both values are packed into one number: 2 * 10 + 1 = 21.
TEST(TimerCalendar, SwapExchanges) {
    int a = 1, b = 2;
    Helper::Swap(a, b);
    EXPECT_EQ(a * 10 + b, 21);
}

// Restores the wall clock and the engine's frame source after a test.
struct FrameTimeFixture : ::testing::Test {
    DateTime wall = D(2024, 5, 6, 7, 8, 9);
    void SetUp() override {
        // The function reads wall at each call, so a test moves the time by assigning to it. It
        // captures the fixture and must be removed before the fixture goes.
        rt::testing::SetNow([this] { return wall; });
    }
    void TearDown() override {
        rt::testing::SetNow({});
        // With an empty source, TimeReal reads the engine's own clocks again.
        BF::TimeReal::SetFrameSource({});
    }
};

// Both the wall clock and the frame values are changed before the second Update, and readers must
// still get the first snapshot. That way all timers checked in one frame work with the same time.
TEST_F(FrameTimeFixture, DefaultClockReadsTheFrameSnapshot) {
    BF::FrameTimes frame{0.016f, 0.017f, 3.5f};
    BF::TimeReal::SetFrameSource([&] { return frame; });
    BF::TimeReal::Update();
    BF::DefalutGetTime clock;
    int64_t first = clock.GetCurrentTime();
    EXPECT_EQ(first, wall.Ticks());
    EXPECT_FLOAT_EQ(BF::TimeReal::deltaTime(), 0.016f);
    EXPECT_FLOAT_EQ(BF::TimeReal::smoothDeltaTime(), 0.017f);
    EXPECT_FLOAT_EQ(BF::TimeReal::realtimeSinceStartup(), 3.5f);

    wall = wall.AddTicks(rt::TicksPerSecond);
    frame.realtimeSinceStartup = 4.5f;
    EXPECT_EQ(BF::DefalutGetTime::GetNowTime(), first);  // same frame, same now
    EXPECT_FLOAT_EQ(BF::TimeReal::realtimeSinceStartup(), 3.5f);
    BF::TimeReal::Update();
    EXPECT_EQ(clock.GetCurrentTime(), first + rt::TicksPerSecond);
    EXPECT_FLOAT_EQ(BF::TimeReal::realtimeSinceStartup(), 4.5f);
    // The day's 05:00 is returned even though the wall clock is already past 07:08.
    EXPECT_EQ(clock.GetDayTime(5, 0, 0), D(2024, 5, 6, 5).Ticks());
}

// The engine supplies the frame values, while Now still comes from the wall clock.
TEST_F(FrameTimeFixture, WithoutASourceTheEngineClocksAreRead) {
    engine::ManualClock engineClock;
    engine::Player player(engineClock);
    player.Step();
    // Time has to pass between two steps to give a delta above zero. Without it the comparisons
    // below could hold as 0 == 0.
    engineClock.Advance(0.02);
    player.Step();
    ASSERT_GT(engine::Time::deltaTime(), 0.0f);
    BF::TimeReal::Update();
    EXPECT_EQ(BF::TimeReal::deltaTime(), engine::Time::deltaTime());
    EXPECT_EQ(BF::TimeReal::smoothDeltaTime(), engine::Time::smoothDeltaTime());
    EXPECT_EQ(BF::TimeReal::realtimeSinceStartup(), engine::Time::realtimeSinceStartup());
    EXPECT_EQ(BF::TimeReal::Now, wall);
}

// The exception stays inside Update, which logs it once and still takes the wall time. A broken
// source therefore does not stop timers that run on Now.
TEST_F(FrameTimeFixture, ThrowingFrameSourceIsLoggedAndNowStillAdvances) {
    testsupport::LogCapture log;
    BF::TimeReal::SetFrameSource([]() -> BF::FrameTimes { throw std::runtime_error("clock gone"); });
    BF::TimeReal::Update();
    EXPECT_EQ(log.Count(engine::LogType::Exception, "clock gone"), 1u);
    EXPECT_EQ(BF::TimeReal::Now, wall);
}

// Other threads (a worker's timer manager on the default clock) read the
// snapshot while the main thread takes it: the values are atomic, so readers
// see whole values in the order they were written (and the thread checker
// sees no race).
TEST_F(FrameTimeFixture, OtherThreadsReadTheSnapshotWhileItIsTaken) {
    testsupport::Watchdog dog(std::chrono::seconds(60), "frame time readers");
    // realtime and wall are plain variables used just by the thread that calls Update. The readers
    // go through the snapshot and never touch them.
    float realtime = 0;
    BF::TimeReal::SetFrameSource([&] { return BF::FrameTimes{0.016f, 0.016f, realtime}; });
    // A reader that first saw an old value such as 4.5 and then a fresh 0.016 would be counted as
    // time running backwards.
    BF::TimeReal::Update();  // replaces what earlier tests left
    std::atomic<bool> stop{false};
    std::atomic<int> backwards{0};
    std::vector<std::jthread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([&] {
            int64_t lastTicks = 0;
            float lastReal = 0;
            while (!stop.load()) {
                const int64_t ticks = BF::DefalutGetTime::GetNowTime();
                const float real = BF::TimeReal::realtimeSinceStartup();
                // Equal values are fine, since a reader may look several times within one frame.
                // Each value is compared with its own predecessor, because the two reads may fall
                // in different frames.
                if (ticks < lastTicks || real < lastReal || BF::TimeReal::deltaTime() < 0) backwards.fetch_add(1);
                lastTicks = ticks;
                lastReal = real;
            }
        });
    for (int frame = 0; frame < 20000; ++frame) {
        wall = wall.AddTicks(rt::TicksPerSecond);
        realtime += 0.016f;
        BF::TimeReal::Update();
    }
    // The flag must be set before the threads are cleared: destroying a jthread joins it, and
    // these loops watch this flag and not the stop token, so the other order would wait forever.
    stop = true;
    readers.clear();
    // The readers have been joined by now, so the count is final.
    EXPECT_EQ(backwards.load(), 0);
    EXPECT_EQ(BF::TimeReal::Now, wall);
}

// 29 February 2024 is a Thursday, so day 5 of its week is Friday, 1 March. With four arguments
// GetMonthTime takes a day of the current month; with five the month comes first.
TEST(TimerClock, ClockOverAFunction) {
    int64_t now = D(2024, 2, 29, 12).Ticks();
    BF::TimeGet clock([&] { return now; });
    BF::IGetTime& c = clock;
    EXPECT_EQ(c.GetCurrentTime(), now);
    EXPECT_EQ(c.TicksToDateTime(now), D(2024, 2, 29, 12));
    EXPECT_EQ(c.GetWeekTime(5, 0, 0, 0), D(2024, 3, 1).Ticks());
    EXPECT_EQ(c.GetMonthTime(1, 6, 0, 0), D(2024, 2, 1, 6).Ticks());
    EXPECT_EQ(c.GetMonthTime(12, 25, 0, 0, 0), D(2024, 12, 25).Ticks());
    EXPECT_EQ(c.GetNextMonthTime(31, 0, 0, 0), D(2024, 3, 31).Ticks());
    // The function is called for each reading and nothing is kept, so the changed variable shows
    // at once.
    now = D(2024, 12, 1).Ticks();
    EXPECT_EQ(clock.Now(), D(2024, 12, 1));

    testsupport::LogCapture log;
    BF::TimeGet empty(nullptr);  // logged, falls back to the frame clock
    EXPECT_EQ(log.Errors("GetTime"), 1u);
    EXPECT_EQ(empty.GetCurrentTime(), BF::TimeReal::Now.Ticks());
}

}  // namespace
