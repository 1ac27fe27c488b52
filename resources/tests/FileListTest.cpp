#include <gtest/gtest.h>

#include "LogCapture.h"
#include "PackFixture.h"
#include "resources/transfer/FileList.h"
#include "runtime/BinaryWriter.h"
#include "runtime/GZipStream.h"

using namespace packtest;
using BF::FileList;

namespace {

FileList FromText(std::string_view text) {
    FileList list;
    rt::MemoryStream s(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    list.Init(s);
    EXPECT_TRUE(s.IsClosed());
    return list;
}

FileList FromBytes(const Bytes& plain) {
    FileList list;
    const Bytes gz = rt::GZipCompress(plain);
    rt::MemoryStream s{std::span<const uint8_t>(gz)};
    list.InitCompress(s);
    EXPECT_TRUE(s.IsClosed());
    return list;
}

std::vector<std::string> Paths(const FileList& list) { return list.fileToCrc32.Keys(); }

TEST(FileLists, TextForm) {
    testsupport::LogCapture log;
    struct Case {
        const char* what;
        const char* text;
        std::vector<std::string> paths;  // read before the reading stopped
        bool error;
    };
    const Case cases[] = {
        {"plain and compressed records, any line break", "a.txt\t10\t123\r\nb\t1\t2\t5\t77\rc\t0\t4294967295\n", {"a.txt", "b", "c"}, false},
        {"a 4-field line stops the reading", "a.txt\t10\t123\nb\t1\t2\t5\nc\t1\t1\n", {"a.txt"}, true},
        {"an empty line stops the reading", "a\t1\t1\n\nb\t1\t1\n", {"a"}, true},
        {"a repeated path keeps the first", "a\t1\t1\na\t2\t2\nb\t1\t1\n", {"a"}, true},
        {"a bad number", "a\t1\t1\nb\tx\t1\n", {"a"}, true},
        {"a size beyond int32", "a\t2147483648\t1\n", {}, true},
        {"two fields", "a\t1\n", {}, true},
        {"fields past the fifth are ignored", "a\t1\t2\t3\t4\t5\t6\n", {"a"}, false},
        {"byte-order mark", "\xEF\xBB\xBFz\t1\t1", {"z"}, false},
    };
    for (const Case& c : cases) {
        log.Clear();
        FileList list = FromText(c.text);
        EXPECT_EQ(Paths(list), c.paths) << c.what;
        EXPECT_EQ(log.Count(engine::LogType::Exception) > 0, c.error) << c.what;
    }
    FileList list = FromText("a.txt\t10\t123\nb\t1\t2\t5\t77\n");
    int32_t size = 0;
    uint32_t crc = 0;
    ASSERT_TRUE(list.TryGetValue("a.txt", size, crc));
    EXPECT_EQ(size, 10);
    EXPECT_EQ(crc, 123u);
    EXPECT_FALSE(list.Get("a.txt")->compress());
    EXPECT_TRUE(list.Get("b")->compress());
    EXPECT_EQ(list.Get("b")->compressCrc32, 77u);
    EXPECT_FALSE(list.TryGetValue("A.TXT", size, crc));
    EXPECT_EQ(size, 0);
    // The writer keeps three fields; read back the record is plain.
    EXPECT_EQ(list.SaveToText().value(), "a.txt\t10\t123\nb\t1\t2\n");
    EXPECT_FALSE(FromText(*list.SaveToText()).Get("b")->compress());
}

Bytes ByteForm(int32_t count, const std::vector<std::tuple<std::string, int32_t, uint32_t, uint8_t>>& entries) {
    rt::MemoryStream ms;
    rt::BinaryWriter w(ms);
    w.Write7BitEncodedInt(count);
    for (auto& [path, size, crc, flag] : entries) {
        w.Write(std::string_view(path));
        w.Write7BitEncodedInt(size);
        w.Write(crc);
        w.Write(flag);
        if (flag) {
            w.Write7BitEncodedInt(size / 2);
            w.Write(crc + 1);
        }
    }
    return ms.ToArray();
}

TEST(FileLists, ByteForm) {
    testsupport::LogCapture log;
    EXPECT_EQ(FromBytes(ByteForm(0, {})).Count(), 0u);
    EXPECT_EQ(FromBytes(ByteForm(-5, {})).Count(), 0u);
    FileList list = FromBytes(ByteForm(2, {{"a", 10, 5, 0}, {"b", 20, 6, 2}}));
    ASSERT_EQ(Paths(list), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(list.Get("a")->compress());
    EXPECT_TRUE(list.Get("b")->compress());  // any flag but 0
    EXPECT_EQ(list.Get("b")->compressSize, 10);
    EXPECT_EQ(log.count(), 0u);

    // Damage: the records before it stay, one logged error each time.
    const Bytes full = ByteForm(3, {{"a", 1, 1, 0}, {"b", 2, 2, 1}, {"c", 3, 3, 0}});
    struct Case {
        const char* what;
        Bytes gz;
        size_t kept;
    };
    Bytes truncatedGz = rt::GZipCompress(full);
    truncatedGz.resize(truncatedGz.size() - 12);
    Bytes flipped = rt::GZipCompress(full);
    flipped[flipped.size() / 2] ^= 0x55;
    const Case cases[] = {
        {"truncated records", rt::GZipCompress(Bytes(full.begin(), full.end() - 4)), 2},
        {"count larger than the bytes", rt::GZipCompress(ByteForm(0x7FFFFFFF, {{"a", 1, 1, 0}})), 1},
        {"repeated path", rt::GZipCompress(ByteForm(2, {{"a", 1, 1, 0}, {"a", 1, 1, 0}})), 1},
        {"bad varint", rt::GZipCompress(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), 0},
        {"not gzip", ToBytes("plain text"), 0},
        {"truncated gzip", truncatedGz, 2},  // what inflated before the cut
        // The flip changes the inflated bytes and fails the trailer's CRC-32:
        // what inflated comes back, the failed check is the one error.
        {"damaged gzip", flipped, 3},
    };
    for (const Case& c : cases) {
        log.Clear();
        FileList l;
        rt::MemoryStream s{std::span<const uint8_t>(c.gz)};
        l.InitCompress(s);
        EXPECT_EQ(l.Count(), c.kept) << c.what;
        EXPECT_EQ(log.count(), 1u) << c.what;
        EXPECT_TRUE(s.IsClosed());
    }
    // What the publishing tools write reads back.
    FileList back = FromBytes(rt::GZipDecompress(list.ToCompressBytes()));
    EXPECT_EQ(Paths(back), Paths(list));
    EXPECT_EQ(back.Get("b")->compressCrc32, list.Get("b")->compressCrc32);
}

TEST(FileLists, FilesByPath) {
    testsupport::LogCapture log;
    TempDir dir;
    FileList list;
    list.Init(dir / "none.txt");
    EXPECT_EQ(log.Count(engine::LogType::Warning, "FileList Init " + (dir / "none.txt") + " not find!"), 1u);
    list.InitCompress(dir / "none.bytes");
    EXPECT_EQ(log.Count(engine::LogType::Warning, "FileList InitCompress " + (dir / "none.bytes") + " not find!"), 1u);
    WriteFile(dir / "l.txt", "x\t1\t2\n");
    list.Init(dir / "l.txt");
    EXPECT_TRUE(list.has("x"));
    EXPECT_EQ(log.Count(engine::LogType::Warning, " find!"), 3u);
    EXPECT_TRUE(list.Remove("x"));
    EXPECT_FALSE(list.Remove("x"));
    EXPECT_THROW((list.Add("y", FileList::Info(1, 1, 0, 0)), list.Add("y", FileList::Info(1, 1, 0, 0))), std::invalid_argument);
}

TEST(FileLists, CompareCallsBackInGroups) {
    FileList mine = FromText("a\t1\t1\nonly-mine\t1\t1\nb\t2\t2\n");
    FileList theirs = FromText("theirs-1\t1\t1\nb\t9\t9\na\t1\t1\ntheirs-2\t1\t1\n");
    std::vector<std::string> calls;
    mine.Compare(
        theirs,
        [&](const FileList::Entry& a, const FileList::Entry& b) {
            calls.push_back("common " + a.first + " " + std::to_string(b.second->size));
            mine.Remove(a.first);  // callbacks may change the lists
        },
        [&](const FileList::Entry& e) { calls.push_back("mine " + e.first); },
        [&](const FileList::Entry& e) {
            calls.push_back("theirs " + e.first);
            theirs.Remove(e.first);
        });
    EXPECT_EQ(calls, (std::vector<std::string>{"common a 1", "common b 9", "mine only-mine", "theirs theirs-1",
                                               "theirs theirs-2"}));
    calls.clear();
    FileList().Compare(FileList(), [&](auto&, auto&) { calls.push_back("x"); }, [&](auto&) { calls.push_back("x"); },
                       [&](auto&) { calls.push_back("x"); });
    EXPECT_TRUE(calls.empty());
}

}  // namespace
