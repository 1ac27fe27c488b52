#pragma once
// The town's stored layout (TownLayout.json) read into what the town builds:
// its cells, the tile of each ground cell, the road, the walls, the
// buildings, the walker and the camera point. Every entry is checked: one
// that names a sprite the atlas lacks, or a cell off the grid, is skipped
// with one error line and the rest stays; only a layout without a usable
// grid or ground tiles fails as a whole.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TownRoute.h"
#include "engine/math/Vector.h"

namespace TQ {

struct TownPlan {
    struct Building {
        std::string name, sprite;
        engine::Vector2Int cell;  // its footprint's near corner
        int32_t size = 1;
    };

    TownCells cells;
    // Ground tiles by name, and each cell's tile (y * width + x) or -1 for a
    // cell drawn otherwise (its road tile, its wall piece) or not at all.
    std::vector<std::string> groundSprites;
    std::vector<int8_t> ground;
    std::string roadSprite, wallSprite;  // empty when the atlas lacks them
    std::vector<engine::Vector2Int> roads;
    std::vector<engine::Vector2Int> walls;  // back to front
    // Each stands on its footprint; one whose sprite is missing is not drawn.
    std::vector<Building> buildings;
    std::string walkerSprite;  // the facings' common name; empty when missing
    engine::Vector2Int walker{0, 0};
    float walkerSpeed = 4;  // cells a second
    std::optional<engine::Vector2> camera;
    std::string error;  // why the layout cannot make a town; empty when it can
};

// `hasSprite` answers whether the atlas holds a sprite of that name.
TownPlan PlanTown(const nlohmann::json& layout, const std::function<bool(const std::string&)>& hasSprite);

// The largest side the layout may ask for.
constexpr int32_t kTownMaxSide = 1024;

}  // namespace TQ
