// The main scene's light: App.Init adds layer 20 to its culling mask and
// keeps it; the tear-down destroys its object. A scene without a light runs
// the same start-up without the step; of two lights the first made is kept.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "StartupFixture.h"
#include "app/host/App.h"
#include "app/startup/app/AppNeighbours.h"
#include "engine/content/SceneManager.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Light.h"

namespace {

using BF::App;

const char* kStart = R"({"objects": [{"id": 1, "name": "Start"}]})";
// Sun comes first and has mask 5, bits 0 and 2, so a lost bit would show. Lamp has mask 0, so a
// change by mistake would show there too.
const char* kMain = R"({"objects": [
  {"id": 20, "name": "Sun", "components": [{"id": 21, "type": "OrrinEngine.Light",
     "fields": {"m_Type": 1, "m_Intensity": 1.5, "m_CullingMask": 5}}]},
  {"id": 30, "name": "Lamp", "components": [{"id": 31, "type": "OrrinEngine.Light",
     "fields": {"m_Type": 2, "m_CullingMask": 0}}]},
  {"id": 1, "name": "Main", "components": [{"id": 2, "type": "BF.Main", "fields": {"logicType": "None.Logic"}}]}]})";
const char* kMainWithoutLight = R"({"objects": [
  {"id": 1, "name": "Main", "components": [{"id": 2, "type": "BF.Main", "fields": {"logicType": "None.Logic"}}]}]})";

// Fills just the two light slots, so start-up runs without cameras, physics or animation. The
// destructor fills those three groups again for the tests that follow.
class AppLightBase : public startuptest::AppSceneTest {
protected:
    explicit AppLightBase(const char* main) : AppSceneTest("app_light_", kStart, main) {
        BF::AppNeighbours::Clear();
        BF::AppNeighbours::findLight = &BF::LightServices::FindLight;
        BF::AppNeighbours::destroyLight = &BF::LightServices::DestroyLight;
    }
    ~AppLightBase() override {
        player.reset();
        BF::AppNeighbours::Clear();
        BF::AppNeighbours::UseAnimation();
        BF::AppNeighbours::UsePhysics();
        BF::AppNeighbours::UseCameras();
    }
    // Asks for a restart and waits at most three frames for the App to go, then runs one more. A
    // failing ASSERT leaves only this helper, and the calling test goes on.
    void Restart() {
        App::my()->BeginRestart();
        for (int i = 0; i < 3 && App::my(); ++i) Frame();
        ASSERT_EQ(App::my(), nullptr);
        Frame();
    }
};

// TEST_F makes its fixture without arguments, so each scene needs a type of its own to pass it on.
struct AppLight : AppLightBase {
    AppLight() : AppLightBase(kMain) {}
};
struct AppNoLight : AppLightBase {
    AppNoLight() : AppLightBase(kMainWithoutLight) {}
};

TEST_F(AppLight, InitAddsLayer20ToTheFirstLightAndTearDownDestroysIt) {
    ASSERT_TRUE(engine::SceneManager::LoadScene(1));
    ASSERT_NE(App::my(), nullptr);
    engine::Light* light = App::my()->light();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->sceneObject()->name(), "Sun");
    // 0x100000 is 1 shifted left by 20, so the expected mask is 5 + 1048576 = 1048581.
    EXPECT_EQ(light->cullingMask(), 5 | 0x100000);  // the other bits kept
    EXPECT_EQ(light->type(), engine::LightType::Directional);
    EXPECT_FLOAT_EQ(light->intensity(), 1.5f);
    // The second light is left as it was.
    auto lights = engine::FindObjectsOfType<engine::Light>();
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[1]->cullingMask(), 0);

    // A handle reads as empty once its object is destroyed; the raw light pointer could not be
    // asked after the tear-down.
    engine::Handle<engine::SceneObject> sun(light->sceneObject());
    Restart();
    EXPECT_FALSE(sun);
}

TEST_F(AppNoLight, AStartUpWithoutALightHasNone) {
    ASSERT_TRUE(engine::SceneManager::LoadScene(1));
    ASSERT_NE(App::my(), nullptr);
    EXPECT_EQ(App::my()->light(), nullptr);
    // The tear-down has to cope with the missing light as well.
    Restart();
}

TEST(Light, AStoredLightKeepsItsSettingsAndRefusesANegativeIntensity) {
    auto* go = engine::SceneObject::Create("light");
    auto* light = go->AddComponent<engine::Light>();
    // A mask of -1 has every bit set, so a new light covers all layers.
    EXPECT_EQ(light->cullingMask(), -1);
    light->intensity(-2);
    EXPECT_EQ(light->intensity(), 0);
    // NaN compares false with every number, so a plain test for less than zero would let it
    // through; it has to end as 0 too.
    light->intensity(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(light->intensity(), 0);
    engine::Object::DestroyImmediate(go);
}

}  // namespace
