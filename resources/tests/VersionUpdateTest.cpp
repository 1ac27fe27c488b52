/*
 * Runs whole updates against a loopback server and checks what they leave behind. A test writes
 * small archives to disk, publishes server info that points at them, then drives a run frame by
 * frame, giving consent where a step waits for it. The run downloads, checks and unzips the
 * patches and merges them into one pack, which is read back through the resource set. The archives
 * must be on disk before the info is built, because their CRC-32 and size are taken from the
 * files. Failures come from server faults, false values in the info or damaged files, and show in
 * the run's error, the remaining files, the request list and the log.
 */
#include <gtest/gtest.h>

#include "UpdateFixture.h"
#include "core/util/Md5.h"
#include "engine/files/ZipWriter.h"
#include "resources/packs/Archive.h"
#include "resources/transfer/Crc32.h"
#include "resources/update/PatchUnite.h"
#include "resources/update/VersionUpdate.h"
#include "resources/update/VersionUpdate_PatchInfoCheck.h"

using namespace updatetest;
using BF::VersionUpdate;
using Step = BF::VersionUpdate::Step;
namespace fs = std::filesystem;

namespace {

using packtest::Entries;

// Only adds the quotes and escapes nothing, so the argument must already be valid inside a JSON
// string. The bad MD5 names below rely on this: a doubled backslash passes through and is read as
// one.
std::string Json(const std::string& s) {
    return "\"" + s + "\"";
}

class UpdateRun : public FlowTest {
protected:
    // The flag is static and would outlive the test that sets it. The destructor resets it even
    // when an assertion ended the test early.
    ~UpdateRun() override { VersionUpdate::onDemandStoreReady = false; }
    struct Patch {
        // A crc of 0 is not the same as none: it is written to the info as 0, and the download is
        // then not compared. Tests use it to let damaged bytes get past the download to the unzip
        // or the merge.
        Patch(std::string v, std::string f, bool z = false, std::optional<uint32_t> c = std::nullopt)
            : version(std::move(v)), file(std::move(f)), zip(z), crc(c) {}
        std::string version, file;
        bool zip = false;
        std::optional<uint32_t> crc;  // none: the file's own
    };

    // The full pack of the installed program and two patches on the server:
    // 1.0.1 plain, 1.0.2 zipped (it also brings a name the set lacks).
    void SetUpPacks() {
        // The content of the resoruce_config entry is the version of its pack, so this set starts
        // at 1.0.0.
        packtest::MakeArchive(dir / "persistent/FullData.awb",
                              {{"resoruce_config", "1.0.0"}, {"a", "a0"}, {"b", "b0"}, {"c", "c0"}});
        // The 5000 bytes make the file long enough for the faults that cut or stall it after 1000.
        packtest::MakeArchive(dir / "server/p1.wp",
                              {{"resoruce_config", "1.0.1"}, {"a", std::string(5000, 'A')}});
        // Built outside the server folder, so only the zip is served. The plain archive stays at
        // hand for the test that plants an already unzipped patch.
        packtest::MakeArchive(dir / "work/p2.awb",
                              {{"resoruce_config", "1.0.2"}, {"b", "b2"}, {"newname", "x"}});
        engine::ZipWriter zip;
        ASSERT_TRUE(zip.Open(dir / "server/p2.zip"));
        ASSERT_TRUE(zip.Add("p2.awb", packtest::ReadFile(dir / "work/p2.awb")));
        ASSERT_TRUE(zip.Close());
    }
    uint32_t CrcOfFile(const std::string& path) { return BF::Crc32OfFile(path); }
    // Reads the CRC-32 and the size from the file as it is now, so a file changed later no longer
    // matches its info. A missing file gives 0 for both.
    std::string PatchJson(const Patch& p) {
        const std::string path = dir / ("server/" + p.file);
        const uint32_t crc = p.crc.value_or(CrcOfFile(path));
        int64_t size = fs::exists(path) ? int64_t(fs::file_size(path)) : 0;
        return "{\"type\":\"\",\"version\":" + Json(p.version) + ",\"url\":" + Json(server->url(p.file)) +
               ",\"crc32\":" + std::to_string(crc) + ",\"size\":" + std::to_string(size) +
               ",\"isZip\":" + (p.zip ? "true" : "false") + "}";
    }
    // The program goes under the channel key "0", which the channel android finds. The text in
    // extra lands inside that program's object, so it must begin with a comma, as in
    // ,"md5":"0123". With no patches the list is an empty array.
    void UseServer(const std::vector<Patch>& patches, const std::string& program = "1.0.0",
                   const std::string& extra = "") {
        std::string list;
        for (const Patch& p : patches) list += (list.empty() ? "" : ",") + PatchJson(p);
        UseInfo("programs={\"0\":{\"version\":" + Json(program) + ",\"url\":" + Json(server->url("app.apk")) +
                extra + "}}\npatchs=[" + list + "]\n");
    }
    std::vector<Patch> TwoPatches() { return {{"1.0.1", "p1.wp"}, {"1.0.2", "p2.zip", true}}; }

    // Runs an update to its end, agreeing to every step that asks.
    std::shared_ptr<VersionUpdate> Run() {
        auto run = VersionUpdate::Create<BF::VersionUpdate_Pack>("android");
        // The condition is polled between frames and also gives the consent: a run in one of these
        // two steps goes on only once isContinue is set. A timeout is recorded and the run still
        // returned, so its error can be looked at.
        EXPECT_TRUE(FramesUntil([&] {
            const Step s = run->CurrentStep();
            if (s == Step::DownPatching || s == Step::ShowProgramUrl) run->isContinue = true;
            return run->isDone();
        }));
        return run;
    }
    std::string Temp(const std::string& name) {
        return BF::VersionUpdate_PatchInfoCheck::GetUpdateTempPath(name);
    }
    // The name the update gives a download: p1.wp becomes _p1_ and its CRC-32 in decimal, and
    // p2.zip gets .zip at the end as well. It holds only while the info carries the file's own
    // CRC-32; with a crc of 12345 the file is _p1_12345.
    std::string DownName(const std::string& file, bool zip) {
        return Temp("_" + file.substr(0, file.rfind('.')) + "_" +
                    std::to_string(CrcOfFile(dir / ("server/" + file))) + (zip ? ".zip" : ""));
    }
    // Reads by way of the resource set, so it shows which pack wins for a name. The text (none)
    // tells a missing entry from an empty one.
    std::string Read(const std::string& name) {
        int32_t length = 0;
        auto s = BF::ResourcesPack::FindBaseStream(name, length);
        return s ? packtest::ReadAll(*s) : std::string("(none)");
    }
    // The first 1000 bytes of p1.wp are on disk: the next run asks only for
    // the rest and installs the patch.
    void ExpectResumedAfter1000Bytes() {
        ASSERT_EQ(fs::file_size(DownName("p1.wp", false)), 1000u);
        // Forgets the first attempt, so the single request counted below belongs to the resuming
        // run.
        server->ClearRequests();
        auto run = Run();
        EXPECT_FALSE(run->error()) << run->error().value_or("");
        const auto requests = server->Requests("p1.wp");
        ASSERT_EQ(requests.size(), 1u);
        // Bytes 0 to 999 are on disk, so the first one missing is at offset 1000.
        EXPECT_EQ(requests[0].Header("Range"), "bytes=1000-");
        ExpectUpdated();
    }
    void ExpectUpdated() {
        const Entries merged = ReadArchiveEntries(BF::ResourcesPack::GetPatchFile());
        std::vector<std::string> names;
        for (auto& [n, c] : merged) names.push_back(n);
        // The newest patch comes first: resoruce_config and b from 1.0.2, then a from 1.0.1, and
        // last the crc32 entry that the merge writes. The entry newname is left out because the
        // full pack has no such name.
        EXPECT_EQ(names, (std::vector<std::string>{"resoruce_config", "b", "a", "crc32"}));
        auto set = BF::ResourcesPack::Instance();
        // Guards the dereferences below; without a set or a version the helper returns here.
        ASSERT_TRUE(set && set->config() && set->config()->version);
        EXPECT_EQ(*set->config()->version, BF::Version(1, 0, 2));
        EXPECT_EQ(Read("a"), std::string(5000, 'A'));
        EXPECT_EQ(Read("b"), "b2");
        // No patch brings c, so it still comes from the full pack.
        EXPECT_EQ(Read("c"), "c0");
        EXPECT_FALSE(BF::ResourcesPack::IsExistFile("newname"));
        // After an install neither the downloads nor the unzipped copy may remain.
        EXPECT_FALSE(fs::exists(DownName("p1.wp", false)));
        EXPECT_FALSE(fs::exists(DownName("p2.zip", true)));
        EXPECT_FALSE(fs::exists(DownName("p2.zip", true) + ".un"));
    }
    // Opens the file by itself, apart from the resource set, and keeps the order of its table. An
    // archive without a readable table gives an empty list.
    static Entries ReadArchiveEntries(const std::string& file) {
        BF::Archive a(file, 0);
        a.InitDefault();
        Entries out;
        if (a.fileItems())
            for (const auto& item : *a.fileItems()) {
                auto s = item.GetStream(a);
                out.emplace_back(item.name, packtest::ReadAll(*s));
            }
        return out;
    }
};

TEST_F(UpdateRun, PackModeMergesTwoPatchesAndReopensTheSet) {
    SetUpPacks();
    UseServer(TwoPatches());
    auto run = Run();
    EXPECT_FALSE(run->error()) << run->error().value_or("");
    EXPECT_EQ(run->CurrentStep(), Step::InstallPatching);
    // Both sizes count the files as transferred, so the second patch enters with the size of its
    // zip and not of the archive inside.
    EXPECT_EQ(run->downsize(),
              int64_t(fs::file_size(dir / "server/p1.wp") + fs::file_size(dir / "server/p2.zip")));
    EXPECT_EQ(run->currentsize(), run->downsize());
    ASSERT_TRUE(run->patchunite());
    EXPECT_EQ(run->patchunite()->progress(), 1.0f);
    ExpectUpdated();
    EXPECT_TRUE(log.Contains("资源更新完成!"));

    // The next run finds nothing newer.
    server->ClearRequests();
    auto again = Run();
    EXPECT_FALSE(again->error());
    // A run with nothing to install ends at 0.4 and not at 1, so only isDone() tells that a run is
    // over.
    EXPECT_EQ(again->progress(), 0.4f);
    EXPECT_TRUE(server->Requests().empty());
    EXPECT_TRUE(log.Contains("不需要更新！"));
}

TEST_F(UpdateRun, InterruptedDownloadResumesOnTheNextRun) {
    SetUpPacks();
    UseServer(TwoPatches());
    // The server sends 1000 bytes and then nothing more. The count of 1 leaves the resuming
    // request a normal answer.
    server->SetFault("p1.wp", devserver::Fault::Stall, 1000, 1);
    {
        auto run = VersionUpdate::Create<BF::VersionUpdate_Pack>("android");
        // Driven by hand instead of through Run(), because it must stop in the middle: it ends
        // once exactly the 1000 bytes have been counted.
        ASSERT_TRUE(FramesUntil([&] {
            if (run->CurrentStep() == Step::DownPatching) run->isContinue = true;
            return run->currentsize() == 1000;
        }));
        // The program ends mid-download: the run and its download are dropped.
        BF::MagicThread::ReleaseInstance();
        Frame();
        // The next run needs an instance again; one created without it ends at once with an error.
        BF::MagicThread::CreateInstance();
    }
    ExpectResumedAfter1000Bytes();
}

// A cut connection fails the run but keeps what it fetched; the next run
// asks for the rest with a range and installs the patch.
TEST_F(UpdateRun, ACutDownloadKeepsItsBytesForTheNextRun) {
    SetUpPacks();
    UseServer(TwoPatches());
    server->SetFault("p1.wp", devserver::Fault::CutAfter, 1000, 1);
    auto cut = Run();
    ASSERT_TRUE(cut->error());
    EXPECT_NE(cut->error()->find("补丁:1.0.1:" + server->url("p1.wp") + " 下载失败! error:"),
              std::string::npos);
    // A broken transfer keeps its file for resuming, whereas a finished file with the wrong CRC-32
    // is deleted.
    ASSERT_TRUE(fs::exists(DownName("p1.wp", false)));
    ExpectResumedAfter1000Bytes();
}

// The sizes the server gives are wrong: what was fetched counts as received.
TEST_F(UpdateRun, FetchedBytesCountAsReceivedWhateverTheServerSays) {
    SetUpPacks();
    // Written by hand because PatchJson would put in the true size. The crc32 of 0 leaves the
    // download uncompared.
    UseInfo(
        "programs={\"0\":{\"version\":\"1.0.0\",\"url\":\"x\"}}\n"
        "patchs=[{\"type\":\"\",\"version\":\"1.0.1\",\"url\":" +
        Json(server->url("p1.wp")) + ",\"crc32\":0,\"size\":10}]\n");
    auto run = Run();
    EXPECT_FALSE(run->error()) << run->error().value_or("");
    // The expected total is what the info claims, 10, while the received count below follows the
    // real file and may exceed it.
    EXPECT_EQ(run->downsize(), 10);
    EXPECT_EQ(run->currentsize(), int64_t(fs::file_size(dir / "server/p1.wp")));
}

// A patch whose bytes came damaged though its own stored CRC-32s are right
// (no CRC-32 in the server info): the merged pack fails its check, is not
// installed, and the patch is fetched again by the next run.
TEST_F(UpdateRun, AMergedPackThatFailsItsCheckIsNotInstalled) {
    SetUpPacks();
    // p1 with a "crc32" entry, as a merge writes it.
    {
        BF::PatchUnite pu;
        pu.AddPatch(dir / "server/p1.wp", "");
        // The merge is a routine, and stepping it in a loop runs it to its end without any frames.
        auto task = pu.Start(dir / "work/p1c.wp", {});
        while (task.MoveNext()) {
        }
        ASSERT_TRUE(pu.isDone());
        fs::copy_file(dir / "work/p1c.wp", dir / "server/p1.wp", fs::copy_options::overwrite_existing);
    }
    BF::Archive served(dir / "server/p1.wp", 0);
    served.InitDefault();
    ASSERT_TRUE(served.Find("a"));
    // A position in the whole file: the start of the data area, the offset of the entry in it, and
    // 100 bytes more. That lies within the content of a, so the table stays readable and only the
    // stored CRC-32 can show the damage.
    const int64_t inA = served.data_offset() + served.Find("a")->offset + 100;
    served.Close();
    // Comes after the copy, so the size in the info is that of the new file. With the real CRC-32
    // instead of 0 the download itself would be refused and the merge never reached.
    UseServer({{"1.0.1", "p1.wp", false, 0u}});
    // Only the first answer is damaged; the next run gets the right bytes from the same address.
    server->SetFault("p1.wp", devserver::Fault::WrongBytes, inA, 1);
    auto run = Run();
    ASSERT_TRUE(run->error());
    EXPECT_NE(
        run->error()->find("merged pack check failed, the patches are fetched again: entry a: stored crc32"),
        std::string::npos)
        << *run->error();
    EXPECT_FALSE(fs::exists(BF::ResourcesPack::GetPatchFile()));
    // The full pack goes on serving a as if no update had been tried.
    EXPECT_EQ(Read("a"), "a0");

    auto again = Run();
    EXPECT_FALSE(again->error()) << again->error().value_or("");
    // One request for each run: the second did not reuse the damaged download.
    EXPECT_EQ(server->Requests("p1.wp").size(), 2u);
    EXPECT_EQ(Read("a"), std::string(5000, 'A'));
}

// An installed pack damaged on disk is found by its stored CRC-32s when the
// set is built, deleted, and the next update fetches its patches again.
TEST_F(UpdateRun, ADamagedInstalledPackIsDeletedAndFetchedAgain) {
    SetUpPacks();
    UseServer(TwoPatches());
    ASSERT_FALSE(Run()->error());
    const std::string pack = BF::ResourcesPack::GetPatchFile();
    int64_t at = 0;
    {
        // The inner block closes the archive before its file is rewritten below.
        BF::Archive merged(pack, 0);
        merged.InitDefault();
        ASSERT_TRUE(merged.Find("a"));
        at = merged.data_offset() + merged.Find("a")->offset + 10;
    }
    std::string bytes = packtest::ReadFile(pack);
    // Inverting the bits changes the byte whatever its value was; 0x41, for example, becomes 0xBE.
    // The length stays the same, so the table still fits.
    bytes[size_t(at)] = char(~bytes[size_t(at)]);
    packtest::WriteFile(pack, bytes);

    // Rebuilding the set is what checks the pack. Until then the damage on disk goes unnoticed.
    BF::ResourcesPack::InitUnite();
    EXPECT_FALSE(fs::exists(pack));
    EXPECT_EQ(Read("a"), "a0");
    EXPECT_TRUE(log.Contains("ResourcesPack: the pack " + pack + " is damaged (entry a: stored crc32"));
    server->ClearRequests();
    auto run = Run();
    EXPECT_FALSE(run->error()) << run->error().value_or("");
    // With the merged pack gone the set is back at 1.0.0, so the older patch is needed again too.
    EXPECT_EQ(server->Requests("p1.wp").size(), 1u);
    ExpectUpdated();
}

// A module refused out of the merged pack deletes that pack; one the full
// pack serves deletes nothing.
TEST_F(UpdateRun, ADamagedFileDeletesOnlyTheMergedPack) {
    SetUpPacks();
    UseServer(TwoPatches());
    ASSERT_FALSE(Run()->error());
    const std::string pack = BF::ResourcesPack::GetPatchFile();
    // Has to come before the call for a, which deletes the pack: c is served by the full pack, so
    // nothing is deleted and no path is returned.
    EXPECT_EQ(BF::ResourcesPack::DeleteDamagedPack("c", "refused"), std::nullopt);
    EXPECT_TRUE(fs::exists(pack));
    EXPECT_EQ(BF::ResourcesPack::DeleteDamagedPack("a", "refused"), pack);
    EXPECT_FALSE(fs::exists(pack));
    EXPECT_TRUE(
        log.Contains("ResourcesPack: a of the pack " + pack + " is damaged (refused), the pack is deleted!"));
}

TEST_F(UpdateRun, SurvivingUnzippedPatchIsReused) {
    SetUpPacks();
    UseServer(TwoPatches());
    // No run has worked in the update folder yet, so the test makes it before planting a file
    // there.
    fs::create_directories(Temp(""));
    // The name must carry the CRC-32 of the served zip, followed by .un, or the run would not take
    // the file for this patch.
    fs::copy_file(dir / "work/p2.awb", DownName("p2.zip", true) + ".un");
    // Any request for the zip would now fail the run, so a run without an error shows that the
    // planted file was used.
    server->SetFault("p2.zip", devserver::Fault::NotFound);
    auto run = Run();
    EXPECT_FALSE(run->error()) << run->error().value_or("");
    EXPECT_TRUE(server->Requests("p2.zip").empty());
    ExpectUpdated();
}

TEST_F(UpdateRun, CrcMismatchFailsAndDeletesTheDownload) {
    SetUpPacks();
    // A CRC-32 that the served file does not have. The transfer itself succeeds and only the
    // comparison after it fails.
    UseServer({{"1.0.1", "p1.wp", false, 12345u}});
    auto run = Run();
    ASSERT_TRUE(run->error());
    EXPECT_NE(run->error()->find("md5效验失败! httpcrc32:12345 realcrc32:" +
                                 std::to_string(CrcOfFile(dir / "server/p1.wp"))),
              std::string::npos);
    // The download is named by the CRC-32 from the info, so DownName, which uses the real one,
    // would look for the wrong file.
    EXPECT_FALSE(fs::exists(Temp("_p1_12345")));
    EXPECT_FALSE(fs::exists(BF::ResourcesPack::GetPatchFile()));
    EXPECT_TRUE(log.Contains("版本更新失败:"));
}

TEST_F(UpdateRun, DownloadErrorsEndTheRun) {
    SetUpPacks();
    UseServer(TwoPatches());
    // Only the second patch fails, and that alone ends the run with an error naming its version
    // and address.
    server->SetFault("p2.zip", devserver::Fault::ServerError);
    auto run = Run();
    ASSERT_TRUE(run->error());
    EXPECT_NE(run->error()->find("补丁:1.0.2:" + server->url("p2.zip") + " 下载失败! error:"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(DownName("p2.zip", true)));
    // The run stays in the step where it failed, so an error has to be looked for apart from the
    // step.
    EXPECT_EQ(run->CurrentStep(), Step::DownPatching);

    // A patch without an address.
    UseInfo(
        "programs={\"0\":{\"version\":\"1.0.0\",\"url\":\"x\"}}\n"
        "patchs=[{\"type\":\"\",\"version\":\"1.0.1\",\"url\":\"\",\"size\":1}]\n");
    auto noUrl = Run();
    ASSERT_TRUE(noUrl->error());
    EXPECT_EQ(*noUrl->error(), "补丁:1.0.1 下载路径没有配置!");
}

TEST_F(UpdateRun, FailedMergeLeavesThePack) {
    SetUpPacks();
    UseServer(TwoPatches());
    ASSERT_FALSE(Run()->error());
    // Kept as bytes, so the comparison at the end shows that the failed merge left the installed
    // pack exactly as it was.
    const std::string before = packtest::ReadFile(BF::ResourcesPack::GetPatchFile());
    packtest::WriteFile(dir / "server/p3.wp", std::string(200, '\x5A'));  // no archive
    // The crc of 0 lets the 200 bytes that are no archive through the download, so the failure
    // comes from the merge. It also makes the download's name _p3_0.
    UseServer({{"1.0.1", "p1.wp"}, {"1.0.2", "p2.zip", true}, {"1.0.3", "p3.wp", false, 0u}});
    auto run = Run();
    ASSERT_TRUE(run->error());
    // The patch that is no archive is named; it is no full disk.
    EXPECT_EQ(*run->error(), "merging the patches failed: patch:" + Temp("_p3_0") + " table unreadable!");
    EXPECT_EQ(packtest::ReadFile(BF::ResourcesPack::GetPatchFile()), before);
    EXPECT_EQ(Read("b"), "b2");
}

TEST_F(UpdateRun, DamagedZipFailsTheUnzip) {
    SetUpPacks();
    // Replaces the good zip before the info is built, so the size in the info is that of the
    // damaged file.
    packtest::WriteFile(dir / "server/p2.zip", std::string(300, '\x11'));
    UseServer({{"1.0.1", "p1.wp"}, {"1.0.2", "p2.zip", true, 0u}});
    auto run = Run();
    ASSERT_TRUE(run->error());
    EXPECT_EQ(*run->error(), "硬盘空间不足，安装补丁失败!请清理部分空间后再尝试!");
    EXPECT_EQ(run->CurrentStep(), Step::UnpackPatching);
    // A leftover .un would be taken by the next run as a finished unzip, so a failed one may leave
    // neither it nor its .temp file.
    EXPECT_FALSE(fs::exists(DownName("p2.zip", true) + ".un"));
    EXPECT_FALSE(fs::exists(DownName("p2.zip", true) + ".un.temp"));
    EXPECT_FALSE(fs::exists(BF::ResourcesPack::GetPatchFile()));
    EXPECT_EQ(Read("b"), "b0");
}

TEST_F(UpdateRun, ProgramVersionBranches) {
    SetUpPacks();
    const std::string apk = "program package bytes";
    Serve("app.apk", apk);
    const std::string md5 =
        BF::Md5::GetMd5(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(apk.data()), apk.size()));
    std::string upper = md5;
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold.
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));

    // The installed program is newer: no patch work at all.
    UseServer(TwoPatches(), "0.9.0");
    server->ClearRequests();
    auto newer = Run();
    EXPECT_FALSE(newer->error());
    EXPECT_TRUE(server->Requests().empty());
    EXPECT_TRUE(log.Contains("不需要更新!"));
    // The server's version is recorded even though the run has nothing to do.
    EXPECT_EQ(BF::ProgramConfig::ServerVersion(), BF::Version(0, 9, 0));

    // Older: the package is offered, downloaded and checked (MD5 in upper case).
    UseServer({}, "2.0.0", ",\"md5\":" + Json(upper));
    // Not started through Run(), which would consent at once and hide whether the step waits.
    auto run = VersionUpdate::Create<BF::VersionUpdate_Pack>("android");
    ASSERT_TRUE(FramesUntil([&] { return run->CurrentStep() == Step::ShowProgramUrl; }));
    EXPECT_EQ(run->program_down_url(), server->url("app.apk"));
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(run->CurrentStep(), Step::ShowProgramUrl);  // waits for consent
    run->isContinue = true;
    ASSERT_TRUE(FramesUntil([&] { return run->isDone(); }));
    EXPECT_FALSE(run->error()) << run->error().value_or("");
    ASSERT_FALSE(run->install_apk_file().empty());
    EXPECT_EQ(packtest::ReadFile(run->install_apk_file()), apk);
    EXPECT_EQ(run->currentsize(), int64_t(apk.size()));

    // A wrong MD5 deletes the package.
    UseServer({}, "2.0.0", ",\"md5\":\"0123\"");
    auto bad = Run();
    ASSERT_TRUE(bad->error());
    EXPECT_EQ(*bad->error(), "安装包 md5检测失败 下载md5:" + md5 + ",服务器上的md5:0123!");
    EXPECT_FALSE(fs::exists(Temp("0123.apk")));

    // An MD5 that would name a file outside the update folder is refused
    // before anything is written or deleted.
    const std::string outside = (fs::path(Temp("")).parent_path() / "outside.apk").string();
    packtest::WriteFile(outside, "keep");
    // JSON texts: the third is ..\outside.
    for (const char* evil : {"../outside", "a/b", R"(..\\outside)", "/abs"}) {
        server->ClearRequests();
        UseServer({}, "2.0.0", ",\"md5\":" + Json(evil));
        auto refused = Run();
        ASSERT_TRUE(refused->error()) << evil;
        EXPECT_EQ(*refused->error(),
                  "安装包:2.0.0:" + server->url("app.apk") + " 下载失败! error:bad file name")
            << evil;
        // The name is refused before the download starts, so the server is never asked for the
        // package.
        EXPECT_TRUE(server->Requests("app.apk").empty()) << evil;
    }
    EXPECT_EQ(packtest::ReadFile(outside), "keep");
    EXPECT_TRUE(log.Contains("gives no file name of the update folder, refused!"));

    // No entry for the channel.
    UseInfo("programs={\"7\":{\"version\":\"1.0.0\",\"url\":\"x\"}}\n");
    auto none = Run();
    ASSERT_TRUE(none->error());
    EXPECT_EQ(*none->error(), "查找不到对应的频道数据!android");
    UseInfo("agent=1\n");
    EXPECT_EQ(*Run()->error(), "查找不到对应的频道数据!android");
    // The entry is found this time but has no address, which is an error of its own even though
    // the program needs no update.
    UseInfo("programs={\"0\":{\"version\":\"1.0.0\",\"url\":\"\"}}\n");
    EXPECT_EQ(*Run()->error(), "补丁列表当中查找程序包失败!channel:android");

    // A null entry: the run ends done without a program or patch step.
    UseInfo(
        "programs={\"0\":null}\n"
        "patchs=[" +
        PatchJson({"1.0.1", "p1.wp"}) + "]\n");
    server->ClearRequests();
    // A null entry is not an error. The run ends in the listing step, and the patch on offer is
    // not fetched.
    auto nullEntry = Run();
    EXPECT_FALSE(nullEntry->error());
    EXPECT_EQ(nullEntry->CurrentStep(), Step::DownPathlisting);
    EXPECT_TRUE(server->Requests().empty());
    EXPECT_TRUE(log.Contains("programData == null"));
}

TEST_F(UpdateRun, OnDemandModesEndWithAnError) {
    UseInfo("assetType=Microend\n");
    auto run = Run();
    ASSERT_TRUE(run->error());
    EXPECT_TRUE(run->isDone());
    EXPECT_TRUE(log.Contains("版本更新失败:"));
}

TEST_F(UpdateRun, WithoutTheHopperTheRunEndsAtOnce) {
    // Without the instance no frame can move the run forward, so Create has to return it already
    // done and with its error set.
    BF::MagicThread::ReleaseInstance();
    auto run = VersionUpdate::Create<BF::VersionUpdate_Pack>("android");
    EXPECT_TRUE(run->isDone());
    EXPECT_EQ(run->error(), "MagicThread: no instance, the update cannot run");
    // Puts the instance back for what follows. The checks above do not stop the test, so this line
    // is reached even when they fail.
    BF::MagicThread::CreateInstance();
}

TEST_F(UpdateRun, SmartModeUpdatesTheFirstPack) {
    // Set before the run is created. The fixture's destructor turns it off again.
    VersionUpdate::onDemandStoreReady = true;
    packtest::MakeArchive(BF::ResourcesPack::microend_firstpack_file(),
                          {{"resoruce_config", "1.0.0"}, {"f", "f0"}});
    packtest::MakeArchive(dir / "server/f1.wp", {{"resoruce_config", "1.0.1"}, {"f", "f1"}});
    const std::string crc = std::to_string(CrcOfFile(dir / "server/f1.wp"));
    // The entry of type first is the one for this pack. The other has a higher version but an
    // address that leads nowhere, so the run would fail if it were picked.
    UseInfo(
        "assetType=Smart\nprograms={\"0\":{\"version\":\"1.0.0\",\"url\":\"x\"}}\n"
        "patchs=[{\"type\":\"first\",\"version\":\"1.0.1\",\"url\":" +
        Json(server->url("f1.wp")) + ",\"crc32\":" + crc +
        ",\"size\":10},{\"type\":\"\",\"version\":\"9.0\",\"url\":\"other\",\"size\":1}]\n");
    auto run = VersionUpdate::Create<BF::VersionUpdate_Smart>("android");
    ASSERT_TRUE(FramesUntil([&] {
        if (run->CurrentStep() == Step::DownPatching) run->isContinue = true;
        return run->isDone();
    }));
    EXPECT_FALSE(run->error()) << run->error().value_or("");
    const Entries merged = ReadArchiveEntries(BF::ResourcesPack::microend_firstpack_file());
    // The two entries of the patch and the crc32 entry added by the merge.
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0], (std::pair<std::string, std::string>{"resoruce_config", "1.0.1"}));
    EXPECT_EQ(merged[1], (std::pair<std::string, std::string>{"f", "f1"}));
}

TEST_F(UpdateRun, SmartFirstPackPrefersANewerBuiltInPack) {
    packtest::MakeArchive(dir / "package/assets/Microend.awb", {{"resoruce_config", "1.0.5"}});
    const std::string local = BF::ResourcesPack::microend_firstpack_file();
    packtest::MakeArchive(local, {{"resoruce_config", "1.0.0"}});
    auto run = VersionUpdate::Create<BF::VersionUpdate_Smart>("android");
    // Called directly, without a frame: the choice between the two packs is made in the call. Here
    // 1.0.5 in the package beats the local 1.0.0, and the local file is deleted.
    auto first = run->CreateFirstPack();
    EXPECT_EQ(first->key, "first");
    EXPECT_EQ(first->version(), BF::Version(1, 0, 5));
    EXPECT_FALSE(fs::exists(local));
    EXPECT_TRUE(log.Contains("安装包中的资源版本:1.0.5大于外部的资源包:1.0.0"));

    // A newer local pack is kept.
    packtest::MakeArchive(local, {{"resoruce_config", "1.1.0"}});
    EXPECT_EQ(run->CreateFirstPack()->version(), BF::Version(1, 1, 0));
    EXPECT_TRUE(fs::exists(local));
    EXPECT_EQ(run->CreateExpansionPack()->key, "expansion");
    // No expansion pack was made, so the object exists but has no version.
    EXPECT_FALSE(run->CreateExpansionPack()->version());
}

}  // namespace
