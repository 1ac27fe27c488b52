#pragma once
// DiamondWayRender: a grid child that copies every set cell of its
// WayDiamondScene's base layer into the WayRenderer on its own object, in
// one full resynchronisation (only changed cells and their neighbours are
// re-tiled). Under a grid of another kind it cannot run: one error, nothing
// changes.
#include <cstdint>
#include <string>

#include "grids/diamond/DiamondChildren.h"
#include "tilerender/IWayRenderer.h"
#include "tilerender/WayRenderer.h"

namespace BF {

class IDiamondGrid;

namespace detail {
// The keys of every set cell of the layer, rows from 0, columns from 0.
CellKeySet SetCells(const IDiamondGrid& layer);
// The layer-0 grid of the grid, or null (logged with `what`).
IDiamondGrid* BaseLayer(IDiamondGridBase* grid, const char* what);
}  // namespace detail

class DiamondWayRender : public DiamondChildren {
public:
    void UpdateMesh();
    // Switches the renderer's object off; cells and tiles stay.
    void Clear();

private:
    engine::Handle<WayRenderer> wayRenderer;
};

}  // namespace BF
