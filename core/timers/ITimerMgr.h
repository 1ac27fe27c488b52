#pragma once
// The interface of a wall-clock timer manager. Times are ticks of the
// manager's clock; seconds are floats; num is the total number of calls; a
// week day is 1 (Monday) to 7 (Sunday). Every timer has an id; 0 is no timer.
#include <cstdint>
#include <functional>
#include <memory>

#include "core/timers/IGetTime.h"

namespace BF {

class ITimerMgr {
public:
    using Action = std::function<void()>;

    virtual ~ITimerMgr() = default;

    virtual const std::shared_ptr<IGetTime>& GetTime() const = 0;
    virtual int Register(float intervalTime, int num, Action fun) = 0;
    virtual int Register(float firstTime, float intervalTime, int num, Action fun) = 0;
    virtual int RegisterDay(uint8_t hour, uint8_t minute, uint8_t second, int num, Action fun) = 0;
    virtual int RegisterWeek(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second, int num,
                             Action fun) = 0;
    virtual int RegisterMonth(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second, Action fun) = 0;
    virtual int RegisterMonth(uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second,
                              Action fun) = 0;
    virtual bool has(int timerid) = 0;
    virtual bool Cancel(int timerid) = 0;
    // Also sets the caller's variable to 0.
    virtual bool Cancel(int* timerid) = 0;
    virtual void CheckTimer() = 0;
    virtual void Release() = 0;
};

}  // namespace BF
