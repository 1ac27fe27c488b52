#pragma once
// PositionPoints: a scene component holding a plain list of positions.
#include <cstdint>
#include <vector>

#include "engine/content/EngineTypes.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "runtime/Collections.h"

namespace BF {

class PositionPoints : public engine::Behaviour, public engine::IStoredFieldCallbacks {
public:
    std::vector<engine::Vector3> points;
    // The stored form of `points` (field "points").
    rt::ArrayOf<engine::Vector3> storedPoints;

    void OnBeforeStore() override;
    void OnAfterRestore() override;

    // Removes the point, shifting the later ones down; a missing index is logged.
    void RemovePoint(int32_t index);
    // A uniformly random point; zero (logged) when there are none.
    engine::Vector3 RandomPoint() const;
};

}  // namespace BF
