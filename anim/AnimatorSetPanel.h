#pragma once
// A panel's open and close animation played on one animator set: forwards
// to open, backwards to close. Made by the panel animation factory for a
// set that is not a two-section set. Lives as long as its panel; a set
// destroyed meanwhile makes every operation do nothing. Main thread only.
#include <functional>

#include "anim/AnimatorSet.h"
#include "anim/IPanelAnim.h"

namespace zel::Animator {

class AnimatorSetPanel final : public BF::IPanelAnim {
public:
    explicit AnimatorSetPanel(AnimatorSet* set) : openOrCloseAnimator(set) {}

    engine::Handle<AnimatorSet> openOrCloseAnimator;

    // No play on enable, stopped, enabled; onAnimEnd joins the finish event.
    void Init(std::function<void()> onAnimEnd) override;
    void NowToOpenEnd() override;    // NowToEnd
    void NowToCloseEnd() override;   // NowToStart
    void PlayOpen() override;        // BeginPlay
    void PlayClose() override;       // ReversePlay(false)
    void SetOpenEndNow() override;   // ResetToEnd
    void SetCloseEndNow() override;  // ResetToStart
    void ResetToStart();

private:
    engine::Event<>::Listener onEnd_;
};

}  // namespace zel::Animator
