/*
 * Passes the image and icon name to the sprite helper when Set is called; changing either field
 * does nothing by itself, so Set must be called again afterwards.
 */
#include "uiinput/IconAdaptiveComponent.h"

#include "core/uitools/UIHelper.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

void IconAdaptiveComponent::Set() {
    UIHelper::SetSprite(image.get(), iconName);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterIconAdaptiveComponent) {
    using BF::IconAdaptiveComponent;
    engine::ComponentClass<IconAdaptiveComponent>(m, "BF.IconAdaptiveComponent")
        .Base<engine::Behaviour>()
        .Field("image", &IconAdaptiveComponent::image)
        .Field("iconName", &IconAdaptiveComponent::iconName)
        .Method("Set", &IconAdaptiveComponent::Set);
}
