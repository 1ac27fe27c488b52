#pragma once
// DiamondSpriteRender: the asset renderer of a building whose asset is a
// sprite, drawn by a sprite renderer on its child object. Without an asset
// the child stays, deactivated, until the next sprite.
#include "engine/render/Renderer.h"
#include "grids/diamond/DiamondChildren.h"
#include "scene/IAssetRenderer.h"

namespace BF {

class DiamondSpriteRender : public DiamondChildrenT<engine::SpriteRenderer>, public IAssetRenderer {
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
    void ShadowEnable(bool) override {}
    void ForceUpdate() override {}
    void Show() override;
    void Hide() override;
    void OnSetPosition() override {}
    void OnSetLayer() override {}
};

}  // namespace BF
