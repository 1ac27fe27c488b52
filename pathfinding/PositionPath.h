#pragma once
// PositionPath: a route of graph nodes as a polyline a mover samples by
// distance, with the planar length and direction of each segment. A
// zero-length segment has direction (0, 0).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/math/Vector.h"
#include "pathfinding/PositionNode.h"

namespace BF {

class PositionPath {
public:
    // The nodes are shared with their graph's map; a map that is dropped
    // clears their links but the nodes (index, position) stay readable.
    std::vector<std::shared_ptr<PositionNode>> points;
    std::vector<engine::Vector2> dirs;
    std::vector<float> lengths;
    float totalDis = 0;

    PositionPath() = default;
    explicit PositionPath(std::vector<std::shared_ptr<PositionNode>> nodes) : points(std::move(nodes)) {}

    void ResetLengthAndDir();
    std::unique_ptr<PositionPath> Clone() const;
    void Reverse();
    // The last node, or null for an empty path.
    PositionNode* GetLastPoint() const { return points.empty() ? nullptr : points.back().get(); }
    void Release();
    // The point `distance` along the path and its direction. Answers true
    // only past the end (point = the last node, dir = the last direction).
    // `isContinue(i)` is asked for the node the point heads to (i + 1 on
    // segment i, the last index past the end); false gives (0, 0) for both
    // and false. A null function always continues.
    bool GetPoint(float distance, const std::function<bool(int32_t)>& isContinue, engine::Vector2& point,
                  engine::Vector2& dir) const;

    template <class T>
    static std::vector<T> Copy(const std::vector<T>& array) {
        return array;
    }
};

}  // namespace BF
