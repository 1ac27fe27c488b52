#pragma once
// Bezier: a quadratic curve sampled into a polyline (pathList) with the
// length of each sampled segment, walked by distance.
#include <cstdint>
#include <vector>

#include "engine/math/Vector.h"
#include "runtime/Object.h"

namespace BF {

class Bezier final : public rt::Instance {
public:
    // Sampling beyond this many segments is refused (logged) and clamped.
    static constexpr int32_t MaxSegments = 1 << 20;

    std::vector<engine::Vector3> pathList;
    std::vector<float> lengths;

    // Samples n = max(segmentNum, 3) segments (segmentNum below 4 gives 3):
    // pathList = startPos, Q(1/n) .. Q(n/n). Answers the summed 3D length.
    // More than MaxSegments is logged and clamped.
    float ResetPoint(int32_t segmentNum, const engine::Vector3& startPos, const engine::Vector3& controlPoint,
                     const engine::Vector3& endPos);
    // The control point lies `controlRate` of the way from start to end,
    // raised by offset_y.
    float ResetPoint(const engine::Vector3& startPos, const engine::Vector3& endPos, int32_t segmentNum,
                     float offset_y, float controlRate);
    // The point `distance` along the polyline and its segment's direction;
    // false with both zero past the end.
    bool GetPoint(float distance, engine::Vector3& point, engine::Vector3& dir) const;
    void Release();
};

}  // namespace BF
