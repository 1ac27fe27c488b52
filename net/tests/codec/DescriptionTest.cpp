// Reading protocol descriptions and the description cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CodecFixture.h"
#include "LogCapture.h"
#include "core/util/Md5.h"
#include "devserver/ProtoDescriptionWriter.h"
#include "engine/files/AppFolders.h"
#include "net/codec/Description.h"
#include "net/codec/NetProtoHelp.h"
#include "net/codec/ProtoDescribe.h"
#include "resources/packs/ResourcesPath.h"

namespace {

using namespace BF::Network;
using devserver::ProtoDescriptionWriter;
namespace fs = std::filesystem;

// Installs the types without loading a description, since each test feeds its own desc and leaves
// the process's codec alone.
class DescriptionTest : public ::testing::Test {
protected:
    void SetUp() override { nettest::Install(); }
    testsupport::LogCapture log;
    Description desc;
};

TEST_F(DescriptionTest, RecordsResolveToMessageTypes) {
    // Mixes records that resolve with ones that must be skipped. The reader has to consume a
    // skipped record in full, or those behind it would be read from the wrong place.
    ProtoDescriptionWriter w;
    w.Enum(1, "com.game.service.Color", {"Red"});  // never resolved
    w.Type(2, "com.game.Unknown", {"a", "b"});      // consumed and left out
    const uint8_t other[] = {0x07};
    w.Raw(other);                                   // a record byte passed over
    // The order differs from the local enum on purpose: Blue is ordinal 0 here but 2 locally, so a
    // cast of the ordinal would give the wrong member.
    w.Enum(3, "com.game.Color", {"Blue", "Purple", "Red"});
    w.Type(10, "com.game.Point", {"x", "y"});
    w.Type(11, "other.Point", {"y"});  // a second record of the same type
    desc.Describe(w.Build());

    EXPECT_EQ(desc.getEnumDef(1), nullptr);
    EXPECT_EQ(desc.getEnumDef("com.game.service.Color"), nullptr);
    EXPECT_EQ(desc.getTypeDef(2), nullptr);
    EXPECT_EQ(desc.enumCount(), 1u);
    // Both Point records count, although they resolve to the same local type.
    EXPECT_EQ(desc.typeCount(), 2u);

    const EnumDef* color = desc.getEnumDef(3);
    ASSERT_NE(color, nullptr);
    // The lookup by local type must give the very same definition as the lookup by code.
    EXPECT_EQ(color, desc.getEnumDef(NetProto::Help::Get("Color")));
    ASSERT_EQ(color->values.size(), 3u);
    EXPECT_EQ(color->values[0].As<nettest::Color>(), nettest::Color::Blue);
    EXPECT_EQ(color->values[1].As<nettest::Color>(), nettest::Color(1));  // no member: its position
    // Matched by name: Red is at position 2 in the record while its local value is 0.
    EXPECT_EQ(color->values[2].As<nettest::Color>(), nettest::Color::Red);

    const rt::Type* point = NetProto::Help::Get("Point");
    EXPECT_EQ(desc.getTypeDef(point)->code, 10);  // the first record keeps the type
    // The second record stays reachable by its code, so messages carrying 11 can still be read.
    EXPECT_EQ(desc.getTypeDef(11)->type, "other.Point");
    EXPECT_EQ(desc.getTypeDef("com.game.Point")->Fields().size(), 2u);
    EXPECT_EQ(log.Errors("SType:other.Point SType1:com.game.Point!"), 1u);
}

TEST_F(DescriptionTest, DamagedDescriptionsFail) {
    const auto good = ProtoDescriptionWriter().Type(10, "a.Point", {"x"}).Records();
    // Wraps records in both compression layers; the zlib rows below apply the outer one by hand so
    // that it stays intact and the damage is met inside.
    auto pack = [](const std::vector<uint8_t>& records) { return ProtoDescriptionWriter::Pack(records); };
    auto cutRecords = good;
    cutRecords.pop_back();
    auto badZlib = ProtoDescriptionWriter::Deflate(good);
    badZlib[badZlib.size() / 2] ^= 0xFF;
    auto cutZlib = ProtoDescriptionWriter::Deflate(good);
    // A zlib stream ends in a 4-byte checksum, so this removes the checksum and leaves the
    // compressed data whole.
    cutZlib.resize(cutZlib.size() - 4);
    auto badQlz = pack(good);
    badQlz.pop_back();
    auto negative = good;
    // A record starts with its kind, two bytes of code and two of name length. Index 3 is the high
    // byte of that length, so 00 07 becomes FF 07, which is -249 as a signed 16-bit number.
    negative[3] = 0xFF;  // the name length becomes negative

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"repeated type name", pack(ProtoDescriptionWriter().Type(10, "a.Point", {}).Type(11, "a.Point", {}).Records())},
        {"repeated type code", pack(ProtoDescriptionWriter().Type(10, "a.Point", {}).Type(10, "b.Msg", {}).Records())},
        {"repeated enum name", pack(ProtoDescriptionWriter().Enum(1, "a.Color", {}).Enum(2, "a.Color", {}).Records())},
        {"repeated enum code", pack(ProtoDescriptionWriter().Enum(1, "a.Color", {}).Enum(1, "b.Color", {}).Records())},
        {"record cut short", pack(cutRecords)},
        {"negative text length", pack(negative)},
        {"damaged zlib", ProtoDescriptionWriter::Compress(badZlib)},
        {"cut zlib", ProtoDescriptionWriter::Compress(cutZlib)},
        {"QuickLZ block cut short", badQlz},
        {"not a block", {1, 2}},
        {"field count above the bytes left",
         pack(std::vector<uint8_t>{0x01, 0, 10, 0, 7, 'a', '.', 'P', 'o', 'i', 'n', 't', 0x10, 0x00})},
    };
    // The last row announces 0x1000 = 4096 fields with no bytes left after the count.
    for (const auto& c : cases) EXPECT_THROW(desc.Describe(c.bytes), std::exception) << c.what;
}

class ProtoCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time out of each other's folder.
        root = fs::temp_directory_path() / ("duru_protocache_" + std::to_string(::getpid()));
        fs::remove_all(root);
        // The root is set first and ResourcesPath reset after it, in TearDown too; keep the two
        // calls together.
        engine::AppFolders::SetRoot(root.string());
        ResourcesPath::Reset();
    }
    void TearDown() override {
        engine::AppFolders::SetRoot("");
        ResourcesPath::Reset();
        fs::remove_all(root);
    }
    // Reads the cache file raw, past ProtoDescribe, so that its layout can be checked. A missing
    // file gives an empty vector.
    std::vector<uint8_t> FileBytes() {
        std::ifstream in(ProtoDescribe::Path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path root;
    testsupport::LogCapture log;
};

TEST_F(ProtoCacheTest, SaveThenGetCurrent) {
    // The 9 at either end of first lies outside the saved range of four bytes from index 1, so a
    // wrong offset or count would show up in the file.
    std::vector<uint8_t> bytes, first = {9, 1, 2, 3, 4, 9}, second(300, 0xAB);
    std::string digest;
    EXPECT_FALSE(ProtoDescribe::Has());
    EXPECT_FALSE(ProtoDescribe::GetCurrent(bytes, digest));
    EXPECT_TRUE(bytes.empty() && digest.empty());

    ASSERT_TRUE(ProtoDescribe::Save(first, 1, 4));  // the folder does not exist yet
    EXPECT_TRUE(ProtoDescribe::Has());
    const auto file = FileBytes();
    // The layout is one byte for the digest's length (0x20 = 32), the digest as hex text, then the
    // saved bytes.
    ASSERT_EQ(file.size(), 1u + 32u + 4u);
    EXPECT_EQ(file[0], 0x20);
    const std::string expected = BF::Md5::MD5Encode(first, 1, 4);
    EXPECT_EQ(std::string(file.begin() + 1, file.begin() + 33), expected);
    ASSERT_TRUE(ProtoDescribe::GetCurrent(bytes, digest));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(digest, expected);
    // The digest is kept as text, so the case of its letters matters when it is compared; it must
    // be lower case.
    for (char ch : digest) EXPECT_FALSE(ch >= 'A' && ch <= 'Z');

    ASSERT_TRUE(ProtoDescribe::Save(second, 0, 300));  // replaces the cache
    ASSERT_TRUE(ProtoDescribe::GetCurrent(bytes, digest));
    EXPECT_EQ(bytes, second);
    // No temporary file may stay beside the cache once a save has succeeded.
    EXPECT_FALSE(fs::exists(ProtoDescribe::Path() + ".tmp"));
    // 200 bytes from index 200 would end at 400, beyond the 300 there are. The refused save must
    // leave the earlier cache readable.
    EXPECT_FALSE(ProtoDescribe::Save(second, 200, 200));  // a range outside the bytes
    EXPECT_TRUE(ProtoDescribe::GetCurrent(bytes, digest));
}

TEST_F(ProtoCacheTest, ADamagedCacheAnswersFalse) {
    const std::vector<uint8_t> data(100, 7);
    ASSERT_TRUE(ProtoDescribe::Save(data, 0, 100));
    const auto file = FileBytes();
    struct Case {
        const char* what;
        // The intact file is 1 + 32 + 100 bytes. Twenty bytes break off inside the digest, and the
        // changed last byte, 7 to 6, can be noticed only by computing the digest again.
        std::vector<uint8_t> content;
    } cases[] = {
        {"truncated", {file.begin(), file.end() - 10}},
        {"digest cut", {file.begin(), file.begin() + 20}},
        {"byte changed", [&] { auto f = file; f.back() ^= 1; return f; }()},
        {"empty", {}},
        {"empty digest and description", {0x00}},
    };
    // The stream is a temporary that closes at the end of its statement, so the content is on disk
    // before GetCurrent opens the file.
    for (const auto& c : cases) {
        { std::ofstream(ProtoDescribe::Path(), std::ios::binary | std::ios::trunc)
              .write(reinterpret_cast<const char*>(c.content.data()), std::streamsize(c.content.size())); }
        // Both outputs start filled, so the check below proves that a failure clears them and does
        // not merely leave them alone.
        std::vector<uint8_t> bytes{1};
        std::string digest = "x";
        EXPECT_FALSE(ProtoDescribe::GetCurrent(bytes, digest)) << c.what;
        EXPECT_TRUE(bytes.empty() && digest.empty()) << c.what;
    }
}

}  // namespace
