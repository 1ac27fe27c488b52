#pragma once
// Four arrow objects moved to the midpoints of a grid's edges, each with an
// offset of its own.
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/objects/Transform.h"

namespace BF {

class IDiamondGridBase;

class ArrowDiamond : public engine::Behaviour {
public:
    engine::Handle<engine::Transform> leftBottom;
    engine::Vector2 lbOffset{-0.074f, -0.056f};
    engine::Handle<engine::Transform> rightBottom;
    engine::Vector2 rbOffset{0.084f, -0.046f};
    engine::Handle<engine::Transform> leftTop;
    engine::Vector2 ltOffset{-0.072f, 0.043f};
    engine::Handle<engine::Transform> rightTop;
    engine::Vector2 rtOffset{0.074f, 0.036f};

    // Places the arrows for gb's layer 0; a missing arrow is skipped.
    void Set(IDiamondGridBase& gb);
};

}  // namespace BF
