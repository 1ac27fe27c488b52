// The bundle builder: folders in, bundles out; atlas packing; its errors.
#include <filesystem>
#include <fstream>

#include "BundleFixture.h"
#include "EngineFixture.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/BundleBuilder.h"
#include "engine/render/SpriteAtlas.h"
#include "runtime/Registry.h"

namespace {

namespace fs = std::filesystem;
using engine::bundle::Builder;

using BundleBuilder = enginetest::EngineTest;

// An output stream does not create folders, so the parents are made first. The stream is a
// temporary and closes at the end of the statement, so the file is complete before anything reads
// it.
void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
void WriteFile(const fs::path& p, std::string_view text) { WriteFile(p, std::vector<uint8_t>(text.begin(), text.end())); }

TEST_F(BundleBuilder, AFolderBecomesABundleUnderItsPrefix) {
    fs::path dir = fs::temp_directory_path() / ("builder_" + std::to_string(::getpid()));
    // Clears what a run that stopped early left here: a failed ASSERT below returns before the
    // last remove_all. The process id in the name keeps parallel runs apart.
    fs::remove_all(dir);
    WriteFile(dir / "in/UI/Door.prefab", bundletest::kTemplate);
    WriteFile(dir / "in/Art/a.png", bundletest::Png(4, 4, 1, 2, 3));
    WriteFile(dir / "in/Art/a.png.meta", R"({"pixelsPerUnit": 10})");
    WriteFile(dir / "in/Art/b.png", bundletest::Png(3, 5, 4, 5, 6));
    WriteFile(dir / "in/Art/art.atlas", R"({"sprites": ["Assets/Res/Art/"]})");
    // The bundle is written beside `in`, not inside it, so the second build below reads the same
    // files. Paths get the prefix: `in/Art/a.png` becomes `Assets/Res/Art/a.png`, and the atlas's
    // list names its folder in that form.
    size_t n = engine::bundle::BuildFolder((dir / "in").string(), (dir / "ui.ab").string(), {"", "Assets/Res/"});
    EXPECT_EQ(n, 4u);  // the settings file is no entry

    engine::AssetBundle* b = engine::AssetBundle::LoadFromFile((dir / "ui.ab").string());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name(), "ui.ab");
    EXPECT_EQ(b->GetAllAssetNames(), (std::vector<std::string>{"Assets/Res/Art/a.png", "Assets/Res/Art/art.atlas",
                                                               "Assets/Res/Art/b.png", "Assets/Res/UI/Door.prefab"}));
    auto* atlas = b->LoadAsset<engine::SpriteAtlas>("Assets/Res/Art/art.atlas");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->tag(), "art");  // the file name when no tag is given
    ASSERT_EQ(atlas->spriteCount(), 2);
    const auto* a = atlas->FindPacked("a");
    const auto* bp = atlas->FindPacked("b");
    ASSERT_TRUE(a && bp);
    // The 10 comes from a.png.meta: the settings travel with the image into the atlas.
    EXPECT_EQ(a->pixelsPerUnit, 10.0f);
    EXPECT_FALSE(a->rect.Overlaps(bp->rect));
    // Reads the atlas at the corner of b's rectangle; b's own colour there shows that the picture
    // lies where the atlas records it.
    EXPECT_EQ(atlas->texture()->GetPixel32(int(bp->rect.x), int(bp->rect.y)), engine::Color32(4, 5, 6, 255));
    // The same folder gives the same bytes.
    std::ifstream first(dir / "ui.ab", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> once((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
    Builder again;
    again.AddFolder((dir / "in").string(), "Assets/Res/");
    // The name is stored in the bundle, so it must match the file name BuildFolder took.
    EXPECT_EQ(again.Build("ui.ab"), once);
    fs::remove_all(dir);
}

TEST_F(BundleBuilder, AtlasAndSettingsMistakesStopTheBuildNamingTheFile) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        const char* error;
    };
    const Case cases[] = {
        {"missing image", {{"A/x.atlas", R"({"sprites": ["A/none.png"]})"}}, "A/x.atlas: the image 'A/none.png'"},
        {"no list", {{"A/x.atlas", R"({"tag": "x"})"}}, "no \"sprites\" list"},
        {"not JSON", {{"A/x.atlas", "sprites"}}, "A/x.atlas: not a JSON object"},
        {"bad settings", {{"A/p.png", "?"}, {"A/p.png.meta", "[1"}}, "A/p.png.meta: not a JSON object"},
        {"undecodable", {{"A/p.png", "not a picture"}, {"A/x.atlas", R"({"sprites": ["A/p.png"]})"}}, "A/p.png:"},
        {"in two atlases",
         {{"A/p.png", ""}, {"A/x.atlas", R"({"sprites": ["A/p.png"]})"}, {"A/y.atlas", R"({"sprites": ["A/p.png"]})"}},
         "packed in"},
    };
    for (const Case& c : cases) {
        Builder b;
        for (const auto& [path, text] : c.files) {
            // An empty text under a .png path stands for a real 2 x 2 picture; other texts go in
            // as they are, so "not a picture" reaches the build as undecodable image bytes.
            if (path.ends_with(".png") && text.empty())
                b.Add(path, bundletest::Png(2, 2, 9, 9, 9));
            else
                b.AddText(path, text);
        }
        try {
            b.Build("x");
            // Reached only when Build returns without throwing.
            ADD_FAILURE() << c.what << ": built";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST_F(BundleBuilder, TheAtlasManagersRegistrationIsReachedByName) {
    engine::SpriteAtlasManager::Reset();
    engine::AssetBundle* b = engine::AssetBundle::LoadFromMemory(bundletest::Everything().Build("x"));
    // Loaded before its atlas is registered, so the sprite has to be bound by the Register call
    // below and not at load.
    auto* sprite = b->LoadAsset<engine::Sprite>("Assets/Atlas/icons/a.png");
    auto* atlas = b->LoadAsset<engine::SpriteAtlas>("Assets/Atlas/icons.atlas");
    const rt::Type* manager = rt::Registry::Instance().FindType("OrrinEngine.U2D.SpriteAtlasManager");
    ASSERT_NE(manager, nullptr);
    const rt::MethodInfo* reg = manager->GetMethod("Register");
    ASSERT_NE(reg, nullptr);
    EXPECT_FALSE(reg->IsPublic());
    // Register needs no instance, hence the empty object; the atlas goes in boxed, and the result
    // is read back as a bool.
    EXPECT_TRUE(reg->Call(rt::Object(), engine::Box(atlas)).As<bool>());
    EXPECT_EQ(sprite->texture(), atlas->texture());
    engine::SpriteAtlasManager::Reset();
}

}  // namespace
