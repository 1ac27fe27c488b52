// Particle systems as far as they go: the simulation space and its frame,
// switched in code and read from a stored template.
#include "EngineFixture.h"
#include "engine/content/Template.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/ParticleSystem.h"

namespace {

using namespace engine;

// Checks which transform a particle system reports as the frame its particles live in, first with
// the space set in code and then with it read from a stored template. Both tests reach a
// ParticleSystem through a SceneObject and compare its simulation space and frame with what the
// chosen space calls for.
class ParticleSystems : public enginetest::EngineTest {};

TEST_F(ParticleSystems, TheSpaceDecidesTheFrameParticlesLiveIn) {
    auto* go = SceneObject::Create("emitter");
    auto* ps = go->AddComponent<ParticleSystem>();
    auto* other = SceneObject::Create("space");
    struct Case {
        ParticleSystemSimulationSpace space;
        Transform* custom;
        Transform* frame;
    } cases[] = {
        {ParticleSystemSimulationSpace::Local, nullptr, go->transform()},
        {ParticleSystemSimulationSpace::World, other->transform(), nullptr},
        {ParticleSystemSimulationSpace::Custom, other->transform(), other->transform()},
        {ParticleSystemSimulationSpace::Custom, nullptr, nullptr},  // no transform: the world
    };
    // One component runs through the whole table, so a case has to set both values or it would
    // inherit the last ones. World keeps its custom transform set and still expects no frame.
    for (const Case& c : cases) {
        ps->simulationSpace(c.space);
        ps->customSimulationSpace(c.custom);
        EXPECT_EQ(ps->simulationSpace(), c.space);
        EXPECT_EQ(ps->simulationFrame(), c.frame) << int(c.space);
    }
    // A destroyed custom transform reads as none.
    ps->simulationSpace(ParticleSystemSimulationSpace::Custom);
    ps->customSimulationSpace(other->transform());
    Object::DestroyImmediate(other);
    EXPECT_EQ(ps->customSimulationSpace(), nullptr);
    EXPECT_EQ(ps->simulationFrame(), nullptr);
}

TEST_F(ParticleSystems, TheSpaceIsStored) {
    const char* doc = R"({"objects": [{"id": 1, "name": "P", "components": [{"id": 2,
        "type": "OrrinEngine.ParticleSystem", "fields": {"simulationSpace": 1}}]}]})";
    Template* t = Template::Load(doc, "p.prefab");
    ASSERT_NE(t, nullptr);
    auto* ps = Instantiate(t)->GetComponent<ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    // The stored number 1 must come back as World.
    EXPECT_EQ(ps->simulationSpace(), ParticleSystemSimulationSpace::World);
    EXPECT_EQ(Errors(), 0u);
}

}  // namespace
