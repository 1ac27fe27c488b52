// The application's skeletal runtime: stepped by hand once a frame from
// App.Init on, meshes built in the App's late update, the update spacing
// asked by callers kept, every skeleton destroyed at the tear-down.
#include <gtest/gtest.h>

#include "StartupFixture.h"
#include "app/host/App.h"
#include "app/startup/app/AppNeighbours.h"
#include "engine/animation/Skeleton.h"
#include "engine/content/SceneManager.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Mesh.h"

namespace {

using BF::App;
using engine::Skeletons;

const char* kStart = R"({"objects": [{"id": 1, "name": "Start"}]})";
const char* kMain = R"({"objects": [
  {"id": 1, "name": "Main", "components": [{"id": 2, "type": "BF.Main", "fields": {"logicType": "None.Logic"}}]}]})";

class AppSkeleton : public startuptest::AppSceneTest {
protected:
    AppSkeleton() : AppSceneTest("app_skel_", kStart, kMain) {
        BF::AppNeighbours::Clear();
        BF::AppNeighbours::UseAnimation();
        Skeletons::SetManual(false);
        Skeletons::ResetSpacing();
        data = engine::SkeletonDataAsset::Create("hero");
        data->AddRegion({"body", 0, 0, 100, 100, 0, 0, 1, 1, 0});
        data->AddAnimation({"1", 10.0f, {{0, 0, 0, 0, 1}, {10, 0, 10, 0, 1}}});
    }
    ~AppSkeleton() override {
        player.reset();
        Skeletons::SetManual(false);
        Skeletons::ResetSpacing();
        BF::AppNeighbours::Clear();
        BF::AppNeighbours::UseAnimation();
    }
    engine::SkeletonAnimation* Make() {
        engine::SceneObject* go = engine::SceneObject::Create("hero");
        auto* s = go->AddComponent<engine::SkeletonAnimation>();
        s->skeletonDataAsset = data;
        s->animationName = "1";
        s->Initialize(false);
        return s;
    }
    engine::SkeletonDataAsset* data = nullptr;
};

TEST_F(AppSkeleton, StepsOnceAFrameBuildsLateAndKeepsTheSpacing) {
    ASSERT_TRUE(engine::SceneManager::LoadScene(1));
    ASSERT_NE(App::my(), nullptr);
    EXPECT_TRUE(Skeletons::manual());
    engine::SkeletonAnimation* s = Make();
    Frame();
    EXPECT_EQ(s->advances(), 1);  // by the App alone, not by its own update too
    EXPECT_EQ(s->rebuilds(), 1);  // in the App's late update
    const float x = s->currentMesh()->vertices()[0].x;
    EXPECT_GT(x, 0.0f);
    // A caller's spacing (the panel manager's) halves the advances.
    Skeletons::SetUpdateSpacing("fullScreen", 1);
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(s->advances(), 3);
    EXPECT_EQ(s->rebuilds(), 3);

    engine::Handle<engine::SkeletonAnimation> h(s);
    App::my()->BeginRestart();
    for (int i = 0; i < 3 && App::my(); ++i) Frame();
    ASSERT_EQ(App::my(), nullptr);
    EXPECT_FALSE(h);
    // The caller went with the App: its request does not slow the next one.
    EXPECT_EQ(Skeletons::updateSpacing(), 0);
}

}  // namespace
