#pragma once
// Shared direction tables and the ring scan that moves a blocked cell to the
// nearest walkable one.
#include <array>
#include <cstdint>

#include "astar/IPathData.h"
#include "astar/IPathFinder.h"
#include "astar/Point2D.h"

namespace AStar {

class Help {
public:
    // The four straight steps, then the four diagonals; the order decides
    // which of several equal routes a search finds.
    static constexpr std::array<std::array<int8_t, 2>, 8> Rect8Rows{
        {{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}}};
    static constexpr DirectionTable Rect8{Rect8Rows};

    // Visits the square rings of radius 1..rings around (x0, y0), ring by
    // ring: the four axis cells, the top row (left of the axis, then right),
    // the bottom row likewise, the left column (above the axis, then below),
    // the right column likewise. Stops the whole scan when visit answers
    // false. Coordinates are not clipped: the visitor passes over cells
    // outside its grid. Keeps no state between calls.
    template <class Visit>
    static void ForEachRect(int32_t x0, int32_t y0, int32_t rings, Visit&& visit) {
        const int64_t cx = x0, cy = y0;
        for (int64_t r = 1; r <= rings; ++r) {
            if (!Cell(visit, cx, cy - r) || !Cell(visit, cx, cy + r) || !Cell(visit, cx - r, cy) ||
                !Cell(visit, cx + r, cy))
                return;
            for (const int64_t y : {cy - r, cy + r}) {
                for (int64_t x = cx - r; x < cx; ++x)
                    if (!Cell(visit, x, y)) return;
                for (int64_t x = cx + 1; x <= cx + r; ++x)
                    if (!Cell(visit, x, y)) return;
            }
            for (const int64_t x : {cx - r, cx + r}) {
                for (int64_t y = cy - r + 1; y < cy; ++y)
                    if (!Cell(visit, x, y)) return;
                for (int64_t y = cy + 1; y <= cy + r - 1; ++y)
                    if (!Cell(visit, x, y)) return;
            }
        }
    }

    // True when `point` is walkable, or after moving it to the first cell of
    // cost exactly 1 inside the grid that the ring scan meets; false (point
    // unchanged) when no ring up to `rings` holds one. Reads only cells
    // inside the grid.
    static bool GetNearWalker(const IPathData& grid, Point2D& point, int32_t rings);

private:
    // Cells whose coordinates leave int32 are passed over like any other
    // cell outside the grid.
    template <class Visit>
    static bool Cell(Visit& visit, int64_t x, int64_t y) {
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return true;
        return visit(static_cast<int32_t>(x), static_cast<int32_t>(y));
    }
};

}  // namespace AStar
