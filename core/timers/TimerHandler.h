#pragma once
// A handle on one timer of a manager: registering through it first cancels
// the timer it held.
#include <memory>

#include "core/timers/ITimerMgr.h"

namespace BF {

class TimerHandler {
public:
    explicit TimerHandler(std::shared_ptr<ITimerMgr> mgr) : timerMgr(std::move(mgr)) {}

    // The handle holds an id; it stays true after a finite timer ran out.
    bool isVaild() const { return timerid != 0; }
    void Cancel();
    int Register(float intervalTime, int num, ITimerMgr::Action fun);
    int Register(float firstTime, float intervalTime, int num, ITimerMgr::Action fun);

    std::shared_ptr<ITimerMgr> timerMgr;
    int timerid = 0;
};

}  // namespace BF
