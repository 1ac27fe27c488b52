/*
 * Checks the resource set against real files in a temporary folder: which packs InitUnite takes
 * up, where an entry is found, and what happens when a pack is replaced, deleted or has no
 * version. A test lays out archives, loose files or a zip, calls Refresh if the built-in package
 * changed, starts the set with one of the Init calls and then compares contents, locations and
 * captured errors. The set, the built-in files and the app folders are static state shared between
 * tests, so the fixture sets them up and puts them back. Two tests build a ResUnite of their own
 * instead.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LogCapture.h"
#include "PackFixture.h"
#include "engine/files/AppFolders.h"
#include "engine/files/BuiltinFiles.h"
#include "engine/files/ZipWriter.h"
#include "engine/log/EngineLog.h"
#include "resources/ResourcesInit.h"
#include "resources/packs/FileSys.h"
#include "resources/packs/ResUnite.h"
#include "resources/packs/ResourcesPack.h"
#include "resources/packs/ResourcesPath.h"
#include "resources/packs/StreamingAssetLoad.h"

using namespace packtest;
using BF::ResourcesPack;

namespace {

// A fresh application root with the package as a folder (or a zip).
class ResourceSet : public ::testing::Test {
protected:
    // Refresh comes last, so that nothing StreamingAssetLoad or ResourcesPath holds from an
    // earlier root or package survives into the test.
    void SetUp() override {
        engine::EngineLog::SetConsole(false);
        engine::AppFolders::SetRoot(dir.path());
        engine::BuiltinFiles::UseFolder(dir / "package");
        fs::create_directories(dir / "package/assets");
        fs::create_directories(dir / "persistent");
        Refresh();
    }
    // Runs before the members are destroyed, so the temporary folder still exists while the static
    // state that points into it is reset.
    void TearDown() override {
        packtest::ResetResourceWorld();
    }
    // Call it after the package folder or zip has changed and before the next InitUnite; otherwise
    // the lookups may still answer from the package as it was.
    void Refresh() {
        BF::StreamingAssetLoad::Release();
        ResourcesPath::Reset();
    }
    std::string Persistent(std::string_view leaf) const { return dir / ("persistent/" + std::string(leaf)); }
    static std::string Read(const std::string& name) {
        auto s = ResourcesPack::FindBaseStream(name);
        return s ? ReadAll(*s) : "<none>";
    }
    static std::string Version() {
        auto set = ResourcesPack::Instance();
        if (!set || !set->config() || !set->config()->version) return "<none>";
        return set->config()->version->ToString();
    }

    TempDir dir;
    testsupport::LogCapture log;
};

// Runs InitUnite over combinations of built-in pack, FullData.awb and patchs.awb. The content of
// "a" names the pack it came from, so one read tells which pack won.
TEST_F(ResourceSet, WhichPacksAreUsed) {
    struct Case {
        const char* what;
        bool builtin, full;
        const char* patch;  // version of patchs.awb, "" without version, null for none
        const char* expectA;     // content of "a"
        // Whether patchs.awb is still on disk after InitUnite; when true, the merged view of patch
        // and full pack is checked as well.
        bool patchKept;
        // Text that has to be logged at least once; null means the case must log no error at all.
        const char* error;
    };
    // The full packs here carry version 1.0.0. A patch at 1.0.1 is newer, so it stays and covers
    // "a"; one at 1.0.0 brings nothing newer and is deleted without an error; one without a
    // version is deleted with an error.
    const Case cases[] = {
        {"built-in only", true, false, nullptr, "builtin", false, nullptr},
        {"built-in wins over FullData", true, true, nullptr, "builtin", false, nullptr},
        {"FullData without built-in", false, true, nullptr, "full", false, nullptr},
        {"newer patch hides the pack", true, false, "1.0.1", "patch", true, nullptr},
        {"equal patch is deleted", true, false, "1.0.0", "builtin", false, nullptr},
        {"patch without version is deleted", true, false, "", "builtin", false, "外部包没有版本文件!删除掉!"},
        {"nothing at all", false, false, nullptr, "<none>", false, "查找内外部资源包失败!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one temporary folder, so both places are emptied first; a pack left by
        // the case before would change which one is chosen.
        fs::remove_all(dir / "package/assets");
        fs::remove_all(dir / "persistent");
        fs::create_directories(dir / "package/assets");
        fs::create_directories(dir / "persistent");
        Refresh();
        if (c.builtin) MakeArchive(dir / "package/assets/Data.awb", {{"resoruce_config", "1.0.0"}, {"a", "builtin"}, {"b", "b"}});
        if (c.full) MakeArchive(Persistent("FullData.awb"), {{"resoruce_config", "1.0.0"}, {"a", "full"}, {"b", "b"}});
        if (c.patch) {
            Entries e = {{"a", "patch"}, {"new", "n"}};
            // An empty string stands for a patch without a version entry, so the entry is added
            // just when there is text to put in it.
            if (*c.patch) e.insert(e.begin(), {"resoruce_config", c.patch});
            MakeArchive(Persistent("patchs.awb"), e);
        }
        // Drops what earlier cases logged, since the error counts below are meant for this case
        // alone.
        log.Clear();
        ResourcesPack::InitUnite();
        EXPECT_EQ(Read("a"), c.expectA);
        EXPECT_EQ(fs::exists(Persistent("patchs.awb")), c.patchKept);
        if (c.patchKept) {
            // "new" exists in the patch alone and "b" in the full pack alone, so reading both
            // shows that the patch lies over the pack and does not replace it. The version
            // reported is the patch's.
            EXPECT_EQ(Read("new"), "n");
            EXPECT_EQ(Read("b"), "b");
            EXPECT_EQ(Version(), c.patch);
        }
        if (c.error) EXPECT_GE(log.Errors(c.error), 1u);
        else EXPECT_EQ(log.Errors(), 0u);
        if (!c.builtin && !c.full) {
            // No full pack, then no pack at all: once from the list, once from InitUnite.
            EXPECT_EQ(log.Errors("查找内部资源包失败!"), 1u);
            EXPECT_EQ(log.Errors("查找内外部资源包失败!"), 2u);
        }
        EXPECT_EQ(ResourcesPack::IsVaild(), std::string(c.expectA) != "<none>");
    }
}

// The pack is stored in the zip without compression, so its bytes stand there unchanged and an
// entry can be given as the zip's path with an offset and a length.
TEST_F(ResourceSet, PackInsideThePackageZipIsReadInPlace) {
    MakeArchive(dir / "data.awb", {{"resoruce_config", "2.1"}, {"AB/x.ab", "bundle-bytes"}});
    {
        // The inner block ends the writer's life before the zip is opened for reading; Close has
        // to succeed first.
        engine::ZipWriter zip;
        ASSERT_TRUE(zip.Open(dir / "app.apk"));
        zip.Add("assets/ABServerInfo.txt", "info", true);
        zip.Add("assets/Data.awb", std::string_view(ReadFile(dir / "data.awb")), false);
        zip.Add("other/skip.txt", "x", false);
        ASSERT_TRUE(zip.Close());
    }
    ASSERT_TRUE(engine::BuiltinFiles::UseZip(dir / "app.apk"));
    Refresh();
    ResourcesPack::InitUnite();
    int32_t offset = 0, length = 0;
    // The offset counts from the start of the zip, not of the pack inside it: cutting 12 bytes
    // there out of app.apk gives "bundle-bytes".
    auto path = ResourcesPack::Find("AB/x.ab", offset, length);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, dir / "app.apk");
    EXPECT_EQ(length, 12);
    EXPECT_EQ(ReadFile(*path).substr(size_t(offset), size_t(length)), "bundle-bytes");
    EXPECT_EQ(Version(), "2.1");

    // The built-in files list only what lies under "assets/".
    std::vector<std::string> names;
    BF::StreamingAssetLoad::EachAllFile([&](const std::string& n) { names.push_back(n); });
    EXPECT_EQ(names, (std::vector<std::string>{"ABServerInfo.txt", "Data.awb"}));
}

// The same pack, now compressed in the zip, has no plain byte range that could be read in place.
// InitUnite therefore passes it over and takes FullData.awb.
TEST_F(ResourceSet, DeflatedBuiltinPackCountsAsAbsent) {
    MakeArchive(dir / "data.awb", {{"a", "builtin"}});
    MakeArchive(Persistent("FullData.awb"), {{"a", "full"}});
    {
        engine::ZipWriter zip;
        ASSERT_TRUE(zip.Open(dir / "app.apk"));
        zip.Add("assets/Data.awb", std::string_view(ReadFile(dir / "data.awb")), true);
        ASSERT_TRUE(zip.Close());
    }
    ASSERT_TRUE(engine::BuiltinFiles::UseZip(dir / "app.apk"));
    Refresh();
    EXPECT_TRUE(ResourcesPack::IsHasDefaultPack());
    EXPECT_FALSE(ResourcesPack::IsHasMicroendPack());
    ResourcesPack::InitUnite();
    EXPECT_EQ(Read("a"), "full");
    // Read whole into memory, but not available in place.
    std::string path;
    int32_t offset = 0;
    EXPECT_FALSE(BF::StreamingAssetLoad::TryGetFile("Data.awb", path, offset));
    auto s = BF::StreamingAssetLoad::GetFile("Data.awb");
    ASSERT_TRUE(s);
    EXPECT_EQ(ReadAll(*s), ReadFile(dir / "data.awb"));
}

// Data.awb is a directory here and filelist.txt names its contents, one line per entry with name,
// size and CRC split by tabs. An entry that is listed but has no file counts as not existing and
// is logged once. The line break after "3.0" does not become part of the version.
TEST_F(ResourceSet, BuiltinPackAsAFolderWithItsFileList) {
    const std::string folder = dir / "package/assets/Data.awb";
    WriteFile(folder + "/resoruce_config", "3.0\n");
    WriteFile(folder + "/AB/y.ab", "yy");
    WriteFile(folder + "/filelist.txt", "resoruce_config\t4\t0\nAB/y.ab\t2\t0\nAB/missing.ab\t5\t0\n");
    Refresh();
    ResourcesPack::InitUnite();
    EXPECT_EQ(Read("AB/y.ab"), "yy");
    EXPECT_EQ(Version(), "3.0");
    EXPECT_FALSE(ResourcesPack::IsExistFile("AB/missing.ab"));
    EXPECT_EQ(log.Errors("FindFileStream:assets/Data.awb/AB/missing.ab not find!"), 1u);
}

// The order of the vector is the order of the layers: for "same" the location lies in patch.awb,
// the last one. Listing goes from the top layer down and gives a shared name once.
TEST_F(ResourceSet, ResUniteLaysTheLastArchiveOnTop) {
    MakeArchive(dir / "full.awb", {{"same", "old"}, {"only-full", "f"}});
    MakeArchive(dir / "patch.awb", {{"same", "new"}, {"only-patch", "p"}});
    std::vector<std::unique_ptr<BF::Archive>> zips;
    for (const char* f : {"full.awb", "patch.awb"}) {
        zips.push_back(std::make_unique<BF::Archive>(dir / f, 0));
        zips.back()->InitDefault();
    }
    // The archives are handed over to the ResUnite; zips must not be used after this.
    BF::ResUnite unite(std::move(zips));
    int32_t offset = 0, length = 0;
    auto path = unite.Find("same", offset, length);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, dir / "patch.awb");
    int32_t len = 0;
    auto s = unite.FindBaseStream("only-full", len);
    ASSERT_TRUE(s);
    EXPECT_EQ(ReadAll(*s), "f");
    std::vector<std::string> names;
    unite.EachAllFile([&](const std::string& n) { names.push_back(n); });
    EXPECT_EQ(names, (std::vector<std::string>{"same", "only-patch", "only-full"}));
    EXPECT_FALSE(unite.Find("absent", offset, length));
    // Both still held the location of "same" from the lookup above, so zero shows that a failed
    // Find resets them.
    EXPECT_EQ(offset + length, 0);

    // A location whose file went away is logged and gives no stream (seen at
    // once when FileSys deleted it).
    BF::FileSys::Delete(dir / "full.awb");
    EXPECT_FALSE(unite.FindBaseStream("only-full", len));
    EXPECT_EQ(log.Errors("offset:"), 1u);
}

TEST_F(ResourceSet, EntryStreamsOfOnePackReadApartAndFollowTheFileByName) {
    const std::string big(10000, 'b');
    // Digit i is i % 10, so the content tells the position: the last three bytes, from 4997 on,
    // are "789".
    std::string counted;
    for (int i = 0; i < 5000; ++i) counted += char('0' + i % 10);
    MakeArchive(dir / "one.awb", {{"a", "alpha"}, {"big", big}, {"counted", counted}});
    std::vector<std::unique_ptr<BF::Archive>> zips;
    zips.push_back(std::make_unique<BF::Archive>(dir / "one.awb", 0));
    zips.back()->InitDefault();
    BF::ResUnite unite(std::move(zips));
    // EXPECT_TRUE is used because the lambda returns a value, and gtest's ASSERT macros need a
    // function that returns void.
    auto open = [&](const char* name) {
        int32_t len = 0;
        auto s = unite.FindBaseStream(name, len);
        EXPECT_TRUE(s) << name;
        return s;
    };

    // Streams over one pack keep their own positions, whatever the others read.
    auto a = open("a");
    auto c = open("counted");
    auto c2 = open("counted");
    uint8_t two[2] = {};
    // The reads of the three streams are interleaved on purpose; a shared file position would show
    // up as a wrong byte in one of them.
    ASSERT_EQ(a->Read(std::span<uint8_t>(two, 2)), 2);
    EXPECT_EQ(c->ReadByte(), '0');
    EXPECT_EQ(std::string(two, two + 2), "al");
    EXPECT_EQ(c->ReadByte(), '1');
    c2->Position(4997);
    EXPECT_EQ(ReadAll(*c2), "789");
    EXPECT_EQ(c2->ReadByte(), -1);
    EXPECT_EQ(ReadAll(*a), "pha");
    // Byte by byte across the stream's buffer, and after a seek back.
    std::string bytewise = "01";
    for (int b; (b = c->ReadByte()) >= 0;) bytewise += char(b);
    EXPECT_EQ(bytewise, counted);
    c->Seek(-10, rt::SeekOrigin::End);
    EXPECT_EQ(ReadAll(*c), counted.substr(4990));
    // The entry is 5000 bytes long, so 5001 lies beyond its end.
    EXPECT_THROW(c->Position(5001), rt::InvalidOperationException);
    EXPECT_EQ(ReadAll(*open("big")), big);
    // Reads in small pieces: the entry ends at its end, not at the pack's.
    auto pieces = open("a");
    std::string got;
    uint8_t three[3];
    // Two reads at least are needed for five bytes with a buffer of three. The loop ends on 0,
    // which has to come at the end of the entry although the pack goes on with other data.
    for (int32_t n; (n = pieces->Read(three)) > 0;) got.append(three, three + n);
    EXPECT_EQ(got, "alpha");
    c->Close();
    EXPECT_THROW(c->ReadByte(), rt::ObjectDisposedException);

    // A stream opened before its pack is replaced goes on reading what it
    // opened; entries opened afterwards come from the file that now has the
    // name, as the set's locations say. A replace through FileSys is seen at
    // once; one from outside the process within the handle's recheck time.
    auto before = open("counted");
    // Names, order and sizes equal those of one.awb ("ALPHA" is as long as "alpha"), so the
    // offsets the ResUnite already holds still fit the new file. Keep the lengths equal when
    // changing these texts.
    MakeArchive(dir / "next.awb", {{"a", "ALPHA"}, {"big", big}, {"counted", counted}});
    BF::FileSys::Move(dir / "next.awb", dir / "one.awb");
    EXPECT_EQ(ReadAll(*before), counted);
    EXPECT_EQ(ReadAll(*open("a")), "ALPHA");
    {
        std::vector<std::unique_ptr<BF::Archive>> again;
        again.push_back(std::make_unique<BF::Archive>(dir / "one.awb", 0));
        again.back()->InitDefault();
        BF::ResUnite fresh(std::move(again));
        int32_t len = 0;
        EXPECT_EQ(ReadAll(*fresh.FindBaseStream("a", len)), "ALPHA");  // the handle looked just now
        MakeArchive(dir / "outside.awb", {{"a", "omega"}, {"big", big}, {"counted", counted}});
        // A plain rename goes past FileSys, so the open handle gets no notice and finds the new
        // file at its next recheck; the sleep of three recheck times lets that fall due.
        fs::rename(dir / "outside.awb", dir / "one.awb");
        std::this_thread::sleep_for(std::chrono::nanoseconds(3 * BF::PackFile::kRecheckNs));
        EXPECT_EQ(ReadAll(*fresh.FindBaseStream("a", len)), "omega");
    }
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(ResourceSet, FolderAndEmptyReaders) {
    WriteFile(dir / "loose/Data/a.txt", "aaa");
    WriteFile(dir / "loose/resoruce_config", "1.2.3.4");
    // The trailing slash must not turn up doubled in the paths Find returns; the callback below
    // compares the full path.
    ResourcesPack::InitExterPath(dir / "loose/");
    EXPECT_EQ(Version(), "1.2.3.4");
    WriteFile(dir / "loose/later.txt", "L");
    EXPECT_TRUE(ResourcesPack::IsExistFile("later.txt"));  // the disk now
    std::vector<std::string> names;
    ResourcesPack::EachAllFile([&](const std::string& n) { names.push_back(n); });
    // A directory listing has no fixed order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Data/a.txt", "resoruce_config"}));  // the listing made at the start
    // The path would lead back to a file that does exist, so the refusal comes from the ".." and
    // not from a missing file.
    EXPECT_FALSE(ResourcesPack::IsExistFile("../loose/later.txt"));

    bool called = false;
    ResourcesPack::Find("Data/a.txt", [&](const std::optional<std::string>& p, int32_t o, int32_t l) {
        called = true;
        EXPECT_EQ(p.value_or(""), dir / "loose/Data/a.txt");
        EXPECT_EQ(o, 0);
        EXPECT_EQ(l, 3);
    });
    EXPECT_TRUE(called);  // before Find returned

    ResourcesPack::InitEmpty();
    called = false;
    ResourcesPack::Find("Data/a.txt", [&](const std::optional<std::string>& p, int32_t o, int32_t l) {
        called = !p && o == 0 && l == 0;
    });
    EXPECT_TRUE(called);
    EXPECT_EQ(Read("Data/a.txt"), "<none>");
    ASSERT_TRUE(ResourcesPack::Instance()->config());
    EXPECT_FALSE(ResourcesPack::Instance()->config()->version);
    // GetPack checks the actual type of the reader: asking for a ResUnite throws while the empty
    // reader is installed.
    EXPECT_THROW(ResourcesPack::Instance()->GetPack<BF::ResUnite>(), rt::InvalidCastException);
    EXPECT_TRUE(ResourcesPack::Instance()->GetPack<BF::EmptyPackRead>());

    // Without a set every lookup answers "none".
    ResourcesPack::Release();
    EXPECT_FALSE(ResourcesPack::Instance());
    EXPECT_FALSE(ResourcesPack::IsExistFile("Data/a.txt"));
    // Starts at 7 so that the zero below can come from Find alone.
    int32_t offset = 7, length = 7;
    EXPECT_FALSE(ResourcesPack::Find("Data/a.txt", offset, length));
    EXPECT_EQ(offset + length, 0);
    called = false;
    ResourcesPack::Find("x", [&](const std::optional<std::string>& p, int32_t, int32_t) { called = !p; });
    EXPECT_TRUE(called);
}

// A pack without a version entry and one with an unreadable version end differently: the first
// logs an error and still gets a config, the second throws and leaves the new reader installed
// with no config. Code that uses config() has to allow for null.
TEST_F(ResourceSet, VersionEntryErrors) {
    WriteFile(dir / "noversion/x", "1");
    ResourcesPack::InitExterPath(dir / "noversion");
    EXPECT_EQ(log.Errors("资源包当中没有包含版本文件!"), 1u);
    ASSERT_TRUE(ResourcesPack::Instance()->config());
    // A version line that does not parse reaches the caller; the reader stays.
    WriteFile(dir / "badversion/resoruce_config", "one.two");
    EXPECT_THROW(ResourcesPack::InitExterPath(dir / "badversion"), std::invalid_argument);
    ASSERT_TRUE(ResourcesPack::Instance());
    EXPECT_TRUE(ResourcesPack::Instance()->isVaild());
    EXPECT_FALSE(ResourcesPack::Instance()->config());
}

}  // namespace
