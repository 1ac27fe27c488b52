#pragma once
// FlyPoints: the stand and fly points of flying animals, from two
// PositionPoints components: allPoints holds the stand points first, in their
// order, then the fly points.
#include <cstdint>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "pathfinding/PositionPoints.h"

namespace BF {

class FlyPoints : public engine::Behaviour {
public:
    struct Point {
        engine::Vector3 point;
        uint8_t type = 0;  // 0 stand, 1 fly
    };

    engine::Handle<PositionPoints> standPoints;
    engine::Handle<PositionPoints> flyPoints;
    std::vector<Point> allPoints;

    // Builds allPoints from the two lists (a missing list counts as empty).
    void Build();
    // A random entry of allPoints other than `point` (drawn again while it
    // is `point`). With fewer than two entries: the only one (or null) and
    // one error line.
    const Point* NextPoint(const Point* point) const;
    // The same among the stand points.
    const Point* NextStandPoint(const Point* point) const;

protected:
    void Awake() override { Build(); }

private:
    size_t standCount_ = 0;
};

}  // namespace BF
