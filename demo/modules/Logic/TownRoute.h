#pragma once
// The town's cells as the walker's route search sees them, a plain search
// over them, the walking layer and answer reading of the framework's search
// task, and the walker's facing. Plain data, fixed once built.
#include <cstdint>
#include <vector>

#include "engine/math/Vector.h"
#include "grids/diamond/IDiamondGrid.h"

namespace TQ {

// Where a cell is: what a tap there does and what the search may cross.
enum class TownCell : uint8_t { Outside, Ground, Road, Wall, Building };

// The fixed cost grid of the town (a power-of-two square for the finder),
// shared with the path thread once built.
struct TownCells {
    int32_t width = 0, height = 0;
    int32_t side = 0;            // the finder's square
    std::vector<uint8_t> kinds;  // TownCell by y * width + x
    std::vector<uint8_t> costs;  // side * side, 0 blocked

    TownCell At(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return TownCell::Outside;
        return TownCell(kinds[size_t(y) * size_t(width) + size_t(x)]);
    }
    void Resize(int32_t w, int32_t h);
    void Mark(int32_t x, int32_t y, TownCell kind);
};

// One route search on the calling thread: the cells from start to end, each
// a side neighbour of the one before (start and end included). Empty when the
// search finds none within `limit` expanded cells.
std::vector<engine::Vector2Int> FindTownRoute(const TownCells& cells, engine::Vector2Int start,
                                              engine::Vector2Int end, int32_t limit);

// What the walker is given for a tap: the search's route, or, when it finds
// none within its limit, the straight way [start, end] (`straight` set).
struct TownWalk {
    std::vector<engine::Vector2Int> cells;
    bool straight = false;
};
TownWalk RouteOrStraight(const TownCells& cells, engine::Vector2Int start, engine::Vector2Int end,
                         int32_t limit);

// The walking layer the framework's search task of the town takes: two
// walking cells a side for each town cell (the terrains' resolution), set
// where the town cell is ground or road.
rt::Ref<BF::IDiamondGrid> TownWalkLayer(const TownCells& cells);

// The town cells of a route the search task answered, given as its walking
// cells (start first; (-1, -1) for a point off the grid): each walking
// cell's town cell, side neighbours all the way (a diagonal step goes by the
// open side cell). An answer that crosses a wall, a building or the grid's
// edge after its start is the task's straight fallback: [start, end] with
// `straight` set.
TownWalk TownWalkOf(const TownCells& cells, const std::vector<engine::Vector2Int>& walking);

// The facing (0 east, anticlockwise in eighths) of a world step.
int32_t FacingOf(engine::Vector2 step);

}  // namespace TQ
