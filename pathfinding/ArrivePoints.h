#pragma once
// ArrivePoints: arrival points handed out so that two walkers do not get the
// same one. `pools` holds the free indices in no particular order.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/math/Vector.h"
#include "runtime/Object.h"

namespace BF {

class ArrivePoints final : public rt::Instance {
public:
    std::vector<engine::Vector2> Points;
    std::vector<int32_t> pools;

    explicit ArrivePoints(std::span<const engine::Vector3> points);
    explicit ArrivePoints(std::span<const engine::Vector2> points);

    // The number of free points.
    int32_t Count() const { return int32_t(pools.size()); }
    // Takes a random free point and answers its index; with none free
    // answers −1 and a random point of all ((0, 0), logged, when there are none).
    int32_t Get(engine::Vector2& point);
    // A random free point without taking it, else a random point of all.
    engine::Vector2 GetRandomPoint() const;
    // Returns a taken point. An index that is not a point or is already free
    // is logged and ignored.
    void Free(int32_t index);

private:
    engine::Vector2 AnyPoint() const;
    std::vector<bool> free_;
};

}  // namespace BF
