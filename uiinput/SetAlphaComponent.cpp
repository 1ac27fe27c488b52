/*
 * Hands one alpha value to an applier for the whole subtree on each late update. The applier is
 * created by the first late update, and every later enable resets it with the current
 * includeInactive.
 */
#include "uiinput/SetAlphaComponent.h"

#include <cmath>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

void SetAlphaComponent::ResetAlphaComponent() {
    // Before the first late update there is nothing to reset, as the constructor then receives the
    // same object and flag.
    if (alphaComponent) alphaComponent->Reset(sceneObject(), includeInactive);
}

void SetAlphaComponent::OnEnable() {
    CustomMonoLateUpdate::OnEnable();
    ResetAlphaComponent();
}

void SetAlphaComponent::CustomLateUpdate() {
    if (!alphaComponent)
        alphaComponent = std::make_unique<zel::Animator::AlphaComponent>(sceneObject(), includeInactive);
    // No number never compares equal to the last value: it would be written
    // (and refused below) every frame. Refused here once, until it changes.
    if (!std::isfinite(alpha)) {
        if (!reportedBadAlpha_) {
            reportedBadAlpha_ = true;
            Log::Error("SetAlphaComponent on '{0}': alpha {1} is not a finite number; the last value is kept",
                       sceneObject()->name(), alpha);
        }
        return;
    }
    // A usable value rearms the report, so going 1, NaN, 1, NaN logs twice, while NaN held for
    // many frames logs once.
    reportedBadAlpha_ = false;
    alphaComponent->Set(alpha);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSetAlphaComponent) {
    using namespace BF;
    engine::ComponentClass<SetAlphaComponent>(m, "BF.SetAlphaComponent")
        .Base<engine::Behaviour>()
        .Field("alpha", &SetAlphaComponent::alpha)
        .Field("includeInactive", &SetAlphaComponent::includeInactive)
        .Method("ResetAlphaComponent", &SetAlphaComponent::ResetAlphaComponent);
}
