/*
 * Exercises PackBuilder on real files in a temporary folder: source trees are packed, the archives
 * are reopened through BF::Archive or extracted, and the results are compared with what was
 * written. One case packs under a lowered descriptor limit, and another feeds extraction hostile
 * entry names. The last case swaps the ResourcesPack set while a second thread reads from it. The
 * descriptor limit and the ResourcesPack set belong to the whole process, so those cases restore
 * or release them for the tests that follow.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <thread>

#include "LogCapture.h"
#include "PackFixture.h"
#include "resources/packs/PackBuilder.h"
#include "resources/packs/ResourcesPack.h"
#include "resources/transfer/Crc32.h"

using namespace packtest;
using BF::PackBuilder;

namespace {

TEST(PackBuilderTest, FolderToArchiveAndListsAndBack) {
    TempDir dir;
    // This file's text becomes the archive's current_version, and it also counts as an entry,
    // which is why three files are expected. The odd spelling is part of the name, so keep it.
    WriteFile(dir / "src/resoruce_config", "1.0.5");
    WriteFile(dir / "src/AB/a.ab", "aaaa");
    WriteFile(dir / "src/Data/empty", "");
    EXPECT_EQ(PackBuilder::PackFolder(dir / "src", dir / "out/pack.awb"), 3u);
    BF::Archive a(dir / "out/pack.awb", 0);
    a.InitDefault();
    ASSERT_NE(a.fileItems(), nullptr);
    EXPECT_EQ(a.fileItems()->size(), 3u);
    EXPECT_EQ(a.current_version()->ToString(), "1.0.5");
    EXPECT_TRUE(a.Find("AB/a.ab"));

    BF::FileList list = PackBuilder::MakeFileList(dir / "src");
    BF::Crc32 crc;
    crc.Update(ToBytes("aaaa"));
    EXPECT_EQ(list.Get("AB/a.ab")->crc32, crc.Value());
    EXPECT_EQ(list.Get("Data/empty")->size, 0);
    PackBuilder::WriteFileListText(list, dir / "server/filelist.txt");
    PackBuilder::WriteFileListBytes(list, dir / "server/filelist.bytes");
    PackBuilder::WriteVersion("1.0.5", dir / "server/version.txt");
    EXPECT_EQ(ReadFile(dir / "server/version.txt"), "1.0.5");
    BF::FileList text, bytes;
    text.Init(dir / "server/filelist.txt");
    bytes.InitCompress(dir / "server/filelist.bytes");
    // Compares the names only; sizes and checksums read back from the two list formats are not
    // checked here.
    EXPECT_EQ(text.fileToCrc32.Keys(), list.fileToCrc32.Keys());
    EXPECT_EQ(bytes.fileToCrc32.Keys(), list.fileToCrc32.Keys());

    EXPECT_EQ(PackBuilder::Extract(dir / "out/pack.awb", dir / "back"), 3u);
    EXPECT_EQ(ReadFile(dir / "back/AB/a.ab"), "aaaa");
}

TEST(PackBuilderTest, FolderOfMoreFilesThanMayBeOpenAtOnce) {
    TempDir dir;
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    // Room for a few more descriptors than are open now, and more files than that.
    size_t open = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator("/proc/self/fd")) ++open;
    // The count includes the descriptor the directory iterator itself holds. With 10 open, the
    // limit becomes 42 and 142 files are packed, so keeping every source open would fail.
    const rlim_t limit = rlim_t(open + 32);
    if (old.rlim_cur < limit) GTEST_SKIP() << "the descriptor limit is already below " << limit;
    const int files = int(limit) + 100;
    for (int i = 0; i < files; ++i) WriteFile(dir / ("src/f" + std::to_string(i)), std::to_string(i));
    rlimit lowered = old;
    lowered.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    size_t packed = 0;
    // A throw is kept as text so the limit is restored before any assertion. A failing ASSERT
    // returns from the test at once and would leave the lowered limit in force.
    std::string failure;
    try {
        packed = PackBuilder::PackFolder(dir / "src", dir / "many.awb");
    } catch (const std::exception& e) {
        failure = e.what();
    }
    setrlimit(RLIMIT_NOFILE, &old);
    ASSERT_EQ(failure, "");
    EXPECT_EQ(packed, size_t(files));
    BF::Archive a(dir / "many.awb", 0);
    a.InitDefault();
    ASSERT_NE(a.fileItems(), nullptr);
    EXPECT_EQ(a.fileItems()->size(), size_t(files));
    const auto* last = a.Find("f" + std::to_string(files - 1));
    ASSERT_TRUE(last);
    EXPECT_EQ(ReadAll(*last->GetStream(a)), std::to_string(files - 1));
}

TEST(PackBuilderTest, ExtractRefusesNamesThatLeaveTheFolder) {
    testsupport::LogCapture log;
    TempDir dir;
    // The explicit length 8 keeps the embedded NUL and the four letters after it; without it the
    // string would end at "nul".
    MakeArchive(dir / "evil.awb", {{"../escape", "x"}, {"/abs", "y"}, {"ok/file", "z"}, {"a\\..\\..\\b", "w"},
                                   {std::string("nul\0name", 8), "v"}, {"./dot", "u"}});
    fs::create_directories(dir / "out");
    // A refused name skips its entry without ending the extraction: of six entries, five are
    // logged and one is written.
    EXPECT_EQ(PackBuilder::Extract(dir / "evil.awb", dir / "out"), 1u);
    EXPECT_EQ(ReadFile(dir / "out/ok/file"), "z");
    EXPECT_FALSE(fs::exists(dir / "escape"));
    EXPECT_EQ(log.Errors("would leave the folder"), 5u);  // the backslash name is stored as "a/../../b"
    for (const char* safe : {"a", "a/b.txt", "AB/x.ab"}) EXPECT_TRUE(BF::IsSafeResourcePath(safe)) << safe;
    for (const char* bad : {"", "/a", "a/../b", "..", "a//b", "a\\b", "C:x", "a/"}) EXPECT_FALSE(BF::IsSafeResourcePath(bad)) << bad;
}

// A reader polling the set while another thread rebuilds it sees a whole set
// or none, never a set without its reader.
TEST(PackBuilderTest, SetReplacedWhileAnotherThreadPolls) {
    TempDir dir;
    WriteFile(dir / "a/Data/x", "a");
    WriteFile(dir / "a/resoruce_config", "1.0");
    WriteFile(dir / "b/Data/x", "b");
    WriteFile(dir / "b/resoruce_config", "2.0");
    BF::ResourcesPack::InitExterPath(dir / "a");
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, torn{0};
    std::thread poller([&] {
        while (!stop.load()) {
            if (auto set = BF::ResourcesPack::Instance()) {
                auto state = set->state();
                if (state.packRead && !state.config) ++torn;
                if (auto s = BF::ResourcesPack::FindBaseStream("Data/x")) {
                    auto b = s->ReadToEnd();
                    // Both versions of Data/x hold one byte, so either is valid here. The lookup
                    // is separate from the Instance call above and may see a newer set.
                    if (b.size() != 1) ++torn;
                }
                ++reads;
            }
        }
    });
    // Folder "a" is already loaded, so i = 0 picks "b" and every pass switches folders. The wait
    // that follows guarantees at least ten polls, so zero torn reads can't come from a poller that
    // never ran.
    for (int i = 0; i < 200; ++i) BF::ResourcesPack::InitExterPath(dir / (i % 2 ? "a" : "b"));
    while (reads.load() < 10) std::this_thread::yield();
    stop = true;
    // The poller uses these locals by reference and reads the shared set, so it must end before
    // Release and before the locals go away.
    poller.join();
    EXPECT_EQ(torn.load(), 0);
    BF::ResourcesPack::Release();
}

}  // namespace
