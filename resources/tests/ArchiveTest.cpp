/*
 * Checks the pack archive format from both sides: what the writer puts on disk and what the reader
 * makes of it. Tests build an archive in a temporary folder, through MakeArchive or from bytes
 * laid out by hand, then open it and compare entries, offsets and content. Damaged tables are
 * expected to show up as logged errors, which the captured log counts, rather than as exceptions.
 */
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "PackFixture.h"
#include "resources/packs/Archive.h"
#include "resources/packs/Tea.h"
#include "runtime/BinaryWriter.h"

using namespace packtest;
using BF::Archive;

namespace {

struct Opened {
    std::unique_ptr<Archive> archive;
    std::string Content(const std::string& name) const {
        const Archive::FileItem* item = archive->Find(name);
        if (!item) return "<none>";
        auto s = item->GetStream(*archive);
        return ReadAll(*s);
    }
};

// `offset` is where the archive begins inside the file. The constructor alone is not enough:
// InitDefault() must follow before a test looks at the entries.
Opened Open(const std::string& path, int32_t offset = 0) {
    Opened o{std::make_unique<Archive>(path, offset)};
    o.archive->InitDefault();
    return o;
}

// A header written by hand: (name, offset, size) entries, then `data`,
// enciphered as the writer does. `H` and `N` may lie.
std::string RawArchive(const std::vector<Archive::FileItem>& items, std::string_view data,
                       std::optional<int32_t> H = {}, std::optional<int32_t> N = {}) {
    rt::MemoryStream ms;
    rt::BinaryWriter w(ms);
    int32_t h = Archive::WriteFileItems(w, items);
    // Only the two leading int32 fields are overwritten; the entries after them stay as written.
    if (H || N) {
        ms.Position(0);
        w.Write(H.value_or(h));
        w.Write(N.value_or(int32_t(items.size())));
        ms.Position(ms.Length());
    }
    Bytes b = ms.ToArray();
    // Uses the true header length `h` even when `H` lies, so the same blocks are enciphered as in
    // a sound archive and the false field is the only damage.
    Encrypt::Tea::encrypt(b, 0, h);
    std::string s(b.begin(), b.end());
    return s + std::string(data);
}

// GoogleTest builds a new fixture for each test, so files and logged errors do not carry over
// between tests.
class Archives : public ::testing::Test {
protected:
    TempDir dir;
    testsupport::LogCapture log;
};

// The two names cover both kinds of header: "ab" gives H = 16, whole blocks with no plain tail,
// and "abcdefg" gives H = 21, two blocks and a plain tail of 5 bytes.
TEST_F(Archives, RoundTripWithPlainHeaderTails) {
    // One entry with a name of L bytes gives H = 14 + L.
    for (const std::string name : {"ab", "abcdefg"}) {
        const std::string path = dir / ("t" + name + ".awb");
        MakeArchive(path, {{name, "hello"}});
        const int32_t H = int32_t(14 + name.size());
        const std::string raw = ReadFile(path);
        ASSERT_EQ(raw.size(), size_t(H) + 5);
        // The last H mod 8 bytes of the header (offset 0 and size 5 here) are
        // stored plain; everything before them is enciphered.
        const size_t tail = size_t(H % 8);
        // Keeps the last `tail` bytes of the offset and size fields: nothing for H = 16, all five
        // for H = 21.
        const std::string plainTail = std::string("\0\0\0\0\x05", 5).substr(5 - tail);
        EXPECT_EQ(raw.substr(size_t(H) - tail, tail), plainTail);
        // For H = 16 these five bytes are the offset and size themselves, which must not be
        // readable in the file.
        EXPECT_NE(raw.substr(size_t(H) - tail - 5, 5), std::string("\0\0\0\0\x05", 5).substr(0, 5));
        EXPECT_EQ(raw.substr(size_t(H)), "hello");

        Opened o = Open(path);
        ASSERT_NE(o.archive->fileItems(), nullptr);
        EXPECT_EQ(o.archive->data_offset(), H);
        EXPECT_EQ(o.Content(name), "hello");
    }
    EXPECT_EQ(log.Errors(), 0u);
}

// With no entries the header is just H = 8 and N = 0, exactly one block. The reader must then
// offer an empty table, which is different from a null one.
TEST_F(Archives, EmptyArchiveIsOneEncipheredBlock) {
    const std::string path = dir / "empty.awb";
    MakeArchive(path, {});
    const std::string raw = ReadFile(path);
    ASSERT_EQ(raw.size(), 8u);
    EXPECT_NE(raw, std::string("\x08\0\0\0\0\0\0\0", 8));
    Opened o = Open(path);
    ASSERT_NE(o.archive->fileItems(), nullptr);
    EXPECT_TRUE(o.archive->fileItems()->empty());
    EXPECT_FALSE(o.archive->current_version());
}

TEST_F(Archives, GenerateNamesOffsetsAndDuplicates) {
    const std::string path = dir / "sub/dir/pack.awb";  // folders are made
    // The entries cover a backslash in a name, an empty file, a repeated name and a version file
    // with a byte-order mark and a second line.
    MakeArchive(path, {{"a\\b.txt", "abc"}, {"c", "12345"}, {"empty", ""}, {"c", "second"},
                       {"resoruce_config", "\xEF\xBB\xBF" "1.2.3\r\nignored"}, {"resoruce_config", "9.9"}});
    Opened o = Open(path);
    const auto& items = *o.archive->fileItems();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].name, "a/b.txt");
    EXPECT_EQ(items[0].offset, 0);
    EXPECT_EQ(items[1].offset, 3);
    EXPECT_EQ(items[2].size, 0);
    // Offsets add up the sizes before them: 3 + 5 = 8. The empty entry takes no room, so the next
    // one starts at 8 too.
    EXPECT_EQ(items[2].offset, 8);
    EXPECT_EQ(items[3].name, "c");  // both copies kept
    // The data is stored plain, so the content can be read straight from the file at the data
    // offset plus the entry's own offset.
    EXPECT_EQ(ReadFile(path).substr(size_t(o.archive->data_offset()) + 3, 5), "12345");
    EXPECT_EQ(o.Content("c"), "12345");  // the first wins
    EXPECT_EQ(o.Content("empty"), "");
    // Names are turned to forward slashes when written, but Find() does not convert the name it is
    // given.
    EXPECT_EQ(o.Content("a\\b.txt"), "<none>");
    ASSERT_TRUE(o.archive->current_version());
    // The first of the two version entries counts here as well, and only its first line, without
    // the byte-order mark.
    EXPECT_EQ(o.archive->current_version()->ToString(), "1.2.3");
    // A second Generate replaces the file.
    MakeArchive(path, {{"x", "y"}});
    EXPECT_EQ(Open(path).Content("x"), "y");
}

TEST_F(Archives, EmbeddedAtAnOffset) {
    const std::string inner = dir / "inner.awb";
    MakeArchive(inner, {{"one", "111"}, {"two", "2222"}});
    const std::string outer = dir / "outer.bin";
    // 13 is not a multiple of 8, so the header deciphers only if blocks are counted from the
    // archive's start and not from the file's.
    WriteFile(outer, std::string(13, 'x') + ReadFile(inner) + "trailer");
    Opened o = Open(outer, 13);
    // The 7 is the data, "111" and "2222", not the trailer. The header takes 8 + 9 + 9 = 26 bytes,
    // so the inner file has 33 and the data starts at 13 + 33 - 7 = 39.
    EXPECT_EQ(o.archive->data_offset(), 13 + int32_t(ReadFile(inner).size()) - 7);
    EXPECT_EQ(o.Content("two"), "2222");
    // Lazy windows read the same bytes.
    auto d = o.archive->Find("one")->GetDStream(*o.archive);
    EXPECT_EQ(ReadAll(*d), "111");
    o.archive->Close();
    EXPECT_EQ(o.archive->fileItems(), nullptr);
}

TEST_F(Archives, DamagedTablesGiveAnErrorAndWhatWasRead) {
    using FI = Archive::FileItem;
    struct Case {
        const char* what;
        std::string bytes;
        size_t entries;  // entries offered afterwards (-1: no table)
    };
    // 22 bytes of header and 4 of data; cutting it to 12 bytes ends it inside the table.
    const std::string ok = RawArchive({FI{"a", 0, 2}, FI{"b", 2, 2}}, "aabb");
    // A bad entry ends the table but keeps those before it: "b" with 90 bytes leaves "a", while a
    // bad first entry leaves an empty table. In the last case H is 15, so only bytes 0 to 7 are
    // enciphered; byte 8, the length prefix of the name, is plain and can be set to 127 directly
    // in the file.
    const Case cases[] = {
        {"shorter than a block", "\x01\x02\x03", size_t(-1)},
        {"truncated table", ok.substr(0, 12), size_t(-1)},
        {"header length below 8", RawArchive({}, "", 4), size_t(-1)},
        {"header length past the file", RawArchive({FI{"a", 0, 2}}, "aa", 4000), size_t(-1)},
        {"count larger than the file", RawArchive({FI{"a", 0, 2}}, "aa", {}, 0x7FFFFFFF), size_t(-1)},
        {"negative count", RawArchive({FI{"a", 0, 2}}, "aa", {}, -3), size_t(-1)},
        {"second entry past the end", RawArchive({FI{"a", 0, 2}, FI{"b", 2, 90}}, "aabb"), 1},
        {"negative offset", RawArchive({FI{"a", -1, 2}}, "aa"), 0},
        {"name count past the table", RawArchive({FI{"a", 0, 2}}, "aa").replace(8, 1, "\x7F"), size_t(-1)},
    };
    for (const Case& c : cases) {
        const std::string path = dir / "bad.awb";
        WriteFile(path, c.bytes);
        // The path is reused and errors are counted per case, so those of the case before must go.
        log.Clear();
        Opened o = Open(path);
        EXPECT_EQ(log.Errors("init error!"), 1u) << c.what;
        const auto* items = o.archive->fileItems();
        if (c.entries == size_t(-1)) {
            EXPECT_TRUE(!items || items->empty()) << c.what;
        } else {
            ASSERT_NE(items, nullptr) << c.what;
            EXPECT_EQ(items->size(), c.entries) << c.what;
        }
    }
    // A file that does not exist throws from the constructor, unlike a damaged one, which opens
    // and logs.
    EXPECT_THROW(Archive(dir / "missing.awb", 0), rt::IOException);
}

// An archive made from a file list finds its files through the callback. It has no packed table,
// so fileItems() stays null, yet the version is there without InitDefault().
TEST_F(Archives, FolderFormReadsItsVersionThroughTheList) {
    WriteFile(dir / "pack/resoruce_config", "2.0.1\n");
    auto list = std::make_shared<BF::FileList>();
    list->Add("resoruce_config", BF::FileList::Info(6, 0, 0, 0));
    Archive folder(list, [&](const std::string& name) -> std::optional<BF::detail::Res> {
        return BF::detail::Res{dir / ("pack/" + name), 0, 0};
    });
    ASSERT_TRUE(folder.current_version());
    EXPECT_EQ(folder.current_version()->ToString(), "2.0.1");
    EXPECT_EQ(folder.fileItems(), nullptr);
}

}  // namespace

namespace {

// The layout written out byte by byte: int32 H, int32 N, then per entry a
// 7-bit prefixed name, an int32 offset and a 7-bit size, all little-endian;
// the first 8*floor(H/8) bytes enciphered in blocks counted from the archive
// start, the rest of the header and the data plain.
std::string HandBuiltArchive(size_t at, const std::string& second) {
    // The size 200 takes two bytes, low seven bits first: 200 = 72 + 128, so 72 with the
    // continuation bit 0x80 is 0xC8, followed by 1.
    const uint8_t plainHeader[] = {
        25, 0, 0, 0,  // H = 8 + 9 + 8
        2, 0, 0, 0,   // N
        3, 'a', '/', 'b', 0, 0, 0, 0, 3,  // "a/b" at 0, 3 bytes
        1, 'n', 3, 0, 0, 0, 0xC8, 0x01,   // "n" at 3, 200 bytes (two varint bytes)
    };
    static_assert(sizeof(plainHeader) == 25);
    std::string out(at, 'z');
    Bytes header(std::begin(plainHeader), std::end(plainHeader));
    // 24 is three whole blocks of the 25-byte header. The padding in `out` is not part of them, so
    // the archive's bytes are the same for every `at`.
    Encrypt::Tea::encrypt(header, 0, 24);
    EXPECT_EQ(header[24], 0x01);  // the last H mod 8 = 1 byte stays plain
    out.append(header.begin(), header.end());
    out += "abc" + second;
    return out;
}

TEST_F(Archives, LayoutMatchesAHandBuiltArchiveByteForByte) {
    const std::string second(200, 'q');
    const std::string path = dir / "layout.awb";
    MakeArchive(path, {{"a\\b", "abc"}, {"n", second}});
    // Compares with bytes made without the archive writer; a layout mistake shared by writer and
    // reader would pass a round trip but not this.
    EXPECT_EQ(ReadFile(path), HandBuiltArchive(0, second));

    // The reader takes the hand-built bytes, also inside another file.
    for (size_t at : {size_t(0), size_t(5), size_t(8)}) {
        const std::string raw = dir / "raw.bin";
        WriteFile(raw, HandBuiltArchive(at, second) + "tail");
        Opened o = Open(raw, int32_t(at));
        ASSERT_NE(o.archive->fileItems(), nullptr) << at;
        const auto& items = *o.archive->fileItems();
        ASSERT_EQ(items.size(), 2u) << at;
        EXPECT_EQ(o.archive->data_offset(), int32_t(at) + 25) << at;
        EXPECT_EQ(items[0].name, "a/b");
        EXPECT_EQ(items[0].offset, 0);
        EXPECT_EQ(items[0].size, 3);
        EXPECT_EQ(items[1].name, "n");
        EXPECT_EQ(items[1].offset, 3);
        EXPECT_EQ(items[1].size, 200);
        EXPECT_EQ(o.Content("a/b"), "abc") << at;
        EXPECT_EQ(o.Content("n"), second) << at;
    }
    EXPECT_EQ(log.Errors(), 0u);
}

}  // namespace
