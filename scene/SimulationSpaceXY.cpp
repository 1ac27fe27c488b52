/*
 * Moves particle systems that simulate in world space into a custom space held by one separate
 * scene object. Waking collects the systems, enabling points them at that object, and disabling
 * puts them back to World. The object outlives a disable and is reused by the next enable, until
 * OnDestroy removes it.
 */
#include "scene/SimulationSpaceXY.h"

#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

using engine::ParticleSystemSimulationSpace;

// One scratch list serves all instances; Awake empties it before returning, so no raw pointers
// stay in it between calls.
std::vector<engine::ParticleSystem*>& SimulationSpaceXY::sParticles() {
    static std::vector<engine::ParticleSystem*> list;
    return list;
}

void SimulationSpaceXY::Awake() {
    auto& all = sParticles();
    GetComponentsInChildren(all, true);
    particle.clear();
    // The filter has to run before OnEnable, which changes the mode it tests from World to Custom.
    for (engine::ParticleSystem* ps : all)
        if (ps->simulationSpace() == ParticleSystemSimulationSpace::World) particle.emplace_back(ps);
    all.clear();
}

void SimulationSpaceXY::OnEnable() {
    if (particle.empty()) return;
    if (!space) {
        engine::SceneObject* go = engine::SceneObject::Create("SimulationSpaceXY");
        engine::Transform* t = go->transform();
        t->position({0, 0, 0});
        t->rotation(engine::Quaternion::identity());
        t->localScale({1, 1, 1});
        space = t;
    }
    for (const auto& h : particle) {
        if (engine::ParticleSystem* ps = h.get()) {
            ps->simulationSpace(ParticleSystemSimulationSpace::Custom);
            ps->customSimulationSpace(space.get());
        }
    }
}

void SimulationSpaceXY::OnDisable() {
    for (const auto& h : particle)
        if (engine::ParticleSystem* ps = h.get()) ps->simulationSpace(ParticleSystemSimulationSpace::World);
}

void SimulationSpaceXY::ResetZ(float z) {
    // With no collected systems OnEnable makes no space object, so there is nothing to move.
    if (particle.empty()) return;
    if (engine::Transform* t = space.get()) t->position({0, 0, z});
}

void SimulationSpaceXY::OnDestroy() {
    if (engine::Transform* t = space.get()) engine::Object::Destroy(t->sceneObject());
    space.reset();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSimulationSpaceXY) {
    using BF::SimulationSpaceXY;
    engine::ComponentClass<SimulationSpaceXY>(m, "BF.SimulationSpaceXY")
        .Base<engine::Behaviour>()
        .Method("ResetZ", &SimulationSpaceXY::ResetZ);
}
