/*
 * Follows an update from the server's version text to the decision about each file. The
 * VersionCheck tests read that text as one or two checksums and compare it with the saved copy.
 * The Cache tests run FileCache::Init, which obtains the file list, passes names to a local or a
 * fetch callback and finishes with a dirty flag or an error. Both are stepwise tasks that have to
 * be pumped to their end, and a second run in the same test builds on the version.txt and
 * filelist.txt saved by the first.
 */
#include <gtest/gtest.h>

#include "UpdateFixture.h"
#include "resources/transfer/Crc32.h"
#include "resources/transfer/FileList.h"
#include "resources/update/VersionCheckInfo.h"

using namespace updatetest;
using BF::FileCache;
using BF::FileList;
using BF::VersionCheckInfo;

namespace {

// The tests use this one checksum for file contents, for the list's text and for its compressed
// bytes, so published numbers match what is served.
uint32_t CrcOf(std::string_view s) {
    BF::Crc32 c;
    c.Update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    return c.Value();
}

class VersionCheck : public FlowTest {
protected:
    VersionCheckInfo Check(const std::string& local) {
        VersionCheckInfo v;
        EXPECT_TRUE(RunToEnd(v.Check(server->url("store/"), local, "version.txt", "filelist.txt")));
        return v;
    }
};

TEST_F(VersionCheck, OneOrTwoNumbersAndTheSavedCopy) {
    const std::string local = dir / "local/";
    Serve("store/version.txt", "123");
    VersionCheckInfo one = Check(local);
    EXPECT_FALSE(one.error);
    EXPECT_EQ(one.server_filelist_crc32, 123u);
    EXPECT_FALSE(one.compress());
    EXPECT_FALSE(one.isSameVersion);
    EXPECT_EQ(one.lv, local + "version.txt");

    // The literal is split because a hex escape takes in the digits after it: "\xBF123" would be
    // read as one escape. The mark itself must not show up in server_version.
    Serve("store/version.txt", "\xEF\xBB\xBF" "123\t456\t789");
    VersionCheckInfo two = Check(local);
    EXPECT_EQ(two.server_filelist_crc32, 123u);
    EXPECT_EQ(two.compress_server_filelist_crc32, 456u);
    EXPECT_TRUE(two.compress());
    EXPECT_EQ(two.server_version, "123\t456\t789");

    // Same text, but only one of the two local files: not the same version.
    packtest::WriteFile(local + "version.txt", "123\t456\t789");
    EXPECT_FALSE(Check(local).isSameVersion);
    packtest::WriteFile(local + "filelist.txt", "");
    // An empty list file is enough: the version texts are compared, and the list only has to
    // exist.
    EXPECT_TRUE(Check(local).isSameVersion);
    // A trailing line break is another version.
    packtest::WriteFile(local + "version.txt", "123\t456\t789\n");
    EXPECT_FALSE(Check(local).isSameVersion);
}

TEST_F(VersionCheck, ResVersionStandsForTheDownload) {
    UseInfo("res_version=77\t0\n");
    // Earlier requests are dropped so that the empty log below speaks for the check alone.
    server->ClearRequests();
    VersionCheckInfo v = Check(dir / "local/");
    EXPECT_EQ(v.server_version, "77\t0");
    EXPECT_EQ(v.server_filelist_crc32, 77u);
    // A second number of 0 means there is no compressed list, the same as leaving it out.
    EXPECT_FALSE(v.compress());
    EXPECT_TRUE(server->Requests().empty());
    EXPECT_TRUE(log.Contains("使用ABServerInfo配置上资源版本:77"));
}

TEST_F(VersionCheck, FailedDownloadAndBadText) {
    VersionCheckInfo missing = Check(dir / "local/");  // nothing served: 404
    // A failed download is reported through error, whereas the unreadable text below throws.
    ASSERT_TRUE(missing.error);
    EXPECT_NE(missing.error->find("version.txt error:"), std::string::npos);
    EXPECT_FALSE(missing.isSameVersion);

    Serve("store/version.txt", "12ab");
    VersionCheckInfo v;
    auto task = v.Check(server->url("store/"), dir / "local/", "version.txt", "filelist.txt");
    // Pumped by hand so that the exception raised while stepping reaches EXPECT_THROW; the short
    // sleep gives the server time to answer.
    EXPECT_THROW(
        {
            while (task.MoveNext()) {
                Frame();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        },
        rt::FormatError);
}

// The file cache over a server folder "store/" and a local folder.
class Cache : public FlowTest {
protected:
    // error and dirty are optional so that a callback that was not called differs from one called
    // with an empty text or with false.
    struct Result {
        std::vector<std::string> local, fetch;
        std::optional<std::string> error;
        std::optional<bool> dirty;
    };
    Result Run(std::shared_ptr<FileList> current) {
        Result r;
        // The callbacks write into r by reference, which holds because the task is run to its end
        // before r is returned.
        auto task = FileCache::Init(
            current, local, server->url("store/"),
            [&](const std::string& p, const FileList::InfoRef&) { r.local.push_back(p); },
            [&](const std::string& p, const FileList::InfoRef&) { r.fetch.push_back(p); },
            [&](const std::string& e) { r.error = e; }, [&](bool d) { r.dirty = d; });
        EXPECT_TRUE(RunToEnd(std::move(task)));
        return r;
    }
    // Publishes a list of (name, content) in the store: the files, the list and its version.
    void Publish(const std::vector<std::pair<std::string, std::string>>& files) {
        std::string list;
        for (auto& [name, content] : files) {
            Serve("store/" + name, content);
            // One record per line: name, length and CRC-32, split by tabs. For "a.txt" holding
            // "aaa" the length is 3.
            list += name + "\t" + std::to_string(content.size()) + "\t" + std::to_string(CrcOf(content)) + "\n";
        }
        Serve("store/filelist.txt", list);
        // The version text is the checksum of the list, so a test that replaces the list must
        // replace this as well.
        Serve("store/version.txt", std::to_string(CrcOf(list)));
    }
    // Writes the files and an in-memory list that matches them, but no version.txt or
    // filelist.txt, so the next run still downloads the list.
    std::shared_ptr<FileList> Installed(const std::vector<std::pair<std::string, std::string>>& files) {
        auto list = std::make_shared<FileList>();
        for (auto& [name, content] : files) {
            packtest::WriteFile(local + name, content);
            list->Add(name, FileList::Info(int32_t(content.size()), CrcOf(content), 0, 0));
        }
        return list;
    }
    const std::string local = dir / "local/";
};

TEST_F(Cache, FirstRunFetchesTheListAndEveryFile) {
    Publish({{"a.txt", "aaa"}, {"sub/b.txt", "bb"}});
    Result r = Run(std::make_shared<FileList>());
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.fetch, (std::vector<std::string>{"a.txt", "sub/b.txt"}));
    // The current list was empty and lost no record, so it is not dirty even though two files are
    // to be fetched.
    EXPECT_EQ(r.dirty, false);
    EXPECT_EQ(packtest::ReadFile(local + "filelist.txt"), packtest::ReadFile(dir / "server/store/filelist.txt"));
    EXPECT_EQ(packtest::ReadFile(local + "version.txt"), packtest::ReadFile(dir / "server/store/version.txt"));
}

TEST_F(Cache, UnchangedVersionFetchesOnlyTheVersionText) {
    Publish({{"a.txt", "aaa"}, {"b.txt", "bb"}});
    auto current = Installed({{"a.txt", "aaa"}, {"b.txt", "bb"}});
    Run(current);  // saves the list copy
    server->ClearRequests();
    // 8 bytes on disk against the 2 on record. The file is therefore deleted, taken out of the
    // current list and fetched again, and losing that record makes the list dirty.
    packtest::WriteFile(local + "b.txt", "changed!");  // another length on disk
    Result r = Run(current);
    // The one request is for the version text; the list itself comes from the copy saved by the
    // first run.
    ASSERT_EQ(server->Requests().size(), 1u);
    EXPECT_EQ(server->Requests()[0].path, "store/version.txt");
    EXPECT_EQ(r.local, (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(r.fetch, (std::vector<std::string>{"b.txt"}));
    EXPECT_EQ(r.dirty, true);
    EXPECT_FALSE(std::filesystem::exists(local + "b.txt"));
    EXPECT_FALSE(current->has("b.txt"));
}

TEST_F(Cache, StaleAndLeftoverFilesAreDeleted) {
    Publish({{"keep.txt", "k"}, {"new.txt", "n"}});
    auto current = Installed({{"keep.txt", "k"}, {"gone.txt", "g"}});
    // On disk but not in the current list, so nothing tells which version it is: it is deleted and
    // fetched instead of being kept.
    packtest::WriteFile(local + "new.txt", "leftover");
    Result r = Run(current);
    EXPECT_EQ(r.local, (std::vector<std::string>{"keep.txt"}));
    EXPECT_EQ(r.fetch, (std::vector<std::string>{"new.txt"}));
    EXPECT_EQ(r.dirty, true);
    EXPECT_FALSE(std::filesystem::exists(local + "gone.txt"));
    EXPECT_FALSE(std::filesystem::exists(local + "new.txt"));
}

TEST_F(Cache, NamesLeavingTheFolderAreRefused) {
    packtest::WriteFile(dir / "outside.txt", "precious");
    Publish({{"ok.txt", "o"}});
    // A list naming paths outside the local folder.
    std::string list = "ok.txt\t1\t" + std::to_string(CrcOf("o")) + "\n../outside.txt\t1\t1\n/abs\t1\t1\na\\b\t1\t1\n";
    // List and version are replaced together; otherwise the run would stop at the checksum and
    // never reach the names.
    Serve("store/filelist.txt", list);
    Serve("store/version.txt", std::to_string(CrcOf(list)));
    auto current = std::make_shared<FileList>();
    // With the name in the current list too, the handling of old files is tested as well as
    // fetching. 8 is the length of "precious", so the record fits the file on disk.
    current->Add("../outside.txt", FileList::Info(8, 1, 0, 0));
    Result r = Run(current);
    EXPECT_EQ(r.fetch, (std::vector<std::string>{"ok.txt"}));
    EXPECT_EQ(packtest::ReadFile(dir / "outside.txt"), "precious");
    EXPECT_EQ(log.Errors("would leave its folder"), 3u);  // "../outside.txt" is in both lists
}

TEST_F(Cache, DamagedListsAndFailedDownloads) {
    // A list whose CRC-32 is not the version's: an error, and no onOk.
    Serve("store/filelist.txt", "a.txt\t1\t1\n");
    Serve("store/version.txt", "12345");
    Result r = Run(std::make_shared<FileList>());
    ASSERT_TRUE(r.error);
    EXPECT_NE(r.error->find("crc32 error! server crc:12345"), std::string::npos);
    EXPECT_FALSE(r.dirty);

    // A damaged line ends the reading; the records before stay.
    const std::string list = "a.txt\t1\t1\nbroken line\nb.txt\t1\t1\n";
    // The checksum covers the whole text, broken line included, so the run reports no error.
    // "b.txt" is well formed but comes after the break and is dropped.
    Serve("store/filelist.txt", list);
    Serve("store/version.txt", std::to_string(CrcOf(list)));
    r = Run(std::make_shared<FileList>());
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.fetch, (std::vector<std::string>{"a.txt"}));

    // No version text at all.
    std::filesystem::remove(dir / "server/store/version.txt");
    // The copies saved by the run before do not stand in for a version text the server no longer
    // has.
    r = Run(std::make_shared<FileList>());
    EXPECT_TRUE(r.error);
}

TEST_F(Cache, CompressedListIsKeptAsDownloaded) {
    FileList published;
    published.Add("z.txt", FileList::Info(1, CrcOf("z"), 0, 0));
    const auto bytes = published.ToCompressBytes();
    const std::string gz(bytes.begin(), bytes.end());
    Serve("store/filelist.bytes", gz);
    // The second number is the checksum of the compressed bytes. The first is a mere filler, 1,
    // which shows that the compressed list is checked by the second alone.
    Serve("store/version.txt", "1\t" + std::to_string(CrcOf(gz)));
    Result r = Run(std::make_shared<FileList>());
    EXPECT_EQ(r.fetch, (std::vector<std::string>{"z.txt"}));
    // Downloaded as filelist.bytes but saved under the plain name, still compressed.
    EXPECT_EQ(packtest::ReadFile(local + "filelist.txt"), gz);
    server->ClearRequests();
    // The second run has to recognise the compressed form in the saved file. "z.txt" was never
    // written, so it is to be fetched again, while the only request is for the version text.
    r = Run(std::make_shared<FileList>());
    EXPECT_EQ(r.fetch, (std::vector<std::string>{"z.txt"}));
    EXPECT_EQ(server->Requests().size(), 1u);
}

}  // namespace
