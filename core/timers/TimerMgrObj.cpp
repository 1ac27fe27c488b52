/*
 * Runs frame callbacks from one update list and three late lists, and measures the frame rate
 * along the way. Update and LateUpdate hold their own reference to the shared instance while
 * callbacks run, since a callback may release it.
 */
#include "core/timers/TimerMgrObj.h"

#include "core/timers/TimeReal.h"

namespace BF {

TimerMgrObj::TimerMgrObj() {
    // The counter is static, so each new object restarts it to match its own lastFrameCount of 0.
    frameCount = 0;
}

void TimerMgrObj::CreateInstance() {
    if (IsCreate) return;
    IsCreate = true;
    sInstance = std::make_shared<TimerMgrObj>();
}

void TimerMgrObj::ReleaseInstance() {
    // IsCreate stays true during the reset, so a CreateInstance call from a destructor run here
    // returns at once.
    sInstance.reset();
    IsCreate = false;
}

void TimerMgrObj::Update() {
    // A callback may release the instance, which may be the last owner.
    std::shared_ptr<TimerMgrObj> keep = sInstance.get() == this ? sInstance : nullptr;
    ++frameCount;
    float now = TimeReal::realtimeSinceStartup();
    if (now - lastFrameTime >= 1.0f) {
        lastFrameTime = now;
        // The window lasts at least one second: 130 frames now and 70 at the last mark give 60.
        Fps = frameCount - lastFrameCount;
        lastFrameCount = frameCount;
        if (OnUpdateFPS) {
            try {
                OnUpdateFPS(Fps);
            } catch (...) {
                Log::Exception(std::current_exception());
            }
        }
    }
    mTimerFrameUpdate.Update();
}

void TimerMgrObj::LateUpdate() {
    std::shared_ptr<TimerMgrObj> keep = sInstance.get() == this ? sInstance : nullptr;
    for (TimerFrame& group : mTimerFrameLateUpdates) group.Update();
}

int32_t TimerMgrObj::TotalCount() const {
    int32_t n = mTimerFrameUpdate.Count();
    for (const TimerFrame& group : mTimerFrameLateUpdates) n += group.Count();
    return n;
}

void TimerMgrObj::DestroySelf() {
    OnUpdateFPS = nullptr;
    mTimerFrameUpdate.Release();
    for (TimerFrame& group : mTimerFrameLateUpdates) group.Release();
    // The instance may be the last owner of this object: keep it alive until
    // the call returns.
    std::shared_ptr<TimerMgrObj> keep = sInstance.get() == this ? sInstance : nullptr;
    ReleaseInstance();
}

}  // namespace BF
