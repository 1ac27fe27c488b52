#pragma once
// SimulationSpaceXY: keeps the world-space particles of an object in a
// space of their own whose z follows the object's sorted depth, so emitted
// particles move in depth with their emitter and keep their world x and y.
// The particle systems simulating in world space are collected when the
// component wakes; the space object "SimulationSpaceXY" is made at the scene
// root on the first enable that has any, and destroyed with the component.
// Registered "BF.SimulationSpaceXY".
#include <vector>

#include "engine/objects/Component.h"
#include "engine/objects/Transform.h"
#include "engine/render/ParticleSystem.h"

namespace BF {

class SimulationSpaceXY : public engine::Behaviour {
public:
    // Moves the space object to (0, 0, z).
    void ResetZ(float z);

    std::vector<engine::Handle<engine::ParticleSystem>> particle;
    engine::Handle<engine::Transform> space;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    static std::vector<engine::ParticleSystem*>& sParticles();
};

}  // namespace BF
