#pragma once
// The wall grids: grid components whose base cell layer holds wall cells and
// which carry the wall set their adapter hands to its renderer.
#include "engine/objects/Component.h"
#include "grids/diamond/DiamondGrids.h"
#include "tilerender/Wall3DAsset.h"

namespace BF {

// Two layers, kept by the generic layer check (no multiples set).
class Wall3DDiamondScene : public RectDiamond {
public:
    engine::Handle<Wall3DAsset> asset;
    bool CheckGridData() override;
};

}  // namespace BF
