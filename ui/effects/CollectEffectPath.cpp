/*
 * Builds the curves the icons fly along in two stages: GetPathSet draws fractions and offsets, and
 * GetPathByPathSet applies them to a start and an end. A kept set can thus be applied again to a
 * moved end without new random draws. The kinds differ only in GetPathSet; the base class calls it
 * with indexes from 0 upward, and the normal path relies on index 0 coming first to draw a new
 * curve.
 */
#include "ui/effects/CollectEffectPath.h"

#include <algorithm>
#include <cmath>

#include "engine/math/Random.h"

namespace BF {

using engine::Vector3;

PathSet CollectEffectPath::GetPathSet(Vector3, Vector3, int32_t) {
    return {};
}

Vector3 CollectEffectPath::CalculatePoint(Vector3 start, Vector3 end, float dist, float xOffset,
                                          float yOffset) {
    // From (0, 0) to (100, 0), dist 0.5 with offsets (0, -40) gives (50, -40, 0). dist is not
    // clamped, so 1.05 lies past the end.
    return {start.x + (end.x - start.x) * dist + xOffset, start.y + (end.y - start.y) * dist + yOffset, 0};
}

Vector3 CollectEffectPath::RandomPointSet(Vector3 start, Vector3 end, float dist, float minOffset,
                                          float maxOffset, bool isRelativePath) {
    const engine::Vector2 n = engine::Vector2(end.y - start.y, -(end.x - start.x)).normalized();
    // When minOffset is the larger one, both bounds equal maxOffset and nothing is left to chance:
    // -0.4 and -0.5 give exactly -0.5, while 0.4 and 0.5 give a value between them.
    float lo = std::min(minOffset, maxOffset), hi = maxOffset;
    if (isRelativePath) {
        const float d = engine::Vector2::Distance({start.x, start.y}, {end.x, end.y});
        lo *= d;
        hi *= d;
    }
    const float r = engine::Random::Range(lo, hi);
    return {dist, n.x * r, n.y * r};
}

PathPoints CollectEffectPath::GetPathByPathSet(Vector3 startPos, Vector3 endPos, const PathSet& pathSet) {
    PathPoints points;
    points.reserve(pathSet.size());
    for (const Vector3& e : pathSet) points.push_back(CalculatePoint(startPos, endPos, e.x, e.y, e.z));
    return points;
}

PathPoints CollectEffectPath::GetPath(Vector3 startPos, Vector3 endPos, int32_t index) {
    return GetPathByPathSet(startPos, endPos, GetPathSet(startPos, endPos, index));
}

std::vector<PathPoints> CollectEffectPath::GetPaths(Vector3 startPos, Vector3 endPos, int32_t count) {
    std::vector<PathPoints> out;
    for (int32_t i = 0; i < count; ++i) out.push_back(GetPath(startPos, endPos, i));
    return out;
}

std::vector<PathSet> CollectEffectPath::GetPathSets(Vector3 startPos, Vector3 endPos, int32_t count) {
    std::vector<PathSet> out;
    for (int32_t i = 0; i < count; ++i) out.push_back(GetPathSet(startPos, endPos, i));
    return out;
}

void CollectEffectNormalPath::UpdateNormalPathSet() {
    // The sign picks the side of the line on which the curve bends.
    const float s = engine::Random::Range(0.0f, 2.0f) < 1 ? -1.0f : 1.0f;
    const float u1 = engine::Random::Range(-0.1f, 0.1f), u2 = engine::Random::Range(-0.1f, 0.1f);
    // These entries are (fraction, min offset, max offset), not yet the (t, dx, dy) of a finished
    // set. The third point lies at 0.9 to 1.1 of the way, so a curve may run past the end before
    // it settles there.
    normalPathSet = {{0, 0, 0}, {0.5f, 0.4f * s, 0.5f * s}, {1 + u1, u2, 0}, {1, 0, 0}};
}

PathSet CollectEffectNormalPath::GetPathSet(Vector3 startPos, Vector3 endPos, int32_t index) {
    if (index == 0 || normalPathSet.empty()) UpdateNormalPathSet();
    PathSet set = normalPathSet;
    const size_t length = set.size();
    if (index != 0)
        for (size_t j = 1; j + 1 < length; ++j) {
            const float p = engine::Random::Range(-0.2f, 0.2f), q = engine::Random::Range(-0.2f, 0.2f);
            const float k = std::clamp(1.0f - float(j) / float(length), 0.0f, 1.0f) * 1.2f;
            set[j] = set[j] + Vector3(p, q, 0) * k;
        }
    // Turns each range into a real offset, scaled by the distance; the end entries have a zero
    // range and stay on the line.
    for (Vector3& e : set) e = RandomPointSet(startPos, endPos, e.x, e.y, e.z, true);
    return set;
}

PathSet CollectEffectExpPath::GetPathSet(Vector3 startPos, Vector3 endPos, int32_t index) {
    static constexpr float bends[6] = {0.05f, -0.05f, 0.15f, -0.15f, 0.25f, -0.25f};
    // The upper bound is not drawn, so the result is a valid index from 0 to 5.
    if (index < 0 || index >= 6) index = engine::Random::Range(0, 6);
    const float c = bends[index];
    // Equal bounds make the bend exact: 0.15 over a distance of 200 puts the midpoint 30 units
    // aside.
    PathSet set = {{0, 0, 0}, {0.5f, c, c}, {1, 0, 0}};
    for (Vector3& e : set) e = RandomPointSet(startPos, endPos, e.x, e.y, e.z, true);
    return set;
}

PathSet CollectEffectGatherPath::GetPathSet(Vector3, Vector3, int32_t index) {
    PathSet set = {{0, 0, 0}};
    if (index != 0) {
        const float u1 = engine::Random::Range(-0.3f, 0.3f), u2 = engine::Random::Range(-0.3f, 0.3f);
        // Normalising leaves only a direction, so the side point is 0.3 units off whatever was
        // drawn. The offset skips RandomPointSet and so does not grow with the distance.
        const Vector3 n = Vector3(0, u1, u2).normalized();
        set.push_back({0.2f, 0.3f * n.y, 0.3f * n.z});
    }
    set.push_back({1, 0, 0});
    return set;
}

CollectEffectNormalPath& CollectEffectPathTools::defaultPath() {
    static CollectEffectNormalPath path;
    return path;
}

CollectEffectPath& CollectEffectPathTools::GetEffectPathByPathType(PathType pathType) {
    static CollectEffectExpPath exp;
    static CollectEffectGatherPath gather;
    switch (pathType) {
        case PathType::WorkerExp:
            return exp;
        case PathType::GatherResource:
            return gather;
        // None and Normal both end here.
        default:
            return defaultPath();
    }
}

std::vector<PathPoints> CollectEffectPathTools::GetPaths(Vector3 startPos, Vector3 endPos, int32_t Count,
                                                         PathType pathType) {
    return GetEffectPathByPathType(pathType).GetPaths(startPos, endPos, Count);
}

std::vector<PathSet> CollectEffectPathTools::GetPathsSet(Vector3 startPos, Vector3 endPos, int32_t Count,
                                                         PathType pathType) {
    return GetEffectPathByPathType(pathType).GetPathSets(startPos, endPos, Count);
}

PathPoints CollectEffectPathTools::UpdatePathsByPathSet(Vector3 startPos, Vector3 endPos,
                                                        const PathSet& pathSet, PathType pathType) {
    // pathType does not change the result, since GetPathByPathSet is static and shared by the
    // kinds.
    return GetEffectPathByPathType(pathType).GetPathByPathSet(startPos, endPos, pathSet);
}

}  // namespace BF
