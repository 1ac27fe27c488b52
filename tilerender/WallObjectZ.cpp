/*
 * Records the block before comparing descriptions, so a piece reused with the same description
 * still gets its new parent.
 */
#include "tilerender/WallObjectZ.h"

namespace BF {

void WallObjectZ::SetSprite(WallRenderer::AssetType* block, WallAsset::Sprite* value, bool withCollider) {
    parent = rt::Ref<WallRenderer::AssetType>(block);
    if (value == sprite.get()) return;
    sprite = WallAsset::SpriteRef(value);
    ShowSprite(value, withCollider);
}

}  // namespace BF
