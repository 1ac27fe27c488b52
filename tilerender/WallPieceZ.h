#pragma once
// WallPieceZ: what the pieces of every sprite wall form share. A piece is a
// pooled object with a sprite renderer; it joins the depth sort while
// enabled on an active object (the sort moves only its world z and sorting
// order, each only when it changes) and may carry a click box that follows
// its placement.
#include <cstdint>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Transform.h"
#include "engine/render/Renderer.h"
#include "grids/diamond/IVirtualZ.h"
#include "runtime/Object.h"
#include "tilerender/ClickBoxes.h"
#include "tilerender/WallAsset.h"

namespace BF {

class WallPieceZ : public engine::Behaviour, public IVirtualZ {
public:
    bool isVZDestroy_ = false;
    rt::Object vzCustomData_;
    engine::Handle<engine::SpriteRenderer> sr;
    engine::Handle<engine::Transform> root;
    int32_t sortingOrder_ = -1;  // last order given to the sprite renderer
    engine::Vector3 worldPosition;
    engine::Vector2 worldPositionSort;  // world x, y plus the sprite's sortOffset
    int32_t X = 0, Y = 0;
    ClickBoxRef box;
    WallAsset::SpriteRef sprite;

    // A click box is held (a freed box counts as none).
    bool openCollider() const { return box && !box->isFree(); }
    // True takes a box fitted to the sprite renderer when none is held; false
    // returns a held one.
    void openCollider(bool value);
    WallAsset::Sprite* GetSprite() const { return sprite.get(); }
    // Local position (position + the sprite's offset, at the cached world z);
    // then the world and sort positions are cached and a held box is refitted.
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
    // Shows the description on the sprite renderer (sliced, at its size) and
    // fits, takes or switches off the box as `withCollider` says; none
    // clears the sprite and gives the box back. False without a renderer.
    bool ShowSprite(WallAsset::Sprite* value, bool withCollider);
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
};

}  // namespace BF
