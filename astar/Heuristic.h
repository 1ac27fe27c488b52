#pragma once
// The finders' estimate of the cost from a cell to the end.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "astar/PathFinderNode.h"

namespace AStar::detail {

// Truncates toward zero; values beyond int32 saturate instead of wrapping.
inline int32_t Truncate(double v) {
    if (!(v < 2147483647.0)) return INT32_MAX;
    if (v < -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

inline int32_t Saturate(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// dx, dy: distances (>= 0) from the cell to the end; e: the estimate factor.
inline int32_t Heuristic(HeuristicFormula formula, int32_t e, int32_t dx, int32_t dy) {
    const int64_t x = dx, y = dy, k = e;
    switch (formula) {
        case HeuristicFormula::MaxDXDY:
            return Saturate(k * (x > y ? x : y));
        case HeuristicFormula::DiagonalShortCut: {
            const int64_t m = x < y ? x : y;
            return Saturate(2 * k * m + k * (x + y - 2 * m));
        }
        case HeuristicFormula::Euclidean:
            return Truncate(double(e) * std::sqrt(double(x * x + y * y)));
        case HeuristicFormula::EuclideanNoSQR:
            return Truncate(double(e) * double(x * x + y * y));
        case HeuristicFormula::Custom1: {
            const int64_t o = std::llabs(x - y);
            const int64_t d = std::llabs(((x + y) - o) / 2);
            return Saturate(k * (d + o + x + y));
        }
        case HeuristicFormula::Manhattan:
        default:
            return Saturate(k * (x + y));
    }
}

// The tie-breaking nudge: the cross product of (cell - end) and (start - end),
// taken at the expanded cell, a thousandth of it added and truncated.
inline int32_t TieBreak(int32_t h, int32_t cellX, int32_t cellY, int32_t startX, int32_t startY, int32_t endX,
                        int32_t endY) {
    const int64_t dx1 = int64_t(cellX) - endX, dy1 = int64_t(cellY) - endY;
    const int64_t dx2 = int64_t(startX) - endX, dy2 = int64_t(startY) - endY;
    const int64_t cross = std::llabs(dx1 * dy2 - dx2 * dy1);
    return Truncate(double(h) + double(cross) * 0.001);
}

}  // namespace AStar::detail
