// The language image over the real atlas table and asset manager, as
// ResourcesInit installs them.
#include <gtest/gtest.h>

#include "AssetFixture.h"
#include "core/lang/LanguageImage.h"
#include "engine/objects/SceneObject.h"
#include "resources/ResourcesInit.h"
#include "resources/assets/SpriteAtlasInfo.h"

namespace {

using BF::AssetManager;

class LanguageImageAtlas : public assettest::AssetTest {
protected:
    // Installs the hooks through which the image finds its atlas. isDefault is a static switch, so
    // the destructor puts it back, then releases the atlas table and uninstalls the hooks.
    LanguageImageAtlas() {
        BF::ResourcesInit::Install();
        TQ::LanguageImage::isDefault = false;
    }
    ~LanguageImageAtlas() override {
        TQ::LanguageImage::isDefault = true;
        BF::SpriteAtlasInfo::Release();
        BF::ResourcesInit::Uninstall();
    }
    TQ::LanguageImage* Make(const std::string& path) {
        engine::SceneObject* go = engine::SceneObject::CreateUI("Title");
        // The object is inactive while the component is added, so the path can be set before
        // activation lets the component act on it. Added to an active object, the component would
        // start with an empty path.
        go->SetActive(false);
        auto* image = go->AddComponent<TQ::LanguageImage>();
        image->assetPath = path;
        go->SetActive(true);
        return image;
    }
};

TEST_F(LanguageImageAtlas, LoadsTheAtlasOnceAndGivesItsReferenceBack) {
    const std::string png = Png();
    Bundle("atlas/lang", {{"Assets/Atlas/lang.atlas",
                           R"({"tag": "lang", "sprites": ["Assets/Lang/start.png", "Assets/Lang/quit.png"]})"},
                          {"Assets/Lang/start.png", png},
                          {"Assets/Lang/quit.png", png}});
    Publish();
    // Maps the two sprite paths to their atlas. The image is given only a sprite path and needs
    // this table to know which asset to load.
    const auto table = BF::AssetTableWriter::AtlasInfo(
        {{"Assets/Atlas/lang.atlas", {"Assets/Lang/start.png", "Assets/Lang/quit.png"}}}, {}, {});
    BF::SpriteAtlasInfo::Read(rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(table)), nullptr);

    // Not loaded yet: the sprite comes when the atlas's load ends.
    TQ::LanguageImage* first = Make("Assets/Lang/start.png");
    // The component consumes the path when it takes up the request; the sprite itself is still
    // missing until the atlas has loaded.
    EXPECT_TRUE(first->assetPath.empty());
    EXPECT_EQ(first->GetSprite(), nullptr);
    ASSERT_TRUE(StepUntil([&] { return first->GetSprite() != nullptr; }));
    auto* request = static_cast<AssetManager::AssetRequest*>(AssetManager::GetRequest("Assets/Atlas/lang.atlas"));
    ASSERT_NE(request, nullptr);
    auto* atlas = dynamic_cast<engine::SpriteAtlas*>(request->asset());
    ASSERT_NE(atlas, nullptr);
    // The atlas knows its sprites by bare file name, so Assets/Lang/start.png is looked up as
    // "start".
    EXPECT_EQ(first->GetSprite(), atlas->GetSprite("start"));
    EXPECT_EQ(request->RefCount(), 0);  // the load's reference was given back

    // Loaded: the next image takes its sprite at once, with no new reference.
    TQ::LanguageImage* second = Make("Assets/Lang/quit.png");
    EXPECT_EQ(second->GetSprite(), atlas->GetSprite("quit"));
    EXPECT_EQ(request->RefCount(), 0);

    // A component gone before the end still gives the reference back.
    AssetManager::UnloadUnusedAssets();
    AssetManager::UnloadUnusedAssets();
    // The request has to be gone before the next part. With the atlas still loaded, the new image
    // would get its sprite at once and there would be no running load to abandon.
    ASSERT_EQ(AssetManager::GetRequest("Assets/Atlas/lang.atlas"), nullptr);
    TQ::LanguageImage* gone = Make("Assets/Lang/quit.png");
    // Destroys the owner while its load is still under way. The load goes on without it, and its
    // end has to return the reference without touching the destroyed component.
    engine::Object::DestroyImmediate(gone->sceneObject());
    auto* again = static_cast<AssetManager::AssetRequest*>(AssetManager::GetRequest("Assets/Atlas/lang.atlas"));
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(StepUntil([&] { return again->isDone(); }));
    // One more frame after the request is done, so that callbacks due at its end have run before
    // the count is read.
    Step();
    EXPECT_EQ(again->RefCount(), 0);
    EXPECT_EQ(log.Errors(), 0u);
}

}  // namespace
