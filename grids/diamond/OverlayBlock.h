#pragma once
// OverlayBlock: the placement child that stamps a building's footprint into
// its scene grid's placement layer (cells taken) and walking layer (2 x 2
// walking cells blocked per footprint cell), and moves the building when the
// child's world cell changes. Stamps are taken back from the layers' source
// copies where the scene grid keeps them.
#include <cstdint>
#include <optional>

#include "engine/objects/Object.h"
#include "engine/objects/Transform.h"
#include "grids/diamond/SDChildBase.h"

namespace BF {

class DiamondBuilding;

class OverlayBlock : public SDChildBase {
public:
    // What one stamp wrote: its origin in the stamped layer's cells and the footprint.
    struct Rect {
        int32_t x = 0, y = 0;
        rt::Ref<IDiamondGrid> grid;
    };

    // The place and find stamps are used as asked (bit 0 of their vetoes);
    // bindRoot is the nearest DiamondParent on the building or above it, else
    // the building's own transform.
    OverlayBlock(int64_t oid, DiamondBuilding* building, bool isUsedPlace, bool isUsedFind);

    engine::Handle<DiamondBuilding> self;
    engine::Handle<engine::Transform> bindRoot;
    std::optional<Rect> setPlace;
    std::optional<Rect> setFind;

protected:
    void OnSetSceneDiamond() override;
    void OnWorldPositionChange() override;
    void OnSetPlace(IDiamondGrid& place) override;
    void OnRestorePlace(IDiamondGrid& place) override;
    void OnSetFind(IDiamondGrid& find) override;
    void OnRestoreFind(IDiamondGrid& find) override;
    void OnSetFind2(IDiamondGrid&) override {}
    void OnRestoreFind2(IDiamondGrid&) override {}
};

}  // namespace BF
