/*
 * Chooses the player for a panel root's open and close animation from the number of sections in
 * its animator data.
 */
#include "ui/panels/PanelAnimFactory.h"

#include "anim/AnimatorSet.h"
#include "anim/AnimatorSetPanel.h"
#include "ui/panels/PanelDefaultAnim.h"

namespace BF {

std::unique_ptr<IPanelAnim> PanelAnimFactory::Create(engine::SceneObject* root) {
    if (!engine::IsAlive(root)) return nullptr;
    auto* set = root->GetComponent<zel::Animator::AnimatorSet>();
    if (!set || !set->animatorData) return nullptr;
    // The two-section player uses indexes 0 and 1, so any other count takes the general player.
    if (set->animatorData->sections.Count() == 2) return std::make_unique<PanelDefaultAnim>(set);
    return std::make_unique<zel::Animator::AnimatorSetPanel>(set);
}

}  // namespace BF
