#include "core/timers/CustomMonoUpdate.h"

#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"

namespace BF {

// The callbacks below clear the stored frame before an exception leaves them:
// the manager drops a frame whose call threw, and the component must not
// keep a handle to a frame that went back to its pool.

void CustomMonoUpdate::AddUpdate() {
    owner_.Cancel(update_frame);
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) {
        Log::Error("CustomMonoUpdate.AddUpdate: no frame-callback manager");
        return;
    }
    update_frame = mgr->AddUpdate([this] { return Tick(); });
    owner_.Issued();
}

void CustomMonoUpdate::RemoveUpdate() {
    owner_.Cancel(update_frame);
}

bool CustomMonoUpdate::Tick() {
    if (update_frame == nullptr) return false;
    try {
        CustomUpdate();
    } catch (...) {
        update_frame = nullptr;
        throw;
    }
    return true;
}

void CustomMonoLateUpdate::AddLateUpdate() {
    owner_.Cancel(lateupdate_frame);
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) {
        Log::Error("CustomMonoLateUpdate.AddLateUpdate: no frame-callback manager");
        return;
    }
    lateupdate_frame = mgr->AddLateUpdate(late_update_group(), [this] { return Tick(); });
    owner_.Issued();
}

void CustomMonoLateUpdate::RemoveLateUpdate() {
    owner_.Cancel(lateupdate_frame);
}

bool CustomMonoLateUpdate::Tick() {
    if (lateupdate_frame == nullptr) return false;
    try {
        CustomLateUpdate();
    } catch (...) {
        lateupdate_frame = nullptr;
        throw;
    }
    return true;
}

}  // namespace BF
