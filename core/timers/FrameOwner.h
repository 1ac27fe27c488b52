#pragma once
// Remembers which frame-callback manager issued a frame. A holder cancels its
// frame only while that manager is still the current instance: once the
// manager has released its lists (tear-down, restart) the frame is back in its
// pool and may belong to someone else.
#include <memory>

#include "core/timers/TimerMgrObj.h"

namespace BF::detail {

class FrameOwner {
public:
    void Issued() { owner_ = TimerMgrObj::Instance(); }
    // Whether the manager that issued the frame is still the current one.
    bool IsCurrent() const {
        auto owner = owner_.lock();
        return owner && owner == TimerMgrObj::Instance();
    }
    // Cancels `frame` while its manager is current; clears it in any case.
    void Cancel(TimerFrame::Handle& frame) {
        if (frame && IsCurrent()) frame.Cannel();
        frame = nullptr;
        owner_.reset();
    }

private:
    std::weak_ptr<TimerMgrObj> owner_;
};

}  // namespace BF::detail
