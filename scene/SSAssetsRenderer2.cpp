/*
 * Draws an SSAssets for a building as the SSTexture2 itself, so shadow and position calls go to
 * the base class instead of to a held child. Awake provides the sprite renderer, Refresh sets the
 * picture, and colour, Show and Hide then change the main renderer and the shadow together.
 */
#include "scene/SSAssetsRenderer2.h"

#include "core/uitools/UITools.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

void SSAssetsRenderer2::Awake() {
    // SSTexture2 draws its main sprite with the sprite renderer of its object.
    if (!sprite.get() && !GetComponent<engine::SpriteRenderer>())
        sceneObject()->AddComponent<engine::SpriteRenderer>();
    // The base starts last so that the sprite renderer is in place before its own start-up runs.
    SSTexture2::Awake();
}

rt::Ref<DiamondInfo> SSAssetsRenderer2::Diamond() {
    // The search runs only while Parent is empty, so a grid given through SetParent is used
    // without one; with no grid found, entry 0 serves.
    if (!Parent) Parent = GetComponentInParent<IDiamondGridBase>(true);
    if (IDiamondGridBase* p = Parent.get()) return p->Diamond();
    return DiamondInfo::Get(0);
}

bool SSAssetsRenderer2::isVaild(engine::Object* asset) {
    return dynamic_cast<SSAssets*>(asset) != nullptr;
}

engine::SpriteRenderer* SSAssetsRenderer2::MainRenderer() {
    if (engine::SpriteRenderer* s = sprite.get()) return s;
    return GetComponent<engine::SpriteRenderer>();
}

engine::Color SSAssetsRenderer2::color() {
    engine::SpriteRenderer* s = MainRenderer();
    return s ? s->color : engine::Color(1, 1, 1, 1);
}

void SSAssetsRenderer2::color(engine::Color value) {
    if (engine::SpriteRenderer* s = MainRenderer()) s->color = value;
    SetShadowColor(value);
}

void SSAssetsRenderer2::DestroySelf() {
    UITools::Destroy(sceneObject());
}

void SSAssetsRenderer2::Refresh(SceneBuilding*, engine::Object* asset, engine::Vector2 rendererOffset,
                                float scale) {
    // A null or foreign asset is ignored and the last picture stays.
    if (auto* ssa = dynamic_cast<SSAssets*>(asset)) Set(ssa, rendererOffset, scale);
}

void SSAssetsRenderer2::ResetOffset(engine::Vector2& rendererOffset, float scale) {
    // Both values are set outright, so repeated calls do not add up: scale 2 with offset (0.5, 1)
    // gives scale (2, 2, 2) at (0.5, 1, 0).
    transform()->localScale({scale, scale, scale});
    transform()->localPosition({rendererOffset.x, rendererOffset.y, 0.0f});
}

void SSAssetsRenderer2::Show() {
    if (engine::SpriteRenderer* s = MainRenderer()) s->enabled(true);
    SSTexture2::ShadowEnable(true);
}

void SSAssetsRenderer2::Hide() {
    // The renderer is switched off and not the object, so Show can undo this by enabling it again.
    if (engine::SpriteRenderer* s = MainRenderer()) s->enabled(false);
    SSTexture2::ShadowEnable(false);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSSAssetsRenderer2) {
    using BF::SSAssetsRenderer2;
    engine::ComponentClass<SSAssetsRenderer2>(m, "BF.SSAssetsRenderer2")
        .Base<BF::SSTexture2>()
        .Field("Parent", &SSAssetsRenderer2::Parent)
        .Method("Show", &SSAssetsRenderer2::Show)
        .Method("Hide", &SSAssetsRenderer2::Hide)
        .Method("DestroySelf", &SSAssetsRenderer2::DestroySelf);
}
