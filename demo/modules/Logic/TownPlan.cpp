/*
 * Turns the layout's JSON into a TownPlan in one pass whose order matters. The grid size comes
 * first, because later cells are checked against it and marked in the same cell table. Roads,
 * walls and buildings are then marked in that order, a later mark replacing an earlier one, and
 * the ground tiles are picked from the finished marks. An unusable grid or ground tile list sets
 * the plan's error and returns early; other bad entries are logged or fall back to a default.
 */
#include "TownPlan.h"

#include <algorithm>

#include "core/log/Log.h"

namespace TQ {

namespace {

using Json = nlohmann::json;
using engine::Vector2Int;

// Accepts JSON integers alone, so 3.0 or "3" fails. The range is tested on 64 bits before
// narrowing, and on failure `out` keeps its old value.
bool ReadInt(const Json& j, const char* key, int32_t& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    const int64_t v = it->get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = int32_t(v);
    return true;
}

// Takes a cell as an array of exactly two integers, such as [3, 2] for x 3, y 2. It checks the
// form only; whether the cell lies on the grid is up to the caller.
bool ReadCell(const Json& j, Vector2Int& out) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number_integer() || !j[1].is_number_integer())
        return false;
    const int64_t x = j[0].get<int64_t>(), y = j[1].get<int64_t>();
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return false;
    out = {int32_t(x), int32_t(y)};
    return true;
}

// A missing key and a value of another type both give an empty string, which the sprite check
// below treats as a missing sprite.
std::string Text(const Json& j, const char* key) {
    if (!j.is_object()) return {};
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The shared empty object is static so that the returned reference stays valid, and callers can
// look up keys without testing whether the section was there.
const Json& Part(const Json& j, const char* key) {
    static const Json none = Json::object();
    if (!j.is_object()) return none;
    auto it = j.find(key);
    return it != j.end() && it->is_object() ? *it : none;
}

}  // namespace

TownPlan PlanTown(const Json& layout, const std::function<bool(const std::string&)>& hasSprite) {
    TownPlan plan;
    if (!layout.is_object()) {
        plan.error = "the town layout is not a JSON object";
        return plan;
    }
    // Gives the name back when the atlas has it, else logs and gives an empty string, so callers
    // need only test for empty.
    const auto sprite = [&](const std::string& name, const std::string& what) {
        if (!name.empty() && hasSprite(name)) return name;
        Log::Error("map: the atlas has no sprite \"{0}\"; the {1} is skipped", name, what);
        return std::string();
    };

    const Json& g = Part(layout, "grid");
    int32_t w = 0, h = 0;
    if (!ReadInt(g, "width", w) || !ReadInt(g, "height", h) || w <= 0 || h <= 0 || w > kTownMaxSide ||
        h > kTownMaxSide) {
        plan.error =
            "the town layout's \"grid\" needs a width and height from 1 to " + std::to_string(kTownMaxSide);
        return plan;
    }
    // Must come before any cell is read: At answers Outside for everything until the table has its
    // size.
    plan.cells.Resize(w, h);

    // Ground tiles: each name checked once.
    const Json& ground = Part(layout, "ground");
    std::vector<bool> tileOk;
    if (auto it = ground.find("sprites"); it != ground.end() && it->is_array())
        for (const Json& s : *it) {
            const std::string name = s.is_string() ? s.get<std::string>() : std::string();
            // A bad name keeps its place in the list, since the layout's digits are indexes into
            // it; `tileOk` runs parallel and marks which entries can be drawn.
            plan.groundSprites.push_back(name);
            tileOk.push_back(!sprite(name, "ground tile's cells").empty());
        }
    if (plan.groundSprites.empty() || plan.groundSprites.size() > 10) {
        plan.error = "the town layout names no ground tiles (1 to 10 are needed)";
        return plan;
    }

    // Needs the resized table, whose At rejects cells off the grid. Duplicates are kept in the
    // list.
    const auto cellsOf = [&](const Json& part, const char* what) {
        std::vector<Vector2Int> out;
        auto it = part.find("cells");
        if (it == part.end() || !it->is_array()) return out;
        for (const Json& c : *it) {
            Vector2Int v;
            if (!ReadCell(c, v) || plan.cells.At(v.x, v.y) == TownCell::Outside) {
                Log::Error("map: a {0} cell {1} is not a cell of the grid; skipped", std::string(what),
                           c.dump());
                continue;
            }
            out.push_back(v);
        }
        return out;
    };
    const Json &road = Part(layout, "road"), &wall = Part(layout, "wall");
    plan.roadSprite = sprite(Text(road, "sprite"), "road");
    plan.wallSprite = sprite(Text(wall, "sprite"), "wall");
    plan.roads = cellsOf(road, "road");
    for (Vector2Int c : plan.roads) plan.cells.Mark(c.x, c.y, TownCell::Road);
    plan.walls = cellsOf(wall, "wall");
    for (Vector2Int c : plan.walls) plan.cells.Mark(c.x, c.y, TownCell::Wall);
    // Back to front, so nearer pieces cover the ones behind.
    std::stable_sort(plan.walls.begin(), plan.walls.end(),
                     [](Vector2Int a, Vector2Int b) { return a.x + a.y > b.x + b.y; });

    if (auto it = layout.find("buildings"); it != layout.end() && it->is_array())
        for (const Json& b : *it) {
            TownPlan::Building building;
            building.name = Text(b, "name");
            // The footprint runs from x to x + size - 1, so on a grid 8 wide a building of size 3
            // fits at x 5 (5 + 3 = 8) but not at x 6.
            if (!b.is_object() || !ReadInt(b, "x", building.cell.x) || !ReadInt(b, "y", building.cell.y) ||
                !ReadInt(b, "size", building.size) || building.size < 1 || building.size > 8 ||
                building.cell.x < 0 || building.cell.y < 0 || building.cell.x + building.size > w ||
                building.cell.y + building.size > h) {
                Log::Error("map: the building {0} has no footprint inside the grid; skipped", b.dump());
                continue;
            }
            for (int32_t j = building.cell.y; j < building.cell.y + building.size; ++j)
                for (int32_t i = building.cell.x; i < building.cell.x + building.size; ++i)
                    plan.cells.Mark(i, j, TownCell::Building);
            // Without its picture it still stands in the way.
            building.sprite = sprite(Text(b, "sprite"), "building \"" + building.name + "\"");
            plan.buildings.push_back(std::move(building));
        }

    // The ground tile of every cell drawn as ground.
    const std::string tiles = Text(ground, "cells");
    // A wrong length is not fatal: missing characters give tile 0 and surplus ones are never read.
    if (tiles.size() != size_t(w) * size_t(h))
        Log::Error("map: the ground lists {0} cells for a {1} x {2} grid; the rest get the first tile",
                   int32_t(tiles.size()), w, h);
    plan.ground.assign(size_t(w) * size_t(h), -1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const TownCell kind = plan.cells.At(x, y);
            // Only a road or wall whose sprite exists leaves its cell without ground. If the
            // sprite is missing, the cell gets a ground tile instead of a hole; building cells get
            // one too.
            if ((kind == TownCell::Road && !plan.roadSprite.empty()) ||
                (kind == TownCell::Wall && !plan.wallSprite.empty()))
                continue;  // drawn by its own tile, which covers the cell
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            // One character per cell, row by row: on a grid 4 wide, cell (3, 2) reads character 2
            // * 4 + 3 = 11, and '2' there means tile 2. A character below '0' wraps to a large
            // number through uint8_t, so the next line turns it into 0 as well.
            size_t k = i < tiles.size() ? size_t(uint8_t(tiles[i] - '0')) : 0;
            if (k >= plan.groundSprites.size()) k = 0;
            if (tileOk[k]) plan.ground[i] = int8_t(k);
        }

    const Json& walker = Part(layout, "walker");
    // Any cell on the grid will do, even a blocked one. Both coordinates are reset on failure, as
    // x may already have been read when y fails.
    if (!ReadInt(walker, "x", plan.walker.x) || !ReadInt(walker, "y", plan.walker.y) ||
        plan.cells.At(plan.walker.x, plan.walker.y) == TownCell::Outside) {
        Log::Error("map: the walker's cell is not on the grid; it starts at (0, 0)");
        plan.walker = {0, 0};
    }
    // A speed outside the open range 0 to 100 is dropped without a log line, and the plan's
    // default stays.
    if (auto it = walker.find("speed"); it != walker.end() && it->is_number()) {
        const double v = it->get<double>();
        if (v > 0 && v < 100) plan.walkerSpeed = float(v);
    }
    // One facing stands for all eight: the pictures are made together.
    const std::string base = Text(walker, "sprite");
    if (!base.empty() && hasSprite(base + "0"))
        plan.walkerSprite = base;
    else
        Log::Error("map: the atlas has no sprite \"{0}0\"; the walker is not drawn", base);

    const Json& camera = Part(layout, "camera");
    // Both coordinates are needed; with either missing, the optional stays empty so that the
    // caller can tell no point was given.
    if (camera.contains("x") && camera["x"].is_number() && camera.contains("y") && camera["y"].is_number())
        plan.camera = engine::Vector2(camera["x"].get<float>(), camera["y"].get<float>());
    return plan;
}

}  // namespace TQ
