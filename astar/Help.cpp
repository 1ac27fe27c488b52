/*
 * Tests the given point first, then lets ForEachRect offer the cells around it to a lambda that
 * stops the scan at the first match.
 */
#include "astar/Help.h"

namespace AStar {

bool Help::GetNearWalker(const IPathData& grid, Point2D& point, int32_t rings) {
    const int32_t width = grid.x(), height = grid.y();
    auto inside = [&](int32_t x, int32_t y) { return x >= 0 && x < width && y >= 0 && y < height; };
    // The point itself passes with any nonzero cost, while a ring cell must cost exactly 1.
    if (inside(point.X, point.Y) && grid(point.X, point.Y) != 0) return true;
    bool found = false;
    Point2D hit;
    ForEachRect(point.X, point.Y, rings, [&](int32_t x, int32_t y) {
        if (!inside(x, y) || grid(x, y) != 1) return true;
        hit = {x, y};
        found = true;
        return false;
    });
    if (found) point = hit;
    return found;
}

}  // namespace AStar
