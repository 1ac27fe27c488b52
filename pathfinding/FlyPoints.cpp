/*
 * Flattens two optional point sources into one array and picks random destinations from it. Build
 * records where the first source ends; NextPoint then draws from the whole array and
 * NextStandPoint from that leading part, both through Draw. The results point into allPoints, so
 * they must not be kept across another Build.
 */
#include "pathfinding/FlyPoints.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Random.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

namespace {

// A random entry of the first `count` other than `point`. Redrawing ends
// almost surely; after 64 equal draws the entry after `point` is taken.
const FlyPoints::Point* Draw(const std::vector<FlyPoints::Point>& all, size_t count,
                             const FlyPoints::Point* point, const char* what) {
    if (count < 2) {
        Log::Error("FlyPoints.{0}: {1} point(s) to choose from, need two", what, count);
        return count == 1 ? &all[0] : nullptr;
    }
    for (int tries = 0; tries < 64; ++tries) {
        const FlyPoints::Point* p = &all[size_t(engine::Random::Range(0, int32_t(count)))];
        // Compares addresses, not coordinates. A null point, or one outside the first count
        // entries, never matches, so the first draw is taken.
        if (p != point) return p;
    }
    // Reached only when point equals a drawn entry, so its index is below count; with count 3,
    // index 2 wraps to 0.
    return &all[size_t(point - all.data() + 1) % count];
}

}  // namespace

void FlyPoints::Build() {
    allPoints.clear();
    if (PositionPoints* s = standPoints.get())
        for (const auto& p : s->points) allPoints.push_back({p, 0});
    // Must be read between the two loops, while only stand points are in the array.
    standCount_ = allPoints.size();
    if (PositionPoints* f = flyPoints.get())
        for (const auto& p : f->points) allPoints.push_back({p, 1});
}

const FlyPoints::Point* FlyPoints::NextPoint(const Point* point) const {
    return Draw(allPoints, allPoints.size(), point, "NextPoint");
}

const FlyPoints::Point* FlyPoints::NextStandPoint(const Point* point) const {
    return Draw(allPoints, standCount_, point, "NextStandPoint");
}

DURU_REGISTER_TYPES(RegisterFlyPoints) {
    rt::Class<FlyPoints::Point>(m, "BF.FlyPoints+Point")
        .Field("point", &FlyPoints::Point::point)
        .Field("type", &FlyPoints::Point::type);
    engine::ComponentClass<FlyPoints>(m, "BF.FlyPoints")
        .Base<engine::Behaviour>()
        .Field("standPoints", &FlyPoints::standPoints)
        .Field("flyPoints", &FlyPoints::flyPoints)
        .Method("Build", &FlyPoints::Build);
}

}  // namespace BF
