/*
 * Shows a building's sprite through a renderer on a child object, and switches that child on or
 * off depending on whether there is a sprite. Show and Hide act on the renderer component instead,
 * so a hidden renderer stays hidden when Refresh activates the child.
 */
#include "scene/DiamondSpriteRender.h"

#include "engine/content/EngineTypes.h"
#include "engine/render/Sprite.h"
#include "runtime/Registry.h"

namespace BF {

bool DiamondSpriteRender::isVaild(engine::Object* asset) {
    // Null counts as acceptable, since Refresh handles it by deactivating the child.
    return !asset || dynamic_cast<engine::Sprite*>(asset) != nullptr;
}

engine::Color DiamondSpriteRender::color() {
    return Get()->color;
}

void DiamondSpriteRender::color(engine::Color value) {
    Get()->color = value;
}

void DiamondSpriteRender::Refresh(SceneBuilding*, engine::Object* asset, engine::Vector2 rendererOffset,
                                  float scale) {
    auto* sprite = dynamic_cast<engine::Sprite*>(asset);
    if (!sprite) {
        child()->sceneObject()->SetActive(false);
        return;
    }
    ResetOffset(rendererOffset, scale);
    Get()->sprite(sprite);
    // Activation comes last, so the child appears with its new offset and sprite already set.
    child()->sceneObject()->SetActive(true);
}

void DiamondSpriteRender::Show() {
    Get()->enabled(true);
}

void DiamondSpriteRender::Hide() {
    Get()->enabled(false);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterDiamondSpriteRender) {
    using BF::DiamondSpriteRender;
    engine::ComponentClass<DiamondSpriteRender>(m, "BF.DiamondSpriteRender")
        .Base<engine::Behaviour>()
        .Field("Parent", &DiamondSpriteRender::Parent)
        .Method("Show", &DiamondSpriteRender::Show)
        .Method("Hide", &DiamondSpriteRender::Hide)
        .Method("DestroySelf", &DiamondSpriteRender::DestroySelf);
}
