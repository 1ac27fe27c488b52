#pragma once
// The wall grids: grid components whose base cell layer holds wall cells and
// which carry the wall set their adapter hands to its renderer.
#include "engine/objects/Component.h"
#include "grids/diamond/DiamondGrids.h"
#include "tilerender/Wall3DAsset.h"
#include "tilerender/WallAsset.h"

namespace BF {

class Wall2ObjectZ;

// One layer, kept by the generic layer check (no multiples set).
class WallDiamondScene : public DiamondSceneGrid {
public:
    engine::Handle<WallAsset> asset;
    bool CheckGridData() override;
};

class Wall2DiamondScene : public DiamondSceneGrid {
public:
    engine::Handle<WallAsset> asset;
    bool CheckGridData() override;
    // Puts a newly made piece on this grid's layer (the shape of the
    // renderer's onCreate).
    void OnCreateSR(Wall2ObjectZ* zo);
};

// Two layers, kept by the generic layer check (no multiples set).
class Wall3DDiamondScene : public RectDiamond {
public:
    engine::Handle<Wall3DAsset> asset;
    bool CheckGridData() override;
};

}  // namespace BF
