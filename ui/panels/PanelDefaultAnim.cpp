/*
 * Drives opening and closing on one animator set by switching on the section for the wanted
 * direction, then telling the set to play, continue or jump. The switch comes first in each
 * operation, because it also refreshes the set's time length. Init attaches the finish callback
 * and should precede the plays that are meant to report their end.
 */
#include "ui/panels/PanelDefaultAnim.h"

namespace BF {

void PanelDefaultAnim::Init(std::function<void()> onEnd) {
    auto* set = openOrCloseAnimator.get();
    if (!set) return;
    set->stateByEnable = 0;
    set->StopPlay();
    set->enabled(true);
    // A repeated Init drops the earlier listener, so one finish does not call both the old and the
    // new callback.
    if (onEnd_) set->onFinishAction.RemoveListener(onEnd_);
    onEnd_ = onEnd ? set->onFinishAction.AddListener(std::move(onEnd)) : nullptr;
    // Leaves the type at Null, so the next operation sees a change and switches its section on.
    SwitchAnimator(AnimatorType::Null);
}

void PanelDefaultAnim::SwitchAnimator(AnimatorType type) {
    animatorType = type;
    auto* set = openOrCloseAnimator.get();
    if (!set || !set->animatorData) return;
    const auto& sections = set->animatorData->sections;
    // For Hide (1), section 0 goes off and section 1 on; Null (2) matches neither index of a
    // two-section set.
    for (size_t i = 0; i < sections.Count(); ++i)
        if (auto section = sections[i]) section->isActive = static_cast<int32_t>(i) == static_cast<int32_t>(type);
    set->ResetTimeLength();
}

void PanelDefaultAnim::TrySwitchAnimator(AnimatorType type) {
    if (type != animatorType) SwitchAnimator(type);
}

void PanelDefaultAnim::NowToOpenEnd() {
    TrySwitchAnimator(AnimatorType::Open);
    if (auto* set = openOrCloseAnimator.get()) set->NowToEnd();
}

void PanelDefaultAnim::NowToCloseEnd() {
    TrySwitchAnimator(AnimatorType::Hide);
    if (auto* set = openOrCloseAnimator.get()) set->NowToEnd();
}

void PanelDefaultAnim::PlayOpen() {
    TrySwitchAnimator(AnimatorType::Open);
    if (auto* set = openOrCloseAnimator.get()) set->BeginPlay();
}

void PanelDefaultAnim::PlayClose() {
    TrySwitchAnimator(AnimatorType::Hide);
    if (auto* set = openOrCloseAnimator.get()) set->BeginPlay();
}

void PanelDefaultAnim::SetOpenEndNow() {
    TrySwitchAnimator(AnimatorType::Open);
    if (auto* set = openOrCloseAnimator.get()) set->ResetToEnd();
}

void PanelDefaultAnim::SetCloseEndNow() {
    TrySwitchAnimator(AnimatorType::Hide);
    if (auto* set = openOrCloseAnimator.get()) set->ResetToEnd();
}

void PanelDefaultAnim::ResetToStart() {
    TrySwitchAnimator(AnimatorType::Open);
    if (auto* set = openOrCloseAnimator.get()) set->ResetToStart();
}

}  // namespace BF
