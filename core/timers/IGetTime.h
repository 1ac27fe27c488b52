#pragma once
// Clocks in 100-ns ticks. IGetTime is what the wall-clock timers count in;
// GetTime is a clock over one function that returns now, TimeGet the class
// that implements IGetTime with it, and DefalutGetTime the default clock: the
// local time of the current frame, constant within a frame.
#include <cstdint>
#include <functional>

#include "runtime/DateTime.h"

namespace BF {

class IGetTime {
public:
    virtual ~IGetTime() = default;
    virtual rt::DateTime TicksToDateTime(int64_t ticks) = 0;
    virtual int64_t GetCurrentTime() = 0;
    // Today, this week, this month or this year at the given fields, in ticks.
    // Fields that name no date or time throw std::out_of_range.
    virtual int64_t GetDayTime(uint8_t hour, uint8_t minute, uint8_t second) = 0;
    virtual int64_t GetWeekTime(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second) = 0;
    virtual int64_t GetMonthTime(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second) = 0;
    virtual int64_t GetMonthTime(uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                                 uint8_t second) = 0;
    virtual int64_t GetNextMonthTime(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second) = 0;
};

class GetTime {
public:
    using Func = std::function<int64_t()>;

    // A clock needs its function; without one it logs an error and reads the
    // default clock instead.
    explicit GetTime(Func gettime);
    virtual ~GetTime() = default;

    virtual rt::DateTime TicksToDateTime(int64_t ticks) { return rt::DateTime(ticks); }
    virtual int64_t GetCurrentTime() { return gettime(); }
    virtual int64_t GetDayTime(uint8_t hour, uint8_t minute, uint8_t second);
    virtual int64_t GetWeekTime(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second);
    virtual int64_t GetMonthTime(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second);
    virtual int64_t GetMonthTime(uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second);
    virtual int64_t GetNextMonthTime(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second);

    rt::DateTime Now() { return TicksToDateTime(GetCurrentTime()); }

protected:
    Func gettime;
};

class TimeGet : public GetTime, public IGetTime {
public:
    explicit TimeGet(Func gettime) : GetTime(std::move(gettime)) {}

    rt::DateTime TicksToDateTime(int64_t ticks) override { return GetTime::TicksToDateTime(ticks); }
    int64_t GetCurrentTime() override { return GetTime::GetCurrentTime(); }
    int64_t GetDayTime(uint8_t h, uint8_t m, uint8_t s) override { return GetTime::GetDayTime(h, m, s); }
    int64_t GetWeekTime(uint8_t d, uint8_t h, uint8_t m, uint8_t s) override {
        return GetTime::GetWeekTime(d, h, m, s);
    }
    int64_t GetMonthTime(uint8_t d, uint8_t h, uint8_t m, uint8_t s) override {
        return GetTime::GetMonthTime(d, h, m, s);
    }
    int64_t GetMonthTime(uint8_t mo, uint8_t d, uint8_t h, uint8_t m, uint8_t s) override {
        return GetTime::GetMonthTime(mo, d, h, m, s);
    }
    int64_t GetNextMonthTime(uint8_t d, uint8_t h, uint8_t m, uint8_t s) override {
        return GetTime::GetNextMonthTime(d, h, m, s);
    }
};

class DefalutGetTime : public TimeGet {
public:
    DefalutGetTime() : TimeGet(&DefalutGetTime::GetNowTime) {}
    // The ticks of TimeReal::Now.
    static int64_t GetNowTime();
};

}  // namespace BF
