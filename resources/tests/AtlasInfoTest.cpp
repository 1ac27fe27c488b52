// The "atlasinfo" table: atlases, the assets that need them, and how damage
// in the file reaches the caller.
#include <gtest/gtest.h>

#include <typeinfo>

#include "LogCapture.h"
#include "PackFixture.h"
#include "engine/files/AppFolders.h"
#include "engine/files/BuiltinFiles.h"
#include "engine/log/EngineLog.h"
#include "resources/assets/AssetTableWriter.h"
#include "resources/assets/SpriteAtlasInfo.h"
#include "resources/assets/SpritesLoad.h"
#include "resources/packs/ResourcesPack.h"
#include "resources/packs/ResourcesPath.h"
#include "resources/packs/StrKeyReader.h"
#include "resources/packs/StreamingAssetLoad.h"
#include "runtime/Format.h"
#include "runtime/GZipStream.h"
#include "runtime/TypeErrors.h"

using namespace packtest;
using BF::SpriteAtlasInfo;

namespace {

using Paths = std::vector<std::string>;

// These tests build "atlasinfo" tables in memory, read them through SpriteAtlasInfo and check the
// lookups or the error that comes out. Read takes the string table, the atlases and the assets
// itself, then hands the string table and the reader to a callback for the sprite section. The
// results are static state, which is why the fixture and the case loops call Release. One stream
// class hides its length to test huge counts, and the last test goes through Init and a resource
// archive instead of a bare stream.
class AtlasInfo : public ::testing::Test {
protected:
    void TearDown() override { SpriteAtlasInfo::Release(); }

    // Reads the bytes; returns what the section-4 reader saw (-1: not called).
    int ReadBytes(const std::vector<uint8_t>& bytes, rt::Ref<rt::MemoryStream>* keep = nullptr) {
        auto stream = rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(bytes));
        if (keep) *keep = stream;
        // Stays -1 if Read never gets to the callback, which keeps that case apart from 0, a
        // callback with no bytes left.
        int rest = -1;
        SpriteAtlasInfo::Read(stream, [&](const BF::StrKeyReader& table, rt::BinaryReader& r) {
            rest = int(r.BaseStream().Length() - r.BaseStream().Position());
            EXPECT_FALSE(table.list.empty());
        });
        return rest;
    }
    // Gives the list itself, for comparing contents. Checks that leave this out compare the
    // returned handles and so test that the array is shared.
    static Paths Of(const SpriteAtlasInfo::Paths& p) { return *p; }
};

TEST_F(AtlasInfo, AtlasesSpritesAndAssets) {
    const auto bytes = BF::AssetTableWriter::AtlasInfo(
        {{"Assets/Atlas/ui.atlas", {"a/x.png", "a/y.png"}},
         {"Assets/Atlas/icons.atlas", {"b/z.png", "a/x.png", "b/w.png"}}},
        {{"ui/Login.prefab", {"Assets/Atlas/ui.atlas", "Assets/Atlas/icons.atlas"}}},
        {{"a/x.png", 10, 20}});
    // Four bytes should be left: a sprite count of 1, the string index, width 10 and height 20,
    // each below 128 and so one byte long.
    EXPECT_GT(ReadBytes(bytes), 0);

    EXPECT_TRUE(SpriteAtlasInfo::HasSprite("a/x.png"));
    EXPECT_TRUE(SpriteAtlasInfo::HasSprite("b/w.png"));
    EXPECT_FALSE(SpriteAtlasInfo::HasSprite("ui/Login.prefab"));
    // A sprite under two atlases belongs to the first; the second has a hole there.
    EXPECT_EQ(Of(SpriteAtlasInfo::GetByAssetPath("a/x.png")), Paths{"Assets/Atlas/ui.atlas"});
    // The empty string holds the place of a/x.png, so b/w.png keeps its position 2 from the file.
    EXPECT_EQ(Of(SpriteAtlasInfo::GetSpritesByAtlas("Assets/Atlas/icons.atlas")),
              (Paths{"b/z.png", "", "b/w.png"}));
    // All sprites of one atlas share its one-element array.
    EXPECT_EQ(SpriteAtlasInfo::GetByAssetPath("a/x.png"), SpriteAtlasInfo::GetByAssetPath("a/y.png"));
    EXPECT_EQ(Of(SpriteAtlasInfo::GetByAssetPath("ui/Login.prefab")),
              (Paths{"Assets/Atlas/ui.atlas", "Assets/Atlas/icons.atlas"}));
    // Unknown keys share the empty answer.
    EXPECT_EQ(SpriteAtlasInfo::GetByAssetPath("nope"), SpriteAtlasInfo::Empty());
    EXPECT_EQ(SpriteAtlasInfo::GetSpritesByAtlas("nope"), SpriteAtlasInfo::Empty());
    EXPECT_TRUE(SpriteAtlasInfo::Empty()->empty());

    SpriteAtlasInfo::Release();
    EXPECT_FALSE(SpriteAtlasInfo::HasSprite("a/x.png"));
    EXPECT_EQ(SpriteAtlasInfo::GetByAssetPath("ui/Login.prefab"), SpriteAtlasInfo::Empty());
}

// Damaged files raise their error to the caller after the stream is closed;
// what was read before the damage stays.
TEST_F(AtlasInfo, DamageReachesTheCallerWithTheStreamClosed) {
    // Strings: 0 A1, 1 s1, 2 s2, 3 p1.
    auto table = [] { return std::vector<uint8_t>{4, 2, 'A', '1', 2, 's', '1', 2, 's', '2', 2, 'p', '1'}; };
    // The tail starts right after the four strings, so its first byte is the atlas count.
    auto with = [&](std::vector<uint8_t> tail) {
        auto b = table();
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // A reference, because std::type_info cannot be copied.
        const std::type_info& error;
        bool atlasKept;  // the first atlas was read before the damage
    };
    // Some cases differ by one check. {2, 5, 'A', 'B'} claims two strings with three bytes left,
    // which is possible, so it fails later inside the string; {4, 2, 'A'} claims four strings with
    // two bytes left and is refused at the count. In "asset already a sprite" the tail reads: one
    // atlas, string 0 with sprite 1; one asset, string 1 again. "asset listed twice" names string
    // 3 in both asset records.
    const Case cases[] = {
        {"cut inside the string table", {2, 5, 'A', 'B'}, typeid(rt::EndOfStreamException), false},
        {"string count beyond the bytes", {4, 2, 'A'}, typeid(rt::InvalidDataException), false},
        {"cut inside an atlas record", with({1, 0}), typeid(rt::EndOfStreamException), false},
        {"cut before the asset section", with({1, 0, 2, 1, 2}), typeid(rt::EndOfStreamException), true},
        {"varint of six bytes", with({0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), typeid(rt::FormatError), false},
        {"string index outside the table", with({1, 0, 1, 4}), typeid(rt::IndexOutOfRangeException), false},
        {"negative string index", with({1, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), typeid(rt::IndexOutOfRangeException),
         false},
        {"count beyond the bytes left", with({1, 0, 100, 1}), typeid(rt::EndOfStreamException), false},
        {"negative count", with({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), typeid(rt::InvalidDataException), false},
        {"atlas listed twice", with({2, 0, 1, 1, 0, 1, 2}), typeid(rt::ArgumentException), true},
        {"asset already a sprite", with({1, 0, 1, 1, 1, 1, 1, 0}), typeid(rt::ArgumentException), true},
        {"asset listed twice", with({1, 0, 1, 1, 2, 3, 1, 0, 3, 0}), typeid(rt::ArgumentException), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Records read before the damage stay, so without this the s1 of an earlier case would
        // spoil the atlasKept check.
        SpriteAtlasInfo::Release();
        // Declared outside the try so that it can be asked after the catch.
        rt::Ref<rt::MemoryStream> stream;
        bool called = false;
        try {
            stream = rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(c.bytes));
            SpriteAtlasInfo::Read(stream, [&](const BF::StrKeyReader&, rt::BinaryReader&) { called = true; });
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            // typeid on the caught reference gives the type actually thrown, so a class derived
            // from the expected one does not pass.
            EXPECT_EQ(typeid(e), c.error) << e.what();
        }
        EXPECT_TRUE(stream->IsClosed());
        // The damage in each case lies before the sprite section, so the callback must not have
        // been reached.
        EXPECT_FALSE(called);
        // s1 is the first sprite of the first atlas, so finding it shows that this record was
        // stored before the error.
        EXPECT_EQ(SpriteAtlasInfo::HasSprite("s1"), c.atlasKept);
    }
    // The strict reader's text.
    std::string text;
    // If nothing is thrown the text stays empty and the comparison below fails.
    try {
        ReadBytes(with({0x80, 0x80, 0x80, 0x80, 0x80, 0x01}));
    } catch (const rt::FormatError& e) {
        text = e.what();
    }
    EXPECT_EQ(text, "Format_Bad7BitInt32");
}

// A stream that cannot tell its length, as enciphered files are read.
class Unseekable final : public rt::Stream {
public:
    explicit Unseekable(std::vector<uint8_t> bytes)
        : bytes_(std::move(bytes)), inner_(rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(bytes_))) {}
    bool CanRead() const noexcept override { return true; }
    int32_t Read(std::span<uint8_t> buffer) override { return inner_->Read(buffer); }
    // IsClosed is not overridden here, so the base class has to be closed too for the test to see
    // it.
    void Close() override {
        inner_->Close();
        rt::Stream::Close();
    }

private:
    // Must stay declared before inner_: members are initialised in this order, and the inner
    // stream is made from a span over these bytes.
    std::vector<uint8_t> bytes_;
    rt::Ref<rt::MemoryStream> inner_;
};

// Without a length to check against, a count from the file reserves nothing:
// the records run out first.
TEST_F(AtlasInfo, HugeCountsOverAStreamWithoutALength) {
    const std::vector<uint8_t> table{2, 2, 'A', '1', 2, 's', '1'};
    // Decodes to 2147483647, a count that would ask for gigabytes if it were reserved up front.
    const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x07};
    auto with = [&](std::vector<uint8_t> head) {
        std::vector<uint8_t> b = table;
        b.insert(b.end(), head.begin(), head.end());
        b.insert(b.end(), std::begin(huge), std::end(huge));
        b.push_back(1);  // one index, then the file ends
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Each head stops just where a count is due. {1, 0} is one atlas, string 0, before its sprite
    // count; {0, 1, 1} is no atlases and one asset, string 1, before its atlas count; {0, 0} skips
    // both sections, so the huge number becomes the sprite count.
    const Case cases[] = {
        {"sprites of an atlas", with({1, 0})},
        {"atlases an asset needs", with({0, 1, 1})},
        {"sprite names", with({0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteAtlasInfo::Release();
        auto stream = rt::MakeRef<Unseekable>(c.bytes);
        // The real sprite reader is passed in, since the third case fails only once the callback
        // is running.
        EXPECT_THROW(SpriteAtlasInfo::Read(stream, &BF::SpritesLoad::ReadSprites), rt::EndOfStreamException);
        EXPECT_TRUE(stream->IsClosed());
        BF::SpritesLoad::Release();
    }
}

TEST_F(AtlasInfo, FromTheResourceSet) {
    TempDir dir;
    testsupport::LogCapture log;
    engine::EngineLog::SetConsole(false);
    // The archive written below under "persistent" is found through this root, so it must be set
    // before InitUnite.
    engine::AppFolders::SetRoot(dir.path());
    engine::BuiltinFiles::UseFolder(dir / "package");
    ResourcesPath::Reset();

    int called = 0;
    auto reader = [&](const BF::StrKeyReader&, rt::BinaryReader&) { ++called; };
    // No set at all: logged, nothing read, the callback not called.
    SpriteAtlasInfo::Init(reader);
    EXPECT_EQ(log.Errors("atlasinfo stream == null"), 1u);
    EXPECT_EQ(called, 0);

    // Assets and sprites are empty, yet the callback must still be called once to read its own
    // section.
    const auto bytes = BF::AssetTableWriter::AtlasInfo({{"Assets/Atlas/ui.atlas", {"a/x.png"}}}, {}, {});
    MakeArchive(dir / "persistent/FullData.awb",
                {{"resoruce_config", "1.0"}, {"atlasinfo", std::string(bytes.begin(), bytes.end())}});
    BF::ResourcesPack::InitUnite();
    // Stops here if the archive did not open, so that the failure is not mistaken for one in the
    // atlas table.
    ASSERT_TRUE(BF::ResourcesPack::IsVaild());
    SpriteAtlasInfo::Init(reader);
    EXPECT_EQ(called, 1);
    EXPECT_TRUE(SpriteAtlasInfo::HasSprite("a/x.png"));

    // The fixture's TearDown releases only SpriteAtlasInfo, so the resource set opened here needs
    // its own reset.
    packtest::ResetResourceWorld();
}

}  // namespace
