/*
 * Reads game data through each place it can live: archives and loose folders behind TextLoad, the
 * package folder and a second zip behind StreamingAssetLoad, plus small file and string-table
 * helpers. The fixture points the process-wide folders at a temporary directory and resets the
 * loaders around each test. A test lays out its files first and then calls the matching Init,
 * which picks up what is there. Captured log lines tell a reported miss from a silent one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "LogCapture.h"
#include "PackFixture.h"
#include "engine/files/AppFolders.h"
#include "engine/files/BuiltinFiles.h"
#include "engine/files/ZipWriter.h"
#include "engine/log/EngineLog.h"
#include "resources/packs/FileSys.h"
#include "resources/packs/ResourcesPack.h"
#include "resources/packs/ResourcesPath.h"
#include "resources/packs/StrKeyReader.h"
#include "resources/packs/StreamingAssetLoad.h"
#include "resources/packs/TextLoad.h"
#include "runtime/BinaryWriter.h"

using namespace packtest;
using BF::ResourcesPack;
using BF::StreamingAssetLoad;
using BF::TextLoad;

namespace {

class DataFiles : public ::testing::Test {
protected:
    void SetUp() override {
        engine::EngineLog::SetConsole(false);
        engine::AppFolders::SetRoot(dir.path());
        engine::BuiltinFiles::UseFolder(dir / "package");
        ResourcesPath::Reset();
        StreamingAssetLoad::Release();
    }
    void TearDown() override {
        // Runs before the members are destroyed, so the temporary folder still exists while the
        // global state is reset.
        packtest::ResetResourceWorld();
    }
    // A merged set over one archive in the persistent folder.
    void UsePack(const Entries& entries) {
        // The archive has to be in place before InitUnite builds the set from it.
        MakeArchive(dir / "persistent/FullData.awb", entries);
        ResourcesPack::InitUnite();
        ASSERT_TRUE(ResourcesPack::IsVaild());
    }
    TempDir dir;
    testsupport::LogCapture log;
};

TEST_F(DataFiles, TextAndBytes) {
    UsePack({{"resoruce_config", "1.0"}, {"Data/t.txt", "\xEF\xBB\xBFhello"}, {"Data/b.bytes", std::string(40, '\x07')}});
    // The key "t.txt" finds the entry stored as "Data/t.txt", and the three-byte mark in front of
    // the text is dropped.
    EXPECT_EQ(TextLoad::GetString("t.txt"), "hello");
    EXPECT_EQ(TextLoad::GetString("missing"), "");
    EXPECT_TRUE(TextLoad::has("b.bytes"));
    EXPECT_EQ(log.Errors(), 0u);

    // Filled with 0xFF so that the cleared tail shows: 40 bytes of data, then 60 zeros. The vector
    // is not shrunk, so length, not size(), tells where the data ends.
    std::vector<uint8_t> longer(100, 0xFF);
    const uint8_t* before = longer.data();
    int32_t length = 0;
    ASSERT_TRUE(TextLoad::GetBytes("b.bytes", longer, length));
    EXPECT_EQ(length, 40);
    ASSERT_EQ(longer.size(), 100u);
    EXPECT_EQ(longer.data(), before);  // reused
    EXPECT_EQ(std::count(longer.begin(), longer.begin() + 40, 7), 40);
    EXPECT_EQ(std::count(longer.begin() + 40, longer.end(), 0), 60);

    // A buffer that is too small grows to exactly the entry's length.
    std::vector<uint8_t> shorter(3);
    ASSERT_TRUE(TextLoad::GetBytes("b.bytes", shorter, length));
    EXPECT_EQ(shorter.size(), 40u);
    EXPECT_FALSE(TextLoad::GetBytes("missing", shorter, length));
    EXPECT_EQ(length, 0);

    const std::vector<uint8_t>* shared = TextLoad::GetBytes("t.txt", length);
    ASSERT_NE(shared, nullptr);
    // The byte form keeps the mark: 3 + 5 letters = 8.
    EXPECT_EQ(length, 8);
    EXPECT_EQ(TextLoad::GetBytes("missing", length), nullptr);
}

TEST_F(DataFiles, FileAddressCopiesOnceUntilItsMarkerGoes) {
    UsePack({{"resoruce_config", "1.0"}, {"Data/sub/cfg.bin", "config-bytes"}});
    const std::string target = ResourcesPath::LocalBasePath() + "DataAddress/sub/cfg.bin";
    EXPECT_EQ(TextLoad::GetFileaAddress("sub/cfg.bin"), target);
    EXPECT_EQ(ReadFile(target), "config-bytes");
    int32_t offset = 0, length = 0;
    ASSERT_TRUE(ResourcesPack::Find("Data/sub/cfg.bin", offset, length));
    // The marker records where the entry lies in the archive, as offset, dot, length.
    // "config-bytes" has 12 bytes, so an entry at offset 64 would give "64.12".
    EXPECT_EQ(ReadFile(target + ".version"), std::to_string(offset) + ".12");

    // A second call reuses the copy (a changed copy shows it was not rewritten).
    WriteFile(target, "touched");
    EXPECT_EQ(TextLoad::GetFileaAddress("sub/cfg.bin"), target);
    EXPECT_EQ(ReadFile(target), "touched");
    // Without its marker the copy counts as absent, although the file is still there, and is
    // written again.
    fs::remove(target + ".version");
    EXPECT_EQ(TextLoad::GetFileaAddress("sub/cfg.bin"), target);
    EXPECT_EQ(ReadFile(target), "config-bytes");

    EXPECT_EQ(TextLoad::GetFileaAddress("missing"), "");
}

TEST_F(DataFiles, FileAddressRefusesKeysThatLeaveItsFolder) {
    // Both keys exist in the set, so the refusal comes from the path they would make and not from
    // a failed lookup.
    UsePack({{"resoruce_config", "1.0"}, {"Data/../../escape.txt", "x"}, {"Data//abs", "y"}});
    EXPECT_EQ(TextLoad::GetFileaAddress("../../escape.txt"), "");
    EXPECT_EQ(TextLoad::GetFileaAddress("/abs"), "");
    EXPECT_EQ(log.Errors("would leave the DataAddress folder"), 2u);
    EXPECT_FALSE(fs::exists(dir / "escape.txt"));
    // Inside the set the names stay lookup keys as stored.
    EXPECT_TRUE(TextLoad::has("../../escape.txt"));
}

TEST_F(DataFiles, FolderDataFileIsItsOwnAddress) {
    WriteFile(dir / "loose/Data/plain.txt", "p");
    ResourcesPack::InitExterPath(dir / "loose");
    // A loose file already has a path on disk, so that path is returned instead of one under
    // DataAddress.
    EXPECT_EQ(TextLoad::GetFileaAddress("plain.txt"), dir / "loose/Data/plain.txt");
}

TEST_F(DataFiles, BuiltinFilesAndTheAssetPack) {
    WriteFile(dir / "package/assets/ABServerInfo.txt", "server");
    {
        engine::ZipWriter zip;
        // The zip must be complete and closed before Init looks for it. One of its names also
        // exists in the package, to show which source wins.
        ASSERT_TRUE(zip.Open(dir / "split_assetPack.apk"));
        zip.Add("assets/extra.bin", "from-the-asset-pack", false);
        zip.Add("assets/ABServerInfo.txt", "hidden", false);
        ASSERT_TRUE(zip.Close());
    }
    StreamingAssetLoad::Init();
    EXPECT_EQ(log.Count(engine::LogType::Warning, ":初始化aab包当中install-time资源!"), 1u);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(StreamingAssetLoad::GetFileBytes("ABServerInfo.txt", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "server");  // the package first
    auto extra = StreamingAssetLoad::GetFileBytes("extra.bin");
    ASSERT_TRUE(extra);
    EXPECT_EQ(std::string(extra->begin(), extra->end()), "from-the-asset-pack");
    std::string path;
    int32_t offset = 0;
    ASSERT_TRUE(StreamingAssetLoad::TryGetFile("extra.bin", path, offset));
    // The path names the whole archive, which is why an offset is handed out with it.
    EXPECT_EQ(path, dir / "split_assetPack.apk");

    std::vector<std::string> names;
    StreamingAssetLoad::EachAllFile([&](const std::string& n) { names.push_back(n); });
    // Listing does not merge the sources: a name held by both is reported twice, the package's
    // names first, although a lookup serves only the package's file.
    EXPECT_EQ(names, (std::vector<std::string>{"ABServerInfo.txt", "extra.bin", "ABServerInfo.txt"}));

    EXPECT_FALSE(StreamingAssetLoad::GetFileBytes("missing.txt"));
    EXPECT_EQ(log.Errors("FindFileStream:assets/missing.txt not find!"), 1u);
    rt::Ref<rt::Stream> s;
    EXPECT_FALSE(StreamingAssetLoad::TryGetStream("missing.txt", s));
    EXPECT_FALSE(StreamingAssetLoad::TryGetBytes("missing.txt", bytes));
    // Still one line, from GetFileBytes above; the two Try calls miss without logging.
    EXPECT_EQ(log.Errors("not find!"), 1u);
}

// A log sink that looks a built-in file up from inside the first line it gets.
class LookupSink final : public LevelLog {
public:
    // Atomic because the logging thread writes it and the test's thread reads it.
    std::atomic<bool> answered{false};
    std::string file() override { return {}; }
    void Exception(const std::exception&) override {}

protected:
    void Text(engine::LogType, std::string_view) override { Lookup(); }
    void Compose(engine::LogType, std::string_view, rt::FormatArgs) override { Lookup(); }

private:
    void Lookup() {
        // Only the first line does the lookup. The lookup may log in turn, and that line would
        // otherwise come back here and recurse.
        if (entered_.exchange(true)) return;
        answered = StreamingAssetLoad::IsExistFile("ABServerInfo.txt");
    }
    std::atomic<bool> entered_{false};
};

TEST_F(DataFiles, BuiltinFilesLogWithoutHoldingTheirLock) {
    WriteFile(dir / "package/assets/ABServerInfo.txt", "server");
    // Leaked on purpose: a thread stuck on the lock must not outlive its sink.
    auto* sink = new LookupSink;
    ILog* previous = Log::active();
    Log::Set(sink);
    std::atomic<bool> done{false};
    // Detached, since joining a thread stuck on the lock would never return. The poll below gives
    // it about 5 seconds (500 times 10 ms). The thread refers to the local done, so the test may
    // return only once done is set.
    std::thread([&done] {
        StreamingAssetLoad::Init();  // logs the missing asset pack
        done = true;
    }).detach();
    for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) {
        // The thread holds the lock for good; the fixture's teardown would hang on it.
        ADD_FAILURE() << "the warning was logged while the built-in files' lock was held";
        // _Exit does not flush the standard streams, so the failure text has to be pushed out
        // first.
        std::fflush(stdout);
        std::_Exit(1);
    }
    // The former sink goes back before the delete, so no later line can reach a freed object.
    Log::Set(previous);
    EXPECT_TRUE(sink->answered);
    delete sink;
}

TEST_F(DataFiles, NoAssetPackIsAWarning) {
    StreamingAssetLoad::Init();
    EXPECT_EQ(log.Count(engine::LogType::Warning, "没有查找到aab模式下资源包!" + (dir / "split_assetPack.apk")), 1u);
    StreamingAssetLoad::Init();  // once
    // Counts the whole log, so the second Init must add no line of any kind.
    EXPECT_EQ(log.count(), 1u);
}

TEST_F(DataFiles, FileSysAndStringTable) {
    // Starts at 5 so that the 0 below proves a failed call writes the size too.
    int64_t size = 5;
    EXPECT_FALSE(BF::FileSys::GetFileSize(dir / "missing", size));
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(BF::FileSys::ReadFile(dir / "missing"));
    BF::FileSys::WriteAllText(dir / "t.txt", "text", BF::FileSys::Encoding::UTF8WithBom);
    EXPECT_EQ(BF::FileSys::ReadAllText(dir / "t.txt"), "text");
    EXPECT_TRUE(BF::FileSys::GetFileSize(dir / "t.txt", size));
    // 3 bytes of byte-order mark plus 4 letters; ReadAllText above returned the letters alone.
    EXPECT_EQ(size, 7);
    BF::FileSys::Delete(dir / "t.txt");
    // Deleting a file that is already gone must pass quietly.
    BF::FileSys::Delete(dir / "t.txt");
    EXPECT_FALSE(BF::FileSys::Exists(dir / "t.txt"));

    rt::MemoryStream ms;
    rt::BinaryWriter w(ms);
    // The table is a count followed by that many strings.
    w.Write7BitEncodedInt(2);
    w.Write("alpha");
    w.Write("\xE4\xB8\xAD");
    // Writing left the position at the end, and the reader shares the stream.
    ms.Position(0);
    rt::BinaryReader r(ms);
    BF::StrKeyReader keys;
    keys.Reader(r);
    EXPECT_EQ(keys[1], "\xE4\xB8\xAD");
    // Indexes start at 0, so two strings occupy 0 and 1, and 2 is the first one outside.
    EXPECT_THROW(keys[2], std::out_of_range);
    // A count larger than the bytes is refused before reading.
    rt::MemoryStream bad(std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F, 1, 'a'}, false);
    rt::BinaryReader rb(bad);
    EXPECT_THROW(keys.Reader(rb), std::runtime_error);
}

}  // namespace
