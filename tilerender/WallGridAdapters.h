#pragma once
// The wall grid adapters: a component under a wall grid that turns the set
// cells of the grid's base layer into a full resync of the wall renderer on
// its own object (UpdateMesh) and hides that renderer (Clear). An adapter
// under a grid of another kind, or without a renderer, logs and does nothing.
#include "engine/objects/Component.h"
#include "grids/diamond/DiamondChildren.h"
#include "tilerender/IWayRenderer.h"
#include "tilerender/Wall3DRenderer.h"
#include "tilerender/WallGrids.h"

namespace BF {

namespace detail {
// Every set cell of the base layer, rows from y 0, columns from x 0; false
// (logged, naming `what`) without a layer.
bool WallGridCells(IDiamondGridBase* grid, const char* what, CellKeySet& keys);
}  // namespace detail

class DiamondWall3DRender : public DiamondChildren {
public:
    engine::Handle<Wall3DRenderer> wallRenderer;

    void UpdateMesh();
    void Clear();

private:
    Wall3DRenderer* Renderer();
};

}  // namespace BF
