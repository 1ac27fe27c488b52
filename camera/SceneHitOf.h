#pragma once
// The scene layer's view of a camera hit: a scene building's click test
// (SceneBuilding::isVaildPosition) reads the hit point and the ray through
// ISceneHit, which this adapter answers from a HitRaycast.
#include "camera/IRayClick.h"
#include "scene/SceneBuildingHit.h"

namespace BF {

class SceneHitOf final : public ISceneHit {
public:
    explicit SceneHitOf(const HitRaycast& hit) : hit_(hit) {}
    engine::Vector2 hitPoint() const override { return hit_.point; }
    engine::Ray hitRay() const override { return hit_.ray; }

private:
    const HitRaycast& hit_;
};

}  // namespace BF
