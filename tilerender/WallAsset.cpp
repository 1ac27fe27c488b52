/*
 * Validates the block steps of a wall set and makes the set and its piece description known to the
 * runtime under their registered names.
 */
#include "tilerender/WallAsset.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

bool WallAsset::CheckSteps(const char* what) const {
    // One bad step is enough to fail: width 2 with height 0 logs and returns false. Callers that
    // walk a grid by these steps rely on this, because a step of 0 would never advance.
    if (width > 0 && height > 0) return true;
    Log::Error(
        "{0}: the wall set {1} has width {2} and height {3}; a block step must be 1 or more, nothing changes",
        what, name(), width, height);
    return false;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterWallAsset) {
    using BF::WallAsset;
    using Piece = WallAsset::Sprite;
    rt::Class<Piece>(m, "BF.WallAsset+Sprite")
        .Serializable()
        .Field("sprite", &Piece::sprite)
        .Field("offset", &Piece::offset)
        .Field("sortOffset", &Piece::sortOffset)
        .Field("spriteSize", &Piece::spriteSize);
    engine::DataAssetClass<WallAsset>(m, "BF.WallAsset")
        .Base<engine::ScriptableObject>()
        .Field("width", &WallAsset::width)
        .Field("height", &WallAsset::height)
        .Field("bigPier1", &WallAsset::bigPier1)
        .Field("bigPier2", &WallAsset::bigPier2)
        .Field("xSmallPier", &WallAsset::xSmallPier)
        .Field("ySmallPier", &WallAsset::ySmallPier)
        .Field("xWall", &WallAsset::xWall)
        .Field("yWall", &WallAsset::yWall);
}
