/*
 * Turns calendar fields into ticks relative to the clock's present moment. The field methods read
 * Now(), which goes through the virtual GetCurrentTime and TicksToDateTime, and let Helper do the
 * calendar work, so a subclass that overrides those two changes the results of them all.
 */
#include "core/timers/IGetTime.h"

#include "core/timers/Helper.h"
#include "core/log/Log.h"
#include "core/timers/TimeReal.h"

namespace BF {

GetTime::GetTime(Func f) : gettime(std::move(f)) {
    if (!gettime) {
        Log::Error("GetTime: clock without a time function, using the frame time");
        // Keeps gettime callable, since calling an empty std::function throws
        // std::bad_function_call.
        gettime = &DefalutGetTime::GetNowTime;
    }
}

int64_t GetTime::GetDayTime(uint8_t hour, uint8_t minute, uint8_t second) {
    return Helper::GetDayTime(Now(), hour, minute, second).Ticks();
}
int64_t GetTime::GetWeekTime(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second) {
    return Helper::GetWeekTime(Now(), day, hour, minute, second).Ticks();
}
int64_t GetTime::GetMonthTime(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second) {
    return Helper::GetMonthTime(Now(), day, hour, minute, second).Ticks();
}
int64_t GetTime::GetMonthTime(uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second) {
    return Helper::GetMonthTime(Now(), month, day, hour, minute, second).Ticks();
}
int64_t GetTime::GetNextMonthTime(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second) {
    return Helper::GetNextMonthTime(Now(), day, hour, minute, second).Ticks();
}

int64_t DefalutGetTime::GetNowTime() {
    return TimeReal::Now.Ticks();
}

}  // namespace BF
