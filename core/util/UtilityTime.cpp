#include "core/util/UtilityTime.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/util/DateProxy.h"
#include "core/log/Log.h"

namespace {

// A local epoch fixed on first use. Two threads that race on the first use
// compute the same value.
class LocalEpoch {
public:
    int64_t Get() {
        int64_t v = value_.load(std::memory_order_acquire);
        if (v == kUnset) {
            v = rt::UnixEpochTicks + rt::LocalStandardOffsetTicks();
            int64_t expected = kUnset;
            if (!value_.compare_exchange_strong(expected, v, std::memory_order_acq_rel)) v = expected;
        }
        return v;
    }
    void Reset() { value_.store(kUnset, std::memory_order_release); }

private:
    static constexpr int64_t kUnset = std::numeric_limits<int64_t>::min();
    std::atomic<int64_t> value_{kUnset};
};

// The network codec's epoch and Utility's are kept apart, as each side fixes
// its own on first use.
LocalEpoch g_serverEpoch;
LocalEpoch g_utilityEpoch;

int64_t ElapsedTicks(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count() /
           100;
}

void RunGuarded(const std::function<void()>& action) {
    try {
        if (action) action();
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

}  // namespace

int64_t DateProxy::server_local_sub() { return g_serverEpoch.Get(); }

namespace Utility {

int64_t utc_1970_local_sub() { return g_utilityEpoch.Get(); }

namespace {
// The local date-time `count` units after the local epoch. Timestamps come
// from outside: one that names no instant of years 1..9999 throws
// std::out_of_range instead of wrapping around.
rt::DateTime AfterEpoch(int64_t count, int64_t ticksPerUnit) {
    int64_t ticks = 0;
    if (__builtin_mul_overflow(count, ticksPerUnit, &ticks) ||
        __builtin_add_overflow(ticks, utc_1970_local_sub(), &ticks) || ticks < 0 || ticks > rt::MaxTicks)
        throw std::out_of_range("Timestamp " + std::to_string(count) + " is outside the range of dates.");
    return rt::DateTime(ticks);
}
}  // namespace

rt::DateTime MsToDateTime(int64_t millisecond) { return AfterEpoch(millisecond, rt::TicksPerMillisecond); }

rt::DateTime SecToDateTimenpc(int64_t second) { return AfterEpoch(second, rt::TicksPerSecond); }

int64_t ToTimeStamp(rt::DateTime time) {
    int64_t ticks = 0;
    if (__builtin_sub_overflow(time.Ticks(), DateProxy::server_local_sub(), &ticks))
        throw std::out_of_range("Date-time ticks " + std::to_string(time.Ticks()) + " are outside the range of dates.");
    return ticks / rt::TicksPerMillisecond;
}

int64_t GetCallTime(const std::function<void()>& action) {
    const auto start = std::chrono::steady_clock::now();
    RunGuarded(action);
    return ElapsedTicks(start);
}

void LogCallTime(std::string_view debugInfo, const std::function<void()>& action) {
    const double ms = static_cast<double>(GetCallTime(action)) / rt::TicksPerMillisecond;
    Log::Warning(debugInfo, ms);
}

float GetNowSubTime(rt::DateTime& dt) {
    const rt::DateTime now = rt::DateTime::Now();
    const float seconds = static_cast<float>(static_cast<double>(now.Ticks() - dt.Ticks()) / rt::TicksPerSecond);
    dt = now;
    return seconds;
}

namespace testing {
void ResetLocalEpochs() {
    g_serverEpoch.Reset();
    g_utilityEpoch.Reset();
}
}  // namespace testing

}  // namespace Utility
