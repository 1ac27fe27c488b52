// Adaptive icons (variants by width or by the image's name) and sprites bound
// to images through AutoImage, over a fake asset manager that records each
// request and delivers it on the next frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/uitools/UIHelper.h"
#include "core/uitools/UISeams.h"
#include "core/util/IconAdaptive.h"
#include "core/util/UtilityTexture.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/Image.h"
#include "resources/assets/SpritesLoad.h"
#include "uiinput/AutoImage.h"
#include "uiinput/IconAdaptiveComponent.h"
#include "uiinput/IconAdaptiveRegistry.h"

namespace {

using BF::AutoImage;
using BF::IconAdaptive;
using BF::IconAdaptiveRegistry;
using engine::Image;
using engine::SceneObject;
using engine::Sprite;
using engine::Vector2;

// One request of the fake asset manager.
class FakeAsset final : public BF::IAsset {
public:
    std::string loader, path;
    engine::Handle<engine::Object> object;
    bool done = false;
    int refs = 1;
    std::vector<BF::AssetEnd> ends;

    bool isDone() const override { return done; }
    const std::string& assetPath() const override { return path; }
    engine::Object* asset() const override { return object.get(); }
    void AddRef() override { ++refs; }
    void SubRef() override { --refs; }
    void SubRef(int n) override { refs -= n; }
    engine::SceneObject* Instantiate() override { return nullptr; }
    void AddEnd(BF::AssetEnd e) override { ends.push_back(std::move(e)); }
    engine::AssetBundle* assetBundle() const override { return nullptr; }
};

class AdaptiveImages : public enginetest::EngineTest {
protected:
    AdaptiveImages() {
        Requests().clear();  // the last test's world is gone by now
        IconAdaptiveRegistry::Clear();
        previousIcons = IconAdaptive::Install({});
        IconAdaptiveRegistry::Install();
        previousTools = BF::UIToolSlots::Install({});
        AutoImage::InstallSlots();
        AutoImage::spriteLoader = Loader("sprite");
        AutoImage::httpLoader = Loader("http");
        IconAdaptive::scaleFactor = 1.0f;
        // Through the sprite table, as at start-up: "@" paths are the variants.
        BF::SpritesLoad::AddSpriteName("Assets/icons/@大/icon.png", 128, 128);
        BF::SpritesLoad::AddSpriteName("Assets/icons/@小/icon.png", 32, 32);
        BF::SpritesLoad::AddSpriteName("Assets/icons/@中/icon.png", 64, 64);
        BF::SpritesLoad::AddSpriteName("Assets/icons/@大/big.png", 128, 128);
        BF::SpritesLoad::AddSpriteName("Assets/icons/@中/big.png", 64, 64);
        BF::SpritesLoad::AddSpriteName("Assets/Res/item01.png", 40, 20);
        IconAdaptive::End();
    }
    ~AdaptiveImages() override {
        BF::SpritesLoad::Release();
        IconAdaptiveRegistry::Clear();
        IconAdaptive::Install(std::move(previousIcons));
        BF::UIToolSlots::Install(std::move(previousTools));
        AutoImage::spriteLoader = nullptr;
        AutoImage::httpLoader = nullptr;
        IconAdaptive::scaleFactor = 1.0f;
    }

    // Kept past the test: bindings of the torn-down world give their references back late.
    static std::vector<std::unique_ptr<FakeAsset>>& Requests() {
        static std::vector<std::unique_ptr<FakeAsset>> r;
        return r;
    }
    AutoImage::Base::Loader Loader(const char* name) {
        return [name](const std::string& path, BF::AssetEnd end) -> BF::IAsset* {
            auto a = std::make_unique<FakeAsset>();
            a->loader = name;
            a->path = path;
            a->ends.push_back(std::move(end));
            Requests().push_back(std::move(a));
            return Requests().back().get();
        };
    }
    // The next frame: every pending request completes with its sprite (none for an unknown path).
    void NextFrame() {
        Frame();
        for (size_t i = 0; i < Requests().size(); ++i) {
            FakeAsset* a = Requests()[i].get();
            if (a->done) continue;
            a->done = true;
            for (const auto& [path, sprite] : sprites)
                if (path == a->path) a->object = engine::Handle<engine::Object>(sprite);
            std::vector<BF::AssetEnd> ends = std::move(a->ends);
            for (auto& e : ends) e(a);
        }
    }
    Sprite* MakeSprite(const std::string& path, int w, int h) {
        Sprite* s = Sprite::Create(engine::Texture2D::Create(w, h), {0, 0, float(w), float(h)});
        sprites.emplace_back(path, s);
        return s;
    }
    static Image* MakeImage(const std::string& name, float width) {
        auto* go = SceneObject::CreateUI(name);
        static_cast<engine::RectTransform*>(go->transform())->sizeDelta = Vector2(width, width);
        return go->AddComponent<Image>();
    }
    std::vector<std::string> Paths() const {
        std::vector<std::string> out;
        for (auto& r : Requests()) out.push_back(r->loader + ":" + r->path);
        return out;
    }

    testsupport::LogCapture log;
    std::vector<std::pair<std::string, Sprite*>> sprites;
    IconAdaptive::Slots previousIcons;
    BF::UIToolSlots previousTools;
};

TEST_F(AdaptiveImages, VariantsByWidthScaleAndImageName) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* source;
        const char* objectName;
        float width;
        float scale;
        bool found;
        const char* path;
    } cases[] = {
        {"icon", "img", 10, 1, true, "Assets/icons/@小/icon.png"},
        {"icon", "img", 50, 1, true, "Assets/icons/@中/icon.png"},
        {"icon", "img", 200, 1, true, "Assets/icons/@大/icon.png"},
        {"icon", "img", 32.9f, 1, true, "Assets/icons/@小/icon.png"},  // truncated to 32
        {"icon", "img", 50, 2, true, "Assets/icons/@大/icon.png"},     // 100 after the scale factor
        {"icon", "img@小", 200, 1, true, "Assets/icons/@小/icon.png"},
        {"icon", "img@大", 10, 1, true, "Assets/icons/@大/icon.png"},
        {"big", "img@小", 200, 1, true, "Assets/icons/@中/big.png"},  // no small variant: the narrowest
        {"icon", "img@X", 10, 1, true, "Assets/icons/@小/icon.png"},  // not a flag: the width rule
        {"icon", "@", 50, 1, true, "Assets/icons/@中/icon.png"},      // a name under 2 units
        {"icon", "小", 200, 1, true, "Assets/icons/@大/icon.png"},
        {"icon", "img", 50, nan, true, "Assets/icons/@小/icon.png"},
        {"none", "img", 50, 1, false, ""},
        {"", "img@小", 50, 1, false, ""},
    };
    for (const Case& c : cases) {
        Image* image = MakeImage(c.objectName, c.width);
        IconAdaptive::scaleFactor = c.scale;
        std::string path = "stale";
        EXPECT_EQ(IconAdaptive::AutoAndImageName(c.source, image, path), c.found)
            << c.source << " " << c.objectName;
        EXPECT_EQ(path, c.path) << c.source << " " << c.objectName << " " << c.width;
        engine::Object::DestroyImmediate(image->sceneObject());
    }
    // Widths that are no numbers or beyond the int range give no undefined cut.
    struct Cut {
        float width;
        int32_t expected;
    } cuts[] = {{nan, 0}, {inf, INT32_MAX}, {-inf, INT32_MIN}, {3e9f, INT32_MAX}, {-7.9f, -7}, {7.9f, 7}};
    for (const Cut& c : cuts) EXPECT_EQ(IconAdaptiveRegistry::TruncateWidth(c.width), c.expected) << c.width;

    // Auto reads the rectangle alone, without the scale factor.
    IconAdaptive::scaleFactor = 2;
    Image* image = MakeImage("img@大", 50);
    std::string path;
    EXPECT_TRUE(IconAdaptive::Auto("icon", image->rectTransform(), path));
    EXPECT_EQ(path, "Assets/icons/@中/icon.png");
    EXPECT_FALSE(IconAdaptive::Auto("icon", nullptr, path));
    EXPECT_EQ(path, "");
    EXPECT_EQ(log.Errors("IconAdaptive.Auto(icon): the rectangle is null or destroyed"), 1u);
    EXPECT_FALSE(IconAdaptive::AutoAndImageName("icon", nullptr, path));
}

TEST_F(AdaptiveImages, RegistrationNamesFlagsAndDefaults) {
    // Only "<one flag>/<name>" registers.
    for (const char* name : {"大大/x", "X/x", "x", "/", "@", "/x", "小/"}) IconAdaptive::Add(name, nullptr);
    IconAdaptive::Add("特/x", nullptr);  // a flag, but no record
    EXPECT_EQ(log.Errors("IconAdaptive.Add(特/x): no sprite record"), 1u);
    EXPECT_EQ(IconAdaptiveRegistry::adaptives().size(), 2u);  // icon, big
    const auto& icon = IconAdaptiveRegistry::adaptives().at("icon").values;
    ASSERT_EQ(icon.size(), 3u);  // sorted by width at the end
    EXPECT_EQ(icon[0].sd->info.width, 32);
    EXPECT_EQ(icon[0].flag, 2);
    EXPECT_EQ(icon[2].sd->info.width, 128);

    struct Flag {
        const char* text;
        int32_t index;
    } flags[] = {{"大", 0}, {"中", 1}, {"小", 2}, {"特", 3}, {"X", -1}, {"", -1}, {"大大", -1}, {"@", -1}};
    for (const Flag& f : flags) EXPECT_EQ(IconAdaptiveRegistry::GetFlags(f.text), f.index) << f.text;

    IconAdaptive::Entry sd;
    EXPECT_TRUE(IconAdaptive::GetDefault("icon", sd));
    ASSERT_NE(sd, nullptr);
    EXPECT_EQ(sd->info.assetPath, "Assets/icons/@小/icon.png");
    for (const char* name : {"", "none", "大/icon"}) {
        EXPECT_FALSE(IconAdaptive::GetDefault(name, sd)) << name;
        EXPECT_EQ(sd, nullptr);
    }
    std::string path;
    EXPECT_TRUE(IconAdaptiveRegistry::GetName(3, "icon", path));  // no special variant: the first
    EXPECT_EQ(path, "Assets/icons/@小/icon.png");
    EXPECT_TRUE(IconAdaptiveRegistry::GetName(0, "big", path));
    EXPECT_EQ(path, "Assets/icons/@大/big.png");
    EXPECT_FALSE(IconAdaptiveRegistry::GetName(0, "none", path));
    EXPECT_EQ(path, "");
}

TEST_F(AdaptiveImages, LoadersFollowThePath) {
    struct Case {
        const char* given;
        const char* request;  // loader:path
    } cases[] = {
        {"http://host/a.png", "http:http://host/a.png"},
        {"https://host/a.png", "http:https://host/a.png"},
        {"Assets/UI/a.png", "sprite:Assets/UI/a.png"},
        {"item01", "sprite:Assets/Res/item01.png"},
        {"nothere", "sprite:nothere"},
    };
    for (const Case& c : cases) {
        Requests().clear();
        Image* image = MakeImage("img", 10);
        AutoImage::Set(image, c.given, false, nullptr);
        EXPECT_EQ(Paths(), std::vector<std::string>{c.request}) << c.given;
        engine::Object::DestroyImmediate(image->sceneObject());
    }
    EXPECT_EQ(log.Errors("GetAssetPathByName(nothere) not find!"), 1u);
    // SetAssetPath takes the path as given, a sprite name included.
    Requests().clear();
    AutoImage::SetAssetPath(MakeImage("img", 10), "item01", false, nullptr);
    EXPECT_EQ(Paths(), std::vector<std::string>{"sprite:item01"});
}

TEST_F(AdaptiveImages, BindingShowsTheEmptySpriteReusesReleasesAndSupersedes) {
    Sprite* a = MakeSprite("Assets/UI/a.png", 40, 20);
    Sprite* b = MakeSprite("Assets/UI/b.png", 8, 6);
    Image* image = MakeImage("img", 10);
    auto* rt = image->rectTransform();
    std::vector<std::string> ends;
    auto note = [&](const char* what) { return [&ends, what] { ends.push_back(what); }; };

    // While loading: the empty sprite; on arrival the sprite and its native size.
    AutoImage::Set(image, "Assets/UI/a.png", true, note("a"));
    EXPECT_EQ(image->GetSprite(), ::Utility::GetEmptySprite());
    EXPECT_TRUE(ends.empty());
    NextFrame();
    EXPECT_EQ(image->GetSprite(), a);
    EXPECT_EQ(rt->sizeDelta, Vector2(40, 20));
    EXPECT_EQ(ends, std::vector<std::string>{"a"});
    FakeAsset* first = Requests()[0].get();
    EXPECT_EQ(first->refs, 1);

    // The same loaded path: at once, no request, and no resize of the same sprite.
    rt->sizeDelta = Vector2(5, 5);
    AutoImage::Set(image, "Assets/UI/a.png", true, note("a again"));
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_EQ(ends.back(), "a again");
    EXPECT_EQ(rt->sizeDelta, Vector2(5, 5));

    // A load superseded before it arrives is given back, and its end does nothing.
    AutoImage::Set(image, "Assets/UI/missing.png", true, note("missing"));
    FakeAsset* superseded = Requests()[1].get();
    AutoImage::Set(image, "Assets/UI/b.png", true, note("b"));
    EXPECT_EQ(superseded->refs, 0);
    NextFrame();
    EXPECT_EQ(image->GetSprite(), b);
    EXPECT_EQ(rt->sizeDelta, Vector2(8, 6));
    EXPECT_EQ(ends.back(), "b");
    EXPECT_EQ(std::count(ends.begin(), ends.end(), "missing"), 0);
    EXPECT_EQ(first->refs, 0);  // the earlier sprite let go once b showed

    // The image-and-sprite form hands both over and assigns nothing itself.
    Sprite* got = nullptr;
    AutoImage::Set(image, "Assets/UI/a.png", [&](Image* i, Sprite* s) {
        EXPECT_EQ(i, image);
        got = s;
    });
    NextFrame();
    EXPECT_EQ(got, a);
    EXPECT_EQ(image->GetSprite(), ::Utility::GetEmptySprite());  // shown while loading, not replaced

    // An empty path releases what is held and reports none.
    FakeAsset* held = Requests().back().get();
    AutoImage::Set(image, "", [&](Image*, Sprite* s) { got = s; });
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(held->refs, 0);
    AutoImage::Set(image, "", false, nullptr);
    EXPECT_EQ(image->GetSprite(), nullptr);

    // A null image: logged, nothing loads.
    const size_t before = Requests().size();
    AutoImage::Set(nullptr, "Assets/UI/a.png", false, nullptr);
    EXPECT_EQ(Requests().size(), before);
    EXPECT_EQ(log.Errors("component == null ap:Assets/UI/a.png"), 1u);
}

TEST_F(AdaptiveImages, SetAsyncEndsOnDeliveryOrWhenNothingCanDeliver) {
    Sprite* a = MakeSprite("Assets/UI/a.png", 40, 20);
    Image* image = MakeImage("img", 10);
    rt::Routine r = AutoImage::SetAsync(image, "Assets/UI/a.png", false);
    EXPECT_TRUE(r.MoveNext());
    EXPECT_TRUE(r.MoveNext());
    NextFrame();
    EXPECT_EQ(image->GetSprite(), a);
    EXPECT_FALSE(r.MoveNext());

    // Loaded already: ends at its first step.
    rt::Routine again = AutoImage::SetAsync(image, "Assets/UI/a.png", false);
    EXPECT_FALSE(again.MoveNext());

    // Superseded, or its image destroyed mid-load: it ends, and the late delivery harms nothing.
    rt::Routine superseded = AutoImage::SetAsync(image, "Assets/UI/b.png", false);
    AutoImage::Set(image, "Assets/UI/c.png", false, nullptr);
    EXPECT_FALSE(superseded.MoveNext());
    rt::Routine orphan = AutoImage::SetAsync(image, "Assets/UI/d.png", false);
    EXPECT_TRUE(orphan.MoveNext());
    engine::Object::DestroyImmediate(image->sceneObject());
    EXPECT_FALSE(orphan.MoveNext());
    NextFrame();
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(AdaptiveImages, TheUiHelperAndTheIconComponentBindThroughAutoImage) {
    Image* small = MakeImage("icon@小", 300);
    BF::UIHelper::SetSprite(small, "icon");  // adaptive: the exact variant path
    Image* plain = MakeImage("img", 10);
    BF::UIHelper::SetSprite(plain, "item01");  // a sprite name: looked up by AutoImage
    auto* c = MakeImage("img", 60)->sceneObject()->AddComponent<BF::IconAdaptiveComponent>();
    c->image = engine::Handle<Image>(c->GetComponent<Image>());
    c->iconName = "icon";
    c->Set();
    EXPECT_EQ(Paths(),
              (std::vector<std::string>{"sprite:Assets/icons/@小/icon.png", "sprite:Assets/Res/item01.png",
                                        "sprite:Assets/icons/@中/icon.png"}));
    c->image = {};
    c->Set();
    EXPECT_EQ(log.Errors("设置图片 是空 icon"), 1u);
}

}  // namespace
