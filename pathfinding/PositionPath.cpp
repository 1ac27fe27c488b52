/*
 * Samples a route of graph nodes by distance, using a length and unit direction stored for each
 * segment. The constructor takes only the nodes, so ResetLengthAndDir must run before GetPoint,
 * and again after points or a node's position changes. Reverse does this itself, and Clone copies
 * the finished values.
 */
#include "pathfinding/PositionPath.h"

#include <algorithm>
#include <cmath>

namespace BF {

using engine::Vector2;

void PositionPath::ResetLengthAndDir() {
    // Tests the size first because size() - 1 would wrap around on an empty list.
    const size_t n = points.size() < 2 ? 0 : points.size() - 1;
    dirs.assign(n, Vector2::zero());
    lengths.assign(n, 0.0f);
    totalDis = 0;
    for (size_t i = 0; i < n; ++i) {
        const Vector2 v = Vector2(points[i + 1]->position) - Vector2(points[i]->position);
        const float length = v.magnitude();
        lengths[i] = length;
        dirs[i] = length > 0 ? v / length : Vector2::zero();
        totalDis += length;
    }
}

// The copy has its own lists but shares the nodes, so moving a node affects both paths.
std::unique_ptr<PositionPath> PositionPath::Clone() const {
    auto copy = std::make_unique<PositionPath>(points);
    copy->dirs = dirs;
    copy->lengths = lengths;
    copy->totalDis = totalDis;
    return copy;
}

void PositionPath::Reverse() {
    std::reverse(points.begin(), points.end());
    // Directions change sign as well as order, so they are rebuilt, not just reversed.
    ResetLengthAndDir();
}

void PositionPath::Release() {
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<std::shared_ptr<PositionNode>>().swap(points);
    std::vector<Vector2>().swap(dirs);
    std::vector<float>().swap(lengths);
    totalDis = 0;
}

bool PositionPath::GetPoint(float distance, const std::function<bool(int32_t)>& isContinue, Vector2& point,
                            Vector2& dir) const {
    auto goOn = [&](int32_t i) { return !isContinue || isContinue(i); };
    float before = 0;
    const size_t n = std::min(lengths.size(), points.empty() ? size_t(0) : points.size() - 1);
    for (size_t i = 0; i < n; ++i) {
        const float sum = before + lengths[i];
        if (distance <= sum) {
            if (!goOn(int32_t(i + 1))) {
                point = dir = Vector2::zero();
                return false;
            }
            dir = dirs[i];
            point = Vector2(points[i]->position) + dir * (distance - before);
            return false;
        }
        before = sum;
    }
    // On an empty path the callback is asked about index -1.
    if (!goOn(int32_t(points.size()) - 1)) {
        point = dir = Vector2::zero();
        return false;
    }
    dir = dirs.empty() ? Vector2::zero() : dirs.back();
    point = points.empty() ? Vector2::zero() : Vector2(points.back()->position);
    return true;
}

}  // namespace BF
