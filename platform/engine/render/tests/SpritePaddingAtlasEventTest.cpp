// Sprite padding and minimum size, and the atlas manager's registered event
// with the "can bind" test of an atlas for a sprite.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteAtlas.h"

namespace {

using namespace engine;

// Fixture that clears the atlas manager before and after each test. Its listeners are static, and
// those added below capture a test's locals by reference, so none may outlive the test.
class SpriteExtras : public enginetest::EngineTest {
protected:
    SpriteExtras() { SpriteAtlasManager::Reset(); }
    ~SpriteExtras() override { SpriteAtlasManager::Reset(); }
};

TEST_F(SpriteExtras, PaddingIsCheckedAndMinimumSizeComesFromTheBorders) {
    Sprite* s = Sprite::Create(Texture2D::Create(40, 20), {0, 0, 40, 20});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->padding(), Vector4(0, 0, 0, 0));
    EXPECT_EQ(s->minimumSize(), Vector2(0, 0));
    EXPECT_EQ(s->alphaSplitTexture(), nullptr);
    ASSERT_TRUE(s->SetBorder({5, 2, 7, 3}));
    // The borders add up along each axis: 5 + 7 = 12 across and 2 + 3 = 5 up.
    EXPECT_EQ(s->minimumSize(), Vector2(12, 5));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Opposite sides together may fill the 40 x 20 sprite but not exceed it: 20 + 20 = 40 passes,
    // 21 + 20 = 41 and 11 + 10 = 21 do not. Negative and NaN sides are refused.
    struct Case {
        Vector4 padding;
        bool ok;
    } cases[] = {
        {{1, 2, 3, 4}, true},    {{20, 10, 20, 10}, true}, {{-1, 0, 0, 0}, false},
        {{21, 0, 20, 0}, false}, {{0, 11, 0, 10}, false},  {{nan, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        // Back to zero before each row, so a refused padding is seen to leave zeros and not the
        // row before. The error count is taken after this call.
        ASSERT_TRUE(s->SetPadding({0, 0, 0, 0}));
        const size_t errors = reports.size();
        EXPECT_EQ(s->SetPadding(c.padding), c.ok) << c.padding.x << " " << c.padding.y;
        EXPECT_EQ(s->padding(), c.ok ? c.padding : Vector4(0, 0, 0, 0));
        EXPECT_EQ(reports.size(), errors + (c.ok ? 0u : 1u));
    }
}

TEST_F(SpriteExtras, RegisterRaisesTheRegisteredEventAfterBindingItsSprites) {
    Texture2D* tex = Texture2D::Create(32, 32);
    SpriteAtlas* atlas =
        SpriteAtlas::Create("ui", "ui", tex, {{"a", {0, 0, 16, 16}}, {"b", {16, 0, 16, 16}}});
    // The first sprite matches the atlas in both tag and name; the next two each miss one of them.
    Sprite* a = Sprite::CreateLateBound("a", "ui", {16, 16});
    Sprite* other = Sprite::CreateLateBound("a", "icons", {16, 16});
    Sprite* unknown = Sprite::CreateLateBound("zzz", "ui", {16, 16});
    EXPECT_TRUE(atlas->CanBindTo(a));
    EXPECT_FALSE(atlas->CanBindTo(other));    // another tag
    EXPECT_FALSE(atlas->CanBindTo(unknown));  // not packed there
    EXPECT_FALSE(atlas->CanBindTo(nullptr));

    std::vector<std::string> log;
    // Logging the bound state from inside the listener shows that binding comes before the event.
    // The throw then tests that the second listener is still called and Register still succeeds.
    auto first = SpriteAtlasManager::atlasRegistered.AddListener([&](SpriteAtlas* got) {
        log.push_back(got->name() + (a->isBound() ? " bound" : " unbound"));
        throw std::runtime_error("listener fault");
    });
    auto second =
        SpriteAtlasManager::atlasRegistered.AddListener([&](SpriteAtlas*) { log.push_back("second"); });
    EXPECT_TRUE(SpriteAtlasManager::atlasRegistered.HasListener(second));
    EXPECT_TRUE(SpriteAtlasManager::Register(atlas));
    EXPECT_EQ(log, (std::vector<std::string>{"ui bound", "second"}));  // a throwing listener stops no other
    EXPECT_EQ(Errors("listener fault"), 1u);

    // A refused registration raises nothing; a removed listener hears nothing.
    log.clear();
    EXPECT_FALSE(SpriteAtlasManager::Register(nullptr));
    EXPECT_TRUE(SpriteAtlasManager::atlasRegistered.RemoveListener(first));
    // Registering the same atlas again is accepted and raises the event again.
    EXPECT_TRUE(SpriteAtlasManager::Register(atlas));
    EXPECT_EQ(log, (std::vector<std::string>{"second"}));
    SpriteAtlasManager::Reset();
    EXPECT_FALSE(SpriteAtlasManager::atlasRegistered.HasListener(second));
}

}  // namespace
