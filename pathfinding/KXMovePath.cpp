/*
 * Turns scene positions into a lane, tracks which stretches of it are occupied, and finds where a
 * ray meets it. Init fills both pointPath and lines and has to run before GetLevelPointPath can
 * find anything; it leaves colliders alone, so occupied stretches survive a rebuild. IsCanMoveTo
 * only asks: an object's new stretch counts once AddCollider is called again. Sorting by distance
 * is what lets that check skip everything up to the object's own entry.
 */
#include "pathfinding/KXMovePath.h"

#include <algorithm>
#include <cmath>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "grids/diamond/Math2D.h"
#include "pathfinding/PointPath.h"
#include "runtime/Builder.h"
#include "runtime/Format.h"

namespace BF {

// ---- Line

KXMovePath::Line::Line(engine::Vector2 start, engine::Vector2 end)
    : line(start, end),
      sp(start),
      ep(end),
      dir((end - start).normalized()),
      magnitude((end - start).magnitude()) {}

bool KXMovePath::Line::Intersect(const Beeline& ray, engine::Vector2 startPoint, engine::Vector2 dirN,
                                 float& d) const {
    engine::Vector2 x;
    if (!line.Intersect(ray, x)) return false;                               // parallel
    // From startPoint, a hit ahead lies along dirN and a hit behind lies along its opposite, so
    // comparing unit vectors tells them apart.
    if (!Math2D::Equals((x - startPoint).normalized(), dirN)) return false;  // behind the start
    const engine::Vector2 w = x - sp;
    const float m = w.magnitude();
    // The length alone cannot reject hits before sp. On a segment from (0, 0) to (10, 0), x = 12
    // fails here, while x = -3 passes with m = 3 and is refused by the direction test below.
    if (m > magnitude) return false;
    // A hit on sp itself has no direction: it belongs to the previous segment.
    if (!Math2D::Equals(w.normalized(), dir)) return false;
    d = m;
    return true;
}

// ---- Range

std::string KXMovePath::Range::ToString() const {
    return rt::Format("{0} distance:{1} min:{2} max:{3}", instance, distance, min, max);
}

// ---- KXMovePath

KXMovePath::~KXMovePath() {
    ReleasePath();
}

void KXMovePath::ReleasePath() {
    // Clearing the pointer afterwards makes a second call harmless, which matters because
    // OnDestroy and the destructor both come here.
    if (pointPath) pointPath->SubRef();
    pointPath = nullptr;
}

void KXMovePath::OnDestroy() {
    ReleasePath();
}

void KXMovePath::Init() {
    // Gives back the old reference before taking a new path, so a repeated Init does not leak one.
    ReleasePath();
    pointPath = PointPath::GetOrCreate();
    for (const engine::Vector3& p : positions) pointPath->points.emplace_back(p.x, p.y);
    lines.clear();
    if (positions.size() < 2) {
        Log::Error("KXMovePath: a lane needs two positions, it has {0}", int32_t(positions.size()));
    } else {
        lines.reserve(positions.size() - 1);
        for (size_t i = 1; i < positions.size(); ++i)
            lines.emplace_back(engine::Vector2(positions[i - 1]), engine::Vector2(positions[i]));
    }
    // Runs after all points are added, since the length depends on them, and also for a lane too
    // short to have segments.
    pointPath->ResetLength();
}

int32_t KXMovePath::FindIndex(int32_t id) const {
    for (size_t i = 0; i < colliders.size(); ++i)
        if (colliders[i].instance == id) return int32_t(i);
    return -1;
}

const KXMovePath::Range* KXMovePath::Find(int32_t id) const {
    const int32_t i = FindIndex(id);
    return i < 0 ? nullptr : &colliders[size_t(i)];
}

void KXMovePath::AddCollider(int32_t id, float distance, float min, float max) {
    // Accepts the bounds in either order, so stored ranges have min <= max, as IsCanMoveTo
    // expects.
    if (min > max) std::swap(min, max);
    // An id already present is overwritten, which keeps one entry per object and lets FindIndex
    // stop at its first match.
    const int32_t i = FindIndex(id);
    if (i >= 0)
        colliders[size_t(i)] = {id, distance, min, max};
    else
        colliders.push_back({id, distance, min, max});
    // Equal distances keep the order they had (stable).
    std::stable_sort(colliders.begin(), colliders.end(),
                     [](const Range& a, const Range& b) { return a.distance < b.distance; });
}

void KXMovePath::RemoveCollider(int32_t id) {
    const int32_t i = FindIndex(id);
    // Erasing keeps the remaining order, so no new sort is needed; an unknown id is ignored.
    if (i >= 0) colliders.erase(colliders.begin() + i);
}

bool KXMovePath::IsCanMoveTo(int32_t id, float distance) const {
    if (colliders.empty()) return true;
    const float lo = distance - lenght, hi = distance + lenght;
    // FindIndex gives -1 for an unknown id, so the scan then starts at 0 and covers all ranges.
    for (size_t i = size_t(FindIndex(id) + 1); i < colliders.size(); ++i) {
        const Range& r = colliders[i];
        // Tests the rear end inside r, the front end inside r, and r strictly within the window.
        // Touching is allowed: with lenght 3 and distance 10 the window is 7 to 13, so a range 13
        // to 19 does not block but 12 to 18 does.
        if ((r.min < lo && lo < r.max) || (r.min < hi && hi < r.max) || (lo < r.min && hi > r.max))
            return false;
    }
    return true;
}

PointPath* KXMovePath::GetLevelPointPath(engine::Vector2 startPoint, engine::Vector2 dir,
                                         float& distance) const {
    distance = 0;
    const engine::Vector2 dirN = dir.normalized();
    if (dirN == engine::Vector2::zero()) return nullptr;  // no direction, no ray
    const Beeline ray(startPoint, startPoint + dir * 100.0f);
    float before = 0;
    for (const Line& l : lines) {
        float d = 0;
        if (l.Intersect(ray, startPoint, dirN, d)) {
            // Segments are tried in lane order, so the answer is the earliest hit along the lane,
            // not the one nearest startPoint. With segments of length 5 and 8, a hit 2 into the
            // second gives 7.
            distance = d + before;
            // No reference is added for the caller; the pointer is covered only by the one this
            // lane holds.
            return pointPath;
        }
        before += l.magnitude;
    }
    return nullptr;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterKXMovePath) {
    using namespace BF;
    rt::Class<KXMovePath::Range>(m, "BF.KXMovePath+Range")
        .Field("instance", &KXMovePath::Range::instance)
        .Field("distance", &KXMovePath::Range::distance)
        .Field("min", &KXMovePath::Range::min)
        .Field("max", &KXMovePath::Range::max)
        .Method("ToString", &KXMovePath::Range::ToString);
    // AddCollider is overloaded, so the cast is needed to select the version with explicit bounds.
    engine::ComponentClass<KXMovePath>(m, "BF.KXMovePath")
        .Base<engine::Behaviour>()
        .Field("lenght", &KXMovePath::lenght)
        .Method("Init", &KXMovePath::Init)
        .Method("FindIndex", &KXMovePath::FindIndex)
        .Method("AddCollider",
                static_cast<void (KXMovePath::*)(int32_t, float, float, float)>(&KXMovePath::AddCollider))
        .Method("RemoveCollider", &KXMovePath::RemoveCollider)
        .Method("IsCanMoveTo", &KXMovePath::IsCanMoveTo);
}
