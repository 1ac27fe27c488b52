#pragma once
// Date and time as 100-ns ticks since 0001-01-01 00:00:00 of the proleptic
// Gregorian calendar. Values carry no zone: Now() is local wall-clock time.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/Format.h"

namespace rt {

inline constexpr int64_t TicksPerMillisecond = 10'000;
inline constexpr int64_t TicksPerSecond = 10'000'000;
inline constexpr int64_t TicksPerMinute = 60 * TicksPerSecond;
inline constexpr int64_t TicksPerHour = 60 * TicksPerMinute;
inline constexpr int64_t TicksPerDay = 24 * TicksPerHour;
// Ticks of 1970-01-01 00:00:00.
inline constexpr int64_t UnixEpochTicks = 621'355'968'000'000'000;
// Ticks of 9999-12-31 23:59:59.9999999, the last representable instant.
inline constexpr int64_t MaxTicks = 3'155'378'975'999'999'999;

enum class DayOfWeek { Sunday = 0, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

class DateTime {
public:
    constexpr DateTime() = default;
    constexpr explicit DateTime(int64_t ticks) : ticks_(ticks) {}
    // Out-of-range parts throw std::out_of_range.
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0);

    static bool IsValid(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        int millisecond = 0);
    // A month outside 1..12 throws std::out_of_range.
    static int DaysInMonth(int year, int month);
    static bool IsLeapYear(int year);

    // Local wall-clock time, millisecond resolution; replaceable in tests.
    static DateTime Now();
    static DateTime UtcNow();
    static DateTime Today() { return Now().Date(); }

    constexpr int64_t Ticks() const { return ticks_; }
    int Year() const;
    int Month() const;
    int Day() const;
    int DayOfYear() const;
    rt::DayOfWeek DayOfWeek() const;
    int Hour() const { return int((Clamped() / TicksPerHour) % 24); }
    int Minute() const { return int((Clamped() / TicksPerMinute) % 60); }
    int Second() const { return int((Clamped() / TicksPerSecond) % 60); }
    int Millisecond() const { return int((Clamped() / TicksPerMillisecond) % 1000); }
    DateTime Date() const { return DateTime(ticks_ - ticks_ % TicksPerDay); }
    int64_t TimeOfDay() const { return ticks_ % TicksPerDay; }

    // The Add functions throw std::out_of_range when the result falls outside
    // years 1..9999; the fractional ones round to whole milliseconds.
    DateTime AddTicks(int64_t t) const;
    DateTime AddMilliseconds(double ms) const;
    DateTime AddSeconds(double s) const;
    DateTime AddMinutes(double m) const;
    DateTime AddHours(double h) const;
    DateTime AddDays(double d) const;
    DateTime AddMonths(int months) const;
    DateTime AddYears(int years) const { return AddMonths(years * 12); }

    // The platform's general date-and-time text: "yyyy/M/d H:mm:ss".
    std::string ToString() const;
    // Custom forms ("yyyy-MM-dd HH:mm:ss.fff", "d MMM yyyy", quoted or
    // backslash-escaped literals) and the standard letters: "G" the general
    // text, "d" "yyyy/M/d", "T" "H:mm:ss", "t" "H:mm", "s"
    // "yyyy-MM-ddTHH:mm:ss", "u" "yyyy-MM-dd HH:mm:ssZ", "o"
    // "yyyy-MM-ddTHH:mm:ss.fffffff". Another single letter throws FormatError.
    std::string ToString(std::string_view format) const;
    void AppendTo(std::string& out, std::string_view format = {}) const;

    // Reads the general text and its relatives: a date y/M/d or y-M-d, then
    // optionally (after spaces or 'T') H:mm, H:mm:ss or H:mm:ss.fffffff, with
    // white space around. Fails on anything else or an impossible date.
    static bool TryParse(std::string_view text, DateTime& out);

    friend constexpr auto operator<=>(DateTime a, DateTime b) = default;

private:
    // Out-of-range ticks give the parts of the nearest representable instant.
    constexpr int64_t Clamped() const { return ticks_ < 0 ? 0 : ticks_ > MaxTicks ? MaxTicks : ticks_; }
    void Parts(int& year, int& month, int& day) const;
    int64_t ticks_ = 0;
};

template <>
struct Formatter<DateTime> {
    static void Append(std::string& out, const DateTime& v, std::string_view spec) { v.AppendTo(out, spec); }
};

// Offset of the local zone from UTC, in ticks, without daylight saving. Used for
// timestamps exchanged with the server. Follows the TZ environment variable.
int64_t LocalStandardOffsetTicks();

namespace testing {
// Replaces the wall clock behind DateTime::Now() (local) and UtcNow() (the
// replaced local time less LocalStandardOffsetTicks()); an empty function
// restores the system clock. Safe while other threads read the clock; the
// function itself may be called from any thread.
void SetNow(std::function<DateTime()> localNow);
void SetStandardOffset(std::function<int64_t()> offsetTicks);
}  // namespace testing

}  // namespace rt
