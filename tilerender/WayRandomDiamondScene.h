#pragma once
// WayRandomDiamondScene: a scene grid of ground cells (one bit layer) with
// its ground-variant set.
#include "engine/objects/Object.h"
#include "grids/diamond/DiamondGrids.h"
#include "tilerender/WayResources.h"

namespace BF {

class WayRandomDiamondScene : public DiamondSceneGrid {
public:
    engine::Handle<WayRandomAsset> asset;

    // Exactly one layer (missing data or layers are made); true when anything was made.
    bool CheckGridData() override { return IDiamondGridBase::CheckData(gridData, 1); }
};

}  // namespace BF
