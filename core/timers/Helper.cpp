/*
 * Builds calendar instants by recombining the fields of a given time, and counts recurring
 * instants within a closed range. Each count starts from the instant in dt's own day, week or
 * month. Days and weeks are counted by division; months vary in length and are walked.
 */
#include "core/timers/Helper.h"

namespace BF {

using rt::DateTime;

DateTime Helper::GetDayTime(DateTime nt, uint8_t hour, uint8_t minute, uint8_t second) {
    return DateTime(nt.Year(), nt.Month(), nt.Day(), hour, minute, second);
}

DateTime Helper::GetWeekTime(DateTime nt, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second) {
    DateTime t = GetDayTime(nt, hour, minute, second);
    // Wednesday is 3, giving (3 + 6) % 7 = 2; day 5 then moves 5 - 1 - 2 = 2 days on, to Friday.
    int sinceMonday = (int(t.DayOfWeek()) + 6) % 7;  // Sunday is 0 in DayOfWeek
    return t.AddTicks((int64_t(day) - 1 - sinceMonday) * rt::TicksPerDay);
}

DateTime Helper::GetMonthTime(DateTime nt, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second) {
    return DateTime(nt.Year(), nt.Month(), day, hour, minute, second);
}

DateTime Helper::GetMonthTime(DateTime nt, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                              uint8_t second) {
    return DateTime(nt.Year(), month, day, hour, minute, second);
}

DateTime Helper::GetNextMonthTime(DateTime nt, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second) {
    int year = nt.Year(), month = nt.Month() + 1;
    if (month > 12) {
        month = 1;
        ++year;
    }
    return DateTime(year, month, day, hour, minute, second);
}

namespace {
// The counting walk with a fixed step, in closed form: the first instant b
// counts when dt is not after it, and every further step that stays at or
// before ct counts.
int CountFixedStep(DateTime dt, DateTime ct, DateTime b, int64_t step) {
    // Division truncates toward zero, so without this a ct shortly before b could still count b.
    if (ct < b) return 0;
    // With dt Monday 10:00, ct Wednesday 09:00 and b Monday 08:00, b itself is not counted and 49
    // hours / 24 gives 2.
    return int((dt <= b ? 1 : 0) + (ct.Ticks() - b.Ticks()) / step);
}
}  // namespace

int Helper::GetTotalNumDay(DateTime dt, DateTime ct, uint8_t hour, uint8_t minute, uint8_t second) {
    return CountFixedStep(dt, ct, GetDayTime(dt, hour, minute, second), rt::TicksPerDay);
}

int Helper::GetTotalNumWeek(DateTime dt, DateTime ct, uint8_t day, uint8_t hour, uint8_t minute,
                            uint8_t second) {
    return CountFixedStep(dt, ct, GetWeekTime(dt, day, hour, minute, second), 7 * rt::TicksPerDay);
}

int Helper::GetTotalNumMonth(DateTime dt, DateTime ct, uint8_t day, uint8_t hour, uint8_t minute,
                             uint8_t second) {
    DateTime b = GetMonthTime(dt, day, hour, minute, second);
    if (ct < b) return 0;
    int n = dt <= b ? 1 : 0;
    do {
        b = GetNextMonthTime(b, day, hour, minute, second);
        ++n;
    } while (ct >= b);
    // The last step went past ct and is taken off: day 15 from January 10 to March 20 ends at
    // April 15 with n = 4, giving 3.
    return n - 1;
}

}  // namespace BF
