#pragma once
// A stand-alone player of one animator set, driven by hand in unscaled time
// by the framework's task runner. Each play stores the caller's generation
// (`flag`) at its start and stops, leaving the set where it is, as soon as
// the caller's generation moves on (another play took over). The routines
// keep only the set's handle, so they outlive the player safely.
// Main thread only.
#include <cstdint>
#include <functional>

#include "anim/AnimatorSet.h"
#include "runtime/Routine.h"

namespace BF {

class PanelAnimator {
public:
    using Flag = std::function<int32_t()>;

    PanelAnimator() = default;
    // The set plays nothing when enabled, and its component is disabled.
    explicit PanelAnimator(zel::Animator::AnimatorSet* set);

    engine::Handle<zel::Animator::AnimatorSet> openOrCloseAnimator;
    bool playClose = false;  // PlayReverse does nothing unless set

    // Shows the set's start state.
    void OnBeginShow();
    // From the start to the end over the set's duration; a set of length 0
    // jumps to its end on the second step.
    rt::Routine PlayAnim(Flag flag);
    // From the end back to the start (only with playClose).
    rt::Routine PlayReverse(Flag flag);
};

}  // namespace BF
