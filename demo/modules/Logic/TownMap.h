#pragma once
// The demo's town: the "Map" scene's grid "Town" dressed from its stored
// layout (TownLayout.json in the map bundle): batched ground, road and wall
// tiles, six buildings and a walker, both depth sorted; the scene camera
// centred on it; taps on ground cells routed on the town's path thread and
// walked with the walker's facing. Main thread only, apart from the route
// search, which reads the fixed cell costs and posts its answer back.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Vector.h"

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

// The facing (0 east, anticlockwise in eighths) of a world step.
int32_t FacingOf(engine::Vector2 step);

class TownMap {
public:
    struct Status {
        float progress = 0;  // 0 to 1 while it loads
        bool loaded = false;
        bool failed = false;
        bool walkerArrived = false;
        engine::Vector2Int walkerCell{0, 0};
        std::vector<engine::Vector2Int> lastRoute;
    };

    TownMap();
    ~TownMap();
    TownMap(const TownMap&) = delete;
    TownMap& operator=(const TownMap&) = delete;

    // Loads the map scene (added to the open ones) and dresses it over the
    // next frames; `changed` runs after each step with the new status.
    void Load(std::function<void(const Status&)> changed);
    const Status& status() const;
    // A tap on cell (x, y) of the town's grid, as the scene click gives it.
    void Tap(engine::Vector2Int cell);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace TQ
