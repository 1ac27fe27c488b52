// The terrain template loader answers only its latest request with an object.
#include <gtest/gtest.h>

#include <vector>

#include "core/uitools/Layer.h"
#include "engine/objects/LayerMask.h"
#include "engine/objects/Transform.h"
#include "grids/terrain/TerrainLoader.h"
#include "resources/tests/AssetFixture.h"

namespace {

// Publishes a bundle with two terrain prefabs, then starts overlapping loads and steps until their
// callbacks have run. A superseded request is still answered, with null, so each callback here
// runs once.
class TerrainLoaderTest : public assettest::AssetTest {
protected:
    TerrainLoaderTest() {
        engine::LayerMask::SetLayerName(8, "Terrain2D");
        BF::Layer::Reset();
        Bundle("terrain",
               {{"Assets/Res/Bale/terrain/Forest.prefab",
                 R"({"objects": [{"id": 1, "name": "Forest", "children": [{"id": 2, "name": "Ground"}]}]})"},
                {"Assets/Res/Bale/terrain/Desert.prefab", Template("Desert")}});
        Publish();
    }
    ~TerrainLoaderTest() override {
        // Layer names are static state that outlives the fixture, so the name is emptied again for
        // later tests.
        engine::LayerMask::SetLayerName(8, "");
        BF::Layer::Reset();
    }
};

TEST_F(TerrainLoaderTest, OnlyTheLatestRequestReceivesTheObject) {
    std::vector<engine::SceneObject*> got;
    int calls = 0;
    // The counter is static and may already have moved, so only its difference is checked.
    const int32_t before = BF::TerrainLoader::assetId;
    BF::TerrainLoader::Load("terrain/Desert", [&](engine::SceneObject* o) { ++calls, got.push_back(o); });
    BF::TerrainLoader::Load("terrain/Forest", [&](engine::SceneObject* o) { ++calls, got.push_back(o); });
    EXPECT_EQ(BF::TerrainLoader::assetId, before + 2);
    EXPECT_EQ(calls, 0);  // never inside the call
    ASSERT_TRUE(StepUntil([&] { return calls == 2; }));
    // Answers come in request order: Desert, superseded by Forest, is the null one.
    EXPECT_EQ(got[0], nullptr);
    ASSERT_NE(got[1], nullptr);
    engine::SceneObject* forest = got[1];
    EXPECT_EQ(forest->name(), "Forest");
    EXPECT_FALSE(forest->activeSelf());
    EXPECT_EQ(forest->layer(), 8);
    ASSERT_EQ(forest->transform()->childCount(), 1);
    // The prefab text gives no layer, so 8 on the child shows that the loader sets it below the
    // root too.
    EXPECT_EQ(forest->transform()->GetChild(0)->sceneObject()->layer(), 8);

    // A missing template and an absent callback: none, and nothing breaks.
    engine::SceneObject* missing = forest;
    // With missing starting as the forest object, a null afterwards must come from the callback.
    bool answered = false;
    BF::TerrainLoader::Load("terrain/Nothing", [&](engine::SceneObject* o) { missing = o, answered = true; });
    BF::TerrainLoader::Load("terrain/Desert", nullptr);
    // The second load has no callback to wait for, so the steps are a fixed number.
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_TRUE(answered);
    EXPECT_EQ(missing, nullptr);
}

}  // namespace
