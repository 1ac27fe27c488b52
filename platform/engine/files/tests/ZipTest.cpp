/*
 * Runs the zip reader, the zip writer and the built-in file lookup against honest and damaged
 * archives. Honest ones mostly come from ZipWriter; those that must lie about sizes, checksums or
 * names are put together by ziptest::Build, so the damage sits exactly where a case wants it.
 * Tests on failures clear `reports` right before the call they examine and then look at the error
 * lines, since a line left from an earlier call would spoil the count. The out-of-memory test
 * lowers its address space in a child process, which keeps the limit away from the other tests.
 */
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "ZipBytes.h"
#include "engine/files/BuiltinFiles.h"
#include "engine/files/ZipArchive.h"
#include "engine/files/ZipWriter.h"
#include "runtime/Stream.h"

namespace {

namespace fs = std::filesystem;
using engine::ZipArchive;

// Gives the tests a scratch folder and helpers to write archives, read them back and pick out
// error lines. The process id in the folder's name keeps test processes that run side by side from
// sharing files.
class Zip : public enginetest::EngineTest {
protected:
    Zip() : dir_(fs::temp_directory_path() / ("engine_zip_" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
    }
    ~Zip() override {
        // BuiltinFiles is shared by the whole process and may still point into the scratch folder,
        // so it is cleared before the folder goes and the next test starts without it.
        engine::BuiltinFiles::Clear();
        fs::remove_all(dir_);
    }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    // Writes three entries: one stored, one deflated and one outside assets/. Several tests depend
    // on this mix, on the count of three and on the exact texts, so a change here reaches them
    // too.
    std::string WritePackage() {
        std::string path = Path("package.zip");
        engine::ZipWriter w;
        EXPECT_TRUE(w.Open(path));
        EXPECT_TRUE(w.Add("assets/stored.txt", std::string_view("stored bytes, read in place"), false));
        EXPECT_TRUE(w.Add("assets/Data/packed.txt", std::string(5000, 'x'), true));
        EXPECT_TRUE(w.Add("classes.dex", std::string_view("not an asset")));
        EXPECT_TRUE(w.Close());
        return path;
    }
    static std::vector<uint8_t> Bytes(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    static std::string Text(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }
    void WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // the next line opens it.
        std::ofstream(Path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The single error line since the last clear, or "" when there is not exactly one.
    std::string OnlyError() const {
        std::string line;
        size_t n = 0;
        for (auto& r : reports)
            if (r.level == engine::LogType::Error) ++n, line = r.text;
        // Two errors give "" just as none does. A search for a message in the result therefore
        // fails when a fault is reported twice, which is how the tests hold the readers to one
        // line per failure.
        return n == 1 ? line : std::string();
    }
    // Every byte a stream hands out, and whether it ended in an error.
    struct Streamed {
        bool failed = false;
        uint64_t total = 0;
        std::string bytes;
    };
    // Reads an entry to its end or its first error. A stream that cannot be opened counts as
    // failed with no bytes, and bytes handed out before a later failure stay in the result, so a
    // test can compare their number with the declared size.
    static Streamed Stream(const ZipArchive& zip, const engine::ZipEntry& e) {
        Streamed r;
        auto s = zip.OpenStream(e);
        if (!s) return {true, 0, {}};
        uint8_t buf[300];  // small, so an entry arrives in many pieces
        for (;;) {
            int64_t n = s->Read(buf, sizeof buf);
            if (n < 0) r.failed = true;
            if (n <= 0) break;
            r.total += static_cast<uint64_t>(n);
            r.bytes.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
        }
        return r;
    }

    fs::path dir_;
};

TEST_F(Zip, StoredEntryOpensInPlace) {
    std::string path = WritePackage();
    auto zip = ZipArchive::OpenFile(path);
    ASSERT_TRUE(zip->ok());
    ASSERT_EQ(zip->entries().size(), 3u);
    const engine::ZipEntry* stored = zip->Find("assets/stored.txt");
    ASSERT_NE(stored, nullptr);
    auto w = zip->Window(*stored);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->path, path);
    // The window is the entry's bytes exactly, at that offset of the archive file.
    std::vector<uint8_t> file = Bytes(path);
    // The iterators below are formed from these numbers, so the test has to stop here if the
    // window reaches past the file.
    ASSERT_LE(w->offset + w->length, file.size());
    EXPECT_EQ(std::string(file.begin() + w->offset, file.begin() + w->offset + w->length),
              "stored bytes, read in place");

    const engine::ZipEntry* packed = zip->Find("assets/Data/packed.txt");
    ASSERT_NE(packed, nullptr);
    EXPECT_FALSE(zip->Window(*packed));
    std::vector<uint8_t> out;
    ASSERT_TRUE(zip->ReadAll(*packed, out));
    EXPECT_EQ(Text(out), std::string(5000, 'x'));
    // Shows that the entry really was deflated, so the read above went through inflation and did
    // not just copy bytes.
    EXPECT_LT(packed->compressedSize, 5000u);

    // The same archive in memory gives the same entries and windows into its copy.
    auto mem = ZipArchive::OpenMemory(file);
    ASSERT_TRUE(mem->ok());
    auto mw = mem->Window(*mem->Find("assets/stored.txt"));
    // `memory` points at the archive's own copy of the bytes, so `mem` has to live as long as the
    // window is read.
    ASSERT_TRUE(mw && mw->memory);
    ASSERT_TRUE(ZipArchive::ReadWindow(*mw, out));
    EXPECT_EQ(Text(out), "stored bytes, read in place");
}

// Every entry carries the UTF-8 name flag (general-purpose bit 11) in its
// local header and its central directory record, made by a Unix host; an
// entry added from a stream holds the stream's bytes.
TEST_F(Zip, WriterFlagsNamesAsUtf8AndAddsFromStreams) {
    const std::string path = Path("names.zip");
    // Larger than the 64 KiB buffer the writer uses for streams: 200000 bytes take at least four
    // reads, so the chunk loop runs more than once.
    const std::string big(200000, 'q');
    {
        engine::ZipWriter w;
        ASSERT_TRUE(w.Open(path));
        ASSERT_TRUE(w.Add("日志/说明.txt", std::string_view("plain")));
        rt::MemoryStream source{std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(big.data()), big.size())};
        ASSERT_TRUE(w.Add("logs/big.txt", source));
        ASSERT_TRUE(w.Add("stored.bin", std::string_view("raw"), false));
        ASSERT_TRUE(w.Close());
    }
    const std::vector<uint8_t> file = Bytes(path);
    // Zip numbers are little-endian: the bytes 00 08 give 0x0800, which is bit 11 alone.
    auto u16 = [&](size_t at) { return uint16_t(file[at] | (file[at + 1] << 8)); };
    size_t local = 0, central = 0;
    // Looks for record signatures byte by byte without following the archive's structure. A chance
    // match inside an entry's data would be counted as well, and the counts of three below would
    // then fail.
    for (size_t i = 0; i + 8 < file.size(); ++i) {
        if (file[i] != 'P' || file[i + 1] != 'K') continue;
        if (file[i + 2] == 3 && file[i + 3] == 4) {
            EXPECT_TRUE(u16(i + 6) & 0x800) << "local header at " << i;
            ++local;
        } else if (file[i + 2] == 1 && file[i + 3] == 2) {
            // The flags lie two bytes later than in a local header because the "made by" field
            // comes first. That field is 0x0314, stored as 14 03, so the host number 3 is the byte
            // at offset 5.
            EXPECT_TRUE(u16(i + 8) & 0x800) << "directory record at " << i;
            EXPECT_EQ(file[i + 5], 3) << "made by a Unix host";  // else some readers recode the names
            ++central;
        }
    }
    EXPECT_EQ(local, 3u);
    EXPECT_EQ(central, 3u);

    auto zip = ZipArchive::OpenFile(path);
    ASSERT_TRUE(zip->ok());
    ASSERT_NE(zip->Find("日志/说明.txt"), nullptr);
    std::vector<uint8_t> out;
    ASSERT_TRUE(zip->ReadAll(*zip->Find("logs/big.txt"), out));
    EXPECT_EQ(Text(out), big);
    // The stream overload compresses by default; a smaller size shows that the default reached the
    // entry.
    EXPECT_LT(zip->Find("logs/big.txt")->compressedSize, big.size());
    ASSERT_TRUE(zip->ReadAll(*zip->Find("stored.bin"), out));
    EXPECT_EQ(Text(out), "raw");
}

// A source stream that fails part-way gives false and a report; the archive
// stays readable for the entries before it.
TEST_F(Zip, WriterStreamFailureIsReported) {
    // Throws on the first read, so the writer has opened the entry but has no data for it yet. Add
    // catches the exception, reports its text and still closes the entry.
    struct Failing final : rt::Stream {
        bool CanRead() const noexcept override { return true; }
        int32_t Read(std::span<uint8_t>) override { throw std::runtime_error("disk gone"); }
    };
    const std::string path = Path("fail.zip");
    engine::ZipWriter w;
    ASSERT_TRUE(w.Open(path));
    ASSERT_TRUE(w.Add("a.txt", std::string_view("a")));
    Failing source;
    reports.clear();
    EXPECT_FALSE(w.Add("b.txt", source));
    // OnlyError() is empty unless there is one line, so this also checks that the general "writing
    // failed" message does not follow the one with the exception's text.
    EXPECT_NE(OnlyError().find("disk gone"), std::string::npos) << OnlyError();
    // Closing can succeed because Add has already closed the failed entry; the directory is
    // written here, and without it "a.txt" could not be found.
    ASSERT_TRUE(w.Close());
    auto zip = ZipArchive::OpenFile(path);
    ASSERT_TRUE(zip->ok());
    EXPECT_NE(zip->Find("a.txt"), nullptr);
}

TEST_F(Zip, InflatingStreamReadsInChunks) {
    auto zip = ZipArchive::OpenFile(WritePackage());
    auto s = zip->OpenStream(*zip->Find("assets/Data/packed.txt"));
    ASSERT_TRUE(s);
    uint8_t buf[1000];
    size_t total = 0;
    // The loop ends on an error as well as at the end of the data, so the total and eof() are
    // checked afterwards. With 1000 bytes at a time the entry needs at least five reads.
    for (int64_t n; (n = s->Read(buf, sizeof buf)) > 0;) total += static_cast<size_t>(n);
    EXPECT_EQ(total, 5000u);
    EXPECT_TRUE(s->eof());
}

TEST_F(Zip, DamagedArchivesGiveNoEntries) {
    std::vector<uint8_t> good = Bytes(WritePackage());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The half archive loses its central directory, which lies at the end, so the intact entries
    // at its front do not help the reader.
    std::vector<Case> cases = {
        {"empty", {}},
        {"not a zip", std::vector<uint8_t>(100, 'A')},
        {"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
    };
    // A central directory that points the stored entry past the end of the file.
    std::vector<uint8_t> far = good;
    // 46 is the length of a directory record's fixed part. Only the first record, that of the
    // stored entry, is changed: one bad record is enough for the whole archive to be refused.
    for (size_t i = 0; i + 46 < far.size(); ++i)
        if (far[i] == 'P' && far[i + 1] == 'K' && far[i + 2] == 1 && far[i + 3] == 2) {
            // The low three bytes of the offset become 0x7F7F7F, or 8355711, far beyond the end of
            // this small archive.
            far[i + 42] = far[i + 43] = far[i + 44] = 0x7F;  // local header offset
            break;
        }
    cases.push_back({"entry outside the archive", far});
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        auto zip = ZipArchive::OpenMemory(c.bytes, c.what);
        EXPECT_FALSE(zip->ok());
        EXPECT_TRUE(zip->entries().empty());
        EXPECT_EQ(Errors("zip:"), 1u);
    }

    // Damaged deflated data is caught when it is read, not when the archive opens.
    std::vector<uint8_t> bad = good;
    const std::string name = "assets/Data/packed.txt";
    // A local header has 30 fixed bytes and then the name. Comparing the name picks out the
    // deflated entry among the three.
    for (size_t i = 0; i + 30 + name.size() < bad.size(); ++i)
        if (bad[i] == 'P' && bad[i + 1] == 'K' && bad[i + 2] == 3 && bad[i + 3] == 4 &&
            std::string(bad.begin() + i + 30, bad.begin() + i + 30 + name.size()) == name) {
            // The data follows the name and the extra field, whose length is the two-byte number
            // at offset 28 of the header.
            size_t data = i + 30 + name.size() + (bad[i + 28] | bad[i + 29] << 8);
            // XOR with a nonzero value is sure to change each of these ten bytes. Headers and
            // directory stay as they were, so the archive still opens.
            for (size_t k = data + 2; k < data + 12; ++k) bad[k] ^= 0x5A;
            break;
        }
    reports.clear();
    auto zip = ZipArchive::OpenMemory(bad);
    ASSERT_TRUE(zip->ok());
    std::vector<uint8_t> out;
    EXPECT_FALSE(zip->ReadAll(*zip->Find(name), out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(Errors("zip: entry 'assets/Data/packed.txt'"), 1u);
    // A file that cannot be opened still gives an archive object, with ok() false, so callers test
    // ok() and not the pointer.
    EXPECT_FALSE(ZipArchive::OpenFile(Path("missing.zip"))->ok());
}

TEST_F(Zip, BuiltinFilesFromZipOrFolder) {
    // Built-in names are relative to assets/: "stored.txt" finds "assets/stored.txt" in the
    // archive, and below "pkg/assets" once a folder is in use.
    ASSERT_TRUE(engine::BuiltinFiles::UseZip(WritePackage()));
    std::string text;
    EXPECT_TRUE(engine::BuiltinFiles::ReadText("stored.txt", text));
    EXPECT_EQ(text, "stored bytes, read in place");
    EXPECT_TRUE(engine::BuiltinFiles::ReadText("Data/packed.txt", text));
    EXPECT_EQ(text.size(), 5000u);
    EXPECT_TRUE(engine::BuiltinFiles::Window("stored.txt"));
    EXPECT_FALSE(engine::BuiltinFiles::Exists("classes.dex"));  // outside assets/
    EXPECT_EQ(engine::BuiltinFiles::List("Data/"), std::vector<std::string>{"Data/packed.txt"});

    fs::create_directories(dir_ / "pkg/assets/Data");
    std::ofstream(dir_ / "pkg/assets/Data/a.txt") << "folder file";
    // Two steps up from pkg/assets is the scratch folder, so "../../secret.txt" names a file that
    // exists. The read below must fail because of the name, not because nothing is there.
    std::ofstream(dir_ / "secret.txt") << "outside";
    engine::BuiltinFiles::UseFolder(Path("pkg"));
    EXPECT_TRUE(engine::BuiltinFiles::ReadText("Data/a.txt", text));
    EXPECT_EQ(text, "folder file");
    auto w = engine::BuiltinFiles::Window("Data/a.txt");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->length, 11u);
    EXPECT_FALSE(engine::BuiltinFiles::ReadText("../../secret.txt", text));
    // Choosing a folder replaces the zip; names found only in the earlier package are gone.
    EXPECT_FALSE(engine::BuiltinFiles::Exists("stored.txt"));
    EXPECT_EQ(engine::BuiltinFiles::List(), std::vector<std::string>{"Data/a.txt"});

    std::ofstream(Path("broken.zip")) << "PK not really";
    EXPECT_FALSE(engine::BuiltinFiles::UseZip(Path("broken.zip")));
    // A failed UseZip also drops the folder used before, so lookups do not fall back to the older
    // source.
    EXPECT_FALSE(engine::BuiltinFiles::Exists("Data/a.txt"));
}

// Text that deflate cannot shrink to nothing: dynamic blocks, many codes.
std::string Lines(int n) {
    std::string t;
    // The numbers jump about (0, 919, 838, 757, ...) but are the same on each run, so the
    // compressed sizes do not vary between runs.
    for (int i = 0; i < n; ++i) t += "line " + std::to_string(i * 7919 % 1000) + " of the entry\n";
    return t;
}

// Puts each bad entry between two good ones. The bad one must fail with its own message through
// ReadAll and through the stream, and its neighbours must still read without an error.
TEST_F(Zip, DamagedEntryGivesOneErrorAndTheOthersStillRead) {
    using ziptest::RawEntry;
    const std::string text = Lines(200);
    struct Case {
        const char* what;
        std::function<RawEntry()> entry;
        const char* error;
    };
    const Case cases[] = {
        {"stored, CRC wrong",
         [&] {
             RawEntry e = ziptest::Stored("bad.txt", text);
             e.crc ^= 1;
             return e;
         },
         "fails its CRC-32 check"},
        {"deflated, CRC wrong",
         [&] {
             RawEntry e = ziptest::Deflated("bad.txt", text);
             e.crc ^= 1;
             return e;
         },
         "fails its CRC-32 check"},
        {"declares more bytes than it holds",
         [&] {
             RawEntry e = ziptest::Deflated("bad.txt", text);
             e.size += 10;
             return e;
         },
         "bytes but declares"},
        {"declares more bytes than it holds, CRC wrong too",
         [&] {
             // Both the length and the checksum are wrong here, and the length message is
             // expected: a short entry is reported as such before its CRC is compared.
             RawEntry e = ziptest::Deflated("bad.txt", text);
             e.size += 10;
             e.crc ^= 1;
             return e;
         },
         "bytes but declares"},
        {"declares fewer bytes than it holds",
         [&] {
             RawEntry e = ziptest::Deflated("bad.txt", text);
             e.size -= 10;
             return e;
         },
         "holds more than the"},
        {"declares fewer bytes than it holds, CRC of those bytes",
         [&] {
             RawEntry e = ziptest::Deflated("bad.txt", text);
             e.size -= 10;
             // The checksum fits the shortened size, so a reader that stopped at the declared end
             // would find nothing wrong. It has to look for further data to catch this case.
             e.crc = ziptest::Crc(std::string_view(text).substr(0, e.size));
             return e;
         },
         "holds more than the"},
        {"invalid deflate block",
         [&] {
             RawEntry e = ziptest::Deflated("bad.txt", text);
             e.data[0] = '\xFF';  // final block of the reserved type
             return e;
         },
         "has damaged data"},
        {"deflate data cut short",
         [&] {
             RawEntry e = ziptest::Deflated("bad.txt", text);
             // Build takes the compressed size from the data after the cut, so the headers agree
             // with the bytes and only the deflate stream lacks its end.
             e.data.resize(e.data.size() / 2);
             return e;
         },
         "ends too soon"},
        {"damaged local header",
         [&] {
             RawEntry e = ziptest::Deflated("bad.txt", text);
             // Build uses this value for the local header alone. The directory record stays
             // intact, so the archive opens and the damage shows when the entry is read.
             e.signature = 0x04034b51;
             return e;
         },
         "has a damaged local header"},
        {"unsafe name", [&] { return ziptest::Deflated("../bad.txt", text); }, "unsafe name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawEntry bad = c.entry();
        WriteFile("case.zip", ziptest::Build({ziptest::Stored("first.txt", "first entry"), bad,
                                              ziptest::Deflated("last.txt", text)}));
        // Read from the file and from memory: the two ways the library reaches the bytes.
        for (bool fromFile : {true, false}) {
            // The memory archive gets the file's path as its label, so one expected text serves
            // for the messages of both.
            auto zip = fromFile ? ZipArchive::OpenFile(Path("case.zip"))
                                : ZipArchive::OpenMemory(Bytes(Path("case.zip")), Path("case.zip"));
            ASSERT_TRUE(zip->ok());
            // The entry with the unsafe name is listed too; it is refused on reading, not left out
            // on opening.
            ASSERT_EQ(zip->entries().size(), 3u);
            const engine::ZipEntry& e = zip->entries()[1];
            reports.clear();
            std::vector<uint8_t> out;
            EXPECT_FALSE(zip->ReadAll(e, out));
            EXPECT_TRUE(out.empty());
            std::string line = OnlyError();
            EXPECT_NE(line.find(c.error), std::string::npos) << line;
            EXPECT_NE(line.find("'" + bad.name + "' of '" + Path("case.zip") + "'"), std::string::npos)
                << line;

            // The stream refuses the same entry, never handing out more than it declares.
            reports.clear();
            Streamed r = Stream(*zip, e);
            EXPECT_TRUE(r.failed);
            // Damage may show only after some bytes have been handed out, so the total need not be
            // zero, but it must not pass the declared size.
            EXPECT_LE(r.total, e.uncompressedSize);
            EXPECT_NE(OnlyError().find(c.error), std::string::npos) << OnlyError();

            reports.clear();
            ASSERT_TRUE(zip->ReadAll(zip->entries()[0], out));
            EXPECT_EQ(Text(out), "first entry");
            ASSERT_TRUE(zip->ReadAll(zip->entries()[2], out));
            EXPECT_EQ(Text(out), text);
            EXPECT_EQ(Stream(*zip, zip->entries()[2]).bytes, text);
            EXPECT_EQ(Errors(), 0u);
        }
    }
}

TEST_F(Zip, ReadsRefuseEntriesLargerThanTheirLimitBeforeReserving) {
    using ziptest::RawEntry;
    const std::string text = Lines(100);
    // 307200 bytes declare 314572800, a ratio of 1024 to 1. Deflate can reach about 1032 to 1, so
    // the size is possible and only the read limit of 67108864 can refuse it. The bytes need not
    // be valid deflate data, as they are never inflated.
    RawEntry claims300MB{"claims.bin", std::string(300 << 10, 'j'), 8, 0, 300u << 20};
    RawEntry claims4GB = ziptest::Deflated("huge.bin", text);
    // Run with the largest possible limit, so the refusal can come only from comparing the
    // declared size with what the compressed bytes could hold.
    claims4GB.size = 0xFFFFFFFF;
    struct Case {
        const char* what;
        RawEntry entry;
        uint64_t limit;
        const char* error;
    };
    const Case cases[] = {
        {"300 KB declaring 300 MB", claims300MB, engine::kZipReadLimit,
         "more than the read limit of 67108864"},
        {"20 bytes declaring 4 GiB", claims4GB, UINT64_MAX, "compressed bytes hold"},
        {"deflated, over the caller's limit", ziptest::Deflated("d.txt", text), text.size() - 1,
         "more than the read limit"},
        {"stored, over the caller's limit", ziptest::Stored("s.txt", text), text.size() - 1,
         "more than the read limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto zip = ZipArchive::OpenMemory(ziptest::Build({c.entry}), "limits.zip");
        ASSERT_TRUE(zip->ok());
        reports.clear();
        std::vector<uint8_t> out;
        EXPECT_FALSE(zip->ReadAll(zip->entries()[0], out, c.limit));
        // A capacity of zero shows that nothing was reserved. This needs a new vector for each
        // case, since clearing a used one would keep its capacity.
        EXPECT_EQ(out.capacity(), 0u);
        std::string line = OnlyError();
        EXPECT_NE(line.find(c.error), std::string::npos) << line;
        EXPECT_NE(line.find("'" + c.entry.name + "' of 'limits.zip'"), std::string::npos) << line;
        if (c.limit == UINT64_MAX) {  // the stream refuses it as well
            reports.clear();
            EXPECT_FALSE(zip->OpenStream(zip->entries()[0]));
            EXPECT_EQ(Errors(c.error), 1u);
        }
        // An honest entry reads once the limit allows it.
        if (c.limit != text.size() - 1) continue;
        EXPECT_TRUE(zip->ReadAll(zip->entries()[0], out, text.size()));
        EXPECT_EQ(Text(out), text);
    }

    // Windows and built-in files take the limit too, in zip and in folder mode.
    auto zip = ZipArchive::OpenMemory(ziptest::Build({ziptest::Stored("s.txt", text)}), "limits.zip");
    auto w = zip->Window(zip->entries()[0]);
    ASSERT_TRUE(w);
    reports.clear();
    std::vector<uint8_t> out;
    // The window is given whatever its length; the limit applies when its bytes are read.
    EXPECT_FALSE(ZipArchive::ReadWindow(*w, out, text.size() - 1));
    EXPECT_EQ(out.capacity(), 0u);
    EXPECT_EQ(Errors("more than the read limit"), 1u);

    WriteFile("package.zip", ziptest::Build({ziptest::Deflated("assets/big.txt", text)}));
    fs::create_directories(dir_ / "pkg/assets");
    std::ofstream(dir_ / "pkg/assets/big.txt") << text;
    // The same text lies in the package and in the folder, so both modes must draw the line at the
    // same byte.
    for (bool inZip : {true, false}) {
        SCOPED_TRACE(inZip ? "zip" : "folder");
        if (inZip)
            ASSERT_TRUE(engine::BuiltinFiles::UseZip(Path("package.zip")));
        else
            engine::BuiltinFiles::UseFolder(Path("pkg"));
        reports.clear();
        std::string read;
        EXPECT_FALSE(engine::BuiltinFiles::ReadText("big.txt", read, text.size() - 1));
        EXPECT_EQ(Errors("more than the read limit"), 1u);
        EXPECT_TRUE(engine::BuiltinFiles::ReadText("big.txt", read, text.size()));
        EXPECT_EQ(read, text);
    }
}

TEST_F(Zip, EntryNamesThatCouldLeaveAFolderAreUnsafe) {
    // clang-format off
    const std::string unsafe[] = {
        "", "..", "../x", "a/../../x", "a/..",          // climbing
        "/etc/passwd", "/", "\\x", "\\\\server\\x",     // from the root
        "C:/x", "c:x",                                  // drive letters
        "..\\x", "a\\..\\..\\x", "a\\..",               // climbing by backslash
        "./a", "a/./b", "a//b",                         // steps that name no folder
        std::string("a\0b", 3), std::string("\0", 1)};  // NUL
    // Two dots climb only when they are a whole step, so "a..b" and "..a" pass. In "ab:c" the
    // colon is not the second character, so it is no drive letter.
    const std::string safe[] = {
        "a", "a/b.txt", "dir/", "a..b", "..a", "a.", "a\\b.txt", "x/..y/z", "ab:c",
        "\xE6\x97\xA5/\xE8\xAA\x9E.txt"};
    // clang-format on
    for (const std::string& n : unsafe) EXPECT_FALSE(engine::IsSafeEntryName(n)) << n;
    for (const std::string& n : safe) EXPECT_TRUE(engine::IsSafeEntryName(n)) << n;

    // Listed with the flag, and refused by every reader.
    std::vector<ziptest::RawEntry> raw;
    // The empty name is checked through IsSafeEntryName alone and gets no entry in the archive.
    for (const std::string& n : unsafe)
        if (!n.empty()) raw.push_back(ziptest::Stored(n, "unsafe bytes"));
    raw.push_back(ziptest::Deflated("../deflated.txt", "unsafe bytes"));
    raw.push_back(ziptest::Stored("a", "safe bytes"));
    auto zip = ZipArchive::OpenMemory(ziptest::Build(raw), "names.zip");
    ASSERT_TRUE(zip->ok());
    ASSERT_EQ(zip->entries().size(), raw.size());
    for (const engine::ZipEntry& e : zip->entries()) {
        SCOPED_TRACE(e.name);
        if (e.name == "a") continue;
        EXPECT_FALSE(e.safeName);
        std::vector<uint8_t> out;
        reports.clear();
        EXPECT_FALSE(zip->ReadAll(e, out));
        EXPECT_FALSE(zip->OpenStream(e));
        EXPECT_FALSE(zip->Window(e));
        EXPECT_EQ(Errors("unsafe name"), e.stored() ? 3u : 2u);  // no window for deflated entries
    }
    // The name in the error line shows a NUL as an escape, not as the end of the text.
    reports.clear();
    EXPECT_FALSE(zip->Window(*zip->Find(std::string("a\0b", 3))));
    EXPECT_NE(OnlyError().find("'a\\x00b' of 'names.zip'"), std::string::npos) << OnlyError();
    // "a" follows "a\0b": it is read by its own record, not by a name cut at the NUL.
    std::vector<uint8_t> out;
    ASSERT_TRUE(zip->ReadAll(zip->entries().back(), out));
    EXPECT_EQ(Text(out), "safe bytes");
}

// Both entries share a name, so a lookup by name could not tell them apart; the second must be
// read from its own directory record.
TEST_F(Zip, RepeatedNamesReadTheirOwnBytes) {
    auto zip = ZipArchive::OpenMemory(
        ziptest::Build({ziptest::Stored("dup.txt", "first"), ziptest::Deflated("dup.txt", "second")}));
    ASSERT_TRUE(zip->ok());
    std::vector<uint8_t> out;
    ASSERT_TRUE(zip->ReadAll(zip->entries()[1], out));
    EXPECT_EQ(Text(out), "second");
    EXPECT_EQ(Stream(*zip, zip->entries()[1]).bytes, "second");
    // An entry of another archive is refused, not read by its name here.
    auto other =
        ZipArchive::OpenMemory(ziptest::Build({ziptest::Stored("x.txt", "x"), ziptest::Stored("y", "y")}));
    reports.clear();
    // The foreign entry's position, 1, also exists in this archive, so checking the position alone
    // would not be enough to refuse it.
    EXPECT_FALSE(zip->ReadAll(other->entries()[1], out));
    EXPECT_EQ(Errors("is not an entry of"), 1u);
}

TEST_F(Zip, FileAndMemoryReadTheSameEntries) {
    // The last directory record says its extra field runs past the end of the
    // archive: reading from memory must treat positions past the end as a file does.
    std::vector<uint8_t> bytes =
        ziptest::Build({ziptest::Stored("a.txt", "first"), ziptest::Deflated("b.txt", Lines(20))});
    size_t record = 0;
    for (size_t i = 0; i + 4 < bytes.size(); ++i)
        if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 1 && bytes[i + 3] == 2) record = i;
    // 0x39 is 57 bytes. After the record's 46 fixed bytes and its five-byte name only the 22-byte
    // end record remains, so the extra field would end 35 bytes past the archive.
    bytes[record + 30] = 0x39;  // extra field length
    WriteFile("extra.zip", bytes);
    auto file = ZipArchive::OpenFile(Path("extra.zip"));
    auto memory = ZipArchive::OpenMemory(bytes);
    // Whether this archive opens is left open; the two ways of reading must only agree. Equal
    // counts keep the index in the loop valid for both.
    ASSERT_EQ(file->ok(), memory->ok());
    ASSERT_EQ(file->entries().size(), memory->entries().size());
    for (size_t i = 0; i < file->entries().size(); ++i) {
        std::vector<uint8_t> a, b;
        EXPECT_EQ(file->ReadAll(file->entries()[i], a), memory->ReadAll(memory->entries()[i], b));
        EXPECT_EQ(a, b);
    }
}

TEST_F(Zip, BuiltinListHoldsOnlyNamesItsReadersAccept) {
    // Names are judged as callers would use them, without the assets/ prefix: "assets/C:/x"
    // becomes the drive path "C:/x" and "assets//root" becomes "/root".
    WriteFile(
        "package.zip",
        ziptest::Build({ziptest::Stored("assets/ok.txt", "ok"), ziptest::Stored("assets/../up.txt", "up"),
                        ziptest::Deflated("assets/sub/../../up2.txt", "up"),
                        ziptest::Stored("assets/C:/x", "drive"), ziptest::Stored("assets/a\\..\\..\\x", "up"),
                        ziptest::Stored("assets//root", "root"),
                        ziptest::Stored(std::string("assets/n\0ul", 12), "nul")}));
    ASSERT_TRUE(engine::BuiltinFiles::UseZip(Path("package.zip")));
    EXPECT_EQ(engine::BuiltinFiles::List(), std::vector<std::string>{"ok.txt"});

    fs::create_directories(dir_ / "pkg/assets");
    std::ofstream(dir_ / "pkg/assets/ok.txt") << "ok";
    std::ofstream(dir_ / "pkg/assets/..\\climbs") << "up";  // one file name on this system
    engine::BuiltinFiles::UseFolder(Path("pkg"));
    EXPECT_EQ(engine::BuiltinFiles::List(), std::vector<std::string>{"ok.txt"});
    std::string text;
    // The file does exist in the folder, so this refusal comes from its name.
    EXPECT_FALSE(engine::BuiltinFiles::ReadText("..\\climbs", text));
    EXPECT_TRUE(engine::BuiltinFiles::ReadText("ok.txt", text));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang answers through __has_feature and not through the macros above. The call sits in an #if of
// its own because a preprocessor without __has_feature could not parse it.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST_F(Zip, RunningOutOfMemoryIsAnErrorAndOtherEntriesStillRead) {
    // The sanitizers' allocators end the process on a failed allocation.
    if (kSanitized) GTEST_SKIP() << "needs the plain allocator";
    rlimit now{};
    // The child sets its hard limit to infinity again, which an unprivileged process may not do
    // once that limit has been lowered.
    if (getrlimit(RLIMIT_AS, &now) != 0 || now.rlim_max != RLIM_INFINITY)
        GTEST_SKIP() << "the address space is already limited";
    // The fast style forks and runs the statement straight away, so the child has the fixture and
    // the lambda as they are here.
    GTEST_FLAG_SET(death_test_style, "fast");
    // In a child process, which ends with 0 when every check holds. The entry
    // is larger than the address space a malloc arena keeps in reserve (64 MiB),
    // so the allocation needs new address space, which the limit denies.
    auto child = [this] {
        const std::string mib(1 << 20, '\0');
        // 128 copies of 1 MiB make a 128 MiB entry, while the deflated zeros take little room in
        // the archive.
        ziptest::RawEntry big = ziptest::DeflatedRepeat("big.bin", mib, 128);
        // Opened before the limit is lowered, so that the entry's own buffer is what runs out of
        // memory and not the archive's copy.
        auto zip =
            ZipArchive::OpenMemory(ziptest::Build({big, ziptest::Deflated("small.txt", "small")}), "big.zip");
        // Room for a few MiB more than the process holds now, not for the entry.
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        // The first number in statm is the process's whole address space in pages, taken here as
        // 4096 bytes each. The 16 MiB added are well below the 128 MiB the entry needs.
        rlimit r{static_cast<rlim_t>(pages) * 4096 + (16u << 20), RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &r);
        reports.clear();
        std::vector<uint8_t> out;
        // The limit of 1 GiB lets the entry past the size check; the default of 64 MiB would
        // refuse it before any allocation was tried.
        bool read = zip->ReadAll(zip->entries()[0], out, 1u << 30);
        std::string line = OnlyError();
        bool reported = line.find("no memory to read entry 'big.bin' of 'big.zip'") != std::string::npos;
        bool others = zip->ReadAll(zip->entries()[1], out) && Text(out) == "small";
        // The parent sees only the exit status, so the child prints its details to stderr before
        // it ends.
        if (read || !reported || !others)
            std::fprintf(stderr, "read %d, error line '%s', others read %d\n", read, line.c_str(), others);
        return !read && reported && others ? 0 : 1;
    };
    EXPECT_EXIT(std::exit(child()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
