#pragma once
// Wall2ObjectZ: one piece of the per-cell sprite wall form, on a pooled
// object with its sprite renderer. It takes part in the virtual-Z depth sort
// while the component is enabled and active, and can carry a click box.
// The linker mark says whether the cell shows a segment (see WallLinkers.h).
#include <cstdint>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Transform.h"
#include "engine/render/Renderer.h"
#include "grids/diamond/IVirtualZ.h"
#include "runtime/Object.h"
#include "tilerender/ClickBoxes.h"
#include "tilerender/WallAsset.h"
#include "tilerender/WallLinkers.h"

namespace BF {

class Wall2ObjectZ : public engine::Behaviour, public IVirtualZ {
public:
    bool isVZDestroy_ = false;
    rt::Object vzCustomData_;
    engine::Handle<engine::SpriteRenderer> sr;
    engine::Handle<engine::Transform> root;
    int32_t sortingOrder_ = -1;  // last order given to the sprite renderer
    engine::Vector3 worldPosition;
    engine::Vector2 worldPositionSort;  // world x, y plus the sprite's sortOffset
    int32_t X = 0, Y = 0;
    uint8_t linkerType = kLinkerNone;
    ClickBoxRef box;
    rt::Ref<WallAsset::Sprite> sprite;

    bool isLinker() const { return linkerType != kLinkerNone; }
    bool isLinkerX() const { return linkerType == kLinkerX; }
    bool isLinkerY() const { return linkerType == kLinkerY; }
    void SetLinkerX() { linkerType = kLinkerX; }
    void SetLinkerY() { linkerType = kLinkerY; }
    void CleraLinker() { linkerType = kLinkerNone; }

    // A click box is held.
    bool openCollider() const { return box && !box->isFree(); }
    // True takes a box fitted to the sprite renderer when none is held; false
    // returns a held one.
    void openCollider(bool value);
    WallAsset::Sprite* GetSprite() const { return sprite.get(); }
    // Shows the description (none clears the sprite and returns the box) and
    // places the piece at `position` (local, 2D) plus the description's offset.
    void SetSprite(WallAsset::Sprite* value, bool openCollider, engine::Vector2 position);
    // Local position (position + offset, at the cached world z); then the
    // world and sort positions are cached and a held box is refitted.
    void SetPosition(engine::Vector2 localPosition);

    // ---- IVirtualZ
    float interval() const override { return -0.1f; }
    bool isVZDestroy() const override { return isVZDestroy_; }
    bool isVZPause() const override { return false; }
    void isVZPause(bool) override {}
    bool canUnite() const override { return true; }
    float zValue() const override { return worldPosition.z; }
    int32_t sortingOrder() const override;
    void SetZ(float value, int32_t sortingOrder) override;
    const rt::Object& vzCustomData() const override { return vzCustomData_; }
    void vzCustomData(rt::Object value) override { vzCustomData_ = std::move(value); }
    bool isContain(const xRect& rect, engine::Vector3& worldPosition) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
};

}  // namespace BF
