#pragma once
// SSAssetsRenderer: the asset renderer of a building drawn from an SSAssets
// through SSTexture (the shadow is a sprite renderer of its own under the
// scene-wide shadow root). The shadow operations touch the shadow only when
// the asset has a shadow sprite.
#include "grids/diamond/DiamondChildren.h"
#include "scene/IAssetRenderer.h"
#include "tilerender/SSTexture.h"

namespace BF {

class SSAssetsRenderer : public DiamondChildrenT<SSTexture>, public IAssetRenderer {
public:
    bool isVaild(engine::Object* asset) override;
    engine::Transform* transform() const noexcept override { return Component::transform(); }
    engine::Color color() override;
    void color(engine::Color value) override;
    engine::Transform* rendererTarget() override { return DiamondChildrenT::rendererTarget(); }
    void DestroySelf() override { DiamondChildrenT::DestroySelf(); }
    void Refresh(SceneBuilding* parent, engine::Object* asset, engine::Vector2 rendererOffset,
                 float scale) override;
    void ResetOffset(engine::Vector2& rendererOffset, float scale) override {
        DiamondChildrenT::ResetOffset(rendererOffset, scale);
    }
    void ShadowEnable(bool value) override;
    void ForceUpdate() override {}
    void Show() override { SetRenderers(true); }
    void Hide() override { SetRenderers(false); }
    void OnSetPosition() override;
    void OnSetLayer() override;

private:
    // The SSTexture with a sprite renderer on its object.
    SSTexture* Texture();
    engine::SpriteRenderer* MainRenderer();
    // The shadow renderer while the shown asset has a shadow sprite.
    engine::SpriteRenderer* ShadowRenderer();
    void SetRenderers(bool enabled);
    engine::Handle<SSAssets> asset_;
};

}  // namespace BF
