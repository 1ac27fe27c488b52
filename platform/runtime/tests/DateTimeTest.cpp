/*
 * Checks rt::DateTime against hand-written values: calendar parts, month and fraction arithmetic,
 * range limits, text forms, parsing and the clock. Most tests build a value, call one operation
 * and compare the result, with no shared state. The ClockTest tests touch process-wide state
 * instead, namely the replaceable clock and standard offset and the TZ variable. A test that
 * installs a replacement has to use that fixture, because its TearDown is what removes the
 * replacement before the next test runs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/DateTime.h"

namespace {

using rt::DateTime;
using rt::DayOfWeek;

TEST(DateTime, PartsAndDayOfWeekAcrossLeapYears) {
    struct Case {
        int y, m, d;
        DayOfWeek dow;
        int dayOfYear;
    };
    // Day 60 is the telling value: it is February 29 in a leap year (2000, 2024) and March 1 in a
    // common one (1900, 2100), while March 1, 2024 is day 61.
    for (const Case& c : std::vector<Case>{
             {1, 1, 1, DayOfWeek::Monday, 1},
             {1970, 1, 1, DayOfWeek::Thursday, 1},
             {1900, 3, 1, DayOfWeek::Thursday, 60},  // 1900 is not a leap year
             {2000, 2, 29, DayOfWeek::Tuesday, 60},  // 2000 is
             {2000, 12, 31, DayOfWeek::Sunday, 366},
             {2023, 12, 31, DayOfWeek::Sunday, 365},
             {2024, 2, 29, DayOfWeek::Thursday, 60},
             {2024, 3, 1, DayOfWeek::Friday, 61},
             {2100, 3, 1, DayOfWeek::Monday, 60},
             {9999, 12, 31, DayOfWeek::Friday, 365},
         }) {
        // The time of day is not midnight, so the Date() check below fails if any part of
        // 13:45:30.250 is left in the result.
        const DateTime t(c.y, c.m, c.d, 13, 45, 30, 250);
        SCOPED_TRACE(t.ToString());
        EXPECT_EQ(t.Year(), c.y);
        EXPECT_EQ(t.Month(), c.m);
        EXPECT_EQ(t.Day(), c.d);
        EXPECT_EQ(t.DayOfWeek(), c.dow);
        EXPECT_EQ(t.DayOfYear(), c.dayOfYear);
        EXPECT_EQ(t.Hour(), 13);
        EXPECT_EQ(t.Minute(), 45);
        EXPECT_EQ(t.Second(), 30);
        EXPECT_EQ(t.Millisecond(), 250);
        EXPECT_EQ(t.Date(), DateTime(c.y, c.m, c.d));
    }
    EXPECT_EQ(DateTime(1970, 1, 1).Ticks(), rt::UnixEpochTicks);
    // The constructor goes no finer than a millisecond, which is 10,000 ticks. The last date it
    // can build therefore lies 9,999 ticks before MaxTicks.
    EXPECT_EQ(DateTime(9999, 12, 31, 23, 59, 59, 999).Ticks() + 9999, rt::MaxTicks);
    EXPECT_THROW(DateTime(2023, 2, 29), std::out_of_range);
    EXPECT_THROW(DateTime(2024, 13, 1), std::out_of_range);
    EXPECT_THROW(DateTime(0, 1, 1), std::out_of_range);
    EXPECT_EQ(DateTime::DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DateTime::DaysInMonth(2023, 12), 31);
    for (int month : {0, 13, -1, 1000}) EXPECT_THROW(DateTime::DaysInMonth(2024, month), std::out_of_range) << month;
    // Ticks outside the range give the nearest date instead of garbage.
    EXPECT_EQ(DateTime(-5 * rt::TicksPerDay).ToString("yyyy-MM-dd HH:mm ddd"), "0001-01-01 00:00 Mon");
    // Building from ticks clamps at both ends and does not throw, unlike building from parts above
    // and unlike AddTicks.
    EXPECT_EQ(DateTime(rt::MaxTicks + 1).ToString("yyyy-MM-dd HH:mm ddd"), "9999-12-31 23:59 Fri");
}

TEST(DateTime, AddMonthsKeepsTheDayWithinTheMonth) {
    struct Case {
        DateTime from;
        int months;
        DateTime expected;
    };
    // The day is cut to the length of the target month, so January 31 plus 1 gives February 29 in
    // 2024 and February 28 in 2023. Negative counts must borrow years correctly: 2024 * 12 + 0 -
    // 13 = 24275 = 2022 * 12 + 11, which is December 2022.
    for (const Case& c : std::vector<Case>{
             {DateTime(2024, 1, 31, 8, 30), 1, DateTime(2024, 2, 29, 8, 30)},
             {DateTime(2023, 1, 31), 1, DateTime(2023, 2, 28)},
             {DateTime(2024, 2, 29), 12, DateTime(2025, 2, 28)},
             {DateTime(2024, 2, 29), 48, DateTime(2028, 2, 29)},
             {DateTime(2024, 3, 31), -1, DateTime(2024, 2, 29)},
             {DateTime(2024, 1, 15), -1, DateTime(2023, 12, 15)},
             {DateTime(2024, 1, 15), -13, DateTime(2022, 12, 15)},
             {DateTime(2024, 12, 15), 1, DateTime(2025, 1, 15)},
             {DateTime(2024, 5, 31), 0, DateTime(2024, 5, 31)},
         }) {
        EXPECT_EQ(c.from.AddMonths(c.months), c.expected) << c.from.ToString() << " + " << c.months;
    }
    EXPECT_EQ(DateTime(2024, 2, 29).AddYears(1), DateTime(2025, 2, 28));
    EXPECT_THROW(DateTime(9999, 12, 1).AddMonths(1), std::out_of_range);
    EXPECT_THROW(DateTime(1, 1, 1).AddMonths(-1), std::out_of_range);
    // The count still fits in an int but reaches more than 160 million years ahead, so it has to
    // be refused by the range check.
    EXPECT_THROW(DateTime(2024, 1, 1).AddMonths(2'000'000'000), std::out_of_range);
}

TEST(DateTime, AddRoundsToMillisecondsAndChecksRange) {
    const DateTime t(2024, 2, 28, 23, 0);
    EXPECT_EQ(t.AddHours(1.5), DateTime(2024, 2, 29, 0, 30));
    EXPECT_EQ(t.AddDays(2), DateTime(2024, 3, 1, 23, 0));
    // Fractions are rounded to whole milliseconds, half away from zero: 0.4 ms becomes 0, 0.5 ms
    // becomes 1 and -1.5 ms becomes -2.
    EXPECT_EQ(t.AddSeconds(0.0004), t);
    EXPECT_EQ(t.AddSeconds(0.0005), t.AddMilliseconds(1));
    EXPECT_EQ(t.AddMilliseconds(-1.5), t.AddTicks(-2 * rt::TicksPerMillisecond));
    // Both values must be caught before they become an integer, since that conversion is undefined
    // in C++ for a double out of range. NaN needs its own care, as every ordered comparison with
    // it is false.
    EXPECT_THROW(t.AddDays(1e300), std::out_of_range);
    EXPECT_THROW(t.AddDays(std::nan("")), std::out_of_range);
    EXPECT_THROW(DateTime(0).AddTicks(-1), std::out_of_range);
    EXPECT_THROW(DateTime(rt::MaxTicks).AddTicks(1), std::out_of_range);
}

TEST(DateTime, TextForms) {
    const DateTime t(2024, 3, 5, 7, 8, 9, 45);
    // The general form pads minutes and seconds to two digits but leaves month, day and hour
    // unpadded; the next check shows the year padded to four.
    EXPECT_EQ(t.ToString(), "2024/3/5 7:08:09");
    EXPECT_EQ(DateTime(999, 12, 25, 23, 0, 0).ToString(), "0999/12/25 23:00:00");
    EXPECT_EQ(DateTime(999, 12, 25, 23, 0, 0).ToString("G"), "0999/12/25 23:00:00");
    EXPECT_EQ(rt::Format("[{0}]", t), "[2024/3/5 7:08:09]");
    EXPECT_EQ(rt::Format("{0:yyyy-MM-dd HH:mm:ss.fff}", t), "2024-03-05 07:08:09.045");
    struct Case {
        const char* format;
        const char* expected;
    };
    // A single letter picks a standard format, while longer strings are read as patterns. Quoted
    // text and a character after a backslash are copied as they stand, so 'yyyy' \d gives "yyyy
    // d".
    for (const Case& c : std::vector<Case>{
             {"G", "2024/3/5 7:08:09"},
             {"d", "2024/3/5"},
             {"T", "7:08:09"},
             {"s", "2024-03-05T07:08:09"},
             {"o", "2024-03-05T07:08:09.0450000"},
             {"yy M d", "24 3 5"},
             {"yyyyyy", "002024"},
             {"ddd dddd MMM MMMM", "Tue Tuesday Mar March"},
             {"h:mm tt", "7:08 AM"},
             {"ss.FFF", "09.045"},
             {"'yyyy' \\d", "yyyy d"},
         }) {
        EXPECT_EQ(t.ToString(c.format), c.expected) << c.format;
    }
    EXPECT_EQ(DateTime(2024, 3, 5, 19, 0, 0).ToString("hh tt"), "07 PM");
    // F digits drop trailing zeros, and when none is left the point before them goes too. With 45
    // ms the same pattern keeps ".045", because its zero is a leading one.
    EXPECT_EQ(DateTime(2024, 3, 5).ToString("ss.FFF"), "00");
    EXPECT_THROW(t.ToString("Q"), rt::FormatError);
}

TEST(DateTime, ParsesTheGeneralText) {
    struct Case {
        const char* text;
        std::optional<DateTime> value;
    };
    // Surrounding blanks, a T before the time and a seven-digit fraction are accepted; one tick is
    // the seventh digit, so .1234567 is 1,234,567 ticks. Mixed separators, an hour without
    // minutes, one-digit minutes and trailing text are refused.
    for (const Case& c : std::vector<Case>{
             {"2024/3/5 7:08:09", DateTime(2024, 3, 5, 7, 8, 9)},
             {" 2024-03-05T07:08:09.1234567 ", DateTime(2024, 3, 5, 7, 8, 9).AddTicks(1234567)},
             {"2024/3/5", DateTime(2024, 3, 5)},
             {"2024/2/29 23:59", DateTime(2024, 2, 29, 23, 59)},
             {"2023/2/29", std::nullopt},
             {"2024/3/5 24:00:00", std::nullopt},
             {"2024/3-5", std::nullopt},
             {"2024/3/5 7", std::nullopt},
             {"2024/3/5 7:8", std::nullopt},
             {"2024/3/5x", std::nullopt},
             {"", std::nullopt},
         }) {
        DateTime got;
        bool ok = DateTime::TryParse(c.text, got);
        // The parsed value is looked at only after success, so nothing is demanded of the output
        // when TryParse returns false.
        EXPECT_EQ(ok ? std::optional<DateTime>(got) : std::nullopt, c.value) << c.text;
    }
    // Whole seconds only: the default text carries no milliseconds, so a finer value would not
    // survive the round trip.
    const DateTime t(2031, 11, 30, 1, 2, 3);
    DateTime back;
    ASSERT_TRUE(DateTime::TryParse(t.ToString(), back));
    EXPECT_EQ(back, t);
}

class ClockTest : public ::testing::Test {
protected:
    // Runs after a failed assertion as well, so a replaced clock cannot leak into later tests.
    void TearDown() override {
        rt::testing::SetNow(nullptr);
        rt::testing::SetStandardOffset(nullptr);
    }
};

TEST_F(ClockTest, NowIsLocalWallClockUntilReplaced) {
    using namespace std::chrono;
    // Read before DateTime::Now(), so the difference below cannot be negative while the system
    // clock runs forward. Both sides are cut to whole milliseconds.
    const int64_t utcMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    std::time_t secs = std::time_t(utcMs / 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    // tm_gmtoff is in seconds east of UTC and includes daylight saving, so this is the wall clock
    // and not standard time.
    const int64_t expected = rt::UnixEpochTicks + (utcMs + tm.tm_gmtoff * 1000) * rt::TicksPerMillisecond;
    const int64_t diff = DateTime::Now().Ticks() - expected;
    EXPECT_GE(diff, 0);
    EXPECT_LT(diff, 10 * rt::TicksPerSecond);
    EXPECT_EQ(DateTime::Now().Ticks() % rt::TicksPerMillisecond, 0);

    const DateTime fixed(2024, 2, 29, 12, 0, 0, 5);
    rt::testing::SetNow([fixed] { return fixed; });
    rt::testing::SetStandardOffset([] { return 8 * rt::TicksPerHour; });
    EXPECT_EQ(DateTime::Now(), fixed);
    EXPECT_EQ(DateTime::Today(), DateTime(2024, 2, 29));
    // UtcNow follows from both replacements: 12:00 local less the 8-hour offset is 04:00.
    EXPECT_EQ(DateTime::UtcNow(), DateTime(2024, 2, 29, 4, 0, 0, 5));
    EXPECT_EQ(rt::LocalStandardOffsetTicks(), 8 * rt::TicksPerHour);
}

TEST_F(ClockTest, ReplacingTheClockWhileOtherThreadsReadIt) {
    std::atomic<bool> stop{false};
    std::atomic<int64_t> reads{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop.load()) {
                if (DateTime::Now().Year() >= 1) reads.fetch_add(1);
            }
        });
    for (int i = 0; i < 200; ++i) {
        // The lambda keeps its own copy of i, since a reader may call it after the loop has moved
        // on. Readers may meet the replacement or the real clock; either gives a year of at least
        // 1.
        rt::testing::SetNow([i] { return DateTime(2000 + i, 1, 1); });
        rt::testing::SetNow(nullptr);
    }
    // The 200 swaps can be over before the readers have done much, so this waits for 1,000 reads,
    // but no longer than five seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (reads.load() < 1000 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    stop = true;
    // The threads use stop and reads by reference and must end before those go out of scope;
    // destroying a joinable std::thread would also terminate the program.
    for (auto& t : readers) t.join();
    EXPECT_GE(reads.load(), 1000);
}

// Sets TZ for one scope and then restores it. The environment belongs to the whole process, so no
// other thread should be reading it meanwhile.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz) {
        // Copied into a string because the pointer from getenv may become invalid once setenv
        // changes the variable.
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz() {
        // An empty optional means TZ was not set at all, which differs from being set to an empty
        // string, so it is removed again.
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

TEST_F(ClockTest, StandardOffsetIgnoresDaylightSaving) {
    struct Case {
        const char* tz;
        int64_t minutes;
    };
    // POSIX TZ strings count hours west of UTC as positive, so "CST-8" lies eight hours ahead and
    // "EST5" five behind. The zones with a second name have daylight saving, which must not show
    // in the result at any date.
    for (const Case& c : std::vector<Case>{
             {"UTC0", 0},
             {"CST-8", 8 * 60},
             {"CET-1CEST,M3.5.0,M10.5.0/3", 60},  // same in summer and winter
             {"EST5EDT,M3.2.0,M11.1.0", -5 * 60},
             {"<+0530>-5:30", 5 * 60 + 30},
             {"<-0330>3:30<-0230>,M3.2.0,M11.1.0", -(3 * 60 + 30)},
         }) {
        ScopedTz tz(c.tz);
        EXPECT_EQ(rt::LocalStandardOffsetTicks(), c.minutes * rt::TicksPerMinute) << c.tz;
    }
}

}  // namespace
