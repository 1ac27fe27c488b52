// Template pictures for UI images and textures for texture renderers, by
// names of the "Bale" group, and the UI tools' slots that reach them.
#include "scene/assets/TextureAsset.h"

#include <gtest/gtest.h>

#include "core/uitools/UIHelper.h"
#include "core/uitools/UISeams.h"
#include "core/util/UtilityTexture.h"
#include "engine/content/AssetResolver.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/Canvas.h"
#include "grids/SpriteTextureAsset.h"
#include "resources/tests/AssetFixture.h"
#include "scene/assets/AutoSpriteTextureAsset.h"

namespace {

using assettest::AssetTest;
using BF::AutoSpriteTextureAsset;
using BF::TextureAsset;

// Holds what a completion callback delivered. The count starts at 0, so a test can wait for it to
// rise and then check that it rose only once.
struct Arrival {
    int calls = 0;
    engine::Sprite* sprite = nullptr;
    int w = 0, h = 0;
};

class TextureAssets : public AssetTest {
protected:
    TextureAssets() {
        engine::Texture2D* tex = engine::Texture2D::Create(100, 50);
        sta = engine::ScriptableObject::CreateInstance<BF::SpriteTextureAsset>();
        sta->texture = engine::Handle<engine::Texture2D>(tex);
        sta->width = 100;
        sta->height = 50;
        // The size is deliberately fractional. The sprite test below expects 7 x 6, so sizes are
        // cut down to whole pixels; rounding would give 8 x 7.
        plain = engine::Sprite::Create(engine::Texture2D::Create(8, 8), engine::Rect(0, 0, 7.5f, 6.9f));
        // The resolver reads sta and plain through the captured fixture each time it is called, so
        // both must be set before a prefab that names them is loaded. SetAssetResolver hands back
        // the resolver it replaces, which is kept for the destructor.
        previous =
            engine::SetAssetResolver([this](std::string_view path, const rt::Type*) -> engine::Object* {
                if (path == "Assets/pics/sta.asset") return sta;
                if (path == "Assets/pics/plain.png") return plain;
                return nullptr;
            });
        // Wraps the given field text into a prefab of one object with one building component. An
        // empty string gives a building without a picture, which is the None.prefab case.
        auto building = [](const std::string& field) {
            return R"({"objects": [{"id": 1, "name": "B", "components": [{"id": 2, "type": "BF.SceneBuilding", "fields": {)" +
                   field + "}}]}]}";
        };
        // The tests ask by the part after "Assets/Bale/", so "b/Sta.prefab" reaches the first
        // entry.
        Bundle("b", {{"Assets/Bale/b/Sta.prefab",
                      building(R"("spriteTextureAsset": {"asset": "Assets/pics/sta.asset"})")},
                     {"Assets/Bale/b/Spr.prefab",
                      building(R"("spriteTextureAsset": {"asset": "Assets/pics/plain.png"})")},
                     {"Assets/Bale/b/None.prefab", building("")},
                     {"Assets/Bale/t/wall.png", Png(4, 2)}});
        Publish();
    }
    // The installed resolver captures this fixture. Left in place, it would read a destroyed
    // object at the next lookup.
    ~TextureAssets() override { engine::SetAssetResolver(previous); }

    // Builds an image under a canvas of its own, so a test can change one canvas's pixels per unit
    // without touching the other images.
    engine::Image* MakeImage() {
        auto* root = engine::SceneObject::CreateUI("Canvas");
        root->AddComponent<engine::Canvas>()->referencePixelsPerUnit(1);  // a sprite of 100 px/unit: p = 100
        auto* go = engine::SceneObject::CreateUI("Image");
        go->transform()->SetParent(root->transform(), false);
        return go->AddComponent<engine::Image>();
    }

    BF::SpriteTextureAsset* sta = nullptr;
    engine::Sprite* plain = nullptr;
    engine::AssetResolver previous;
};

TEST_F(TextureAssets, BuildingPicturesFromAnAssetASpriteAndNeither) {
    struct Case {
        std::string name;
        bool sprite;
        int w, h;
    } cases[] = {
        {"b/Sta.prefab", true, 100, 50}, {"b/Spr.prefab", true, 7, 6}, {"b/None.prefab", false, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Image* image = MakeImage();
        Arrival got;
        AutoSpriteTextureAsset::Set(image, c.name, [&](engine::Image* i, engine::Sprite* s, int w, int h) {
            EXPECT_EQ(i, image);
            ++got.calls, got.sprite = s, got.w = w, got.h = h;
        });
        // No frame has been stepped yet, so this sees what Set leaves on the image before it
        // returns.
        EXPECT_EQ(image->GetSprite(), Utility::GetEmptySprite());  // until it arrives
        ASSERT_TRUE(StepUntil([&] { return got.calls > 0; }));
        EXPECT_EQ(got.calls, 1);
        // A SpriteTextureAsset yields the sprite it makes, and a plain sprite arrives as itself. A
        // building with neither still calls back, with a null sprite and a size of 1 x 1.
        EXPECT_EQ(got.sprite, !c.sprite ? nullptr : c.name == "b/Sta.prefab" ? sta->sprite() : plain);
        EXPECT_EQ(got.w, c.w);
        EXPECT_EQ(got.h, c.h);
    }
    // An unknown short name binds nothing and never calls back.
    engine::Image* image = MakeImage();
    int calls = 0;
    AutoSpriteTextureAsset::Set(image, "b/Missing.prefab", [&](auto*, auto*, int, int) { ++calls; });
    // A callback that must not come can only be shown by giving it time, so a few frames pass
    // before the count is checked.
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(log.Errors("b/Missing.prefab not find!"), 1u);
    EXPECT_EQ(image->GetComponent<AutoSpriteTextureAsset>(), nullptr);
}

TEST_F(TextureAssets, SetSizeUsesThePixelsPerUnitAndRefusesZero) {
    engine::Image* image = MakeImage();
    bool ended = false;
    AutoSpriteTextureAsset::Set(image, "b/Sta.prefab", true, [&] { ended = true; });
    ASSERT_TRUE(StepUntil([&] { return ended; }));
    EXPECT_EQ(image->GetSprite(), sta->sprite());
    EXPECT_EQ(image->rectTransform()->sizeDelta(), engine::Vector2(2, 1));
    // With both anchors at one point sizeDelta is the size itself; on stretched anchors it would
    // only be a difference from the parent's size.
    EXPECT_EQ(image->rectTransform()->anchorMax(), image->rectTransform()->anchorMin());

    engine::Image* flat = MakeImage();
    flat->canvas()->m_ReferencePixelsPerUnit = 0;  // as a stored canvas may hold it
    // Taken before the call, so the comparison below shows that a refused size leaves the
    // rectangle untouched.
    const engine::Vector2 before = flat->rectTransform()->sizeDelta();
    ended = false;
    AutoSpriteTextureAsset::Set(flat, "b/Sta.prefab", true, [&] { ended = true; });
    // The end is still reported when the size is refused, so a caller waiting for it does not
    // hang.
    ASSERT_TRUE(StepUntil([&] { return ended; }));
    EXPECT_EQ(flat->rectTransform()->sizeDelta(), before);
    EXPECT_EQ(log.Errors("no size set"), 1u);
}

TEST_F(TextureAssets, TexturesByNameAndUnknownNamesOnTheNextFrame) {
    auto* r = engine::SceneObject::Create("T")->AddComponent<BF::TextureRenderer>();
    // GetAssetPath rewrites its argument in place, from the short name to the full path with its
    // extension, so it needs a string of its own.
    std::string name = "t/wall";
    EXPECT_TRUE(TextureAsset::GetAssetPath(name));
    EXPECT_EQ(name, "Assets/Bale/t/wall.png");
    engine::Texture* got = nullptr;
    int calls = 0;
    TextureAsset::SetTexture(r, "t/wall", [&](engine::Texture* t) { got = t, ++calls; });
    ASSERT_TRUE(StepUntil([&] { return calls > 0; }));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(r->texture.get(), got);
    EXPECT_EQ(got->width(), 4);
    // Refreshed: without the shader table it says so itself.
    EXPECT_EQ(log.Errors("TextureRenderer 'T': no shader"), 1u);

    calls = 0;
    bool plainEnd = false;
    TextureAsset::SetTexture(r, "t/none", [&](engine::Texture* t) { got = t, ++calls; });
    TextureAsset::Set(r, "t/none", [&] { plainEnd = true; });
    // Nothing may be called back from inside the two calls themselves; the answer comes with the
    // next frame.
    EXPECT_EQ(calls, 0);
    Step();
    EXPECT_EQ(calls, 1);
    // got still held the wall texture, so null here proves that the callback ran with null.
    // Sprites differ: an unknown name there never calls back.
    EXPECT_EQ(got, nullptr);
    EXPECT_TRUE(plainEnd);
    EXPECT_EQ(log.Errors("Group:Bale name:t/none.png not find!"), 2u);
    EXPECT_EQ(r->texture.get()->width(), 4);  // nothing bound over it
}

TEST_F(TextureAssets, UIHelperReachesTheBindingThroughTheSlots) {
    BF::SceneAssetsInit::Install();
    // The destructor also runs when an ASSERT leaves the test early, so the installed slots do not
    // leak into later tests.
    struct Undo {
        ~Undo() { BF::SceneAssetsInit::Uninstall(); }
    } undo;
    engine::Image* image = MakeImage();
    bool ended = false;
    BF::UIHelper::SetSprite(image, "b/Sta.prefab", [&] { ended = true; });
    ASSERT_TRUE(StepUntil([&] { return ended; }));
    EXPECT_EQ(image->GetSprite(), sta->sprite());

    engine::Image* wide = MakeImage();
    BF::UIHelper::SetSpriteScaleOnWidth(wide, "b/Sta.prefab", 50);  // 100 x 50 at 50 wide
    // This call takes no callback, so the test polls the image until the sprite shows up.
    ASSERT_TRUE(StepUntil([&] { return wide->GetSprite() == sta->sprite(); }));
    EXPECT_EQ(wide->rectTransform()->sizeDelta(), engine::Vector2(50, 25));
    EXPECT_EQ(log.Errors("is not installed"), 0u);
}

}  // namespace
