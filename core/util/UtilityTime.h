#pragma once
// Server timestamps and local date-times, and call timing.
//
// A timestamp counts milliseconds (or seconds) since 1970-01-01 00:00 UTC; as
// a date-time it is local standard time: the local epoch is fixed once, from
// the zone's standard offset, without daylight saving.
#include <cstdint>
#include <functional>
#include <string_view>

#include "runtime/DateTime.h"

namespace Utility {

// Ticks of 1970-01-01 00:00 UTC plus the local standard offset, fixed on first use.
int64_t utc_1970_local_sub();

// A timestamp whose date falls outside years 1..9999 throws std::out_of_range.
rt::DateTime MsToDateTime(int64_t millisecond);
rt::DateTime SecToDateTimenpc(int64_t second);
// Milliseconds since 1970 UTC of a local standard date-time, truncated toward
// zero: ToTimeStamp(MsToDateTime(m)) == m.
int64_t ToTimeStamp(rt::DateTime time);

// Runs `action` and returns the time it took in ticks. An exception of the
// action is logged.
int64_t GetCallTime(const std::function<void()>& action);
// Runs `action`, then logs a warning with `debugInfo` as the format and the
// elapsed milliseconds (a double) as {0}.
void LogCallTime(std::string_view debugInfo, const std::function<void()>& action);
// Seconds from `dt` to now; `dt` becomes now (a lap timer on the local clock).
float GetNowSubTime(rt::DateTime& dt);

}  // namespace Utility
