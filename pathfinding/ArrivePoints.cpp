/*
 * Lends out points by index from a fixed list. An index leaves pools when Get takes it and returns
 * when Free gives it back, while free_ records the same state per index so that Free can spot a
 * double return without searching. The two must change together, and both constructors start with
 * every index free.
 */
#include "pathfinding/ArrivePoints.h"

#include "core/log/Log.h"
#include "engine/math/Random.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

using engine::Random;
using engine::Vector2;

ArrivePoints::ArrivePoints(std::span<const engine::Vector3> points) {
    Points.reserve(points.size());
    for (const auto& p : points) Points.emplace_back(p);
    pools.reserve(Points.size());
    for (size_t i = 0; i < Points.size(); ++i) pools.push_back(int32_t(i));
    free_.assign(Points.size(), true);
}

ArrivePoints::ArrivePoints(std::span<const Vector2> points) : Points(points.begin(), points.end()) {
    pools.reserve(Points.size());
    for (size_t i = 0; i < Points.size(); ++i) pools.push_back(int32_t(i));
    free_.assign(Points.size(), true);
}

Vector2 ArrivePoints::AnyPoint() const {
    if (Points.empty()) {
        Log::Error("ArrivePoints: there are no points to choose from");
        return Vector2::zero();
    }
    return Points[size_t(Random::Range(0, int32_t(Points.size())))];
}

int32_t ArrivePoints::Get(Vector2& point) {
    if (pools.empty()) {
        // With the pool empty this may be a point somebody already holds, and Free logs and
        // rejects the -1.
        point = AnyPoint();
        return -1;
    }
    const size_t slot = size_t(Random::Range(0, int32_t(pools.size())));
    const int32_t index = pools[slot];
    // Filling the slot from the back keeps removal constant time: pools [0, 1, 2, 3] with slot 1
    // drawn becomes [0, 3, 2].
    pools[slot] = pools.back();
    pools.pop_back();
    free_[size_t(index)] = false;
    point = Points[size_t(index)];
    return index;
}

Vector2 ArrivePoints::GetRandomPoint() const {
    if (pools.empty()) return AnyPoint();
    return Points[size_t(pools[size_t(Random::Range(0, int32_t(pools.size())))])];
}

void ArrivePoints::Free(int32_t index) {
    if (index < 0 || size_t(index) >= Points.size()) {
        Log::Error("ArrivePoints.Free: {0} is not a point ({1} points)", index, Points.size());
        return;
    }
    // A second push of the same index would let two later Get calls hand out one point.
    if (free_[size_t(index)]) {
        Log::Error("ArrivePoints.Free: point {0} is free already", index);
        return;
    }
    free_[size_t(index)] = true;
    pools.push_back(index);
}

DURU_REGISTER_TYPES(RegisterArrivePoints) {
    rt::Class<ArrivePoints>(m, "BF.ArrivePoints")
        .Property("Count", &ArrivePoints::Count)
        .Method("GetRandomPoint", &ArrivePoints::GetRandomPoint)
        .Method("Free", &ArrivePoints::Free);
}

}  // namespace BF
