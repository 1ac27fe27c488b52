/*
 * Draws an SSAssets for a building by passing the work on to an SSTexture. Refresh keeps the asset
 * and hands it over; later calls reach the main sprite renderer and, while the kept asset has a
 * shadow sprite, the shadow's renderer as well. Access to the SSTexture goes through Texture(),
 * which first makes sure that there is a renderer to draw with.
 */
#include "scene/SSAssetsRenderer.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

bool SSAssetsRenderer::isVaild(engine::Object* asset) {
    return dynamic_cast<SSAssets*>(asset) != nullptr;
}

SSTexture* SSAssetsRenderer::Texture() {
    SSTexture* t = Get();
    // SSTexture draws its main sprite with the sprite renderer of its object.
    if (!t->sprite.get() && !t->GetComponent<engine::SpriteRenderer>())
        t->sceneObject()->AddComponent<engine::SpriteRenderer>();
    return t;
}

engine::SpriteRenderer* SSAssetsRenderer::MainRenderer() {
    SSTexture* t = Texture();
    if (engine::SpriteRenderer* s = t->sprite.get()) return s;
    return t->GetComponent<engine::SpriteRenderer>();
}

engine::SpriteRenderer* SSAssetsRenderer::ShadowRenderer() {
    // The asset is checked before the SSTexture is asked, so a shadow renderer left from an
    // earlier asset is not handed out for one without a shadow.
    SSAssets* a = asset_.get();
    if (!a || !a->shadow) return nullptr;
    return Texture()->shadow.get();
}

engine::Color SSAssetsRenderer::color() {
    engine::SpriteRenderer* s = MainRenderer();
    return s ? s->color : engine::Color(1, 1, 1, 1);
}

void SSAssetsRenderer::color(engine::Color value) {
    if (engine::SpriteRenderer* s = MainRenderer()) s->color = value;
    if (engine::SpriteRenderer* s = ShadowRenderer()) s->color = value;
}

void SSAssetsRenderer::Refresh(SceneBuilding*, engine::Object* asset, engine::Vector2 rendererOffset,
                               float scale) {
    // A null or foreign asset clears the kept one, so the shadow calls do nothing until the next
    // valid Refresh; the SSTexture is left as it was.
    auto* ssa = dynamic_cast<SSAssets*>(asset);
    asset_ = ssa;
    if (!ssa) return;
    Texture()->Set(ssa, rendererOffset, scale);
}

void SSAssetsRenderer::ShadowEnable(bool value) {
    if (engine::SpriteRenderer* s = ShadowRenderer()) s->sceneObject()->SetActive(value);
}

void SSAssetsRenderer::SetRenderers(bool enabled) {
    if (engine::SpriteRenderer* s = MainRenderer()) s->enabled(enabled);
    if (engine::SpriteRenderer* s = ShadowRenderer()) s->enabled(enabled);
}

void SSAssetsRenderer::OnSetPosition() {
    Texture()->OnSetPosition();
}

void SSAssetsRenderer::OnSetLayer() {
    // The shadow hangs under its own root, not under this object, so the layer has to be copied to
    // it.
    if (engine::SpriteRenderer* s = ShadowRenderer()) s->sceneObject()->layer(sceneObject()->layer());
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSSAssetsRenderer) {
    using BF::SSAssetsRenderer;
    engine::ComponentClass<SSAssetsRenderer>(m, "BF.SSAssetsRenderer")
        .Base<engine::Behaviour>()
        .Field("Parent", &SSAssetsRenderer::Parent)
        .Method("Show", &SSAssetsRenderer::Show)
        .Method("Hide", &SSAssetsRenderer::Hide)
        .Method("ShadowEnable", &SSAssetsRenderer::ShadowEnable)
        .Method("DestroySelf", &SSAssetsRenderer::DestroySelf);
}
