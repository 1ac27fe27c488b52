// The application's tween driver and animator sets: the order of the late
// update, the hand-over from automatic to manual stepping, and the tear-down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StartupFixture.h"
#include "anim/UpdateFactory.h"
#include "app/host/App.h"
#include "app/startup/app/AppNeighbours.h"
#include "camera/GlobalBoxCollider2D.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/SceneManager.h"
#include "engine/objects/SceneObject.h"
#include "engine/physics/Physics.h"
#include "engine/tween/Tween.h"

namespace {

using BF::App;
using zel::Animator::UpdateFactory;

// One list for the sets, the frame callbacks and the tweens, so that their order against each
// other can be compared. It outlives a test, which is why the fixture clears it.
std::vector<std::string> g_order;

// An animator set as far as the driver sees it: registered while enabled.
class FakeSet final : public engine::Behaviour, public zel::Animator::IUpdate {
public:
    // Records the call and leaves the time step aside, since the tests ask only when and how often
    // a set is stepped.
    void UpdateNow(float) override { g_order.push_back("set"); }

protected:
    void OnEnable() override { UpdateFactory::AddUpdate(this); }
    void OnDisable() override { UpdateFactory::Remove(this); }
};

// The start scene has build index 0 and the main scene index 1, so LoadScene(1) is what brings up
// BF.Main and with it the App.
const char* kStart = R"({"objects": [{"id": 1, "name": "Start"}]})";
const char* kMain = R"({"objects": [
  {"id": 1, "name": "Main", "components": [{"id": 2, "type": "BF.Main", "fields": {"logicType": "None.Logic"}}]}]})";

// The App's start-up switches the tweens and the animator sets to manual stepping in static flags
// that outlive it. The fixture puts both back to automatic before and after each test, so that no
// test begins in the state the last one left.
class AppAnimation : public startuptest::AppSceneTest {
protected:
    AppAnimation() : AppSceneTest("app_anim_", kStart, kMain) {
        g_order.clear();
        // Clearing first leaves just the animation services in the App's slots, so these tests do
        // not depend on cameras or physics.
        BF::AppNeighbours::Clear();
        BF::AppNeighbours::UseAnimation();
        engine::TweenDriver::SetManualUpdate(false);
        UpdateFactory::DestroyAll();
        UpdateFactory::isAutoUpdate = true;
    }
    ~AppAnimation() override {
        // The player goes first, so that sets switched off along with it can still take themselves
        // out of the factory before it is emptied.
        player.reset();
        UpdateFactory::DestroyAll();
        UpdateFactory::isAutoUpdate = true;
        engine::TweenDriver::SetManualUpdate(false);
        BF::AppNeighbours::Clear();
        BF::AppNeighbours::UseAnimation();
    }
    size_t Sets() const { return static_cast<size_t>(std::count(g_order.begin(), g_order.end(), "set")); }
};

// A set registered under automatic stepping must be neither lost nor stepped twice when the App
// takes over. The panel is kept across the scene load so that the same registration goes through
// the hand-over.
TEST_F(AppAnimation, AnItemMovesFromTheDriverObjectToTheAppsLateUpdate) {
    engine::SceneObject* panel = engine::SceneObject::Create("Panel");
    panel->AddComponent<FakeSet>();
    engine::Object::DontDestroyOnLoad(panel);  // lives on into the main scene
    // Registering the first set was enough to make the driver's object; no frame has run yet.
    ASSERT_NE(engine::SceneObject::Find("IUpdateFactory.LateUpdate"), nullptr);
    Frame();
    EXPECT_EQ(Sets(), 1u);  // stepped by the driver's own object

    ASSERT_TRUE(engine::SceneManager::LoadScene(1));  // App.Init: manual stepping from here
    ASSERT_NE(App::my(), nullptr);
    // Each frame is counted alone: 2 would mean that the old driver still steps beside the App, 0
    // that the hand-over dropped the set.
    for (int frame = 0; frame < 3; ++frame) {
        g_order.clear();
        Frame();
        EXPECT_EQ(Sets(), 1u) << "frame " << frame;  // once a frame, by the App only
    }
    EXPECT_EQ(engine::SceneObject::Find("IUpdateFactory.LateUpdate"), nullptr);
    EXPECT_FALSE(UpdateFactory::isAutoUpdate);
}

TEST_F(AppAnimation, LateOrderIsCallbackGroupsLateTweensThenAnimatorSets) {
    ASSERT_TRUE(engine::SceneManager::LoadScene(1));
    App* app = App::my();
    ASSERT_NE(app, nullptr);
    ASSERT_NE(app->tweenDriver(), nullptr);
    EXPECT_TRUE(engine::TweenDriver::manualUpdate());
    engine::SceneObject::Create("Panel")->AddComponent<FakeSet>();
    // Added in the order 2, 1, 0 while the check expects 0, 1, 2, so the order must come from the
    // group number and not from the order of adding.
    for (int group = 2; group >= 0; --group)
        app->frameMgr()->AddLateUpdate(group, [group] {
            g_order.push_back("group" + std::to_string(group));
            return true;
        });
    // Both tweens last 100 s, so they are still running in the compared frame and each calls its
    // setter there once. The one without SetUpdate runs in the normal update, ahead of all late
    // work.
    float late = 0, normal = 0;
    engine::TweenDriver::To([&] { return late; }, [&](float v) { late = v, g_order.push_back("tween.late"); }, 1.0f,
                            100.0f)
        .SetUpdate(engine::UpdateType::Late);
    engine::TweenDriver::To([&] { return normal; }, [&](float v) { normal = v, g_order.push_back("tween"); }, 1.0f,
                            100.0f);
    Frame();  // the callbacks are added during this frame's work
    g_order.clear();
    Frame();
    EXPECT_EQ(g_order, (std::vector<std::string>{"tween", "group0", "group1", "group2", "tween.late", "set"}));
}

TEST_F(AppAnimation, TearDownLeavesNoDriverObjectAndNoItems) {
    ASSERT_TRUE(engine::SceneManager::LoadScene(1));
    engine::SceneObject* panel = engine::SceneObject::Create("Panel");
    panel->AddComponent<FakeSet>();
    engine::Object::DontDestroyOnLoad(panel);
    float x = 0;
    // Ten seconds long, so the tear-down meets a tween in mid-run. That x has moved after one
    // frame proves it was really being driven before.
    engine::Tween t = engine::TweenDriver::To([&] { return x; }, [&](float v) { x = v; }, 1.0f, 10.0f);
    Frame();
    EXPECT_GT(x, 0.0f);
    EXPECT_EQ(UpdateFactory::currentCount, 1);

    // BeginRestart only asks for the restart; the App goes in a following update. The loop stops
    // as soon as it has gone and gives up after three frames, so a restart that hangs fails the
    // test instead of blocking it.
    App::my()->BeginRestart();
    for (int i = 0; i < 3 && App::my(); ++i) Frame();
    ASSERT_EQ(App::my(), nullptr);
    Frame();
    EXPECT_EQ(engine::SceneObject::Find("TweenDriver"), nullptr);
    EXPECT_EQ(engine::TweenDriver::Current(), nullptr);
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(UpdateFactory::currentCount, 0);
    EXPECT_TRUE(UpdateFactory::IUpdates.empty());
    EXPECT_EQ(engine::SceneObject::Find("IUpdateFactory.LateUpdate"), nullptr);
}

// The App switches the engine's physics to stepping by hand and steps both
// by each frame's time.
class AppPhysics : public AppAnimation {
protected:
    // Runs after the base constructor has cleared the slots, so physics is added to the animation
    // services. Automatic simulation is switched on first; otherwise the test could not tell that
    // it was the App that switched it off.
    AppPhysics() {
        BF::AppNeighbours::UsePhysics();
        engine::Physics::autoSimulation = engine::Physics2D::autoSimulation = true;
        engine::Physics::ResetSimulatedTime();
        engine::Physics2D::ResetSimulatedTime();
    }
    // The flags are static and the App leaves them off, so they are put back for the tests that
    // follow.
    ~AppPhysics() override { engine::Physics::autoSimulation = engine::Physics2D::autoSimulation = true; }
};

TEST_F(AppPhysics, InitStepsPhysicsByHandAndEachUpdateByTheFrameTime) {
    ASSERT_TRUE(engine::SceneManager::LoadScene(1));
    ASSERT_NE(App::my(), nullptr);
    EXPECT_FALSE(engine::Physics::autoSimulation);
    EXPECT_FALSE(engine::Physics2D::autoSimulation);
    // The start values are taken after the load, so only the two frames count: 0.25 + 0.25 = 0.5
    // s. A world stepped twice in each frame would show 1.0.
    double before3 = engine::Physics::simulatedTime(), before2 = engine::Physics2D::simulatedTime();
    Frame(0.25);
    Frame(0.25);
    EXPECT_NEAR(engine::Physics::simulatedTime() - before3, 0.5, 1e-6);
    EXPECT_NEAR(engine::Physics2D::simulatedTime() - before2, 0.5, 1e-6);
}

TEST_F(AppPhysics, TearDownReleasesThePooledClickColliders) {
    ASSERT_TRUE(engine::SceneManager::LoadScene(1));
    engine::SceneObject* wall = engine::SceneObject::Create("Wall");
    BF::GlobalBoxCollider2D::DataRef d = BF::GlobalBoxCollider2D::Get(wall->transform(), {0, 0}, {1, 1});
    ASSERT_TRUE(BF::GlobalBoxCollider2D::sInstance);
    // Freeing the collider puts it into the pool and does not destroy it, hence the count of 1.
    // This gives the tear-down something to release.
    BF::GlobalBoxCollider2D::Data::Free(d);
    EXPECT_EQ(BF::GlobalBoxCollider2D::sPools.Count(), 1);
    App::my()->BeginRestart();
    for (int i = 0; i < 3 && App::my(); ++i) Frame();
    ASSERT_EQ(App::my(), nullptr);
    EXPECT_FALSE(BF::GlobalBoxCollider2D::sInstance);
    EXPECT_EQ(BF::GlobalBoxCollider2D::sPools.Count(), 0);
    // The instance and the pool are empty at once, but the object is looked up by name only after
    // another frame.
    Frame();
    EXPECT_EQ(engine::SceneObject::Find("GlobalBoxCollider2D"), nullptr);
}

}  // namespace
