#pragma once
// A panel's open and close animation on a two-section animator set: section
// 0 opens, section 1 closes. Only the section in use is switched on; the
// set's time is kept across a switch, so a play from the current point goes
// on from the time the other section reached. Ends are reported through the
// set's finish event; jumps report nothing. Main thread only.
#include <cstdint>
#include <functional>

#include "anim/AnimatorSet.h"
#include "anim/IPanelAnim.h"

namespace BF {

enum class AnimatorType : int32_t { Open = 0, Hide = 1, Null = 2 };

class PanelDefaultAnim final : public IPanelAnim {
public:
    explicit PanelDefaultAnim(zel::Animator::AnimatorSet* set) : openOrCloseAnimator(set) {}

    engine::Handle<zel::Animator::AnimatorSet> openOrCloseAnimator;
    AnimatorType animatorType = AnimatorType::Null;

    // No play on enable, stopped, enabled, onEnd on the finish event, both
    // sections off.
    void Init(std::function<void()> onEnd) override;
    void NowToOpenEnd() override;    // open section, forwards from now
    void NowToCloseEnd() override;   // close section, forwards from now
    void PlayOpen() override;        // open section from its start
    void PlayClose() override;       // close section from its start
    void SetOpenEndNow() override;   // open section, at its end
    void SetCloseEndNow() override;  // close section, at its end
    // The open section, at its start.
    void ResetToStart();

    // Section i is on exactly when i is the type (Null: none); the set's
    // duration follows.
    void SwitchAnimator(AnimatorType type);
    // SwitchAnimator unless the type is the current one.
    void TrySwitchAnimator(AnimatorType type);

private:
    engine::Event<>::Listener onEnd_;
};

}  // namespace BF
