#pragma once
// Calendar arithmetic behind daily, weekly and monthly timers. A field set
// that names no calendar date or time throws std::out_of_range; nothing is
// clamped or rolled over.
#include <cstdint>
#include <utility>

#include "runtime/DateTime.h"

namespace BF {

class Helper {
public:
    Helper() = delete;

    // The date of nt at hour:minute:second.
    static rt::DateTime GetDayTime(rt::DateTime nt, uint8_t hour, uint8_t minute, uint8_t second);
    // The Monday of nt's week (weeks run Monday to Sunday) at that time, plus
    // day - 1 days: 1 is Monday, 7 Sunday, 0 the Sunday before.
    static rt::DateTime GetWeekTime(rt::DateTime nt, uint8_t day, uint8_t hour, uint8_t minute,
                                    uint8_t second);
    // The given day of nt's month.
    static rt::DateTime GetMonthTime(rt::DateTime nt, uint8_t day, uint8_t hour, uint8_t minute,
                                     uint8_t second);
    // The given month and day of nt's year.
    static rt::DateTime GetMonthTime(rt::DateTime nt, uint8_t month, uint8_t day, uint8_t hour,
                                     uint8_t minute, uint8_t second);
    // The given day of the month after nt's (after December, January of the next year).
    static rt::DateTime GetNextMonthTime(rt::DateTime nt, uint8_t day, uint8_t hour, uint8_t minute,
                                         uint8_t second);

    // How many daily, weekly or monthly instants t satisfy dt <= t <= ct.
    static int GetTotalNumDay(rt::DateTime dt, rt::DateTime ct, uint8_t hour, uint8_t minute, uint8_t second);
    static int GetTotalNumWeek(rt::DateTime dt, rt::DateTime ct, uint8_t day, uint8_t hour, uint8_t minute,
                               uint8_t second);
    static int GetTotalNumMonth(rt::DateTime dt, rt::DateTime ct, uint8_t day, uint8_t hour, uint8_t minute,
                                uint8_t second);

    template <class T>
    static void Swap(T& t1, T& t2) {
        using std::swap;
        swap(t1, t2);
    }
};

}  // namespace BF
