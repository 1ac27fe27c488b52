#pragma once
// BezierUtil: control points and samples of quadratic curves for curve
// movers, and a normal-distributed random pair. Random numbers come from the
// engine's seedable source.
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/math/Vector.h"

namespace BF {

class BezierUtil {
public:
    // A random point around the planar midpoint (z = 0), at an angle in
    // [−π, π] and a radius in [0, min(distance / 2, 100)].
    static engine::Vector3 GetControlPoint(const engine::Vector3& startPoint,
                                           const engine::Vector3& targetPoint);
    // `count` points Q(i / count), i = 1..count, around one random control
    // point; z is Q's z when IsWorld, else startPoint.z. None for count < 1;
    // a count beyond Bezier::MaxSegments is logged and clamped.
    static std::vector<engine::Vector3> GetBezierList(const engine::Vector3& startPoint,
                                                      const engine::Vector3& targetPoint, int32_t count,
                                                      bool IsWorld);
    // A control point `lineSegment` of the way along, raised by
    // distance × lineSegment × tan(angle) (angle in radians); the signs are
    // the established ones (x mirrored for a rising start, y shifted by 2x).
    static engine::Vector3 GetRandomControlPoint(const engine::Vector3& startPoint,
                                                 const engine::Vector3& targetPoint, float lineSegment,
                                                 float angle);
    // (1 − t)²·p0 + 2(1 − t)t·p1 + t²·p2.
    static engine::Vector3 CalculateCubicBezierPoint(float t, const engine::Vector3& p0,
                                                     const engine::Vector3& p1, const engine::Vector3& p2);
    // Two normal samples of mean m and standard deviation n. u1 is drawn
    // from (0, 1], so the logarithm stays finite.
    static std::pair<float, float> BoxMuller(float m, float n);
    // The same transform over given uniforms (u1 in (0, 1], u2 in [0, 1]).
    static std::pair<float, float> BoxMuller(float m, float n, float u1, float u2);
};

}  // namespace BF
