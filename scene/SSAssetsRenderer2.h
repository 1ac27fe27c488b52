#pragma once
// SSAssetsRenderer2: the asset renderer of a building drawn from an SSAssets
// through SSTexture2 (the shadow is one record in a batching root). It is the
// renderer child itself: no child object of its own, rendererTarget is its
// own transform.
#include "grids/diamond/IDiamondGridBase.h"
#include "scene/IAssetRenderer.h"
#include "tilerender/SSTexture2.h"

namespace BF {

class SSAssetsRenderer2 : public SSTexture2, public IAssetRenderer, public IDiamondChildren {
public:
    // The grid above, looked up once and kept.
    engine::Handle<IDiamondGridBase> Parent;

    rt::Ref<DiamondInfo> Diamond() override;
    void SetParent(IDiamondGridBase* parent) override { Parent = parent; }

    bool isVaild(engine::Object* asset) override;
    engine::Transform* transform() const noexcept override { return Component::transform(); }
    engine::Color color() override;
    void color(engine::Color value) override;
    engine::Transform* rendererTarget() override { return transform(); }
    void DestroySelf() override;
    void Refresh(SceneBuilding* parent, engine::Object* asset, engine::Vector2 rendererOffset,
                 float scale) override;
    void ResetOffset(engine::Vector2& rendererOffset, float scale) override;
    void ShadowEnable(bool value) override { SSTexture2::ShadowEnable(value); }
    void ForceUpdate() override {}
    void Show() override;
    void Hide() override;
    void OnSetPosition() override { SSTexture2::OnSetPosition(); }
    void OnSetLayer() override {}

protected:
    void Awake() override;

private:
    engine::SpriteRenderer* MainRenderer();
};

}  // namespace BF
