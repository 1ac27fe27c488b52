#pragma once
// WallObjectZ: one piece of the first (block) wall form: a WallPieceZ that
// remembers the block that last set its sprite.
#include "tilerender/WallPieceZ.h"
#include "tilerender/WallRenderer.h"

namespace BF {

class WallObjectZ : public WallPieceZ {
public:
    rt::Ref<WallRenderer::AssetType> parent;  // the block that last set the sprite

    // Shows the description for `block`; the same description again changes nothing.
    void SetSprite(WallRenderer::AssetType* block, WallAsset::Sprite* value, bool withCollider);
};

}  // namespace BF
