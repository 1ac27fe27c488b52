/*
 * Evaluates quadratic curves given by a start, one control point and a target, and turns uniform
 * random numbers into normally distributed pairs. GetBezierList takes one control point from
 * GetControlPoint and feeds it to CalculateCubicBezierPoint at evenly spaced parameters. The
 * functions keep no state of their own, but the random ones advance the shared source, so the
 * number and order of draws decide what a seeded run produces.
 */
#include "pathfinding/BezierUtil.h"

#include <algorithm>
#include <cmath>

#include "core/log/Log.h"
#include "engine/math/Mathf.h"
#include "engine/math/Random.h"
#include "pathfinding/Bezier.h"
#include "runtime/Builder.h"
#include "runtime/Collections.h"
#include "runtime/Registry.h"

namespace BF {

using engine::Random;
using engine::Vector3;

Vector3 BezierUtil::GetControlPoint(const Vector3& startPoint, const Vector3& targetPoint) {
    const float mx = (startPoint.x + targetPoint.x) * 0.5f;
    const float my = (startPoint.y + targetPoint.y) * 0.5f;
    const float d = Vector3::Distance(startPoint, targetPoint);
    const float angle = Random::Range(-engine::Mathf::PI, engine::Mathf::PI);
    // The cap follows the distance: points 60 apart allow a radius up to 30, points 500 apart stop
    // at 100. Angle is drawn before radius; swapping the two would change seeded results.
    const float radius = Random::Range(0.0f, std::min(d * 0.5f, 100.0f));
    return {mx + radius * static_cast<float>(std::cos(double(angle))),
            my + radius * static_cast<float>(std::sin(double(angle))), 0.0f};
}

std::vector<Vector3> BezierUtil::GetBezierList(const Vector3& startPoint, const Vector3& targetPoint,
                                               int32_t count, bool IsWorld) {
    std::vector<Vector3> out;
    if (count < 1) return out;
    if (count > Bezier::MaxSegments) {
        Log::Error("BezierUtil.GetBezierList: {0} points asked, {1} made", count, Bezier::MaxSegments);
        count = Bezier::MaxSegments;
    }
    // Drawn once, outside the loop, so that all samples lie on the same curve.
    const Vector3 control = GetControlPoint(startPoint, targetPoint);
    out.reserve(size_t(count));
    // Starting at 1 leaves out the start point and ends on the target: a count of 4 samples t =
    // 0.25, 0.5, 0.75 and 1.
    for (int32_t i = 1; i <= count; ++i) {
        Vector3 q = CalculateCubicBezierPoint(float(i) / float(count), startPoint, control, targetPoint);
        // The control point has z = 0, so between two ends at z = 10 the curve dips to z = 5 at t
        // = 0.5; this keeps the samples level.
        if (!IsWorld) q.z = startPoint.z;
        out.push_back(q);
    }
    return out;
}

Vector3 BezierUtil::GetRandomControlPoint(const Vector3& startPoint, const Vector3& targetPoint,
                                          float lineSegment, float angle) {
    const Vector3 v = startPoint + (targetPoint - startPoint) * lineSegment;
    const float d = Vector3::Distance(startPoint, targetPoint);
    // For a distance of 10, a lineSegment of 0.5 and an angle of π/4, h is 5, and each axis is
    // then offset by h / √2, about 3.54.
    const float h = d * lineSegment * static_cast<float>(std::tan(double(angle)));
    const float x = startPoint.x < targetPoint.x ? h * 1.4142135f * 0.5f - v.x : v.x + h * 1.4142135f * 0.5f;
    const float y0 = startPoint.y < targetPoint.y ? v.y + 2.0f * v.x : v.y;
    const float y = y0 + h * -1.4142135f * 0.5f;
    return {x, y, 0.0f};
}

Vector3 BezierUtil::CalculateCubicBezierPoint(float t, const Vector3& p0, const Vector3& p1,
                                              const Vector3& p2) {
    const float u = 1.0f - t;
    const float tt = t * t;
    const float uu = u * u;
    Vector3 p = p0 * uu;
    p = p + p1 * (2.0f * u * t);
    p = p + p2 * tt;
    return p;
}

std::pair<float, float> BezierUtil::BoxMuller(float m, float n) {
    // (k + 1) / 2^23 for k in [0, 2^23): uniform over (0, 1].
    const float u1 = static_cast<float>((Random::NextUInt() & 0x7FFFFFu) + 1u) / 8388608.0f;
    // Drawn in its own statement after u1, because C++ leaves the evaluation order of call
    // arguments open.
    const float u2 = Random::value();
    return BoxMuller(m, n, u1, u2);
}

std::pair<float, float> BezierUtil::BoxMuller(float m, float n, float u1, float u2) {
    // u1 = 1 gives r = 0, so both samples equal m; the smallest drawn u1, 2^-23, gives r of about
    // 5.65, which bounds the spread to 5.65 n.
    const float r = static_cast<float>(std::sqrt(-2.0 * std::log(double(u1))));
    const float theta = 2.0f * engine::Mathf::PI * u2;
    return {r * static_cast<float>(std::cos(double(theta))) * n + m,
            r * static_cast<float>(std::sin(double(theta))) * n + m};
}

namespace {
// The points as a runtime list, for hot code.
rt::ListOf<engine::Vector3> BezierListByName(engine::Vector3 startPoint, engine::Vector3 targetPoint, int32_t count,
                                             bool isWorld) {
    auto list = rt::ListOf<engine::Vector3>::New();
    for (const engine::Vector3& p : BezierUtil::GetBezierList(startPoint, targetPoint, count, isWorld)) list.Add(p);
    return list;
}
}  // namespace

DURU_REGISTER_TYPES(RegisterBezierUtil) {
    rt::Class<BezierUtil> c(m, "BF.BezierUtil");
    c.Static();
    // GetBezierList is bound to the wrapper above, so callers by name receive a runtime list
    // instead of a std::vector.
    c.StaticMethod("GetControlPoint", &BezierUtil::GetControlPoint)
        .StaticMethod("GetBezierList", &BezierListByName)
        .StaticMethod("GetRandomControlPoint", &BezierUtil::GetRandomControlPoint)
        .StaticMethod("CalculateCubicBezierPoint", &BezierUtil::CalculateCubicBezierPoint);
}

}  // namespace BF
