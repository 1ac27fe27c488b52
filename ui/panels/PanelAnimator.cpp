/*
 * Plays one animator set forwards or backwards by setting its time by hand on each step of a
 * coroutine. Both routines take their own handle and flag, so they need nothing from the player
 * once made. After each suspension they compare the generation and fetch the set again, because
 * another play may have started or the set may be gone.
 */
#include "ui/panels/PanelAnimator.h"

#include "engine/loop/Time.h"

namespace BF {

namespace {

using zel::Animator::AnimatorSet;

// An empty flag gives 0 every time, so such a play is never superseded.
int32_t Generation(const PanelAnimator::Flag& flag) { return flag ? flag() : 0; }

rt::Routine Forward(engine::Handle<AnimatorSet> handle, PanelAnimator::Flag flag) {
    AnimatorSet* set = handle.get();
    if (!set) co_return;
    const int32_t generation = Generation(flag);
    set->enabled(false);  // driven by hand from now on
    set->ResetToStart();
    set->ResetTimeLength();
    const float length = set->GetDuration();
    float elapsed = 0.0f;
    co_yield nullptr;
    for (;;) {
        if (Generation(flag) != generation) co_return;
        set = handle.get();
        if (!set) co_return;
        elapsed += engine::Time::unscaledDeltaTime();
        // With length 0.5 and steps of 0.2 the timer shows 0.2, then 0.4, and the third step
        // reaches 0.6 and jumps to the end.
        if (elapsed >= length) {
            set->ResetToEnd();
            co_return;
        }
        set->SetAnimationTimer(elapsed);
        co_yield nullptr;
    }
}

rt::Routine Backward(engine::Handle<AnimatorSet> handle, PanelAnimator::Flag flag) {
    AnimatorSet* set = handle.get();
    if (!set) co_return;
    const int32_t generation = Generation(flag);
    set->enabled(false);
    set->ResetTimeLength();
    const float length = set->GetDuration();
    float elapsed = 0.0f;
    co_yield nullptr;
    for (;;) {
        if (Generation(flag) != generation) co_return;
        set = handle.get();
        if (!set) co_return;
        const float dt = engine::Time::unscaledDeltaTime();
        if (length <= elapsed + dt) {
            set->SetAnimationTimer(0.0f);
            co_return;
        }
        // Set before elapsed grows: with length 0.5 and steps of 0.2 this shows 0.5, then 0.3, and
        // the third step goes to 0 because 0.4 + 0.2 passes the length.
        set->SetAnimationTimer(length - elapsed);
        elapsed += dt;
        co_yield nullptr;
    }
}

}  // namespace

PanelAnimator::PanelAnimator(AnimatorSet* set) : openOrCloseAnimator(set) {
    if (!set) return;
    set->stateByEnable = 0;
    set->enabled(false);
}

void PanelAnimator::OnBeginShow() {
    if (auto* set = openOrCloseAnimator.get()) set->ResetToStart();
}

rt::Routine PanelAnimator::PlayAnim(Flag flag) { return Forward(openOrCloseAnimator, std::move(flag)); }

rt::Routine PanelAnimator::PlayReverse(Flag flag) {
    // Decided when the routine is made: playClose off plays nothing.
    if (!playClose) return Backward(nullptr, nullptr);
    return Backward(openOrCloseAnimator, std::move(flag));
}

}  // namespace BF
