// The bundle table "allassets", its writer, and the asset groups it fills.
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "PackFixture.h"
#include "engine/bundles/BundleBuilder.h"
#include "engine/render/Texture.h"
#include "resources/assets/ABManager.h"
#include "resources/assets/AssetTableBuilder.h"
#include "resources/assets/AssetTableWriter.h"
#include "resources/assets/IntGroup.h"
#include "resources/packs/ResourcesPack.h"
#include "runtime/FileStream.h"
#include "runtime/Format.h"
#include "runtime/TypeErrors.h"

namespace {

using BF::ABManager;
using BF::AssetTableWriter;
using BF::IntGroup;
using packtest::Bytes;

// These tests feed hand-made and writer-made byte tables to ABManager::Initialize, then check
// which bundle owns a path, what a bundle depends on, and which IntGroup names the paths were
// filed under. Loading a table also fills the groups, and both classes are used through static
// calls, so tests clear them around their work. Further tests pin the string hash, the marker
// search in AddFile and the exact bytes of the atlas table. The last one scans a folder of real
// bundles, writes the tables and loads the result back.
rt::Ref<rt::MemoryStream> StreamOf(const Bytes& bytes) {
    return rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(bytes));
}

class AllAssetsTest : public ::testing::Test {
protected:
    void SetUp() override { IntGroup::Clear(); }
    // What a test loads outlives the fixture object, so the groups and the table are both reset
    // here; otherwise the next test could find paths it never added.
    void TearDown() override {
        IntGroup::Clear();
        ABManager::Initialize(nullptr);
    }
    testsupport::LogCapture log;
};

TEST_F(AllAssetsTest, ExampleBytesParse) {
    // Two strings, the first 0x11 = 17 bytes long, which is the length of the path below.
    Bytes bytes{0x02, 0x11};
    const std::string asset = "Res/Bale/ui/A.png";
    bytes.insert(bytes.end(), asset.begin(), asset.end());
    // The second string "ui", then one record: bundle name is string 1, one asset, which is string
    // 0, and no dependencies. Indices count from zero in the order of the string table.
    bytes.insert(bytes.end(), {0x02, 'u', 'i', 0x01, 0x01, 0x01, 0x00, 0x00});
    auto stream = StreamOf(bytes);
    ABManager::Initialize(stream);
    EXPECT_TRUE(stream->IsClosed());
    ASSERT_TRUE(ABManager::HasAssetPath(asset));
    EXPECT_EQ(*ABManager::GetABNameByAssetPath(asset), "ui");
    // d = 0: the shared empty array.
    EXPECT_EQ(ABManager::GetDependencies("ui").get(), ABManager::Emptys.get());
    // The path joined the "Bale" group under the text after /Bale/.
    std::string key;
    EXPECT_TRUE(IntGroup::tryGetValue("Bale", "ui/A.png", key));
    EXPECT_EQ(key, asset);
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(AllAssetsTest, WriterRoundTripWithDependencies) {
    // "ui" names "font" before the record of "font" appears. That works because records hold
    // indices into the string table, which is complete before the first record is read.
    const Bytes bytes = AssetTableWriter::AllAssets({
        {"base", {"Assets/Bale/a.prefab", "Assets/Bale/b.png"}, {}},
        {"ui", {"Assets/Bale/ui/Login.prefab"}, {"base", "font"}},
        {"font", {}, {}},
    });
    ABManager::Initialize(StreamOf(bytes));
    EXPECT_EQ(*ABManager::GetABNameByAssetPath("Assets/Bale/b.png"), "base");
    EXPECT_EQ(*ABManager::GetABNameByAssetPath("Assets/Bale/ui/Login.prefab"), "ui");
    EXPECT_EQ(*ABManager::GetDependencies("ui"), (std::vector<std::string>{"base", "font"}));
    // Comparing the pointers shows that the shared array itself is returned, not just some empty
    // list.
    EXPECT_EQ(ABManager::GetDependencies("font").get(), ABManager::Emptys.get());
    std::vector<std::string> order;
    // The expected order is bundle by bundle as given to the writer; "font" has no assets and adds
    // nothing.
    ABManager::ForEachAssetPath([&](const std::string& p) { order.push_back(p); });
    EXPECT_EQ(order, (std::vector<std::string>{"Assets/Bale/a.prefab", "Assets/Bale/b.png", "Assets/Bale/ui/Login.prefab"}));
    // A missing path is logged and gives null.
    EXPECT_EQ(ABManager::GetABNameByAssetPath("Assets/none.png"), nullptr);
    EXPECT_EQ(log.Errors("assetPath:Assets/none.png not find AB!"), 1u);
}

TEST_F(AllAssetsTest, ReadsFromTheResourceSet) {
    packtest::TempDir dir;
    const Bytes bytes = AssetTableWriter::AllAssets({{"ui", {"Assets/Bale/x.prefab"}, {}}});
    packtest::WriteFile(dir / "allassets", std::string(bytes.begin(), bytes.end()));
    BF::ResourcesPack::InitExterPath(dir.path() + "/");
    ABManager::Initialize();
    EXPECT_TRUE(ABManager::HasAssetPath("Assets/Bale/x.prefab"));
    // The set has to go before the second Initialize, which would otherwise find the same file
    // again.
    BF::ResourcesPack::Release();
    // No set: the table is empty and the missing file logged.
    log.Clear();
    ABManager::Initialize();
    EXPECT_FALSE(ABManager::HasAssetPath("Assets/Bale/x.prefab"));
    EXPECT_EQ(log.Errors("allassets stream == null"), 1u);
}

// Damaged tables: the format error reaches the caller after the stream is
// closed, and the records read before the damage stay.
TEST_F(AllAssetsTest, DamagedTablesRaiseAfterClosing) {
    const Bytes good = AssetTableWriter::AllAssets({{"a", {"Assets/1.png"}, {}}, {"b", {"Assets/2.png"}, {}}});
    struct Case {
        const char* name;
        Bytes bytes;
        const char* what;  // part of the error text
    };
    // The last record is four single bytes: name, asset count 1, asset index, dependency count 0.
    // Dropping two leaves a count of one asset with no index behind it.
    Bytes truncated(good.begin(), good.end() - 2);
    // Each byte carries seven bits and a continuation bit, so 32 bits need at most five bytes.
    // Here the fifth byte still asks for another.
    Bytes longVarint = {0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
    // One string, one record naming string 5.
    Bytes badIndex = {0x01, 0x01, 'x', 0x01, 0x05, 0x00, 0x00};
    // Bundle index 0 is valid, so the read gets as far as asset index 7 in a table of one string.
    Bytes badAsset = {0x01, 0x01, 'x', 0x01, 0x00, 0x01, 0x07, 0x00};
    // No assets this time, so the first bad value is dependency index 9.
    Bytes badDep = {0x01, 0x01, 'x', 0x01, 0x00, 0x00, 0x01, 0x09};
    Bytes twice = AssetTableWriter::AllAssets({{"a", {"Assets/1.png"}, {}}, {"b", {"Assets/1.png"}, {}}});
    // Four groups of seven set bits plus 7 << 28 give 2147483647, the largest int32.
    Bytes hugeCount = {0xFF, 0xFF, 0xFF, 0xFF, 0x07};
    // With 0x0F as the last byte all 32 bits are set, which reads as -1.
    Bytes negativeCount = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
    const Case cases[] = {
        {"truncated", truncated, "Unable to read beyond the end"},
        {"varint over 5 bytes", longVarint, "Format_Bad7BitInt32"},
        {"bundle index outside", badIndex, "Index was outside the bounds"},
        {"asset index outside", badAsset, "Index was outside the bounds"},
        {"dependency index outside", badDep, "Index was outside the bounds"},
        {"asset listed twice", twice, "same key"},
        {"count beyond the bytes", hugeCount, "Unable to read beyond the end"},
        {"negative count", negativeCount, "overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test keeps its own reference so that it can still ask whether the stream was closed
        // after Initialize has thrown.
        auto stream = StreamOf(c.bytes);
        try {
            ABManager::Initialize(stream);
            // This records a failure without throwing, so the checks after the catch and the
            // remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
        }
        EXPECT_TRUE(stream->IsClosed());
    }
    // The first bundle of the duplicate case was kept.
    EXPECT_THROW(ABManager::Initialize(StreamOf(twice)), rt::ArgumentException);
    // The name is checked and not only the presence: "b" here would mean that the second record
    // had overwritten the first.
    const std::string* kept = ABManager::GetABNameByAssetPath("Assets/1.png");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, "a");
}

// The expected numbers are constants, so a change in the hash arithmetic shows up here. In the
// last check the explicit length 5 keeps the zero inside the std::string; without it the literal
// would already stop at "ab" and the test would compare two equal strings.
TEST(IntGroupTest, StringHashVectors) {
    EXPECT_EQ(IntGroup::GetHashCode(""), 371857150);
    EXPECT_EQ(IntGroup::GetHashCode("abc"), 1099313834);
    // A zero code unit ends the text.
    EXPECT_EQ(IntGroup::GetHashCode(std::string("ab\0cd", 5)), IntGroup::GetHashCode("ab"));
}

TEST(IntGroupTest, GroupsTakeTheTextAfterTheLastMarker) {
    testsupport::LogCapture log;
    IntGroup::Clear();
    IntGroup::AddFile("Assets/ShaderExport/x/Bale/ui/Login.prefab", 0);  // both folders: "Bale" only
    IntGroup::AddFile("Assets/Bale/a/Bale/b.prefab", 0);                 // the last /Bale/
    IntGroup::AddFile("Assets/ShaderExport/Unlit.shader", 0);
    IntGroup::AddFile("Assets/Other/c.prefab", 0);
    // The marker's slash is at index 6, so a search that begins at 8 cannot see it.
    IntGroup::AddFile("Assets/Bale/late.prefab", 8);                     // marker before `start`
    struct Case {
        const char* group;
        const char* name;
        const char* path;  // null: absent
    } cases[] = {
        {"Bale", "ui/Login.prefab", "Assets/ShaderExport/x/Bale/ui/Login.prefab"},
        {"ShaderExport", "x/Bale/ui/Login.prefab", nullptr},
        {"Bale", "b.prefab", "Assets/Bale/a/Bale/b.prefab"},
        {"ShaderExport", "Unlit.shader", "Assets/ShaderExport/Unlit.shader"},
        {"Bale", "c.prefab", nullptr},
        {"Bale", "late.prefab", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string key;
        EXPECT_EQ(IntGroup::tryGetValue(c.group, c.name, key), c.path != nullptr);
        // For an absent name the key must still be empty, so a miss may not leave a path behind.
        EXPECT_EQ(key, c.path ? c.path : "");
    }
    // A second member of one name keeps the first and logs.
    IntGroup::AddFile("Other/Bale/b.prefab", 0);
    // The new path is cut down to "b.prefab", the name already taken by
    // "Assets/Bale/a/Bale/b.prefab".
    EXPECT_EQ(log.Errors("资源组:Bale b.prefab重复了!"), 1u);
    std::string key;
    // TryGetValue is a different method from the tryGetValue used above; its miss is expected to
    // log the group and the name.
    EXPECT_FALSE(IntGroup::TryGetValue("Bale", "zzz", key));
    EXPECT_EQ(log.Errors("Group:Bale name:zzz not find!"), 1u);
    IntGroup::Clear();
}

}  // namespace

namespace {

TEST(AtlasInfoWriterTest, BytesFollowTheSections) {
    // Strings are numbered by first use, so s1 in the sprite section reuses index 1. The width
    // takes two bytes: 300 has low seven bits 0x2C, written as 0xAC with the continuation bit, and
    // 300 >> 7 = 2 follows.
    const Bytes bytes = AssetTableWriter::AtlasInfo({{"A", {"s1", "s2"}}}, {{"P", {"A"}}}, {{"s1", 300, 2}});
    // Strings A s1 s2 P; atlases: A with s1 s2; assets: P needs A; sprites: s1 300x2.
    const Bytes expected = {0x04, 0x01, 'A', 0x02, 's', '1', 0x02, 's', '2', 0x01, 'P',
                            0x01, 0x00, 0x02, 0x01, 0x02,
                            0x01, 0x03, 0x01, 0x00,
                            0x01, 0x01, 0xAC, 0x02, 0x02};
    EXPECT_EQ(bytes, expected);
}

// Tables from a folder of tool-made bundles: dependencies from the assets
// documents refer to, atlases with their late-bound sprites.
TEST(AssetTableBuilderTest, FolderOfBundles) {
    packtest::TempDir dir;
    // The 6 by 4 size comes back at the end as the sprite size. The texture is destroyed by hand
    // once its PNG bytes are copied out.
    auto png = [] {
        engine::Texture2D* t = engine::Texture2D::Create(6, 4);
        auto b = t->EncodeToPNG();
        engine::Object::DestroyImmediate(t);
        return std::string(b.begin(), b.end());
    }();
    {
        engine::bundle::Builder atlas;
        atlas.AddText("Assets/Atlas/ui.atlas", R"({"tag": "ui", "sprites": ["Assets/UI/a.png", "Assets/UI/b.png"]})");
        atlas.AddText("Assets/UI/a.png", png);
        atlas.AddText("Assets/UI/b.png", png);
        std::filesystem::create_directories(dir / "AB/atlas");
        atlas.WriteFile(dir / "AB/atlas/ui", "atlas/ui");
        // Login refers to b.png, which lives in the other bundle; that reference alone must
        // produce the dependency on "atlas/ui". Plain refers to nothing and must stay out of the
        // asset list.
        engine::bundle::Builder ui;
        ui.AddText("Assets/Res/Bale/ui/Login.prefab",
                   R"({"objects": [{"id": 1, "name": "Login", "components": [{"id": 2, "type": "X", "fields": {"icon": {"asset": "Assets/UI/b.png"}}}]}]})");
        ui.AddText("Assets/Res/Bale/ui/Plain.prefab", R"({"objects": [{"id": 1, "name": "Plain"}]})");
        ui.WriteFile(dir / "AB/ui", "ui");
    }
    const auto t = BF::AssetTableBuilder::Scan(dir / "AB");
    ASSERT_EQ(t.bundles.size(), 2u);
    EXPECT_EQ(t.bundles[0].name, "atlas/ui");
    EXPECT_TRUE(t.bundles[0].dependencies.empty());
    EXPECT_EQ(t.bundles[1].name, "ui");
    EXPECT_EQ(t.bundles[1].dependencies, std::vector<std::string>{"atlas/ui"});
    ASSERT_EQ(t.atlases.size(), 1u);
    EXPECT_EQ(t.atlases[0].atlas, "Assets/Atlas/ui.atlas");
    EXPECT_EQ(t.atlases[0].sprites, (std::vector<std::string>{"Assets/UI/a.png", "Assets/UI/b.png"}));
    ASSERT_EQ(t.assets.size(), 1u);
    EXPECT_EQ(t.assets[0].asset, "Assets/Res/Bale/ui/Login.prefab");
    // The prefab names only the image; the atlas is found through the sprite list that contains
    // b.png.
    EXPECT_EQ(t.assets[0].atlases, std::vector<std::string>{"Assets/Atlas/ui.atlas"});
    ASSERT_EQ(t.sprites.size(), 2u);
    EXPECT_EQ(t.sprites[0].width, 6);
    EXPECT_EQ(t.sprites[0].height, 4);

    // The test never creates "out", so Write has to make the folder itself.
    BF::AssetTableBuilder::Write(t, dir / "out");
    IntGroup::Clear();
    ABManager::Initialize(rt::MakeRef<rt::FileStream>(dir / "out/allassets", rt::FileMode::Open, rt::FileAccess::Read));
    EXPECT_EQ(*ABManager::GetABNameByAssetPath("Assets/UI/a.png"), "atlas/ui");
    EXPECT_EQ(*ABManager::GetDependencies("ui"), std::vector<std::string>{"atlas/ui"});
    IntGroup::Clear();
    ABManager::Initialize(nullptr);
    EXPECT_THROW(BF::AssetTableBuilder::Scan(dir / "out"), std::runtime_error);  // tables are no bundles
}

}  // namespace
