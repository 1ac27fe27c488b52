// Skeletons from templates on the UI skeleton graphic: the graphic cleared
// while loading, the same skeleton left alone, another one taken.
#include "resources/assets/AutoSpineRenderer.h"

#include <gtest/gtest.h>

#include "AssetFixture.h"
#include "engine/content/AssetResolver.h"
#include "engine/objects/SceneObject.h"

namespace {

using assettest::AssetTest;
using BF::AutoSpineRenderer;

// Checks how a UI skeleton graphic gets its skeleton and starting animation from a template
// prefab. The fixture creates two skeleton assets and a resolver that maps their paths to them,
// then publishes a bundle of two prefabs whose JSON refers to those paths. The tests call Set or
// SetAsync on a fresh graphic, step frames until the end callback has counted up, and read the
// graphic's state. The asset resolver is shared engine state, so the fixture keeps the previous
// one and its destructor puts it back.
class SpineBinding : public AssetTest {
protected:
    SpineBinding() {
        hero = engine::SkeletonDataAsset::Create("hero");
        slime = engine::SkeletonDataAsset::Create("slime");
        hero->AddAnimation({"idle", 1.0f, {}});
        slime->AddAnimation({"jump", 1.0f, {}});
        // The lambda captures this fixture, so it must not stay installed after the fixture is
        // gone. SetAssetResolver hands back the resolver it replaces, which the destructor needs.
        previous =
            engine::SetAssetResolver([this](std::string_view path, const rt::Type*) -> engine::Object* {
                if (path == "Assets/sk/hero.asset") return hero;
                if (path == "Assets/sk/slime.asset") return slime;
                return nullptr;
            });
        // The template says startingLoop false on purpose: the first test finds the graphic
        // looping, which shows that the binding sets the flag itself and does not copy it.
        auto spine = [](const char* data, const char* anim) {
            return std::string(
                       R"({"objects": [{"id": 1, "name": "S", "components": [{"id": 2, "type": "OrrinEngine.SkeletonGraphic", "fields": {"skeletonDataAsset": {"asset": ")") +
                   data + R"("}, "startingAnimation": ")" + anim + R"(", "startingLoop": false}}]}]})";
        };
        Bundle("sk", {{"Assets/Bale/sk/Hero.prefab", spine("Assets/sk/hero.asset", "idle")},
                      {"Assets/Bale/sk/Slime.prefab", spine("Assets/sk/slime.asset", "jump")}});
        Publish();
    }
    ~SpineBinding() override { engine::SetAssetResolver(previous); }
    engine::SkeletonGraphic* Graphic() {
        return engine::SceneObject::Create("G")->AddComponent<engine::SkeletonGraphic>();
    }
    engine::SkeletonDataAsset* hero = nullptr;
    engine::SkeletonDataAsset* slime = nullptr;
    engine::AssetResolver previous;
};

TEST_F(SpineBinding, TheSameSkeletonIsLeftAloneAnotherIsTaken) {
    engine::SkeletonGraphic* g = Graphic();
    int ends = 0;
    AutoSpineRenderer::Set(g, "sk/Hero", [&](engine::SkeletonGraphic*) { ++ends; });
    ASSERT_TRUE(StepUntil([&] { return ends == 1; }));
    EXPECT_EQ(g->skeletonDataAsset.get(), hero);
    EXPECT_EQ(g->startingAnimation, "idle");
    EXPECT_TRUE(g->startingLoop);  // starts looping
    // Re-initialised, its material marked and the starting animation playing.
    EXPECT_TRUE(g->valid());
    EXPECT_EQ(g->materialDirtyCount(), 1);
    EXPECT_EQ(g->currentAnimation(), "idle");
    EXPECT_TRUE(g->currentLoop());

    // The running state of the same skeleton stays as it is.
    g->startingAnimation = "walk";
    // The full path names the same prefab as "sk/Hero". The hand-written "walk" is a mark: taking
    // the skeleton again would put "idle" back and raise the material count to 2.
    AutoSpineRenderer::Set(g, "Assets/Bale/sk/Hero.prefab", [&](engine::SkeletonGraphic*) { ++ends; });
    EXPECT_EQ(ends, 2);  // already loaded: at once
    EXPECT_EQ(g->startingAnimation, "walk");
    EXPECT_EQ(g->currentAnimation(), "idle");
    EXPECT_EQ(g->materialDirtyCount(), 1);

    // Another skeleton: cleared while it loads, then taken.
    AutoSpineRenderer::Set(g, "sk/Slime", [&](engine::SkeletonGraphic*) { ++ends; });
    // Read before any frame is stepped, so the clearing has to happen inside the Set call itself.
    EXPECT_EQ(g->skeletonDataAsset.get(), nullptr);
    EXPECT_FALSE(g->valid());
    EXPECT_EQ(g->currentAnimation(), "");
    ASSERT_TRUE(StepUntil([&] { return ends == 3; }));
    EXPECT_EQ(g->skeletonDataAsset.get(), slime);
    EXPECT_EQ(g->startingAnimation, "jump");
    EXPECT_EQ(g->currentAnimation(), "jump");
    // One mark for each skeleton taken, 1 and then 2; clearing the graphic in between adds none.
    EXPECT_EQ(g->materialDirtyCount(), 2);
}

TEST_F(SpineBinding, TheDataFormLeavesTheGraphicAndUnknownNamesLoadAsGiven) {
    engine::SkeletonGraphic* g = Graphic();
    engine::SkeletonDataAsset* seen = nullptr;
    int ends = 0;
    // Wrapping the callback in DataEnd picks the form that hands over the loaded skeleton data and
    // leaves the graphic's own field null.
    AutoSpineRenderer::Set(
        g, "sk/Slime",
        AutoSpineRenderer::DataEnd([&](engine::SkeletonGraphic*, engine::SkeletonDataAsset* d) {
            seen = d;
            ++ends;
        }));
    ASSERT_TRUE(StepUntil([&] { return ends == 1; }));
    EXPECT_EQ(seen, slime);
    EXPECT_EQ(g->skeletonDataAsset.get(), nullptr);

    AutoSpineRenderer::Set(g, "sk/Nobody", [&](engine::SkeletonGraphic*) { ++ends; });
    // A fixed number of frames, because the test does not rely on the end callback for a name that
    // is not in the bundle.
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(log.Errors("name:sk/Nobody.prefab not find!"), 1u);
    EXPECT_EQ(g->skeletonDataAsset.get(), nullptr);

    // A graphic destroyed before its skeleton arrives ends the task.
    engine::SkeletonGraphic* gone = Graphic();
    rt::Routine task = AutoSpineRenderer::SetAsync(gone, "sk/Hero");
    // The first MoveNext starts the task and leaves it waiting for the load. The one after the
    // destruction must return false and not write to the dead graphic.
    EXPECT_TRUE(task.MoveNext());
    engine::Object::DestroyImmediate(gone->sceneObject());
    EXPECT_FALSE(task.MoveNext());
    // A few more frames let a load still under way come to its end with no graphic to receive it.
    for (int i = 0; i < 3; ++i) Step();
}

}  // namespace
