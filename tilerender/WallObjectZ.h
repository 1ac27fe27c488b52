#pragma once
// WallObjectZ: one wall piece (a pooled object with a sprite renderer). It
// joins the depth sort while enabled on an active object, and may carry a
// click box that follows its placement. The depth sort moves only its world
// z and its sorting order, each only when it changes.
#include <cstdint>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Transform.h"
#include "engine/render/Renderer.h"
#include "grids/diamond/IVirtualZ.h"
#include "tilerender/ClickBoxes.h"
#include "tilerender/WallRenderer.h"

namespace BF {

class WallObjectZ : public engine::Behaviour, public IVirtualZ {
public:
    rt::Ref<WallRenderer::AssetType> parent;  // the block that last set the sprite
    engine::Handle<engine::SpriteRenderer> sr;
    engine::Handle<engine::Transform> root;
    int32_t sortingOrder_ = -1;  // last order given to the renderer
    engine::Vector3 worldPosition;
    engine::Vector2 worldPositionSort;
    int32_t X = 0, Y = 0;
    ClickBoxRef box;
    WallAsset::SpriteRef sprite;

    bool openCollider() const { return box && !box->isFree(); }
    // True takes a box sized to the renderer when none is held; false releases a held one.
    void openCollider(bool value);
    WallAsset::Sprite* GetSprite() const { return sprite.get(); }
    void SetSprite(WallRenderer::AssetType* block, WallAsset::Sprite* value, bool withCollider);
    // Local position (start + offset, cached world z); caches the world placement.
    void SetPosition(engine::Vector2 localPosition);

    // ---- IVirtualZ
    float interval() const override { return -0.1f; }
    bool isVZDestroy() const override { return isVZDestroy_; }
    bool isVZPause() const override { return false; }
    void isVZPause(bool) override {}
    bool canUnite() const override { return true; }
    float zValue() const override { return worldPosition.z; }
    int32_t sortingOrder() const override;
    void SetZ(float value, int32_t order) override;
    const rt::Object& vzCustomData() const override { return vzCustomData_; }
    void vzCustomData(rt::Object value) override { vzCustomData_ = std::move(value); }
    bool isContain(const xRect& rect, engine::Vector3& position) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    bool isVZDestroy_ = false;
    rt::Object vzCustomData_;
};

}  // namespace BF
