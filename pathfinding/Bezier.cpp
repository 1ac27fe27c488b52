/*
 * Samples a curve into points and segment lengths, then finds positions on it by distance.
 * ResetPoint must fill both lists before GetPoint can succeed; lengths[i] belongs to the segment
 * from pathList[i] to pathList[i + 1]. Each reset replaces the earlier samples.
 */
#include "pathfinding/Bezier.h"

#include "core/log/Log.h"
#include "pathfinding/BezierUtil.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

using engine::Vector3;

float Bezier::ResetPoint(int32_t segmentNum, const Vector3& startPos, const Vector3& controlPoint,
                         const Vector3& endPos) {
    int32_t n = segmentNum < 4 ? 3 : segmentNum;
    if (n > MaxSegments) {
        Log::Error("Bezier.ResetPoint: {0} segments asked, {1} sampled", segmentNum, MaxSegments);
        n = MaxSegments;
    }
    pathList.clear();
    lengths.clear();
    pathList.reserve(size_t(n) + 1);
    lengths.reserve(size_t(n));
    pathList.push_back(startPos);
    float total = 0;
    for (int32_t i = 1; i <= n; ++i) {
        // At i = n the parameter is exactly 1, so the last sample is taken at the curve's end.
        const Vector3 q =
            BezierUtil::CalculateCubicBezierPoint(float(i) / float(n), startPos, controlPoint, endPos);
        const float length = Vector3::Distance(pathList.back(), q);
        pathList.push_back(q);
        lengths.push_back(length);
        total += length;
    }
    return total;
}

float Bezier::ResetPoint(const Vector3& startPos, const Vector3& endPos, int32_t segmentNum, float offset_y,
                         float controlRate) {
    const Vector3 delta = endPos - startPos;
    // From (0, 0, 0) to (10, 0, 0) with rate 0.5 and offset 2 the control point is (5, 2, 0).
    const Vector3 control =
        startPos + delta.normalized() * (delta.magnitude() * controlRate) + Vector3(0, offset_y, 0);
    return ResetPoint(segmentNum, startPos, control, endPos);
}

bool Bezier::GetPoint(float distance, Vector3& point, Vector3& dir) const {
    float before = 0;
    // Both lists are public and may disagree in size, so the smaller segment count wins; the empty
    // check keeps size() - 1 from wrapping.
    const size_t segments =
        lengths.size() < pathList.size() ? lengths.size() : (pathList.empty() ? 0 : pathList.size() - 1);
    for (size_t i = 0; i < segments; ++i) {
        const float sum = before + lengths[i];
        // With lengths 3, 4, 5 a distance of 5 stops in the second segment, 2 past pathList[1]. A
        // distance on a joint takes the earlier segment's direction, and a negative one extends
        // the first segment backwards.
        if (distance <= sum) {
            dir = (pathList[i + 1] - pathList[i]).normalized();
            point = pathList[i] + dir * (distance - before);
            return true;
        }
        before = sum;
    }
    point = Vector3::zero();
    dir = Vector3::zero();
    return false;
}

void Bezier::Release() {
    // Swapping with an empty vector gives up the storage, which clear() would keep as capacity.
    std::vector<Vector3>().swap(pathList);
    std::vector<float>().swap(lengths);
}

DURU_REGISTER_TYPES(RegisterBezier) {
    // Both overloads share one registered name, so the parameter types must be spelled out to
    // select each member function.
    rt::Class<Bezier>(m, "BF.Bezier")
        .Method("ResetPoint",
                rt::Overload<int32_t, const Vector3&, const Vector3&, const Vector3&>(&Bezier::ResetPoint))
        .Method("ResetPoint",
                rt::Overload<const Vector3&, const Vector3&, int32_t, float, float>(&Bezier::ResetPoint))
        .Method("Release", &Bezier::Release);
}

}  // namespace BF
