// The full-data download on the loading screen, against the loopback
// server: the version record, the download and its resume, the checks
// after it, and the boxes.
#include "HttpServers.h"
#include "StartSceneFixture.h"
#include "app/startup/start/StartFullData.h"
#include "core/util/Md5.h"
#include "resources/transfer/GZipStreamHelper.h"

namespace {

using BF::DownFullData;
using BF::StartInit;
using BF::StartWatch;
using starttest::StartScene;
namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The first three fields are version, size and CRC. The next three, for compressed data, are a
// flag, the unpacked size and the unpacked CRC. When the flag reads as false, save_file_size()
// falls back to the download size and toString() drops the last three fields; a true flag such as
// "yes" is written back as 1.
TEST(DownFullDataVersion, TheVersionTextReadsThreeOrSixFields) {
    struct Case {
        const char* text;
        bool throws;
        std::string version;
        int64_t size, saveSize;
        bool compress;
        std::string written;
    } cases[] = {
        {"v1\t10\t99", false, "v1", 10, 10, false, "v1\t10\t99"},
        {"v2\t10\t99\t1\t40\t7", false, "v2", 10, 40, true, "v2\t10\t99\t1\t40\t7"},
        {"v3\t10\t99\tFALSE\t40\t7", false, "v3", 10, 10, false, "v3\t10\t99"},
        {"v4\t10\t99\t0x\t40\t7", false, "v4", 10, 10, false, "v4\t10\t99"},
        {"v5\t10\t99\tyes\t40\t7", false, "v5", 10, 40, true, "v5\t10\t99\t1\t40\t7"},
        {"v6\t10", true, "", 0, 0, false, ""},
        {"v7\tten\t99", true, "", 0, 0, false, ""},
        {"v8\t10\t-1", true, "", 0, 0, false, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        DownFullData::VersionInfo v;
        // A text with too few fields, a size that is no number or a negative CRC throws, and the
        // version stays unset.
        if (c.throws) {
            EXPECT_THROW(v.LoadByText(c.text), std::exception);
            EXPECT_FALSE(v.version);
            continue;
        }
        v.LoadByText(c.text);
        EXPECT_EQ(v.version, c.version);
        EXPECT_EQ(v.size, c.size);
        EXPECT_EQ(v.save_file_size(), c.saveSize);
        EXPECT_EQ(v.compress, c.compress);
        EXPECT_EQ(v.toString(), c.written);
    }
    DownFullData::VersionInfo same;
    same.LoadByText("v1\t10\t99");
    same.LoadByText("");  // changes nothing
    EXPECT_EQ(same.version, "v1");
    DownFullData::VersionInfo bom;
    // One leading byte-order mark is skipped, so this record equals the one read without it.
    bom.LoadByBytes(Bytes("\xEF\xBB\xBFv1\t10\t99"));
    EXPECT_TRUE(bom.IsSame(same));
    // Version and size still agree here; a different CRC is enough to make two records differ.
    bom.crc32 = 98;
    EXPECT_FALSE(bom.IsSame(same));
}

TEST(DownFullDataVersion, ASavedRecordReadsBackAsTheServerSentIt) {
    // Versions that are no UTF-8, or that follow more than one byte-order
    // mark, compare equal after a save; otherwise every start would fetch
    // the whole data again.
    const std::string dir = testing::TempDir() + "/down_full_data_version";
    fs::create_directories(dir);
    for (std::string_view text :
         {"\xEF\xF4\xBB\xBFv4\t10\t99", "\xEF\xBB\xBF\xEF\xBB\xBFv5\t10\t99\t1\t40\t7", "\xFF\xFEv6\t1\t2"}) {
        SCOPED_TRACE(text);
        DownFullData::VersionInfo server;
        server.LoadByBytes(Bytes(text));
        server.SaveFile(dir + "/v.txt");
        DownFullData::VersionInfo saved;
        saved.LoadByFile(dir + "/v.txt");
        EXPECT_TRUE(saved.IsSame(server));
        EXPECT_EQ(saved.version, server.version);
    }
    fs::remove_all(dir);
}

// Lets the start sequence run until it stops for want of asset tables, then starts the full-data
// download by itself on the same StartInit. The loopback server supplies the files and counts the
// requests.
class FullData : public StartScene {
protected:
    FullData() {
        // The sequence itself asks nothing and finds this server info saved.
        Write(LocalBase() / "LoginURL.txt", "NO");
        // The saved server info points complete_data_url at the loopback server, so the download
        // asks this fixture's server for its data.
        Write(BF::ABServerInfo::save_file(), "server info\n40\ncomplete_data_url=" + server.url("full.awb") +
                                                 "\nmobileDataDowningContent=down {0}/{1}\n");
        si = Load();
        FramesUntil([] { return BF::StartWatch::stage() == BF::StartStage::AssetTablesFailed; }, 200);
    }
    // Publishes the data together with a version record that fits it. The compressed form lists
    // size and CRC of the gzip bytes first, since those are what is transferred, then the flag and
    // the size and CRC of the unpacked content.
    void Serve(const std::string& content, bool compressed = false) {
        const uint32_t crc = BF::Md5::GetCrc32Int(Bytes(content));
        if (!compressed) {
            server.Put("full.awb", content);
            server.Put("full.version.txt", "v1\t" + std::to_string(content.size()) + "\t" + std::to_string(crc));
            return;
        }
        std::vector<uint8_t> gz = BF::GZipStreamHelper::GetCompressBytes(Bytes(content));
        server.Put("full.awb", std::string(gz.begin(), gz.end()));
        server.Put("full.version.txt", "v1\t" + std::to_string(gz.size()) + "\t" +
                                           std::to_string(BF::Md5::GetCrc32Int(gz)) + "\t1\t" +
                                           std::to_string(content.size()) + "\t" + std::to_string(crc));
    }
    // Runs the full-data download; true when `end` was called.
    bool RunDownload(int most = 3000) {
        // The flag is cleared first so that a test can run the download several times.
        ended = false;
        si->StartCoroutine(si->DownFullData([this] { ended = true; }));
        // Waiting stops at the callback, at a visible box or after `most` frames. Checking ended
        // again makes the result false when a box was what stopped it.
        return FramesUntil([&] { return ended || StartWatch::box().visible; }, most) && ended;
    }
    // A file that does not exist reads as an empty string.
    std::string Local() {
        std::ifstream in(LocalBase() / "FullData.awb", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    size_t Requests(const std::string& path) { return server.Requests(path).size(); }

    testsupport::DevServer server;
    StartInit* si = nullptr;
    bool ended = false;
};

TEST_F(FullData, DownloadsOnceAndKeepsACurrentCopy) {
    struct Case {
        const char* name;
        bool compressed;
    } cases[] = {{"plain", false}, {"gzip", true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files and the request log are cleared, so the gzip case also begins as a first
        // download and its counts start at zero.
        fs::remove(LocalBase() / "FullData.awb");
        fs::remove(LocalBase() / "FullData.awb.version.txt");
        server.server().ClearRequests();
        // Each case uses its own letter, so a copy left over from the other one could not pass the
        // comparison.
        const std::string content(100000, c.compressed ? 'z' : 'p');
        Serve(content, c.compressed);
        ASSERT_TRUE(RunDownload());
        EXPECT_EQ(Local(), content);
        EXPECT_TRUE(fs::exists(LocalBase() / "FullData.awb.version.txt"));
        EXPECT_EQ(Requests("full.awb"), 1u);
        // Current: nothing is downloaded again.
        ASSERT_TRUE(RunDownload());
        EXPECT_EQ(Requests("full.awb"), 1u);
        // The version record is fetched on each run, even when the data turns out to be current.
        EXPECT_EQ(Requests("full.version.txt"), 2u);
        // A local copy one byte short is thrown away and fetched again.
        fs::resize_file(LocalBase() / "FullData.awb", content.size() - 1);
        // The saved version record still agrees with the server's, so only the file's length can
        // give the damage away.
        ASSERT_TRUE(RunDownload());
        EXPECT_EQ(Requests("full.awb"), 2u);
        EXPECT_EQ(Local(), content);
    }
}

TEST_F(FullData, AWrongCrcShowsTheBoxWhoseButtonDownloadsAgainWithoutANewVersionFetch) {
    Serve("good data");
    // Both texts are 9 bytes long, so a length check would pass and the CRC has to catch the
    // difference. The version record still describes "good data".
    server.Put("full.awb", "bad! data");
    EXPECT_FALSE(RunDownload());
    ASSERT_TRUE(StartWatch::box().visible);
    EXPECT_NE(StartWatch::box().content.find("下载文件crc交验失败!localCrc32:"), std::string::npos);
    // Neither the data nor its version record may remain, or a later start could take the bad copy
    // for a finished one.
    EXPECT_FALSE(fs::exists(LocalBase() / "FullData.awb"));
    EXPECT_FALSE(fs::exists(LocalBase() / "FullData.awb.version.txt"));
    server.Put("full.awb", "good data");
    PressOk(*si);
    ASSERT_TRUE(FramesUntil([&] { return ended; }));
    EXPECT_EQ(Local(), "good data");
    // The second attempt uses the version record it already has: one version request, but two for
    // the data.
    EXPECT_EQ(Requests("full.version.txt"), 1u);
    EXPECT_EQ(Requests("full.awb"), 2u);
}

// Nothing has been served yet, so the version request finds no record. Unlike after a CRC failure,
// the button must fetch the version again, because there is none to reuse; that makes two version
// requests in the end.
TEST_F(FullData, NoServerDataAsksToTryAgainWhenThereIsNoLocalCopy) {
    EXPECT_FALSE(RunDownload());
    ASSERT_TRUE(StartWatch::box().visible);
    EXPECT_EQ(StartWatch::box().content, "服务器上没有资源包，请确认之后重试！");
    EXPECT_EQ(Requests("full.version.txt"), 1u);
    Serve("now there");
    PressOk(*si);
    ASSERT_TRUE(FramesUntil([&] { return ended; }));
    EXPECT_EQ(Local(), "now there");
    EXPECT_EQ(Requests("full.version.txt"), 2u);
}

TEST_F(FullData, AFailedDownloadResumesIntoTheSameFileNoSoonerThanTwoSecondsLater) {
    const std::string content(200000, 'r');
    Serve(content);
    // The first transfer breaks off after 50,000 of the 200,000 bytes, and the fault applies once,
    // so the retry can finish.
    server.server().SetFault("full.awb", devserver::Fault::CutAfter, 50000, 1);
    ended = false;
    si->StartCoroutine(si->DownFullData([this] { ended = true; }));
    // A hidden bar together with a text marks the error message, as opposed to running progress.
    // The small time step uses up little of the two-second wait before the check below.
    ASSERT_TRUE(FramesUntil([&] { return !StartWatch::screen().barVisible && !StartWatch::screen().text.empty(); }, 3000,
                            0.01));
    EXPECT_NE(StartWatch::screen().text.find("下载出错，正在重试！"), std::string::npos);
    const size_t before = Requests("full.awb");
    for (int i = 0; i < 19; ++i) Frame(0.1);  // 1.9 s
    // Frame time is simulated, but the server answers in real time. The short sleep gives a
    // request sent too early the chance to arrive and be counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Requests("full.awb"), before);
    ASSERT_TRUE(FramesUntil([&] { return ended; }, 3000, 0.1));
    EXPECT_EQ(Local(), content);
    auto requests = server.Requests("full.awb");
    ASSERT_EQ(requests.size(), before + 1);
    // A range on the retry shows that it asked for the rest of the file; the comparison of the
    // content above shows that the two parts join correctly.
    EXPECT_NE(requests.back().range, "");
}

// A download whose new-version question is answered by the test.
class AskingDownload : public DownFullData {
public:
    AskingDownload(bool take, std::string url, std::string versionUrl, std::string data, std::string version)
        : DownFullData(std::move(url), std::move(versionUrl), std::move(data), std::move(version)), take_(take) {}
    bool asked = false, ended = false;

protected:
    // The answer is given at once, inside the question itself, and asked records that the question
    // came.
    void OnNewData(std::function<void(bool)> onGoTo) override {
        asked = true;
        onGoTo(take_);
    }
    // Answering false declines another attempt, so a server without data cannot keep the test
    // going round.
    void OnServerNoData(std::function<void(bool)> onRepate) override { onRepate(false); }
    void OnError(const std::string&) override {}
    void OnDownDataing(BF::IHttpDown&) override {}
    void OnDownDataError(BF::IHttpDown&) override {}
    void OnDecompressing(const BF::GZipStreamHelper::DecompressInfo&) override {}
    void OnCrc32Check(const BF::Crc32::Info&) override {}
    // A copy that is already current and a finished download both count as the end.
    void OnCurrentIsNew() override { ended = true; }
    void OnEnd() override { ended = true; }
    // The clock stands still, which is enough here because the test involves no timed retry.
    double GetCurrentTime() override { return 0; }

private:
    bool take_;
};

// Declining a new version keeps the current copy and its version text byte
// for byte; taking it deletes them and downloads the new one.
TEST_F(FullData, ADeclinedNewVersionKeepsTheCurrentCopy) {
    Serve("old data");
    ASSERT_TRUE(RunDownload());
    const fs::path data = LocalBase() / "FullData.awb", version = LocalBase() / "FullData.awb.version.txt";
    const auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string oldVersion = read(version);
    // The version label stays "v1" in both records. What makes this one new is its size, 16 bytes
    // against 8, and its CRC.
    Serve("new data, longer");
    // Declining comes first because it needs the old copy still in place; taking the new version
    // replaces it.
    for (bool take : {false, true}) {
        SCOPED_TRACE(take ? "taken" : "declined");
        auto d = std::make_shared<AskingDownload>(take, server.url("full.awb"), server.url("full.version.txt"),
                                                  data.string(), version.string());
        si->StartCoroutine(d->Start());
        // After a refusal only the question is awaited, since no end is promised. Once the version
        // is taken, the download has to finish.
        ASSERT_TRUE(FramesUntil([&] { return d->asked && (!take || d->ended); }));
        // These extra frames give a wrong deletion or download after the answer time to show in
        // the files.
        for (int i = 0; i < 3; ++i) Frame();
        if (!take) {
            EXPECT_EQ(read(data), "old data");
            EXPECT_EQ(read(version), oldVersion);
        } else {
            EXPECT_EQ(read(data), "new data, longer");
            EXPECT_NE(read(version), oldVersion);
        }
    }
}

}  // namespace
