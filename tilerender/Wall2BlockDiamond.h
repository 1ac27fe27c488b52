#pragma once
// The second-form wall block (see WallBlockDiamond.h). The piece given to
// SetParam is kept and not shown.
#include "tilerender/Wall2ObjectZ.h"
#include "tilerender/WallBlockDiamond.h"
#include "tilerender/WallRenderer2.h"

namespace TQ {

class Wall2BlockDiamond : public BF::WallBlockT<BF::WallRenderer2, BF::Wall2ObjectZ> {
protected:
    void Build(int32_t xCount, int32_t yCount) override;
    engine::SpriteRenderer* PieceAt(int32_t x, int32_t y) override;
    const char* what() const override { return "Wall2BlockDiamond"; }
};

}  // namespace TQ
