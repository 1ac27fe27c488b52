/*
 * Drives per-frame callbacks through one shared object and lets a caller queue a function for a
 * single run. Update steps one group and samples the frame rate, while LateUpdate steps the groups
 * of a separate collection. OnceTimerFrame registers a wrapper with the shared object and keeps
 * the returned handle, which doubles as its "still pending" mark.
 */
#include "core/TimerMgrObj.h"

#include "core/TimeReal.h"

namespace BF {

TimerMgrObj::TimerMgrObj() { frameCount = 0; }

void TimerMgrObj::CreateInstance() {
    if (IsCreate) return;
    IsCreate = true;
    sInstance = std::make_shared<TimerMgrObj>();
}

void TimerMgrObj::ReleaseInstance() {
    sInstance.reset();
    IsCreate = false;
}

void TimerMgrObj::Update() {
    ++frameCount;
    float now = TimeReal::realtimeSinceStartup();
    if (now - lastFrameTime >= 1.0f) {
        lastFrameTime = now;
        // Fps is the number of frames counted since the last sample: lastFrameCount 70 and
        // frameCount 130 give 60.
        Fps = frameCount - lastFrameCount;
        lastFrameCount = frameCount;
        if (OnUpdateFPS) {
            // A listener that throws is logged here, so the callbacks below still run this frame.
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

void OnceTimerFrame::Run(const std::function<void()>& func) {
    if (lateFrame == nullptr) {
        Log::Error("lateFrame== null");
        return;
    }
    // Cleared before the call, so func may itself queue the next run on this object.
    lateFrame = nullptr;
    if (func) func();
}

void OnceTimerFrame::AddUpdate(std::function<void()> func) {
    if (lateFrame != nullptr) {
        Log::Error("AddUpdate lateFrame != null");
        return;
    }
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) {
        Log::Error("OnceTimerFrame.AddUpdate: no frame-callback manager");
        return;
    }
    // The callback holds a bare pointer to this object, which must stay alive and in place while
    // it is registered.
    lateFrame = mgr->AddUpdate([this, f = std::move(func)] { Run(f); });
}

void OnceTimerFrame::AddLateUpdate(std::function<void()> func) {
    if (lateFrame != nullptr) {
        Log::Error("AddLateUpdate lateFrame != null");
        return;
    }
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) {
        Log::Error("OnceTimerFrame.AddLateUpdate: no frame-callback manager");
        return;
    }
    lateFrame = mgr->AddLateUpdate([this, f = std::move(func)] { Run(f); });
}

void OnceTimerFrame::Release() {
    if (lateFrame == nullptr) return;
    // With the handle gone, a wrapper that still fires stops at the null test in Run.
    lateFrame->bCannel = true;
    lateFrame = nullptr;
}

}  // namespace BF
