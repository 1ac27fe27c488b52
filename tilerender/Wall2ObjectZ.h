#pragma once
// Wall2ObjectZ: one piece of the per-cell sprite wall form, on a pooled
// object with its sprite renderer. It takes part in the virtual-Z depth sort
// while the component is enabled and active, and can carry a click box.
// The linker mark says whether the cell shows a segment (see WallLinkers.h).
#include <cstdint>

#include "tilerender/WallLinkers.h"
#include "tilerender/WallPieceZ.h"

namespace BF {

class Wall2ObjectZ : public WallPieceZ {
public:
    uint8_t linkerType = kLinkerNone;

    bool isLinker() const { return linkerType != kLinkerNone; }
    bool isLinkerX() const { return linkerType == kLinkerX; }
    bool isLinkerY() const { return linkerType == kLinkerY; }
    void SetLinkerX() { linkerType = kLinkerX; }
    void SetLinkerY() { linkerType = kLinkerY; }
    void CleraLinker() { linkerType = kLinkerNone; }

    // Shows the description (none clears the sprite and returns the box) and
    // places the piece at `position` (local, 2D) plus the description's offset.
    void SetSprite(WallAsset::Sprite* value, bool openCollider, engine::Vector2 position);
};

}  // namespace BF
