// The language image takes its sprite from the language's atlas, once.
#include <gtest/gtest.h>

#include <map>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/lang/LanguageImage.h"
#include "engine/content/Template.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/SpriteAtlas.h"

namespace {

using engine::SceneObject;

// Stands in for what the image asks of the outside: which atlas holds a sprite, whether that atlas
// is loaded, and the load itself. No load ends on its own; its callback waits in pending until a
// test calls Finish, so a test can look at the image before and after.
class LanguageImageTest : public enginetest::EngineTest {
protected:
    LanguageImageTest() {
        texture = engine::Texture2D::Create(64, 64);
        atlas = engine::SpriteAtlas::Create("lang1", "lang1", texture,
                                            {{"start", engine::Rect(0, 0, 32, 16)}, {"quit", engine::Rect(0, 16, 32, 16)}});
        // Install hands back the slots it replaces, and the destructor puts them back. The new
        // ones capture this, so they must not outlive the fixture.
        previous = TQ::LanguageImage::Install({
            [this](const std::string& sprite) -> std::optional<std::string> {
                ++lookups;
                auto it = table.find(sprite);
                return it == table.end() ? std::nullopt : std::optional<std::string>(it->second);
            },
            [this](const std::string& path) -> engine::SpriteAtlas* { return loadedNow && path == "atlas/__lang_1" ? atlas : nullptr; },
            [this](const std::string& path, std::function<void(engine::Object*)> onEnd) {
                loads.push_back(path);
                pending.push_back(std::move(onEnd));
            },
        });
        // With isDefault true the image makes no lookup at all, and the tests would have nothing
        // to observe.
        TQ::LanguageImage::isDefault = false;
    }
    ~LanguageImageTest() override {
        TQ::LanguageImage::isDefault = true;
        TQ::LanguageImage::Install(std::move(previous));
    }
    // Sets assetPath while the object is still inactive, so that the image already has its path
    // when it is first activated.
    TQ::LanguageImage* Make(const std::string& path, bool active = true) {
        SceneObject* go = SceneObject::CreateUI("Title");
        go->SetActive(false);
        auto* image = go->AddComponent<TQ::LanguageImage>();
        image->assetPath = path;
        if (active) go->SetActive(true);
        return image;
    }
    void Finish(engine::Object* asset) {
        // The list is moved out before the callbacks run, so a load started from inside one lands
        // in the emptied pending and waits for the next Finish instead of changing the vector
        // being walked.
        auto ends = std::move(pending);
        pending.clear();
        for (auto& end : ends) end(asset);
    }

    testsupport::LogCapture log;
    engine::Texture2D* texture = nullptr;
    engine::SpriteAtlas* atlas = nullptr;
    std::map<std::string, std::string> table{{"Assets/lang/start.png", "atlas/__lang_1"},
                                             {"Assets/lang/quit.png", "atlas/__lang_1"}};
    // Chooses the route: true makes the second slot return the atlas, false makes it return null,
    // which leads to a load.
    bool loadedNow = false;
    int lookups = 0;
    std::vector<std::string> loads;
    std::vector<std::function<void(engine::Object*)>> pending;
    TQ::LanguageImage::Slots previous;
};

TEST_F(LanguageImageTest, TakesTheSpriteAtOnceWhenTheAtlasIsLoaded) {
    loadedNow = true;
    TQ::LanguageImage* image = Make("Assets/lang/start.png");
    EXPECT_EQ(image->GetSprite(), atlas->GetSprite("start"));
    EXPECT_TRUE(image->assetPath.empty());
    EXPECT_TRUE(loads.empty());

    // Once per component: enabling again looks nothing up.
    image->enabled(false);
    // The sprite is cleared by hand so that a second run would show itself by putting it back.
    image->SetSprite(nullptr);
    image->enabled(true);
    EXPECT_EQ(image->GetSprite(), nullptr);
    EXPECT_EQ(lookups, 1);
}

TEST_F(LanguageImageTest, TakesTheSpriteWhenTheLoadEnds) {
    TQ::LanguageImage* image = Make("Assets/lang/quit.png");
    ASSERT_EQ(loads, std::vector<std::string>{"atlas/__lang_1"});
    EXPECT_EQ(image->GetSprite(), nullptr);
    // The path is already gone while the load is pending, so the sprite name used when it ends
    // cannot be read from assetPath.
    EXPECT_TRUE(image->assetPath.empty());
    Finish(atlas);
    EXPECT_EQ(image->GetSprite(), atlas->GetSprite("quit"));
    image->enabled(false);
    image->enabled(true);
    EXPECT_EQ(loads.size(), 1u);
}

// The first two cases stop before the lookup, the third looks up and gets nullopt, and the last
// two find atlas/__lang_1 and start one load each, since loadedNow stays false.
TEST_F(LanguageImageTest, LeavesTheImageAloneWhenNothingFits) {
    struct Case {
        const char* what;
        bool isDefault;
        const char* path;
        bool destroyBeforeEnd;
        bool endWithTexture;
        int lookupsWanted;
        size_t loadsWanted;
    } cases[] = {
        {"default language", true, "Assets/lang/start.png", false, false, 0, 0},
        {"no path", false, "", false, false, 0, 0},
        {"sprite in no atlas", false, "Assets/other.png", false, false, 1, 0},
        {"destroyed before the load ends", false, "Assets/lang/start.png", true, false, 1, 1},
        {"load gives no atlas", false, "Assets/lang/start.png", false, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lookups = 0;
        loads.clear();
        TQ::LanguageImage::isDefault = c.isDefault;
        TQ::LanguageImage* image = Make(c.path);
        // The handle tells whether the image still exists after DestroyImmediate; the raw pointer
        // must not be used by then.
        engine::Handle<TQ::LanguageImage> h(image);
        EXPECT_EQ(lookups, c.lookupsWanted);
        EXPECT_EQ(loads.size(), c.loadsWanted);
        if (c.destroyBeforeEnd) engine::Object::DestroyImmediate(image->sceneObject());
        if (!pending.empty()) Finish(c.endWithTexture ? static_cast<engine::Object*>(texture) : atlas);
        if (h) {
            EXPECT_EQ(h->GetSprite(), nullptr);
        }
    }
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(LanguageImageTest, MadeFromATemplateWithItsStoredPath) {
    loadedNow = true;
    engine::Template* t = engine::Template::Load(
        R"({"objects": [{"id": 1, "name": "Title", "transform": {"id": 2, "rect": true},
                          "components": [{"id": 3, "type": "TQ.LanguageImage",
                                          "fields": {"assetPath": "Assets/lang/quit.png"}}]}]})",
        "Title.prefab");
    ASSERT_NE(t, nullptr);
    SceneObject* copy = engine::Instantiate(t);
    auto* image = copy->GetComponent<TQ::LanguageImage>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetSprite(), atlas->GetSprite("quit"));
    EXPECT_TRUE(image->assetPath.empty());
    EXPECT_TRUE(reports.empty());
}

TEST_F(LanguageImageTest, EmptySlotsAreLoggedAndClearThePath) {
    // Replaces the fixture's slots without touching previous, so the destructor still restores the
    // ones from before the test.
    TQ::LanguageImage::Install({});
    TQ::LanguageImage* image = Make("Assets/lang/start.png");
    EXPECT_TRUE(image->assetPath.empty());
    EXPECT_EQ(log.Errors("TQ.LanguageImage"), 1u);
}

}  // namespace
