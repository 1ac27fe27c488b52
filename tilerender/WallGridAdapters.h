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
#include "tilerender/WallRenderer.h"
#include "tilerender/WallRenderer2.h"

namespace BF {

namespace detail {
// Every set cell of the base layer, rows from y 0, columns from x 0; false
// (logged, naming `what`) without a layer.
bool WallGridCells(IDiamondGridBase* grid, const char* what, CellKeySet& keys);
}  // namespace detail

// Block origins every width x height cells whose cells are all set.
class DiamondWallRender : public DiamondChildren {
public:
    engine::Handle<WallRenderer> wallRenderer;

    void UpdateMesh();
    void Clear();

private:
    WallRenderer* Renderer();
};

// Every set cell; the renderer's click boxes off.
class DiamondWall2Render : public DiamondChildren {
public:
    engine::Handle<WallRenderer2> wallRenderer;

    void UpdateMesh();
    void Clear();

private:
    WallRenderer2* Renderer();
};

class DiamondWall3DRender : public DiamondChildren {
public:
    engine::Handle<Wall3DRenderer> wallRenderer;

    void UpdateMesh();
    void Clear();

private:
    Wall3DRenderer* Renderer();
};

}  // namespace BF
