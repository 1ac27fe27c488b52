#include <gtest/gtest.h>

#include "LogCapture.h"
#include "PackFixture.h"
#include "resources/packs/MicroendPack.h"
#include "resources/packs/Tea.h"
#include "resources/transfer/Crc32.h"
#include "resources/update/PatchUnite.h"
#include "resources/update/PatchVersionCheck.h"
#include "runtime/BinaryWriter.h"
#include "runtime/FileStream.h"

using namespace packtest;
using BF::Archive;
using BF::PatchUnite;

namespace {

uint32_t CrcOf(std::string_view s) {
    BF::Crc32 c;
    c.Update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    return c.Value();
}

// The entries of an archive in table order, with their contents.
Entries ReadArchive(const std::string& file) {
    Archive a(file, 0);
    a.InitDefault();
    Entries out;
    if (!a.fileItems()) return out;
    for (const auto& item : *a.fileItems()) {
        auto s = item.GetStream(a);
        out.emplace_back(item.name, ReadAll(*s));
    }
    return out;
}

// An archive as another tool may write it: names kept as given.
void MakeForeignArchive(const std::string& path, const Entries& entries) {
    std::vector<Archive::FileItem> table;
    int32_t offset = 0;
    for (auto& [name, content] : entries) {
        Archive::FileItem item;
        item.name = name;
        item.offset = offset;
        item.size = int32_t(content.size());
        offset += item.size;
        table.push_back(item);
    }
    auto stream = rt::MakeRef<rt::FileStream>(path, rt::FileMode::CreateNew, rt::FileAccess::ReadWrite);
    rt::BinaryWriter writer(*stream);
    const int32_t H = Archive::WriteFileItems(writer, table);
    for (auto& [name, content] : entries)
        writer.Write(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
    writer.Flush();
    std::vector<uint8_t> buffer(64);
    Encrypt::Tea::EncryptStream(*stream, 0, H, buffer);
    stream->Close();
}

std::vector<std::string> Names(const Entries& e) {
    std::vector<std::string> out;
    for (auto& [n, c] : e) out.push_back(n);
    return out;
}

class Merge : public ::testing::Test {
protected:
    // Runs the merge to its end; false when it threw.
    bool Run(PatchUnite& pu, const std::string& result, std::vector<std::string> sources) {
        auto task = pu.Start(result, std::move(sources));
        try {
            while (task.MoveNext()) ++steps;
        } catch (const std::exception& e) {
            return false;
        }
        return true;
    }
    // The "crc32" entry holds each other entry's CRC-32 in order.
    void ExpectCrcEntry(const std::string& file) {
        Archive a(file, 0);
        a.InitDefault();
        ASSERT_TRUE(a.fileItems());
        std::optional<std::vector<uint32_t>> crcs;
        ASSERT_TRUE(BF::MicroendPack::ReadCrc32(a, *a.fileItems(), crcs));
        const Entries e = ReadArchive(file);
        ASSERT_EQ(crcs->size() + 1, e.size());
        for (size_t i = 0; i < crcs->size(); ++i) EXPECT_EQ((*crcs)[i], CrcOf(e[i].second)) << e[i].first;
    }
    TempDir dir;
    testsupport::LogCapture log;
    int steps = 0;
};

TEST_F(Merge, NewestPatchWinsAndOrderIsNewestFirst) {
    MakeArchive(dir / "p1", {{"same", "p1"}, {"only1", "o1"}});
    MakeArchive(dir / "p2", {{"same", "p2"}, {"only2", "o2"}, {"empty", ""}});
    MakeArchive(dir / "p3", {{"only3", "o3"}, {"same", "p3"}});
    MakeArchive(dir / "source", {{"same", "src"}, {"base", "b"}, {"only1", "old"}});
    PatchUnite pu;
    pu.AddPatch(dir / "p1", "");
    pu.AddPatch(dir / "p2", "");
    pu.AddPatch(dir / "p3", "");
    EXPECT_EQ(pu.total(), 3);
    ASSERT_TRUE(Run(pu, dir / "out/merged", {dir / "missing", dir / "source"}));
    EXPECT_TRUE(pu.isDone());
    EXPECT_FALSE(pu.error());
    EXPECT_EQ(pu.progress(), 1.0f);
    EXPECT_EQ(pu.current(), 3);

    const Entries merged = ReadArchive(dir / "out/merged");
    EXPECT_EQ(Names(merged), (std::vector<std::string>{"only3", "same", "only2", "empty", "only1", "base", "crc32"}));
    EXPECT_EQ(merged[1].second, "p3");
    EXPECT_EQ(merged[3].second, "");
    EXPECT_EQ(merged[4].second, "o1");
    EXPECT_EQ(merged[5].second, "b");
    ExpectCrcEntry(dir / "out/merged");
    // The patch files are gone, the source stays.
    EXPECT_FALSE(fs::exists(dir / "p1"));
    EXPECT_FALSE(fs::exists(dir / "p3"));
    EXPECT_TRUE(fs::exists(dir / "source"));
    EXPECT_EQ(log.Errors(), 0u);

    // The merged pack (its CRC entry last) merges again with its stored CRCs.
    MakeArchive(dir / "p4", {{"base", "b2"}});
    PatchUnite again;
    again.AddPatch(dir / "p4", "");
    ASSERT_TRUE(Run(again, dir / "merged2", {dir / "out/merged"}));
    const Entries second = ReadArchive(dir / "merged2");
    EXPECT_EQ(Names(second), (std::vector<std::string>{"base", "only3", "same", "only2", "empty", "only1", "crc32"}));
    ExpectCrcEntry(dir / "merged2");
}

TEST_F(Merge, RemovalFilterAndListedCrcs) {
    // A list that names one entry with a CRC of its own and misses another.
    MakeArchive(dir / "p1", {{"filelist.txt", "a\t1\t12345\n"}, {"a", "x"}, {"b", "y"}, {"gone", "z"}});
    PatchUnite pu;
    pu.isRemove = [](const std::string& name) { return name == "gone"; };
    pu.AddPatch(dir / "p1", "");
    ASSERT_TRUE(Run(pu, dir / "merged", {}));
    const Entries merged = ReadArchive(dir / "merged");
    EXPECT_EQ(Names(merged), (std::vector<std::string>{"filelist.txt", "a", "b", "crc32"}));
    Archive a(dir / "merged", 0);
    a.InitDefault();
    std::optional<std::vector<uint32_t>> crcs;
    ASSERT_TRUE(BF::MicroendPack::ReadCrc32(a, *a.fileItems(), crcs));
    EXPECT_EQ((*crcs)[1], 12345u);  // the list's value, as listed
    EXPECT_EQ((*crcs)[2], CrcOf("y"));
    EXPECT_EQ(log.Errors("b not find!"), 1u);
    EXPECT_EQ(log.Errors("filelist.txt not find!"), 1u);
}

TEST_F(Merge, EachNameOnceAndOnlyTheMergesOwnCrcEntry) {
    // A patch's "crc32" that is not its CRC entry (not last, or too short)
    // is no file to carry over; a backslash and "/" spell one name, the first
    // copy wins.
    struct Case {
        const char* name;
        Entries patch;
        std::vector<std::string> names;
        std::string first;  // the content of the first merged entry
    } cases[] = {
        {"crc32 not last", {{"crc32", "\x01\x02\x03\x04"}, {"a", "x"}}, {"a", "base", "d/x", "crc32"}, "x"},
        {"crc32 too short",
         {{"a", "x"}, {"b", "y"}, {"crc32", "\x01\x02\x03\x04"}},
         {"a", "b", "base", "d/x", "crc32"},
         "x"},
        {"both slashes", {{"d\\x", "new"}, {"d/x", "other"}}, {"d/x", "base", "crc32"}, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "merged");
        MakeArchive(dir / "source", {{"base", "b"}, {"d/x", "old"}});
        MakeForeignArchive(dir / "p1", c.patch);
        PatchUnite pu;
        pu.AddPatch(dir / "p1", "");
        ASSERT_TRUE(Run(pu, dir / "merged", {dir / "source"}));
        ASSERT_TRUE(pu.isDone());
        const Entries merged = ReadArchive(dir / "merged");
        EXPECT_EQ(Names(merged), c.names);
        EXPECT_EQ(merged.front().second, c.first);
        ExpectCrcEntry(dir / "merged");
        fs::remove(dir / "source");
    }
}

TEST_F(Merge, DamagedInputStopsTheMergeAndKeepsThePack) {
    MakeArchive(dir / "source", {{"base", "b"}});
    WriteFile(dir / "p1", std::string(64, '\x55'));  // no readable table
    PatchUnite pu;
    pu.AddPatch(dir / "p1", "");
    ASSERT_TRUE(Run(pu, dir / "merged", {dir / "source"}));
    EXPECT_FALSE(pu.isDone());
    EXPECT_TRUE(pu.error());
    EXPECT_FALSE(fs::exists(dir / "merged"));
    EXPECT_FALSE(fs::exists(dir / "p1"));  // fetched anew by the next run
    EXPECT_EQ(ReadArchive(dir / "source").size(), 1u);

    // A damaged source: the patch stays for the next run.
    MakeArchive(dir / "p2", {{"base", "b2"}});
    WriteFile(dir / "badsource", std::string(64, '\x55'));
    PatchUnite pu2;
    pu2.AddPatch(dir / "p2", "");
    ASSERT_TRUE(Run(pu2, dir / "merged", {dir / "badsource"}));
    EXPECT_TRUE(pu2.error());
    EXPECT_TRUE(fs::exists(dir / "p2"));
    EXPECT_FALSE(fs::exists(dir / "merged"));
}

TEST_F(Merge, WriteFailureSetsTheDiskTextAndThrows) {
    MakeArchive(dir / "p1", {{"a", "x"}});
    fs::create_directories(dir / "blocked");
    PatchUnite pu;
    pu.AddPatch(dir / "p1", "");
    // The result path is a folder that cannot be replaced by a file.
    WriteFile(dir / "blocked/inner", "x");
    EXPECT_FALSE(Run(pu, dir / "blocked", {}));
    EXPECT_FALSE(pu.isDone());
    ASSERT_TRUE(pu.error());
    EXPECT_TRUE(fs::exists(dir / "p1"));
}

TEST_F(Merge, SpeedSpreadsTheCopyOverSteps) {
    Entries entries;
    for (int i = 0; i < 7; ++i) entries.emplace_back("e" + std::to_string(i), std::string(10, char('a' + i)));
    MakeArchive(dir / "p1", entries);
    PatchUnite pu;
    pu.AddPatch(dir / "p1", "");
    ASSERT_TRUE(Run(pu, dir / "merged", {}));
    // 1 patch read; items 0, 3 and 6 yield once per chunk (a data chunk and
    // the closing empty read each count once); 8 items in all with "crc32".
    EXPECT_EQ(steps, 1 + 3);
    EXPECT_EQ(ReadArchive(dir / "merged").size(), 8u);
}

TEST(PatchChoice, NewerOfTheTypeSortedOldestFirst) {
    using D = BF::PatchVersionCheck::Data;
    auto patch = [](std::string type, std::optional<BF::Version> v) {
        D d;
        d.type = std::move(type);
        d.version = v;
        return d;
    };
    const std::vector<D> server = {patch("", BF::Version(1, 0, 1)), patch("", BF::Version(1, 0, 3)),
                                   patch("", BF::Version(1, 0, 2)), patch("x", BF::Version(1, 0, 9)),
                                   patch("", std::nullopt)};
    std::vector<D> out;
    BF::PatchVersionCheck::Load(BF::Version(1, 0, 2), out, "", &server);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].version, BF::Version(1, 0, 3));
    out.clear();
    BF::PatchVersionCheck::Load(std::nullopt, out, "", &server);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_FALSE(out[0].version);  // none sorts first
    EXPECT_EQ(out[1].version, BF::Version(1, 0, 1));
    EXPECT_EQ(out[3].version, BF::Version(1, 0, 3));
    out.clear();
    BF::PatchVersionCheck::Load(std::nullopt, out, "", nullptr);
    EXPECT_TRUE(out.empty());
}

}  // namespace
