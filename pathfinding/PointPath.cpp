/*
 * Keeps a 2D polyline in points and the length of each segment in lengths, and turns a distance
 * along it into a position and heading. Init fills points from a tween path, and ResetLength then
 * derives lengths and totalDis, which the queries walk from the start. Code that edits points
 * directly must call ResetLength before asking anything by distance. GetOrCreate and Free bracket
 * a path's time outside the pool, and sLive counts the paths in between.
 */
#include "pathfinding/PointPath.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "anim/Path.h"
#include "core/log/Log.h"
#include "runtime/Builder.h"
#include "runtime/Format.h"

namespace BF {

PointPath* PointPath::GetOrCreate() {
    PointPath* p = Take();
    p->AddRef();
    sLive.fetch_add(1, std::memory_order_acq_rel);
    return p;
}

void PointPath::Init(TweenPath* tweenPath, bool isWorld) {
    if (tweenPath != nullptr && tweenPath->path) {
        // Points already held stay in front; first marks where the new ones begin, so only those
        // are converted to world form and earlier ones are not transformed twice.
        const size_t first = points.size();
        tweenPath->path->GetAllPoints(points);
        if (isWorld) {
            for (size_t i = first; i < points.size(); ++i) {
                const engine::Vector3 w = tweenPath->localPointToWorld({points[i].x, points[i].y, 0});
                points[i] = {w.x, w.y};
            }
        }
    }
    ResetLength();
}

void PointPath::ResetLength() {
    lengths.clear();
    totalDis = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        const float d = (points[i] - points[i - 1]).magnitude();
        lengths.push_back(d);
        totalDis += d;
    }
}

void PointPath::LogEmpty(size_t count) {
    Log::Error("PointPath points count {0}", int32_t(count));
}

bool PointPath::GetPoint(float distance, int32_t& index, engine::Vector2& point, engine::Vector2& dir) const {
    index = -1;
    float before = 0;
    for (size_t i = 0; i < lengths.size() && i + 1 < points.size(); ++i) {
        const float len = lengths[i];
        const float sum = before + len;
        // With lengths 3 and 4, distance 5 passes the first segment (sum 3) and lands 2 units into
        // the second, so index is 2. A distance equal to a running sum stays on the segment that
        // ends there, so 7 still answers false from here.
        if (distance <= sum) {
            index = int32_t(i + 1);
            const engine::Vector2 seg = points[i + 1] - points[i];
            // A zero-length segment gets a zero heading instead of a division by zero.
            dir = len > 0 ? seg / len : engine::Vector2(0, 0);
            point = points[i] + (distance - before) * dir;
            return false;
        }
        before = sum;
    }
    if (points.size() >= 2) {
        point = points.back();
        const engine::Vector2 seg = points.back() - points[points.size() - 2];
        const float len = seg.magnitude();
        dir = len > 0 ? seg / len : engine::Vector2(0, 0);
    } else if (points.size() == 1) {
        point = points[0];
        dir = {0, 0};
    } else {
        LogEmpty(0);
        point = dir = {0, 0};
    }
    return true;
}

// Returns the segment's own number, one less than the index GetPoint gives for the same distance.
int32_t PointPath::GetIndexByLength(float distance) const {
    float sum = 0;
    for (size_t i = 0; i < lengths.size(); ++i) {
        sum += lengths[i];
        if (distance <= sum) return int32_t(i);
    }
    return int32_t(lengths.size());
}

float PointPath::GetLength(int32_t endIndex) const {
    // With lengths 3, 4 and 5, endIndex 2 sums to 7 and endIndex 3 takes the stored 12.
    if (endIndex >= int32_t(lengths.size())) return totalDis;
    if (endIndex <= 0) return 0;
    float sum = 0;
    for (int32_t i = 0; i < endIndex; ++i) sum += lengths[size_t(i)];
    return sum;
}

engine::Vector2 PointPath::GetLastPoint() const {
    if (points.empty()) {
        LogEmpty(0);
        return {0, 0};
    }
    return points.back();
}

engine::Vector2 PointPath::GetFirstPoint() const {
    if (points.empty()) {
        LogEmpty(0);
        return {0, 0};
    }
    return points.front();
}

void PointPath::Reverse() {
    std::reverse(points.begin(), points.end());
    // The length between two neighbours is the same in both directions, so reversing the list
    // keeps lengths[i] matched to points[i] and points[i + 1].
    std::reverse(lengths.begin(), lengths.end());
}

void PointPath::Release() {
    totalDis = 0;
    points.clear();
    lengths.clear();
    // The field is cleared before the callback runs, so a repeated Release finds null and cannot
    // end the same record twice.
    Navigate* nav = std::exchange(navigate, nullptr);
    if (nav != nullptr) {
        if (releaseNavigate)
            releaseNavigate(nav);
        else
            Log::Error("PointPath.Release: no routing is installed to end its record");
    }
}

std::string PointPath::debugInfo() const {
    std::string text = rt::Format("Count:{0} total:{1}", int32_t(points.size()), totalDis);
    for (const auto& p : points) {
        text += rt::Format("({0}, {1})", p.x, p.y);
        text += ',';
    }
    return text;
}

void PointPath::Free() {
    Release();
    ResetRef();
    sLive.fetch_sub(1, std::memory_order_acq_rel);
}

}  // namespace BF
