// Sprites bound to sprite renderers by short name, asset path or web
// address, and the slot that reaches them from below.
#include "resources/assets/AutoSpriteRenderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "AssetWorld.h"
#include "HttpServers.h"
#include "core/util/AutoSpriteRendererSlot.h"
#include "core/util/UtilityTexture.h"
#include "engine/files/AppFolders.h"
#include "engine/objects/SceneObject.h"
#include "resources/ResourcesInit.h"
#include "resources/packs/ResourcesPath.h"

namespace {

using assetworld::AssetWorld;
using BF::AutoSpriteRenderer;

// Checks that a sprite renderer shows the empty sprite while its image loads, then the sprite
// named by a short name, an asset path or a web address. The fixture bundles two images, publishes
// a table that lists them and initialises the sprite loader from there. Tests call Set or
// SetAsync, step frames until the sprite changes or the callback runs, and compare widths and
// reference counts. The widths differ between the images, so they tell which one arrived.
const std::string kCoin = "Assets/Arts/icons/coin.png";
const std::string kGem = "Assets/Arts/icons/gem.png";

class AutoSpriteRendererTest : public AssetWorld {
protected:
    AutoSpriteRendererTest() {
        Image("icons", kCoin, 4, 2);
        Image("icons", kGem, 2, 2);
        // The table repeats the sizes of the images made above, 4 x 2 and 2 x 2. Both the images
        // and the table are in place before the sprite loader is initialised.
        Publish(BF::AssetTableWriter::AtlasInfo({}, {}, {{kCoin, 4, 2}, {kGem, 2, 2}}));
        BF::SpritesLoad::Init();
        // Drops what the setup logged, so that the tests can count exact numbers of errors.
        log.Clear();
    }
    engine::SpriteRenderer* Renderer() {
        return engine::SceneObject::Create("R")->AddComponent<engine::SpriteRenderer>();
    }
};

TEST_F(AutoSpriteRendererTest, ShortNamesResolveThroughTheTableAndShowTheEmptySpriteMeanwhile) {
    // The first case goes through the short name "coin", the second gives the full asset path;
    // both must end at the same kind of sprite with one reference.
    struct Case {
        std::string name, path;
    } cases[] = {{"coin", kCoin}, {kGem, kGem}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* r = Renderer();
        AutoSpriteRenderer::Set(r, c.name);
        // Checked before any frame is stepped: the empty sprite is set inside the call, not when
        // the load begins to move.
        EXPECT_EQ(r->sprite(), Utility::GetEmptySprite());
        ASSERT_TRUE(StepUntil([&] { return r->sprite() != Utility::GetEmptySprite(); }));
        ASSERT_NE(r->sprite(), nullptr);
        EXPECT_EQ(Refs(c.path), 1);
        EXPECT_EQ(r->sprite()->rect().width, c.path == kCoin ? 4.f : 2.f);
    }
    // An unknown short name is logged by the table and loaded as given.
    auto* r = Renderer();
    int ends = 0;
    // Starts as the empty sprite so that the null expected below can only come from the callback.
    engine::Sprite* arrived = Utility::GetEmptySprite();
    AutoSpriteRenderer::Set(r, "nothing", [&](engine::SpriteRenderer*, engine::Sprite* s) {
        ++ends;
        arrived = s;
    });
    ASSERT_TRUE(StepUntil([&] { return ends > 0; }));
    EXPECT_EQ(arrived, nullptr);
    EXPECT_EQ(log.Errors("GetAssetPathByName(nothing) not find!"), 1u);
    EXPECT_EQ(r->sprite(), Utility::GetEmptySprite());  // the callback form sets nothing
}

TEST_F(AutoSpriteRendererTest, SetAsyncEndsWhenTheSpriteIsSetOrTheRendererIsGone) {
    auto* r = Renderer();
    rt::Routine task = AutoSpriteRenderer::SetAsync(r, "coin");
    int steps = 0;
    // The limit of 20 frames turns a task that does not end into a failed check below instead of
    // an endless loop.
    while (task.MoveNext() && steps < 20) {
        ++steps;
        Step();
    }
    EXPECT_LT(steps, 20);
    ASSERT_NE(r->sprite(), nullptr);
    EXPECT_EQ(r->sprite()->rect().width, 4.f);

    auto* gone = Renderer();
    // The task is left waiting once, then its renderer is destroyed under it; the next MoveNext
    // has to notice that and end.
    rt::Routine lost = AutoSpriteRenderer::SetAsync(gone, "gem");
    EXPECT_TRUE(lost.MoveNext());
    engine::Object::DestroyImmediate(gone->sceneObject());
    EXPECT_FALSE(lost.MoveNext());
}

TEST_F(AutoSpriteRendererTest, TheSlotReachesTheBindingOnceInstalled) {
    BF::ResourcesInit::Install();
    // A local destructor uninstalls the slot even when an ASSERT returns early from the test, so
    // the installation does not reach later tests.
    struct Undo {
        ~Undo() { BF::ResourcesInit::Uninstall(); }
    } undo;
    auto* r = Renderer();
    BF::AutoSpriteRendererSlot::Set(r, "coin");
    EXPECT_EQ(r->sprite(), Utility::GetEmptySprite());
    ASSERT_TRUE(StepUntil([&] { return r->sprite() != Utility::GetEmptySprite(); }));
    EXPECT_EQ(Refs(kCoin), 1);
    ASSERT_NE(r->GetComponent<AutoSpriteRenderer>(), nullptr);
    // Destroy is followed by a frame before the count is read. The count falls from 1 to 0, unlike
    // the -1 the web test below expects for a sprite that was not asked for.
    engine::Object::Destroy(r->sceneObject());
    Step();
    EXPECT_EQ(Refs(kCoin), 0);
}

TEST_F(AutoSpriteRendererTest, AWebAddressIsFetchedAsGivenWithoutTheTable) {
    // Moves the app's folders into the temporary directory for this test. ResourcesPath is reset
    // after each change of the root, here and again in Undo.
    engine::AppFolders::SetRoot(dir / "app");
    ResourcesPath::Reset();
    struct Undo {
        ~Undo() {
            engine::AppFolders::SetRoot("");
            ResourcesPath::Reset();
        }
    } undo;
    testsupport::DevServer http;
    // The picture is 6 wide while the table's coin is 4, so the width read at the end tells the
    // fetched image from the bundled one.
    engine::Texture2D* t = engine::Texture2D::Create(6, 3);
    const auto png = t->EncodeToPNG();
    engine::Object::DestroyImmediate(t);
    http.Put("coin", std::string(png.begin(), png.end()));  // a name the table also knows
    const std::string url = http.url("coin");
    auto* r = Renderer();
    AutoSpriteRenderer::Set(r, url);
    // The server answers in real time and not in stepped frames, so the wait is bounded by the
    // clock, ten seconds at most, with a short sleep after each frame.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (r->sprite() == Utility::GetEmptySprite() && std::chrono::steady_clock::now() < end) {
        Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(r->sprite(), nullptr);
    EXPECT_EQ(r->sprite()->rect().width, 6.f);
    EXPECT_EQ(http.Requests("coin").size(), 1u);
    // No lookup error for the address shows that it did not go through the table as a short name.
    EXPECT_EQ(log.Errors("GetAssetPathByName"), 0u);
    EXPECT_EQ(Refs(kCoin), -1);  // the table's sprite was never asked for
}

}  // namespace

namespace {

// A Set replaced by a later one while its load waits, of the same path or
// another, never runs its end; only the last one's end runs, once, and one
// reference stays. (A sprite loaded already ends its Set at once.)
TEST_F(AutoSpriteRendererTest, OnlyTheLastSetOfARendererEnds) {
    struct Case {
        const char* name;
        std::string first, second;
    } cases[] = {{"same path", kCoin, kCoin}, {"another path", kGem, kCoin}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* r = Renderer();
        int firstEnds = 0, secondEnds = 0;
        AutoSpriteRenderer::Set(r, c.first, [&](engine::SpriteRenderer*, engine::Sprite*) { ++firstEnds; });
        // If the first sprite is loaded already, its end runs inside the call and the count is 1
        // here. The later check compares with this value, not with 0, so it holds in both
        // situations.
        const int atOnce = firstEnds;
        AutoSpriteRenderer::Set(r, c.second, [&](engine::SpriteRenderer*, engine::Sprite*) { ++secondEnds; });
        ASSERT_TRUE(StepUntil([&] { return secondEnds > 0; }));
        // Extra frames after the second end give a late first end, or a repeated second one, the
        // chance to show up.
        for (int i = 0; i < 5; ++i) Step();
        EXPECT_EQ(firstEnds, atOnce);
        EXPECT_EQ(secondEnds, 1);
        EXPECT_EQ(Refs(c.second), 1);
        // With two paths the replaced one must give its reference back. With the same path twice,
        // the count of 1 above already shows that the two Sets did not add up.
        if (c.first != c.second) {
            EXPECT_EQ(Refs(c.first), 0);
        }
        // Both cases end on the coin, so this renderer has to go before the next case, or its
        // reference would be counted there as well.
        engine::Object::DestroyImmediate(r->sceneObject());
        for (int i = 0; i < 3; ++i) Step();
    }
}

}  // namespace
