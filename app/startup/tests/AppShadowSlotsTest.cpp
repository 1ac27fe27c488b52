// The shader table's shadow set-up and the application's shadow release are
// filled with this build's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "app/startup/app/AppNeighbours.h"
#include "app/startup/app/StartupResources.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "resources/assets/ShaderLoad.h"
#include "scene/ShadowUpdate.h"

namespace {

// Minimal shadow target for the test: it hands the updater the transform it was built with, held
// through an engine handle rather than a raw pointer.
class ShadowFrame final : public BF::ShadowUpdate::ITarget {
public:
    explicit ShadowFrame(engine::Transform* t) : t_(t) {}
    engine::Transform* GetLocalToWorldMatrix() override { return t_.get(); }

private:
    engine::Handle<engine::Transform> t_;
};

class AppShadowSlots : public enginetest::EngineTest {};

TEST_F(AppShadowSlots, TheShaderTableSetsUpThePairsAndTheAppReleaseSwitchesBack) {
    BF::TimerMgrObj::CreateInstance();
    // Both names go into the static table before the set-up runs, since the swap checked below
    // goes from the first shader to the second.
    for (const char* n : {"CharacterToon", "CharacterToonShadow"})
        BF::ShaderLoad::Shaders[n] = engine::Shader::FromSource(
            std::string("Shader \"") + n + "\" { Program \"Opaque\" }", "t.shader");
    BF::StartupResources::Install();
    ASSERT_TRUE(BF::ShaderLoad::ShadowUpdateInit);
    // The call goes through the slot Install filled, so the assertion above has to come first.
    BF::ShaderLoad::ShadowUpdateInit();
    engine::Shader* toon = BF::ShaderLoad::Find("CharacterToon");
    engine::Material* m = engine::Material::Create(toon, "m");
    ShadowFrame owner(engine::SceneObject::Create("shadow")->transform());
    // Add is given the address of a local, so the release below must empty the list before owner
    // leaves scope.
    BF::ShadowUpdate::Add(&owner, std::vector<engine::Material*>{m});
    ASSERT_EQ(m->shader(), BF::ShaderLoad::Find("CharacterToonShadow"));

    BF::AppNeighbours::UseShadows();
    ASSERT_TRUE(BF::AppNeighbours::shadowUpdateRelease);
    BF::AppNeighbours::shadowUpdateRelease();
    // Comparing with the pointer taken before Add proves that the material got its original shader
    // back, not merely another one.
    EXPECT_EQ(m->shader(), toon);
    EXPECT_EQ(BF::ShadowUpdate::Count(), 0u);
    EXPECT_TRUE(BF::ShadowUpdate::Shadows.empty());
    // The timer manager and shader table are static and would otherwise carry over into later
    // tests.
    BF::TimerMgrObj::Instance()->DestroySelf();
    BF::ShaderLoad::Shaders.clear();
}

}  // namespace
