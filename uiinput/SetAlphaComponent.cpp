#include "uiinput/SetAlphaComponent.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

void SetAlphaComponent::ResetAlphaComponent() {
    if (alphaComponent) alphaComponent->Reset(sceneObject(), includeInactive);
}

void SetAlphaComponent::OnEnable() {
    CustomMonoLateUpdate::OnEnable();
    ResetAlphaComponent();
}

void SetAlphaComponent::CustomLateUpdate() {
    if (!alphaComponent)
        alphaComponent = std::make_unique<zel::Animator::AlphaComponent>(sceneObject(), includeInactive);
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
