#pragma once
// One alpha value over every canvas group and renderer of a subtree,
// applied each late frame (group 2) by an alpha applier made on first use;
// an unchanged value writes nothing. Main thread only.
#include <memory>

#include "anim/Adapters.h"
#include "core/timers/CustomMonoUpdate.h"
#include "core/uitools/UISeams.h"

namespace BF {

class SetAlphaComponent : public CustomMonoLateUpdate, public ISetAlphaComponent {
public:
    // Stored.
    float alpha = 1.0f;
    bool includeInactive = false;

    // The applier; null before the first late update.
    zel::Animator::AlphaComponent* component() const { return alphaComponent.get(); }
    // The applier collects the subtree's canvas groups and renderers again.
    void ResetAlphaComponent();
    void ResetAlpha() override { ResetAlphaComponent(); }

    std::unique_ptr<zel::Animator::AlphaComponent> alphaComponent;

protected:
    void OnEnable() override;
    void CustomLateUpdate() override;

private:
    bool reportedBadAlpha_ = false;
};

}  // namespace BF
