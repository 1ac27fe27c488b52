#pragma once
// SceneChild: the placement child of a scene building. It stamps the
// building's rectangle (its footprint's counts) into the grid's placement
// layer and a rectangle of walking cells, widened by AddFind on every side,
// into the walking layer, and moves and re-parents the building with the
// child. Taking a stamp back copies the cells from the layer's source copy
// and lets the other scene children overlapping it stamp again, so a cell
// blocked by the terrain or by a neighbour stays blocked.
#include <cstdint>
#include <optional>

#include "engine/objects/Object.h"
#include "engine/objects/Transform.h"
#include "grids/diamond/SDChildBase.h"

namespace BF {

class DiamondBuilding;

class SceneChild : public SDChildBase {
public:
    struct RectInt {
        int32_t x = 0, y = 0, w = 0, h = 0;
        bool Overlaps(const RectInt& o) const noexcept;
    };

    // Bit 0 of the three vetoes takes the flags; bindRoot is the nearest
    // DiamondParent on the building or above it, else the building itself.
    SceneChild(int64_t oid, DiamondBuilding* building, bool isUsedPlace, bool isUsedFind, bool isUsedFind2,
               int32_t addFind = -1);

    engine::Handle<DiamondBuilding> self;
    engine::Handle<engine::Transform> bindRoot;
    std::optional<RectInt> setPlace;
    std::optional<RectInt> setFind;

    int32_t AddFind() const noexcept { return addFind_; }

protected:
    void OnSetSceneDiamond() override;
    void OnWorldPositionChange() override;
    void OnSetPlace(IDiamondGrid& place) override;
    void OnRestorePlace(IDiamondGrid& place) override;
    void OnSetFind(IDiamondGrid& find) override;
    void OnRestoreFind(IDiamondGrid& find) override;
    void OnSetFind2(IDiamondGrid&) override {}
    void OnRestoreFind2(IDiamondGrid&) override {}

private:
    int32_t addFind_ = -1;
};

}  // namespace BF
