#include "runtime/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <stdexcept>

#include "runtime/Format.h"

namespace rt {

namespace {

constexpr int kDaysToMonth365[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int kDaysToMonth366[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

int64_t DateToTicks(int year, int month, int day) {
    const int* days = DateTime::IsLeapYear(year) ? kDaysToMonth366 : kDaysToMonth365;
    int64_t y = year - 1;
    int64_t n = y * 365 + y / 4 - y / 100 + y / 400 + days[month - 1] + day - 1;
    return n * TicksPerDay;
}

std::mutex g_hookMutex;
std::function<DateTime()> g_now;
std::function<int64_t()> g_offset;

}  // namespace

bool DateTime::IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DateTime::DaysInMonth(int year, int month) {
    const int* days = IsLeapYear(year) ? kDaysToMonth366 : kDaysToMonth365;
    return days[month] - days[month - 1];
}

bool DateTime::IsValid(int year, int month, int day, int hour, int minute, int second, int ms) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month) && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 &&
           second >= 0 && second < 60 && ms >= 0 && ms < 1000;
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int ms) {
    if (!IsValid(year, month, day, hour, minute, second, ms))
        throw std::out_of_range("Year, Month, and Day parameters describe an un-representable DateTime.");
    ticks_ = DateToTicks(year, month, day) + hour * TicksPerHour + minute * TicksPerMinute +
             second * TicksPerSecond + ms * TicksPerMillisecond;
}

void DateTime::Parts(int& year, int& month, int& day) const {
    int64_t n = ticks_ / TicksPerDay;
    int64_t y400 = n / 146097;
    n -= y400 * 146097;
    int64_t y100 = n / 36524;
    if (y100 == 4) y100 = 3;
    n -= y100 * 36524;
    int64_t y4 = n / 1461;
    n -= y4 * 1461;
    int64_t y1 = n / 365;
    if (y1 == 4) y1 = 3;
    year = int(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
    n -= y1 * 365;
    const int* days = (y1 == 3 && (y4 != 24 || y100 == 3)) ? kDaysToMonth366 : kDaysToMonth365;
    int m = int(n >> 5) + 1;
    while (n >= days[m]) m++;
    month = m;
    day = int(n - days[m - 1] + 1);
}

int DateTime::Year() const { int y, m, d; Parts(y, m, d); return y; }
int DateTime::Month() const { int y, m, d; Parts(y, m, d); return m; }
int DateTime::Day() const { int y, m, d; Parts(y, m, d); return d; }
int DateTime::DayOfYear() const {
    int y, m, d;
    Parts(y, m, d);
    return (IsLeapYear(y) ? kDaysToMonth366 : kDaysToMonth365)[m - 1] + d;
}
DayOfWeek DateTime::DayOfWeek() const { return rt::DayOfWeek(int((ticks_ / TicksPerDay + 1) % 7)); }

static int64_t RoundTicks(double value, double scale) {
    double t = value * scale;
    return static_cast<int64_t>(t + (t >= 0 ? 0.5 : -0.5));
}
DateTime DateTime::AddMilliseconds(double ms) const { return AddTicks(RoundTicks(ms, TicksPerMillisecond) ); }
DateTime DateTime::AddSeconds(double s) const { return AddTicks(RoundTicks(s, 1000.0) * TicksPerMillisecond); }
DateTime DateTime::AddMinutes(double m) const { return AddTicks(RoundTicks(m, 60000.0) * TicksPerMillisecond); }
DateTime DateTime::AddHours(double h) const { return AddTicks(RoundTicks(h, 3600000.0) * TicksPerMillisecond); }
DateTime DateTime::AddDays(double d) const { return AddTicks(RoundTicks(d, 86400000.0) * TicksPerMillisecond); }

DateTime DateTime::AddMonths(int months) const {
    int y, m, d;
    Parts(y, m, d);
    int i = m - 1 + months;
    if (i >= 0) { m = i % 12 + 1; y += i / 12; }
    else { m = 12 + (i + 1) % 12; y += (i - 11) / 12; }
    if (y < 1 || y > 9999) throw std::out_of_range("The added or subtracted value results in an un-representable DateTime.");
    int dim = DaysInMonth(y, m);
    if (d > dim) d = dim;
    return DateTime(DateToTicks(y, m, d) + TimeOfDay());
}

std::string DateTime::ToString() const {
    int y, m, d;
    Parts(y, m, d);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d", y, m, d, Hour(), Minute(), Second());
    return buf;
}

static DateTime SystemLocalNow() {
    using namespace std::chrono;
    auto now = system_clock::now();
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    return DateTime(DateToTicks(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) + tm.tm_hour * TicksPerHour +
                    tm.tm_min * TicksPerMinute + tm.tm_sec * TicksPerSecond + (ms % 1000) * TicksPerMillisecond);
}

DateTime DateTime::Now() {
    {
        std::lock_guard lock(g_hookMutex);
        if (g_now) return g_now();
    }
    return SystemLocalNow();
}

DateTime DateTime::UtcNow() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return DateTime(UnixEpochTicks + ms * TicksPerMillisecond);
}

int64_t LocalStandardOffsetTicks() {
    {
        std::lock_guard lock(g_hookMutex);
        if (g_offset) return g_offset();
    }
    tzset();
    // timezone: seconds west of UTC for the zone's standard time.
    return -static_cast<int64_t>(::timezone) * TicksPerSecond;
}

namespace testing {
void SetNow(std::function<DateTime()> localNow) {
    std::lock_guard lock(g_hookMutex);
    g_now = std::move(localNow);
}
void SetStandardOffset(std::function<int64_t()> offsetTicks) {
    std::lock_guard lock(g_hookMutex);
    g_offset = std::move(offsetTicks);
}
}  // namespace testing

}  // namespace rt
