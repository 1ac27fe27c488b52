/*
 * Searches the town's cells for a route and converts between them and the finer walking grid.
 * TownCells keeps two tables in step: the kind of each cell, and a square of costs that CostView
 * hands to the path finder. One path runs the finder here and falls back to a straight pair of
 * cells; the other builds a walking layer for an outside search and reads its answer back into
 * town cells. Both end in a TownWalk.
 */
#include "TownRoute.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "astar/PathFinderFast.h"
#include "grids/diamond/DimaondGridData.h"

namespace TQ {

namespace {

using engine::Vector2;
using engine::Vector2Int;

// The cost grid as the finder reads it.
class CostView final : public AStar::IPathData {
public:
    // Holds a reference, so the cells must outlive the view and must not be resized while a finder
    // reads it.
    explicit CostView(const TownCells& c) : cells_(c) {}
    int32_t x() const override { return cells_.side; }
    int32_t y() const override { return cells_.side; }
    uint8_t operator()(int32_t x, int32_t y) const override {
        return cells_.costs[size_t(y) * size_t(cells_.side) + size_t(x)];
    }
    const uint8_t* Cells() const override { return cells_.costs.data(); }

private:
    const TownCells& cells_;
};

// Side steps only, so a route from this finder never cuts a corner between two blocked cells.
constexpr std::array<std::array<int8_t, 2>, 4> kSides{{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}};

}  // namespace

void TownCells::Resize(int32_t w, int32_t h) {
    width = w;
    height = h;
    // A 20 x 12 town gets a side of 32. The square's cells beyond the town keep cost 0, which
    // blocks them, so the search cannot leave the town.
    side = 1;
    while (side < std::max(w, h)) side <<= 1;
    kinds.assign(size_t(w) * size_t(h), uint8_t(TownCell::Ground));
    costs.assign(size_t(side) * size_t(side), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) costs[size_t(y) * size_t(side) + size_t(x)] = 1;
}

// The one place that changes a cell after Resize; writing both tables together keeps the search in
// line with what At answers.
void TownCells::Mark(int32_t x, int32_t y, TownCell kind) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    kinds[size_t(y) * size_t(width) + size_t(x)] = uint8_t(kind);
    const bool open = kind == TownCell::Ground || kind == TownCell::Road;
    costs[size_t(y) * size_t(side) + size_t(x)] = open ? 1 : 0;
}

std::vector<Vector2Int> FindTownRoute(const TownCells& cells, Vector2Int start, Vector2Int end,
                                      int32_t limit) {
    std::vector<Vector2Int> route;
    if (cells.side <= 0 || cells.At(start.x, start.y) == TownCell::Outside ||
        cells.At(end.x, end.y) == TownCell::Outside)
        return route;
    // Answered without the finder: a tap on the walker's own cell is a route of one cell, not a
    // failure.
    if (start == end) return {end};
    CostView view(cells);
    AStar::PathFinderFast finder(&view);
    finder.Direction(AStar::DirectionTable(kSides));
    finder.SearchLimit(limit);
    const std::vector<AStar::PathFinderNode>* nodes =
        finder.FindPath(AStar::Point2D(start.x, start.y), AStar::Point2D(end.x, end.y));
    if (!nodes || nodes->empty()) return route;
    // The finder lists the route from its end back to its start.
    for (auto it = nodes->rbegin(); it != nodes->rend(); ++it) route.push_back({it->X, it->Y});
    // Callers rely on the start being first, so it is added if the finder's list lacks it.
    if (route.front() != start) route.insert(route.begin(), start);
    return route;
}

// An end off the grid also gives an empty route, and so the straight pair.
TownWalk RouteOrStraight(const TownCells& cells, Vector2Int start, Vector2Int end, int32_t limit) {
    TownWalk walk;
    walk.cells = FindTownRoute(cells, start, end, limit);
    if (walk.cells.empty()) {
        walk.cells = {start, end};
        walk.straight = true;
    }
    return walk;
}

// Town cell (3, 2) opens walking cells 6 to 7 across and 4 to 5 down; the rest stay closed from
// SetAllFalse.
rt::Ref<BF::IDiamondGrid> TownWalkLayer(const TownCells& cells) {
    auto walk = rt::New<BF::DimaondGridData::Grid>(cells.width * 2, cells.height * 2);
    walk->multiple = 2;
    walk->SetAllFalse();
    for (int32_t y = 0; y < cells.height; ++y)
        for (int32_t x = 0; x < cells.width; ++x) {
            const TownCell k = cells.At(x, y);
            if (k == TownCell::Ground || k == TownCell::Road) walk->Set(x * 2, y * 2, 2, 2, true);
        }
    return walk;
}

TownWalk TownWalkOf(const TownCells& cells, const std::vector<Vector2Int>& walking) {
    TownWalk walk;
    if (walking.empty()) return walk;
    auto open = [&](Vector2Int c) {
        const TownCell k = cells.At(c.x, c.y);
        return k == TownCell::Ground || k == TownCell::Road;
    };
    // Undoes the doubling: walking cells 6 and 7 both give 3. The shift keeps -1 negative, where a
    // division would make it 0, a real cell.
    auto townCell = [](Vector2Int w) { return Vector2Int(w.x >> 1, w.y >> 1); };
    auto sign = [](int32_t v) { return (v > 0) - (v < 0); };
    bool crosses = false;
    auto add = [&](Vector2Int c) {
        if (!walk.cells.empty()) {
            const Vector2Int last = walk.cells.back();
            // Neighbouring walking cells often share a town cell, which is listed once.
            if (c == last) return;
            const int32_t sx = sign(c.x - last.x), sy = sign(c.y - last.y);
            if (sx != 0 && sy != 0) {
                // From (2, 2) to (3, 3) it goes by (3, 2) if that is open, else by (2, 3); if
                // neither is, the answer counts as crossing.
                const Vector2Int side = open({last.x + sx, last.y}) ? Vector2Int(last.x + sx, last.y)
                                                                    : Vector2Int(last.x, last.y + sy);
                crosses = crosses || !open(side);
                walk.cells.push_back(side);
            }
        }
        // The start may be where the walker stands on a blocked cell (the
        // task's search leaves it for the nearest open one).
        crosses = crosses || (!walk.cells.empty() && !open(c));
        walk.cells.push_back(c);
    };
    // The answer's points are the corners of straight and diagonal runs of
    // walking cells; every walking cell between two of them is visited.
    Vector2Int at = walking.front();
    add(townCell(at));
    for (size_t i = 1; i < walking.size() && !crosses; ++i) {
        const Vector2Int to = walking[i];
        if (to.x < 0 || to.y < 0 || at.x < 0 || at.y < 0) {
            crosses = true;
            break;
        }
        while (at != to) {
            // Moves one cell on each axis that still differs, so a diagonal run from (4, 4) to (7,
            // 7) visits (5, 5) and (6, 6), and the loop ends exactly on the corner.
            at = {at.x + sign(to.x - at.x), at.y + sign(to.y - at.y)};
            add(townCell(at));
        }
    }
    // The cells gathered so far are thrown away, as a partly followed route would stop at the
    // obstacle.
    if (crosses) {
        walk.cells = {townCell(walking.front()), townCell(walking.back())};
        walk.straight = true;
    }
    return walk;
}

// Rounds the angle to the nearest eighth of a turn. A step of (0, -1) gives -2, which the last
// line wraps to 6; a zero step has no angle and gives 0, the same as east.
int32_t FacingOf(Vector2 step) {
    if (step.x == 0 && step.y == 0) return 0;
    const double a = std::atan2(double(step.y), double(step.x));
    const int32_t f = int32_t(std::lround(a / (3.14159265358979 / 4)));
    return ((f % 8) + 8) % 8;
}

}  // namespace TQ
