#pragma once
#include <functional>

#include "core/timers/FrameOwner.h"
#include "core/containers/IFree.h"
#include "core/timers/TimerFrame.h"

namespace BF {

// Keeps at most one pending once-callback for its owner, on the update list
// or on late group 0. Cancels it when released or destroyed. A callback whose
// manager has since been torn down is gone with it: it is neither cancelled
// (its frame may belong to someone else by then) nor counted as pending.
class OnceTimerFrame : public IFree {
public:
    OnceTimerFrame() = default;
    OnceTimerFrame(const OnceTimerFrame&) = delete;
    OnceTimerFrame& operator=(const OnceTimerFrame&) = delete;
    ~OnceTimerFrame() override { Release(); }

    void AddUpdate(std::function<void()> func);
    void AddLateUpdate(std::function<void()> func);
    void Release();
    void Free() override { Release(); }

    TimerFrame::Handle lateFrame = nullptr;

private:
    void Run(const std::function<void()>& func);
    // Whether a callback is pending; forgets one of a manager that is gone.
    bool Pending();
    detail::FrameOwner owner_;
};

}  // namespace BF
