/*
 * Resolves the transform that a particle system's particles are simulated in, and registers the
 * component, its two stored fields and its space enum with the runtime.
 */
#include "engine/render/ParticleSystem.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace engine {

Transform* ParticleSystem::simulationFrame() const noexcept {
    switch (simulationSpace_) {
        case ParticleSystemSimulationSpace::Local:
            return transform();
        case ParticleSystemSimulationSpace::Custom:
            return customSimulationSpace_.get();
        // World lands here, as does a stored number outside the enum, so an unknown space acts as
        // the world.
        default:
            return nullptr;
    }
}

// A struct rather than a free function, because the class befriends it by name to expose its
// private fields.
struct ParticleSystemRegistration {
    static void Add(rt::ModuleBuilder& m) {
        using S = ParticleSystemSimulationSpace;
        rt::Enum<S>(m, "OrrinEngine.ParticleSystemSimulationSpace")
            .Value("Local", S::Local)
            .Value("World", S::World)
            .Value("Custom", S::Custom);
        ComponentClass<ParticleSystem>(m, "OrrinEngine.ParticleSystem")
            .Base<Behaviour>()
            .Field("simulationSpace", &ParticleSystem::simulationSpace_)
            .Field("customSimulationSpace", &ParticleSystem::customSimulationSpace_);
    }
};

DURU_REGISTER_TYPES(RegisterParticleSystem) {
    ParticleSystemRegistration::Add(m);
}

}  // namespace engine
