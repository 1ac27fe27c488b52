#pragma once
// DiamondAssetTexture: the asset renderer of a building whose asset is a
// SpriteTextureAsset, drawn by a SpriteTexture on its child object. Tint and
// Show/Hide go to the SpriteTexture, which applies them to its mesh renderer.
#include "grids/diamond/DiamondChildren.h"
#include "scene/IAssetRenderer.h"
#include "scene/SpriteTexture.h"

namespace BF {

class DiamondAssetTexture : public DiamondChildrenT<SpriteTexture>, public IAssetRenderer {
public:
    bool isVaild(engine::Object* asset) override;
    engine::Transform* transform() const noexcept override { return Component::transform(); }
    engine::Color color() override { return Get()->color(); }
    void color(engine::Color value) override { Get()->color(value); }
    engine::Transform* rendererTarget() override { return DiamondChildrenT::rendererTarget(); }
    void DestroySelf() override { DiamondChildrenT::DestroySelf(); }
    void Refresh(SceneBuilding* parent, engine::Object* asset, engine::Vector2 rendererOffset,
                 float scale) override;
    void ResetOffset(engine::Vector2& rendererOffset, float scale) override {
        DiamondChildrenT::ResetOffset(rendererOffset, scale);
    }
    void ShadowEnable(bool) override {}
    void ForceUpdate() override {}
    void Show() override { Get()->enabled(true); }
    void Hide() override { Get()->enabled(false); }
    void OnSetPosition() override {}
    void OnSetLayer() override {}
};

}  // namespace BF
