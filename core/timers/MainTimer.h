#pragma once
// The application's wall-clock timer manager, over the default clock (the
// frame's local time). Checked once per frame by the start scene and then by
// the application; an existing instance survives a restart.
#include <memory>

#include "core/timers/TimerMgr.h"

namespace BF {

class MainTimer : public TimerMgr {
public:
    MainTimer() = default;

    // Keeps an instance that already exists.
    static void CreateInstance();
    // Clears the instance first, then releases its timers.
    static void ReleaseInstance();
    static const std::shared_ptr<MainTimer>& Instance() { return sInstance; }
    static bool IsHas() { return IsCreate; }

private:
    static inline std::shared_ptr<MainTimer> sInstance;
    static inline bool IsCreate = false;
};

}  // namespace BF
