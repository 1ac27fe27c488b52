#pragma once
// Particle systems, so far only the space their particles are simulated in:
// the system's own transform (Local), the world (World), or another
// transform (Custom). Nothing is emitted or drawn yet. Stored fields
// "simulationSpace" and "customSimulationSpace".
//
//   ps->simulationSpace(engine::ParticleSystemSimulationSpace::Custom);
//   ps->customSimulationSpace(space->transform());
#include <cstdint>

#include "engine/objects/Component.h"
#include "engine/objects/Transform.h"

namespace engine {

enum class ParticleSystemSimulationSpace : int32_t { Local = 0, World = 1, Custom = 2 };

class ParticleSystem : public Behaviour {
public:
    ParticleSystemSimulationSpace simulationSpace() const noexcept { return simulationSpace_; }
    void simulationSpace(ParticleSystemSimulationSpace value) noexcept { simulationSpace_ = value; }
    // The transform of the Custom space; null when none (or destroyed).
    Transform* customSimulationSpace() const noexcept { return customSimulationSpace_.get(); }
    void customSimulationSpace(Transform* value) noexcept { customSimulationSpace_ = value; }
    // The transform whose frame particles live in: the system's own for
    // Local, the custom one for Custom; null for the world (also for Custom
    // without a transform).
    Transform* simulationFrame() const noexcept;

private:
    friend struct ParticleSystemRegistration;
    ParticleSystemSimulationSpace simulationSpace_ = ParticleSystemSimulationSpace::Local;
    Handle<Transform> customSimulationSpace_;
};

}  // namespace engine
