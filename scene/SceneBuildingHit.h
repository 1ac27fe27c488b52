#pragma once
// ISceneHit: what a scene building's click test reads of a scene hit: the
// world point that was hit and the ray of the search. The camera layer's hit
// record answers it through an adapter (camera/ stands above this layer).
#include "engine/math/Bounds.h"
#include "engine/math/Vector.h"

namespace BF {

class ISceneHit {
public:
    virtual ~ISceneHit() = default;
    virtual engine::Vector2 hitPoint() const = 0;
    virtual engine::Ray hitRay() const = 0;
};

// A plain hit (tests, callers that have the point and ray at hand).
class SceneHit final : public ISceneHit {
public:
    SceneHit(engine::Vector2 point, engine::Ray ray) : point_(point), ray_(ray) {}
    engine::Vector2 hitPoint() const override { return point_; }
    engine::Ray hitRay() const override { return ray_; }

private:
    engine::Vector2 point_;
    engine::Ray ray_;
};

}  // namespace BF
