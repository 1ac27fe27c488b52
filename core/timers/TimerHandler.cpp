/*
 * Keeps one timer id against a manager and swaps it on each registration.
 */
#include "core/timers/TimerHandler.h"

#include "core/log/Log.h"

namespace BF {

void TimerHandler::Cancel() {
    if (timerid == 0) return;
    if (timerMgr) timerMgr->Cancel(timerid);
    timerid = 0;
}

int TimerHandler::Register(float intervalTime, int num, ITimerMgr::Action fun) {
    // Runs before the manager check, so the old id is cleared even when registering fails.
    Cancel();
    if (!timerMgr) {
        Log::Error("TimerHandler: no timer manager");
        return 0;
    }
    // A 0 from the manager leaves the handle empty, and isVaild then reports false.
    timerid = timerMgr->Register(intervalTime, num, std::move(fun));
    return timerid;
}

int TimerHandler::Register(float firstTime, float intervalTime, int num, ITimerMgr::Action fun) {
    Cancel();
    if (!timerMgr) {
        Log::Error("TimerHandler: no timer manager");
        return 0;
    }
    timerid = timerMgr->Register(firstTime, intervalTime, num, std::move(fun));
    return timerid;
}

}  // namespace BF
