/*
 * Runs the file helpers on real files below a temporary folder that the fixture empties before
 * each test and removes after it. Put and Get write and read raw bytes there, and Tree lists what
 * exists, so a comparison also shows leftover temporary files or wrongly deleted ones. Where a
 * helper is meant to log a failure instead of throwing it, a LogCapture opened around the call
 * counts the lines. The packing tests read the archive back with ZipArchive, and one of them also
 * runs the system's unzip on it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "core/util/UtilityFile.h"
#include "engine/files/AppFolders.h"
#include "engine/files/ZipArchive.h"
#include "runtime/FileStream.h"

namespace {

namespace fs = std::filesystem;
using testsupport::LogCapture;

// The process id in the folder name keeps test processes running side by side apart. Tests within
// one process reuse the same path, which is why the constructor clears it first.
class UtilityFiles : public ::testing::Test {
protected:
    UtilityFiles() : dir_(fs::temp_directory_path() / ("utility_files_" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~UtilityFiles() override {
        std::error_code ec;
        // Gives the owner full rights on the folder again, since entries can be removed only from
        // a writable folder. The error code keeps a failure of this step from throwing out of the
        // destructor.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_);
    }
    std::string P(const std::string& rel) const { return (dir_ / rel).string(); }
    // Makes the parent folders as needed and replaces an existing file. Binary mode keeps the
    // bytes exactly as given.
    void Put(const std::string& rel, const std::string& text) const {
        fs::create_directories(fs::path(P(rel)).parent_path());
        std::ofstream(P(rel), std::ios::binary) << text;
    }
    // A file that cannot be opened reads as an empty text, so a match with non-empty content also
    // shows that the file exists.
    std::string Get(const std::string& rel) const {
        std::ifstream in(P(rel), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Every path below the test folder, relative, sorted.
    std::vector<std::string> Tree() const {
        // Folders are listed as well as files. The iterator gives no fixed order, hence the sort.
        std::vector<std::string> out;
        for (auto& e : fs::recursive_directory_iterator(dir_)) out.push_back(fs::relative(e.path(), dir_).string());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path dir_;
};

// A stream that records being closed through the reader's base.
struct Tracked final : rt::Stream {
    bool CanRead() const noexcept override { return true; }
    // Zero bytes means the end of the stream, so reading a number from it fails. The failing
    // reader case relies on this.
    int32_t Read(std::span<uint8_t>) override { return 0; }
};

TEST_F(UtilityFiles, ReadByFileOpenersAndFailures) {
    // The first byte is the length that ReadString expects, 5, followed by the five letters; the
    // explicit 6 counts both.
    Put("a.bin", std::string("\x05hello", 6));
    std::string got;
    // A null opener selects the default one, which opens the path itself.
    Utility::ReadByFile(P("a.bin"), nullptr, [&](rt::BinaryReader& r) { got = r.ReadString(); });
    EXPECT_EQ(got, "hello");

    {  // an opener that gives none: no callback, no line
        LogCapture log;
        bool called = false;
        Utility::ReadByFile(P("a.bin"), [](const std::string&) { return rt::Ref<rt::Stream>(); },
                            [&](rt::BinaryReader&) { called = true; });
        EXPECT_FALSE(called);
        EXPECT_EQ(log.count(), 0u);
    }
    {  // a missing file with the default opener
        LogCapture log;
        Utility::ReadByFile(P("none.bin"), nullptr, [](rt::BinaryReader&) {});
        EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
        EXPECT_EQ(log.Errors(P("none.bin") + " ReadByFile Error!"), 1u);
    }
    {  // a failing reader: logged, and the stream is closed
        LogCapture log;
        auto s = rt::MakeRef<Tracked>();
        // The test keeps its own reference in s, so it can still ask for IsClosed() after the
        // helper has let go of the stream.
        Utility::ReadByFile("x", [&](const std::string&) { return rt::Ref<rt::Stream>(s); },
                            [](rt::BinaryReader& r) { r.ReadInt32(); });
        EXPECT_TRUE(s->IsClosed());
        EXPECT_EQ(log.Errors("x ReadByFile Error!"), 1u);
    }
}

TEST_F(UtilityFiles, ReadByStreamClosesItsStream) {
    for (bool fail : {false, true}) {
        LogCapture log;
        auto s = rt::MakeRef<Tracked>();
        Utility::ReadByStream(s, [&](rt::BinaryReader&) {
            if (fail) throw std::runtime_error("bad record");
        });
        EXPECT_TRUE(s->IsClosed());
        EXPECT_EQ(log.Count(engine::LogType::Exception, "bad record"), fail ? 1u : 0u);
    }
    LogCapture log;
    // An empty stream reference ends as one logged exception and does not throw out of the call.
    Utility::ReadByStream({}, [](rt::BinaryReader&) {});
    EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
}

TEST_F(UtilityFiles, SaveToFileReplacesWholeFiles) {
    Put("data/a.bin", std::string(100, 'o'));  // longer than what replaces it
    ASSERT_TRUE(Utility::SaveToFile(P("data/a.bin"), [](rt::BinaryWriter& w) {
        w.Write(int32_t(7));
        w.Write("ab");
    }));
    // The int32 7 is stored low byte first, then come the length 2 and the letters: 4 + 1 + 2 = 7
    // bytes. The literal is split because a and b are hex digits and would otherwise be taken into
    // the \x02 escape.
    EXPECT_EQ(Get("data/a.bin"), std::string("\x07\0\0\0\x02" "ab", 7));

    // Missing folders are made; text is UTF-8 without a byte-order mark.
    ASSERT_TRUE(Utility::SaveToFile(P("new/deep/t.txt"), std::string("中")));
    EXPECT_EQ(Get("new/deep/t.txt"), "中");
    const std::vector<uint8_t> bytes = {0, 1, 2, 255};
    ASSERT_TRUE(Utility::SaveToFile(P("new/b.bin"), bytes));
    // The length is given because the text starts with a zero byte, where a plain C string would
    // end.
    EXPECT_EQ(Get("new/b.bin"), std::string("\0\1\2\xFF", 4));

    // Many small writes and a seek back to patch a header, over the buffer.
    ASSERT_TRUE(Utility::SaveToFile(P("data/big.bin"), [](rt::BinaryWriter& w) {
        // Holds the place of the count, which is known only after the loop and is written over it
        // then.
        w.Write(int32_t(0));
        for (int i = 0; i < 100000; ++i) w.Write(uint8_t(i));
        w.Seek(0, rt::SeekOrigin::Begin);
        w.Write(int32_t(100000));
        // Without going back to the end, the closing byte would land at offset 4 and overwrite the
        // first data byte.
        w.Seek(0, rt::SeekOrigin::End);
        w.Write(uint8_t(0xEE));
    }));
    const std::string big = Get("data/big.bin");
    // 4 header bytes, 100000 data bytes and 1 closing byte.
    ASSERT_EQ(big.size(), 100005u);
    // 100000 is 0x000186A0, stored low byte first.
    EXPECT_EQ(big.substr(0, 4), std::string("\xA0\x86\x01\x00", 4));
    // The loop index is cut to one byte: 99999 modulo 256 is 159.
    EXPECT_EQ(uint8_t(big[4 + 99999]), uint8_t(99999));
    EXPECT_EQ(uint8_t(big.back()), 0xEE);
    // No temporary file is left beside them.
    EXPECT_EQ(Tree(), (std::vector<std::string>{"data", "data/a.bin", "data/big.bin", "new", "new/b.bin",
                                                 "new/deep", "new/deep/t.txt"}));
}

TEST_F(UtilityFiles, FailingWriteKeepsTheOldFile) {
    Put("data/a.bin", "old content");
    {
        LogCapture log;
        EXPECT_FALSE(Utility::SaveToFile(P("data/a.bin"), [](rt::BinaryWriter& w) {
            // Some output is already written when the exception comes, so the old content survives
            // only if the writer does not work on the target itself.
            w.Write("partial");
            throw std::runtime_error("writer broke");
        }));
        EXPECT_EQ(log.Count(engine::LogType::Exception, "writer broke"), 1u);
        EXPECT_EQ(log.Errors(P("data/a.bin") + " Writer Error!"), 1u);
    }
    EXPECT_EQ(Get("data/a.bin"), "old content");

    // A target that cannot be replaced (a folder of that name).
    fs::create_directories(P("data/dir.bin/inner"));
    {
        LogCapture log;
        EXPECT_FALSE(Utility::SaveToFile(P("data/dir.bin"), std::string("x")));
        EXPECT_EQ(log.Errors(" Writer Error!"), 1u);
    }
    // The folder and its content are untouched, and neither failure left a temporary file behind.
    EXPECT_EQ(Tree(), (std::vector<std::string>{"data", "data/a.bin", "data/dir.bin", "data/dir.bin/inner"}));
}

// A folder that cannot be made (a file stands where it should be) and a
// temporary file that cannot be created (its name is too long) are logged
// failures of every form, never exceptions out of the call.
TEST_F(UtilityFiles, SaveToFileLogsFoldersAndFilesThatCannotBeMade) {
    Put("file", "f");
    const std::string noFolder = P("file/sub/x.txt");
    // The file's name fits, its temporary file's name does not.
    const std::string longName = P("data/" + std::string(250, 'n'));
    // Made beforehand so that with the long name the folder is no obstacle and creating the file
    // is what fails.
    fs::create_directories(P("data"));
    const std::vector<uint8_t> bytes = {1, 2};
    using Save = std::function<bool(const std::string&)>;
    // Wraps the three overloads in one signature, so that each meets both bad paths with the same
    // checks.
    const std::vector<std::pair<const char*, Save>> forms = {
        {"writer",
         [](const std::string& f) {
             return Utility::SaveToFile(f, [](rt::BinaryWriter& w) { w.Write(1); });
         }},
        {"bytes", [&](const std::string& f) { return Utility::SaveToFile(f, bytes); }},
        {"text", [](const std::string& f) { return Utility::SaveToFile(f, std::string("x")); }},
    };
    for (const auto& [form, save] : forms) {
        for (const std::string& file : {noFolder, longName}) {
            // The last twelve characters are enough to tell the paths apart: "le/sub/x.txt" or a
            // row of n.
            SCOPED_TRACE(std::string(form) + " " + file.substr(file.size() - 12));
            LogCapture log;
            // Starts as true so that the check below can pass only if the call really returned
            // false.
            bool saved = true;
            EXPECT_NO_THROW(saved = save(file));
            EXPECT_FALSE(saved);
            EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
            EXPECT_EQ(log.Errors(file + " Writer Error!"), 1u);
        }
    }
    EXPECT_EQ(Tree(), (std::vector<std::string>{"data", "file"}));
}

TEST(UtilityUpdateTemp, PathBelowTheCacheFolder) {
    const std::string cache = engine::AppFolders::temporaryCachePath();
    EXPECT_EQ(Utility::GetUpdateTempPath(), cache + "UpdateTemp");
    // An empty name gives the folder itself, without a slash at the end.
    EXPECT_EQ(Utility::GetUpdateTempPath(""), cache + "UpdateTemp");
    EXPECT_EQ(Utility::GetUpdateTempPath("x.zip"), cache + "UpdateTemp/x.zip");
}

TEST_F(UtilityFiles, CopyFolderWithRewritingFilter) {
    Put("src/a.txt", "A");
    Put("src/skip.txt", "S");
    Put("src/d/c.txt", "C");
    std::vector<std::string> seen;
    Utility::CopyFolderFunc rewrite = [&](std::string& dest) {
        // Recorded before the rewrite, so seen holds the paths as the helper proposed them.
        seen.push_back(dest);
        if (dest.ends_with("/skip.txt")) return false;
        // "/a.txt" is 6 characters long, so dst/a.txt becomes dst/sub/b.txt. No dst/sub exists
        // yet, so the copy has to make the folder of the rewritten path.
        if (dest.ends_with("/a.txt")) dest = dest.substr(0, dest.size() - 6) + "/sub/b.txt";
        return true;
    };
    Utility::CopyFolder(P("src"), P("dst"), rewrite);
    EXPECT_EQ(Get("dst/sub/b.txt"), "A");
    EXPECT_EQ(Get("dst/d/c.txt"), "C");
    EXPECT_FALSE(fs::exists(P("dst/a.txt")));
    EXPECT_FALSE(fs::exists(P("dst/skip.txt")));
    // The filter is asked about files only, and those directly in a folder come before those of
    // its subfolders.
    EXPECT_EQ(seen, (std::vector<std::string>{P("dst/a.txt"), P("dst/skip.txt"), P("dst/d/c.txt")}));

    // A missing source does nothing; a failing copy is passed over.
    Utility::CopyFolder(P("nothing"), P("dst2"), Utility::CopyFolderFunc());
    EXPECT_FALSE(fs::exists(P("dst2")));
    fs::create_directories(P("dst3/a.txt"));  // a folder where the file should go
    Utility::CopyFolder(P("src"), P("dst3"), Utility::CopyFolderFunc());
    // The copy of a.txt fails before this file's turn, so its presence shows that the walk went
    // on.
    EXPECT_EQ(Get("dst3/skip.txt"), "S");
    EXPECT_EQ(Get("dst3/d/c.txt"), "C");
}

TEST_F(UtilityFiles, CopyFolderWithPredicateRaisesOnFailure) {
    Put("src/a.txt", "A");
    Put("src/b.bytes", "B");
    // This form only answers yes or no for a destination; it cannot redirect it.
    Utility::CopyFolder(P("src"), P("dst"), [](const std::string& dest) { return dest.ends_with(".bytes"); });
    EXPECT_EQ(Get("dst/b.bytes"), "B");
    EXPECT_FALSE(fs::exists(P("dst/a.txt")));
    Put("dst/a.txt", "old");
    Utility::CopyFolder(P("src"), P("dst"), [](std::string) { return true; });
    EXPECT_EQ(Get("dst/a.txt"), "A");  // overwritten

    fs::create_directories(P("dst4/a.txt"));
    // The same obstacle as in dst3 above, but this form lets the file system's exception out.
    EXPECT_THROW(Utility::CopyFolder(P("src"), P("dst4"), [](const std::string&) { return true; }),
                 fs::filesystem_error);
}

TEST_F(UtilityFiles, DeleteFolderWithItsMetaAndNotThroughLinks) {
    Put("x/a.txt", "a");
    Put("x/d/b.txt", "b");
    Put("x.meta", "m");
    Put("keep.meta", "k");
    Put("outside/precious.txt", "p");
    fs::create_directory_symlink(P("outside"), P("x/link"));
    // With the trailing slash left on, the meta file would be looked for inside the folder instead
    // of beside it as x.meta.
    Utility::DeleteFolder(P("x") + "/");
    EXPECT_FALSE(fs::exists(P("x")));
    EXPECT_FALSE(fs::exists(P("x.meta")));
    EXPECT_EQ(Get("outside/precious.txt"), "p");
    EXPECT_EQ(Get("keep.meta"), "k");
    Utility::DeleteFolder(P("x"));  // gone already: nothing happens
}

TEST_F(UtilityFiles, RemoveFileWithNameFilter) {
    // The files in src are empty because only their relative paths matter: they name what may be
    // deleted in dst.
    Put("src/a.bytes", "");
    Put("src/b.txt", "");
    Put("src/d/c.bytes", "");
    Put("src/d/e.txt", "");
    Put("dst/a.bytes", "1");
    Put("dst/b.txt", "2");
    Put("dst/d/c.bytes", "3");
    Put("dst/d/e.txt", "4");
    // Passes the name filter but has no counterpart in src, so it must stay.
    Put("dst/other.bytes", "5");
    std::vector<std::string> names;
    Utility::RemoveFile(P("src"), P("dst"), [&](const std::string& name) {
        names.push_back(name);
        return name.ends_with(".bytes");
    });
    EXPECT_EQ(Tree(), (std::vector<std::string>{"dst", "dst/b.txt", "dst/d", "dst/d/e.txt", "dst/other.bytes",
                                                 "src", "src/a.bytes", "src/b.txt", "src/d", "src/d/c.bytes",
                                                 "src/d/e.txt"}));
    // The filter gets bare file names without their folders, and the folder d itself is not
    // offered to it.
    EXPECT_EQ(names, (std::vector<std::string>{"a.bytes", "b.txt", "c.bytes", "e.txt"}));
    Utility::RemoveFile(P("src"), P("nothing"), nullptr);  // a missing side does nothing
}

// The archive passes the system's own check and holds the files under the
// folder's last name, with names outside ASCII read back as written.
TEST_F(UtilityFiles, WinZipPackZipMakesAValidArchive) {
    ASSERT_EQ(std::system("command -v unzip >/dev/null 2>&1"), 0) << "unzip is needed (scripts/setup.sh)";
    Put("a/b/logs/x.txt", "first log");
    // A long run of one letter, so that the compressed size checked at the end is certain to be
    // smaller.
    Put("a/b/logs/d/y.txt", std::string(50000, 'y'));
    Put("a/b/logs/中文.txt", "名字");
    Put("a/b/logs/empty.txt", "");
    Put("a/b/logs.zip", "an old archive");
    // Without a second argument the archive goes beside the folder under its name, here
    // a/b/logs.zip, and replaces the unreadable one put there.
    Utility::WinZipPackZip(P("a/b/logs") + "/");

    const std::string zip = P("a/b/logs.zip");
    const std::string check = "unzip -tq '" + zip + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0);
    const std::string list = P("list.txt");
    // -Z1 prints one entry name per line. The list is written outside the packed folder.
    ASSERT_EQ(std::system(("unzip -Z1 '" + zip + "' > '" + list + "'").c_str()), 0);
    std::ifstream in(list);
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) names.push_back(line);
    std::sort(names.begin(), names.end());
    // Only files have entries; there is none for logs/ or logs/d/.
    const std::vector<std::string> expected = {"logs/d/y.txt", "logs/empty.txt", "logs/x.txt", "logs/中文.txt"};
    EXPECT_EQ(names, expected);

    auto archive = engine::ZipArchive::OpenFile(zip);
    ASSERT_TRUE(archive->ok());
    std::vector<uint8_t> out;
    ASSERT_NE(archive->Find("logs/中文.txt"), nullptr);
    ASSERT_TRUE(archive->ReadAll(*archive->Find("logs/中文.txt"), out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "名字");
    const engine::ZipEntry* y = archive->Find("logs/d/y.txt");
    ASSERT_NE(y, nullptr);
    // Method 8 is deflate in the zip format.
    EXPECT_EQ(y->method, 8);
    EXPECT_LT(y->compressedSize, 50000u);
}

TEST_F(UtilityFiles, WinZipPackZipNamedArchiveAndFailures) {
    Put("src/in.txt", "i");
    // An archive inside the folder it packs is not packed into itself.
    Utility::WinZipPackZip(P("src"), P("src/out/packed.zip"));
    auto archive = engine::ZipArchive::OpenFile(P("src/out/packed.zip"));
    ASSERT_TRUE(archive->ok());
    ASSERT_EQ(archive->entries().size(), 1u);
    EXPECT_EQ(archive->entries()[0].name, "src/in.txt");
    Utility::WinZipPackZip(P("src"), P("src/out/packed.zip"));  // again, over the old one
    // Still one entry: the archive from the first run lay inside the folder and was not packed
    // either.
    EXPECT_EQ(engine::ZipArchive::OpenFile(P("src/out/packed.zip"))->entries().size(), 1u);

    EXPECT_THROW(Utility::WinZipPackZip(P("missing")), rt::IOException);
    EXPECT_FALSE(fs::exists(P("missing.zip")));
    // A missing source leaves an archive of that name as it was.
    EXPECT_THROW(Utility::WinZipPackZip(P("missing"), P("src/out/packed.zip")), rt::IOException);
    EXPECT_EQ(engine::ZipArchive::OpenFile(P("src/out/packed.zip"))->entries().size(), 1u);

    // A file that cannot be read ends the packing with an error and no archive.
    if (::geteuid() != 0) {
        Put("locked/a.txt", "a");
        // Skipped for root, who can read a file whatever its permission bits say.
        fs::permissions(P("locked/a.txt"), fs::perms::none);
        EXPECT_THROW(Utility::WinZipPackZip(P("locked")), rt::IOException);
        EXPECT_FALSE(fs::exists(P("locked.zip")));
    }
}

}  // namespace
