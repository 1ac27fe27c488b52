#pragma once
// WayDiamondScene: a scene grid of way cells (one bit layer) with its tile set.
#include "engine/objects/Object.h"
#include "grids/diamond/DiamondGrids.h"
#include "tilerender/WayResources.h"

namespace BF {

class WayDiamondScene : public DiamondSceneGrid {
public:
    engine::Handle<WayResources> asset;

    // Exactly one layer (missing data or layers are made); true when anything was made.
    bool CheckGridData() override { return IDiamondGridBase::CheckData(gridData, 1); }
};

}  // namespace BF
