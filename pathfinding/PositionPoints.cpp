/*
 * Holds a list of positions that can be thinned out or drawn from at random. Running code works on
 * points; storedPoints is only its form for storage, filled before a store and read back after a
 * restore.
 */
#include "pathfinding/PositionPoints.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Random.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

void PositionPoints::OnBeforeStore() {
    storedPoints = rt::ArrayOf<engine::Vector3>::New(points.size());
    for (size_t i = 0; i < points.size(); ++i) storedPoints.Set(i, points[i]);
}

void PositionPoints::OnAfterRestore() {
    // Replaces whatever points held, so edits made since the last store are lost.
    points.resize(storedPoints.Count());
    for (size_t i = 0; i < points.size(); ++i) points[i] = storedPoints[i];
}

void PositionPoints::RemovePoint(int32_t index) {
    if (index < 0 || size_t(index) >= points.size()) {
        Log::Error("PositionPoints.RemovePoint: {0} is not a point ({1} points)", index, points.size());
        return;
    }
    points.erase(points.begin() + index);
}

engine::Vector3 PositionPoints::RandomPoint() const {
    if (points.empty()) {
        Log::Error("PositionPoints: there are no points to choose from");
        return engine::Vector3::zero();
    }
    // The size is the upper bound, which relies on Range leaving that bound out.
    return points[size_t(engine::Random::Range(0, int32_t(points.size())))];
}

DURU_REGISTER_TYPES(RegisterPositionPoints) {
    engine::ComponentClass<PositionPoints>(m, "BF.PositionPoints")
        .Base<engine::Behaviour>()
        .Field("points", &PositionPoints::storedPoints)
        .Method("RemovePoint", &PositionPoints::RemovePoint)
        .Method("RandomPoint", &PositionPoints::RandomPoint);
}

}  // namespace BF
