// The demo town's layout comes in its map bundle, which an update may
// replace: any text read as a layout either says why it makes no town or
// gives a plan whose cells, tiles, buildings and walker all lie on its grid,
// and a route between two of its cells only steps between side neighbours.
// The atlas holds the sprites whose names have an even length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "FuzzCheck.h"
#include "core/log/Log.h"
#include "demo/modules/Logic/TownPlan.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Log::Set(nullptr);
        return true;
    }();
    (void)quiet;
    const nlohmann::json layout = nlohmann::json::parse(data, data + size, nullptr, false);
    const TQ::TownPlan plan =
        TQ::PlanTown(layout, [](const std::string& name) { return !name.empty() && name.size() % 2 == 0; });
    if (!plan.error.empty()) return 0;
    const TQ::TownCells& cells = plan.cells;
    Check(cells.width >= 1 && cells.height >= 1 && cells.width <= TQ::kTownMaxSide &&
          cells.height <= TQ::kTownMaxSide);
    Check(plan.ground.size() == size_t(cells.width) * size_t(cells.height));
    for (int8_t k : plan.ground) Check(k >= -1 && k < int8_t(plan.groundSprites.size()));
    for (auto c : plan.walls) Check(cells.At(c.x, c.y) == TQ::TownCell::Wall);
    for (auto& b : plan.buildings) {
        Check(b.size >= 1 && b.cell.x >= 0 && b.cell.y >= 0);
        Check(b.cell.x + b.size <= cells.width && b.cell.y + b.size <= cells.height);
    }
    Check(cells.At(plan.walker.x, plan.walker.y) != TQ::TownCell::Outside);
    // A short route from the walker to the grid's far corner.
    const engine::Vector2Int end{cells.width - 1, cells.height - 1};
    const TQ::TownWalk walk = TQ::RouteOrStraight(cells, plan.walker, end, 200);
    Check(!walk.cells.empty() && walk.cells.front() == plan.walker && walk.cells.back() == end);
    if (!walk.straight)
        for (size_t i = 1; i < walk.cells.size(); ++i) {
            const auto a = walk.cells[i - 1], b = walk.cells[i];
            Check(std::abs(a.x - b.x) + std::abs(a.y - b.y) == 1);
        }
    // A search task's answer as walking cells (two a side per town cell),
    // here the straight run from the walker to the far corner: the walk
    // read back from it keeps its ends and steps between side neighbours.
    const TQ::TownWalk read =
        TQ::TownWalkOf(cells, {{plan.walker.x * 2, plan.walker.y * 2}, {end.x * 2 + 1, end.y * 2 + 1}});
    Check(!read.cells.empty() && read.cells.front() == plan.walker && read.cells.back() == end);
    if (!read.straight)
        for (size_t i = 1; i < read.cells.size(); ++i) {
            const auto a = read.cells[i - 1], b = read.cells[i];
            Check(std::abs(a.x - b.x) + std::abs(a.y - b.y) == 1 && cells.At(b.x, b.y) != TQ::TownCell::Wall);
        }
    return 0;
}
