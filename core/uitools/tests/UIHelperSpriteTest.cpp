// The sprite steps, effects and raycaster set-up of UIHelper over faked loaders.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/uitools/UIHelper.h"
#include "core/uitools/UISeams.h"
#include "core/util/IconAdaptive.h"
#include "engine/content/Template.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/Image.h"

namespace {

using engine::SceneObject;
using engine::Vector2;

// The three fake raycasters form one chain so the slots can tell kinds apart. FindRaycaster looks
// for the base and so finds each of them, while IsGraphicRaycaster casts to the middle class,
// which accepts it and the derived one but refuses a plain FakeRaycaster.
class FakeRaycaster : public engine::Behaviour {};
class FakeGraphicRaycaster : public FakeRaycaster {};
class FakeDerivedRaycaster : public FakeGraphicRaycaster {};

// Every loader call as text: "loader(name, nativeSize, withEnd)".
class UIHelperSprites : public enginetest::EngineTest {
protected:
    UIHelperSprites() {
        // Makes the recorder that three loader slots share. It ignores the image it is given, so
        // while these slots are in use only UIHelper itself can change the sprite, and a test can
        // tell "cleared by UIHelper" from "left to the loader".
        auto note = [this](const char* loader) {
            return [this, loader](engine::Image*, const std::string& name, bool isSetSize, BF::UIToolSlots::End end) {
                calls.push_back(std::string(loader) + "(" + name + ", " + (isSetSize ? "native" : "plain") + ", " +
                                (end ? "end" : "none") + ")");
                // Runs the callback inside the loader call, so tests can check it without running
                // a frame. The forms without a callback pass an empty one, which must not be
                // called.
                if (end) end();
            };
        };
        BF::UIToolSlots s;
        s.AutoImageSet = note("AutoImage.Set");
        s.AutoImageSetAssetPath = note("AutoImage.SetAssetPath");
        s.TextureAssetSet = note("AutoSpriteTextureAsset.Set");
        s.AutoImageSetWith = [this](engine::Image* image, const std::string& name, BF::UIToolSlots::SpriteEnd end) {
            calls.push_back("AutoImage.Set(" + name + ", with)");
            // The sprite is read through the fixture at call time, not copied when the slot is
            // made. It may therefore be created further down, and a test can set loadedSprite to
            // null to play a failed load.
            end(image, loadedSprite);
        };
        s.TextureAssetSetWith = [this](engine::Image* image, const std::string& name, BF::UIToolSlots::TextureEnd end) {
            calls.push_back("AutoSpriteTextureAsset.Set(" + name + ", with)");
            // The size is fixed at 200 x 100, unlike the 40 x 80 of loadedSprite, so the resulting
            // height shows which size was used. It is passed even when the sprite is null.
            end(image, loadedSprite, 200, 100);
        };
        s.GetAssetPathByName = [](const std::string& name) -> std::optional<std::string> {
            // One known name is enough: "item01" yields a path, and any other name takes the
            // branch for an unknown asset.
            if (name == "item01") return "Assets/Arts/ui/item01.png";
            return std::nullopt;
        };
        s.SetEffectSorting = [this](SceneObject* effect, engine::Canvas* canvas, int order) {
            sorted.push_back({effect, canvas, order});
        };
        s.FindRaycaster = [](SceneObject* go) -> engine::Behaviour* { return go->GetComponent<FakeRaycaster>(); };
        s.IsGraphicRaycaster = [](engine::Behaviour* r) { return dynamic_cast<FakeGraphicRaycaster*>(r) != nullptr; };
        s.AddGraphicRaycaster = [](SceneObject* go) -> engine::Behaviour* {
            return go->AddComponent<FakeGraphicRaycaster>();
        };
        // Install hands back the slots it replaces. They are kept for the destructor, because the
        // new ones capture this fixture.
        previous = BF::UIToolSlots::Install(std::move(s));

        BF::IconAdaptive::Slots icons;
        icons.AutoAndImageName = [this](const std::string& source, engine::Image*, std::string& path) {
            // Counts before the name is judged, so a refused name counts as an ask too.
            ++iconAsks;
            // A refused name leaves path untouched and returns false; SetSprite then picks a
            // loader by the name itself.
            if (source != "S/icon" && source != "S/icon.prefab") return false;
            path = "Assets/icons/" + source + "@128.png";
            return true;
        };
        icons.Auto = [](const std::string& source, engine::RectTransform* rect, std::string& path) {
            if (source != "S/icon") return false;
            // The variant depends on the width alone: 100 gives the 128 icon, 50 the 64 one, and a
            // width of exactly 64 still takes the smaller.
            path = rect->rect().width > 64 ? "Assets/icons/S/icon@128.png" : "Assets/icons/S/icon@64.png";
            return true;
        };
        previousIcons = BF::IconAdaptive::Install(std::move(icons));

        image = SceneObject::CreateUI("Icon")->AddComponent<engine::Image>();
        texture = engine::Texture2D::Create(128, 128);
        // Two different sprites share one texture, so comparing pointers tells the sprite that was
        // there before from the one a loader delivered.
        shown = engine::Sprite::Create(texture, engine::Rect(0, 0, 8, 8));
        loadedSprite = engine::Sprite::Create(texture, engine::Rect(0, 0, 40, 80));
        EXPECT_NE(loadedSprite, nullptr);
    }
    // The installed lambdas hold a pointer to this fixture, so the earlier slots must go back
    // before its members are destroyed. This also holds for a test that installed other slots in
    // between, since the saved values are kept apart in previous and previousIcons.
    ~UIHelperSprites() override {
        BF::UIToolSlots::Install(std::move(previous));
        BF::IconAdaptive::Install(std::move(previousIcons));
    }

    struct Sorted {
        SceneObject* effect;
        engine::Canvas* canvas;
        int order;
    };
    testsupport::LogCapture log;
    std::vector<std::string> calls;
    std::vector<Sorted> sorted;
    // Counts AutoAndImageName only; the Auto lookup behind GetSpritePath does not add to it.
    int iconAsks = 0;
    engine::Image* image = nullptr;
    engine::Texture2D* texture = nullptr;
    engine::Sprite* shown = nullptr;
    engine::Sprite* loadedSprite = nullptr;
    BF::UIToolSlots previous;
    BF::IconAdaptive::Slots previousIcons;
};

TEST_F(UIHelperSprites, EachNameGoesToItsLoader) {
    struct Case {
        const char* what;
        // A plain function pointer lets each row choose its own overload. A row whose lambda drops
        // the End argument tests the form without a callback, so its endWanted is false: nothing
        // could call it.
        void (*call)(engine::Image*, const std::string&, BF::UIHelper::End);
        bool withImage;
        const char* name;
        const char* loaderWanted;  // "" for none
        bool cleared;              // the image's sprite is cleared
        // An empty name given to SetSprite still asks the icon table once before the sprite is
        // cleared, whereas the native size form does not ask at all.
        int iconAsksWanted;
        bool endWanted;
    } cases[] = {
        {"icon known to the table", [](engine::Image* i, const std::string& n, BF::UIHelper::End) { BF::UIHelper::SetSprite(i, n); },
         true, "S/icon", "AutoImage.SetAssetPath(Assets/icons/S/icon@128.png, plain, none)", false, 1, false},
        {"icon with a callback", [](engine::Image* i, const std::string& n, BF::UIHelper::End e) { BF::UIHelper::SetSprite(i, n, e); },
         true, "S/icon", "AutoImage.SetAssetPath(Assets/icons/S/icon@128.png, plain, end)", false, 1, true},
        {"plain name", [](engine::Image* i, const std::string& n, BF::UIHelper::End e) { BF::UIHelper::SetSprite(i, n, e); },
         true, "item01", "AutoImage.Set(item01, plain, end)", false, 1, true},
        {"unknown .prefab", [](engine::Image* i, const std::string& n, BF::UIHelper::End e) { BF::UIHelper::SetSprite(i, n, e); },
         true, "b/house.prefab", "AutoSpriteTextureAsset.Set(b/house.prefab, plain, end)", false, 1, true},
        {"empty name clears, no callback",
         [](engine::Image* i, const std::string& n, BF::UIHelper::End e) { BF::UIHelper::SetSprite(i, n, e); },
         true, "", "", true, 1, false},
        {"native size skips the icon table",
         [](engine::Image* i, const std::string& n, BF::UIHelper::End e) { BF::UIHelper::SetSpriteNativeSize(i, n, e); },
         true, "S/icon", "AutoImage.Set(S/icon, native, end)", false, 0, true},
        {"native size of a .prefab",
         [](engine::Image* i, const std::string& n, BF::UIHelper::End) { BF::UIHelper::SetSpriteNativeSize(i, n); },
         true, "b/house.prefab", "AutoSpriteTextureAsset.Set(b/house.prefab, native, none)", false, 0, false},
        {"native size, empty name", [](engine::Image* i, const std::string& n, BF::UIHelper::End e) { BF::UIHelper::SetSpriteNativeSize(i, n, e); },
         true, "", "", true, 0, false},
        {"native size, no image", [](engine::Image* i, const std::string& n, BF::UIHelper::End e) { BF::UIHelper::SetSpriteNativeSize(i, n, e); },
         false, "item01", "", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        iconAsks = 0;
        // Puts a known sprite back before each case; otherwise a row that clears it would decide
        // the result of the next one.
        image->SetSprite(shown);
        bool ended = false;
        c.call(c.withImage ? image : nullptr, c.name, [&] { ended = true; });
        // The whole list is compared, so a second loader call fails the case as surely as a wrong
        // one. An empty loaderWanted stands for an empty list, not for a list holding an empty
        // string.
        EXPECT_EQ(calls, c.loaderWanted[0] ? std::vector<std::string>{c.loaderWanted} : std::vector<std::string>{});
        EXPECT_EQ(image->GetSprite(), c.cleared ? nullptr : shown);
        EXPECT_EQ(iconAsks, c.iconAsksWanted);
        EXPECT_EQ(ended, c.endWanted);
    }
    // The table includes a native size call with no image, so this also proves that
    // SetSpriteNativeSize passes over a null image without an error, where SetSprite logs one.
    EXPECT_EQ(log.Errors(), 0u);
}

// The image is checked first: neither the icon table nor a loader is asked, and the callback is
// dropped rather than called. Each call logs one error that ends with the sprite name, which is
// how the two are told apart.
TEST_F(UIHelperSprites, AMissingImageIsLoggedByBothForms) {
    BF::UIHelper::SetSprite(nullptr, "item01");
    bool ended = false;
    BF::UIHelper::SetSprite(nullptr, "item02", [&] { ended = true; });
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(ended);
    EXPECT_EQ(iconAsks, 0);
    EXPECT_EQ(log.Errors("设置图片 是空 item01"), 1u);
    EXPECT_EQ(log.Errors("设置图片 是空 item02"), 1u);
}

TEST_F(UIHelperSprites, EmptySlotsAreLoggedAndDoNothing) {
    // Default slots are empty throughout. The replaced ones are not needed here, as the fixture
    // restores the state from before its own installation.
    BF::UIToolSlots::Install({});
    BF::IconAdaptive::Install({});
    BF::UIHelper::SetSprite(image, "item01");
    BF::UIHelper::SetSprite(image, "b/house.prefab");
    // With no adaptive lookup installed the path falls through to GetAssetPathByName, and that
    // slot is the one named in the log.
    EXPECT_EQ(BF::UIHelper::GetSpritePath("item01", image->rectTransform()), std::nullopt);
    EXPECT_EQ(BF::UIHelper::CheckRaycaster(image->sceneObject()), nullptr);
    EXPECT_EQ(log.Errors("UIToolSlots.AutoImageSet is not installed"), 1u);
    EXPECT_EQ(log.Errors("UIToolSlots.TextureAssetSet is not installed"), 1u);
    EXPECT_EQ(log.Errors("UIToolSlots.GetAssetPathByName is not installed"), 1u);
    // The raycaster slots report under one common name, so a single CheckRaycaster call gives one
    // line and not one for each empty slot.
    EXPECT_EQ(log.Errors("UIToolSlots.GraphicRaycaster is not installed"), 1u);

    // Merge sets only what it is given and keeps the rest.
    BF::UIToolSlots lookup;
    lookup.GetAssetPathByName = [](const std::string&) -> std::optional<std::string> { return "p.png"; };
    BF::UIToolSlots::Merge(std::move(lookup));
    BF::UIToolSlots loader;
    loader.AutoImageSet = [this](engine::Image*, const std::string& name, bool, BF::UIToolSlots::End) {
        calls.push_back(name);
    };
    // This second merge carries no path lookup. If Merge replaced the whole set, the GetSpritePath
    // check at the end would get no value instead of "p.png".
    BF::UIToolSlots::Merge(std::move(loader));
    BF::UIHelper::SetSprite(image, "item01");
    EXPECT_EQ(calls, std::vector<std::string>{"item01"});
    EXPECT_EQ(BF::UIHelper::GetSpritePath("item01", image->rectTransform()), "p.png");
}

TEST_F(UIHelperSprites, SpritePathPrefersTheAdaptiveVariant) {
    image->rectTransform()->sizeDelta(Vector2(100, 100));
    EXPECT_EQ(BF::UIHelper::GetSpritePath("S/icon", image->rectTransform()), "Assets/icons/S/icon@128.png");
    // The name stays the same and just the rectangle shrinks, so the other path must come from the
    // width.
    image->rectTransform()->sizeDelta(Vector2(50, 50));
    EXPECT_EQ(BF::UIHelper::GetSpritePath("S/icon", image->rectTransform()), "Assets/icons/S/icon@64.png");
    // The adaptive lookup refuses this name, so the answer comes from GetAssetPathByName; when
    // that fails too, the result is nullopt.
    EXPECT_EQ(BF::UIHelper::GetSpritePath("item01", image->rectTransform()), "Assets/Arts/ui/item01.png");
    EXPECT_EQ(BF::UIHelper::GetSpritePath("none", image->rectTransform()), std::nullopt);
}

TEST_F(UIHelperSprites, ScaleOnWidthKeepsTheAspect) {
    // A texture asset reports 200 x 100; a plain sprite its rectangle, 40 x 80.
    BF::UIHelper::SetSpriteScaleOnWidth(image, "b/house.prefab", 50);
    // The height follows from the reported texture size: 50 * 100 / 200 = 25.
    EXPECT_EQ(image->rectTransform()->sizeDelta(), Vector2(50, 25));
    EXPECT_EQ(image->GetSprite(), loadedSprite);

    // Removes the sprite of the first call, which is the same object; otherwise the check below
    // would pass even if nothing were assigned.
    image->SetSprite(nullptr);
    BF::UIHelper::SetSpriteScaleOnWidth(image, "item01", 50);
    // Here the sprite's own rectangle counts: 50 * 80 / 40 = 100.
    EXPECT_EQ(image->rectTransform()->sizeDelta(), Vector2(50, 100));
    EXPECT_EQ(image->GetSprite(), loadedSprite);

    // A plain sprite that did not load changes nothing; a texture asset assigns it anyway.
    loadedSprite = nullptr;
    BF::UIHelper::SetSpriteScaleOnWidth(image, "item02", 10);
    EXPECT_EQ(image->rectTransform()->sizeDelta(), Vector2(50, 100));
    EXPECT_NE(image->GetSprite(), nullptr);
    BF::UIHelper::SetSpriteScaleOnWidth(image, "b/house.prefab", 10);
    // The size comes from the callback and not from the sprite, so it is applied even with a null
    // sprite: 10 * 100 / 200 = 5.
    EXPECT_EQ(image->rectTransform()->sizeDelta(), Vector2(10, 5));
    EXPECT_EQ(image->GetSprite(), nullptr);

    BF::UIHelper::SetSpriteScaleOnWidth(image, "", 10);
    BF::UIHelper::SetSpriteScaleOnWidth(nullptr, "item01", 10);
    // The four calls are the two loads that worked and the two that gave no sprite. An empty name
    // and a null image both stop before a loader is reached.
    EXPECT_EQ(calls.size(), 4u);
}

TEST_F(UIHelperSprites, EffectsSitUnderTheParentFlatAndSorted) {
    // The template stands at (5, 5, 5) and has a child, so a zero position proves a reset and the
    // child's layer proves that the whole subtree is set.
    engine::Template* fx = engine::Template::Load(
        R"({"objects": [{"name": "Glow", "transform": {"position": {"x": 5, "y": 5, "z": 5}},
                          "children": [{"name": "Spark"}]}]})",
        "Glow.prefab");
    SceneObject* parent = SceneObject::CreateUI("Slot");
    parent->layer(5);
    auto* canvas = SceneObject::CreateUI("Canvas")->AddComponent<engine::Canvas>();
    SceneObject* copy = BF::UIHelper::CreateEffect(parent, fx, canvas, 3);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->transform()->parent(), parent->transform());
    EXPECT_EQ(copy->transform()->localPosition(), engine::Vector3::zero());
    // A z scale of 0 is what makes the effect flat.
    EXPECT_EQ(copy->transform()->localScale(), engine::Vector3(1, 1, 0));
    EXPECT_EQ(copy->layer(), 5);
    // CreateEffect passes the parent's layer down to the children as well, unlike
    // UITools::AddChild, which sets it on the copy alone.
    EXPECT_EQ(copy->transform()->GetChild(0)->sceneObject()->layer(), 5);
    // Sorting is left to the slot, which must be asked once for the copy, with the canvas and
    // order handed through unchanged.
    ASSERT_EQ(sorted.size(), 1u);
    EXPECT_EQ(sorted[0].effect, copy);
    EXPECT_EQ(sorted[0].canvas, canvas);
    EXPECT_EQ(sorted[0].order, 3);
}

TEST_F(UIHelperSprites, CheckRaycasterKeepsOnlyTheFrameworkKind) {
    struct Case {
        const char* what;
        void (*prepare)(SceneObject*);
        bool keepsFirst;
    } cases[] = {
        {"framework raycaster", [](SceneObject* go) { go->AddComponent<FakeGraphicRaycaster>(); }, true},
        {"derived from it", [](SceneObject* go) { go->AddComponent<FakeDerivedRaycaster>(); }, true},
        {"another kind", [](SceneObject* go) { go->AddComponent<FakeRaycaster>(); }, false},
        {"none", [](SceneObject*) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneObject* go = SceneObject::CreateUI("Panel");
        c.prepare(go);
        // A handle reads null once its component is destroyed, so it can still be compared and
        // tested after the frame. In the "none" case it is null from the start.
        engine::Handle<FakeRaycaster> before(go->GetComponent<FakeRaycaster>());
        engine::Behaviour* got = BF::UIHelper::CheckRaycaster(go);
        ASSERT_NE(got, nullptr);
        EXPECT_NE(dynamic_cast<FakeGraphicRaycaster*>(got), nullptr);
        std::vector<FakeRaycaster*> all;
        go->GetComponents(all);
        if (c.keepsFirst) {
            EXPECT_EQ(got, before.get());
            EXPECT_EQ(all.size(), 1u);
        } else {
            // Holds for "none" too: before is null there, while got is the newly added component.
            EXPECT_NE(got, before.get());
            Frame();  // the other kind goes at the end of the frame
            EXPECT_FALSE(before);
            // The vector still holds the earlier result, so a single expected entry also relies on
            // GetComponents refilling it rather than appending.
            go->GetComponents(all);
            EXPECT_EQ(all, std::vector<FakeRaycaster*>{static_cast<FakeRaycaster*>(got)});
        }
    }
}

}  // namespace
