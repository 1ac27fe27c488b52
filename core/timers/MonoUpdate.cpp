/*
 * Registers actions that a frame manager repeats, one on the update list and one on a late group,
 * and holds a handle for each. A second add is refused while the matching handle is live, and
 * releasing cancels both so the slots can be filled again.
 */
#include "core/timers/MonoUpdate.h"

#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"

namespace BF {

namespace {
// Runs the action and keeps the frame; clears the holder's field when the
// action throws, because the manager then drops the frame.
bool RunKept(const std::function<void()>& func, TimerFrame::Handle& field) {
    try {
        if (func) func();
    } catch (...) {
        field = nullptr;
        throw;
    }
    return true;
}
}  // namespace

void MonoUpdate::AddUpdate(std::function<void()> func) {
    if (updateFrame != nullptr) {
        Log::Error("AddUpdate updateFrame != null");
        return;
    }
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) {
        Log::Error("MonoUpdate.AddUpdate: no frame-callback manager");
        return;
    }
    // RunKept returns true even for an empty func, so the frame stays until it is cancelled or the
    // action throws. The callback captures this, so the holder must not go away before its frame
    // is cancelled.
    updateFrame = mgr->AddUpdate([this, f = std::move(func)] { return RunKept(f, updateFrame); });
    updateOwner_.Issued();
}

void MonoUpdate::AddLateUpdate(int group, std::function<void()> func) {
    if (lateUpdateFrame != nullptr) {
        Log::Error("AddLateUpdate lateUpdateFrame != null");
        return;
    }
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) {
        Log::Error("MonoUpdate.AddLateUpdate: no frame-callback manager");
        return;
    }
    lateUpdateFrame =
        mgr->AddLateUpdate(group, [this, f = std::move(func)] { return RunKept(f, lateUpdateFrame); });
    lateOwner_.Issued();
}

void MonoUpdate::Release() {
    updateOwner_.Cancel(updateFrame);
    lateOwner_.Cancel(lateUpdateFrame);
}

}  // namespace BF
