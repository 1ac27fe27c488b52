/*
 * Holds a single callback that runs once, shared between the update and late lists: a pending one
 * on either list blocks both adds. Run empties the slot when the callback fires.
 */
#include "core/timers/OnceTimerFrame.h"

#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"

namespace BF {

void OnceTimerFrame::Run(const std::function<void()>& func) {
    if (lateFrame == nullptr) {
        Log::Error("lateFrame== null");
        return;
    }
    // Cleared before the call so that func can schedule the next callback from inside itself;
    // otherwise Pending would still see this one and refuse it. It also leaves the slot free if
    // func throws.
    lateFrame = nullptr;
    if (func) func();
}

bool OnceTimerFrame::Pending() {
    if (lateFrame != nullptr && !owner_.IsCurrent()) owner_.Cancel(lateFrame);
    return lateFrame != nullptr;
}

void OnceTimerFrame::AddUpdate(std::function<void()> func) {
    if (Pending()) {
        Log::Error("AddUpdate lateFrame != null");
        return;
    }
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) {
        Log::Error("OnceTimerFrame.AddUpdate: no frame-callback manager");
        return;
    }
    // The lambda returns void, which marks it as a one-time callback.
    lateFrame = mgr->AddUpdate([this, f = std::move(func)] { Run(f); });
    owner_.Issued();
}

void OnceTimerFrame::AddLateUpdate(std::function<void()> func) {
    if (Pending()) {
        Log::Error("AddLateUpdate lateFrame != null");
        return;
    }
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) {
        Log::Error("OnceTimerFrame.AddLateUpdate: no frame-callback manager");
        return;
    }
    lateFrame = mgr->AddLateUpdate([this, f = std::move(func)] { Run(f); });
    owner_.Issued();
}

void OnceTimerFrame::Release() {
    owner_.Cancel(lateFrame);
}

}  // namespace BF
