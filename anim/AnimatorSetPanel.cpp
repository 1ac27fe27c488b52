/*
 * Forwards each panel operation to a single call on the animator set, looked up through its handle
 * every time. Init has to come first for the end callback to work, as it alone ties that callback
 * to the set's finish event.
 */
#include "anim/AnimatorSetPanel.h"

namespace zel::Animator {

void AnimatorSetPanel::Init(std::function<void()> onAnimEnd) {
    AnimatorSet* set = openOrCloseAnimator.get();
    if (!set) return;
    set->stateByEnable = 0;
    set->StopPlay();
    set->enabled(true);
    // Calling Init again replaces the earlier callback; without this removal both would run at
    // each finish. An empty onAnimEnd just leaves none.
    if (onEnd_) set->onFinishAction.RemoveListener(onEnd_);
    onEnd_ = onAnimEnd ? set->onFinishAction.AddListener(std::move(onAnimEnd)) : nullptr;
}

void AnimatorSetPanel::NowToOpenEnd() {
    if (auto* set = openOrCloseAnimator.get()) set->NowToEnd();
}

void AnimatorSetPanel::NowToCloseEnd() {
    if (auto* set = openOrCloseAnimator.get()) set->NowToStart();
}

void AnimatorSetPanel::PlayOpen() {
    if (auto* set = openOrCloseAnimator.get()) set->BeginPlay();
}

void AnimatorSetPanel::PlayClose() {
    if (auto* set = openOrCloseAnimator.get()) set->ReversePlay(false);
}

void AnimatorSetPanel::SetOpenEndNow() {
    if (auto* set = openOrCloseAnimator.get()) set->ResetToEnd();
}

void AnimatorSetPanel::SetCloseEndNow() {
    if (auto* set = openOrCloseAnimator.get()) set->ResetToStart();
}

void AnimatorSetPanel::ResetToStart() {
    if (auto* set = openOrCloseAnimator.get()) set->ResetToStart();
}

}  // namespace zel::Animator
