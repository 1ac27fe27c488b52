// The demo's start-up end to end: the launcher as its own process, from an
// empty application root, against a loopback update server serving a copy
// of the demo's served folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LauncherRun.h"
#include "Watchdog.h"
#include "devserver/UpdateServer.h"

namespace fs = std::filesystem;

namespace {

using e2e::InOrder;
using e2e::LogFile;
using e2e::Outcome;
using e2e::RunLauncher;
using e2e::WriteFile;

// The launcher's own limit; the watchdog only guards against a launcher that
// does not keep it.
constexpr const char* kTimeLimit = "60";

class ColdStart : public ::testing::Test {
protected:
    ColdStart() { fs::copy(DURU_DEMO_SERVED, dir / "served", fs::copy_options::recursive); }
    ~ColdStart() override { server.reset(); }
    // Serves the copy and points its server info and the root's address file at it.
    void Serve() {
        devserver::Options options;
        options.root = (dir / "served").string();
        server = std::make_unique<devserver::UpdateServer>(options);
        ASSERT_TRUE(server->Start());
        WriteFile(dir / "served/ABServerInfo.txt", "update_url_prefix=" + server->url() + "\n", true);
        PointAt(server->url());
    }
    void PointAt(const std::string& url) {
        WriteFile(dir / "root/persistent/LoginURL.txt", url + "ABServerInfo.txt\n");
    }
    void Fault(const std::string& path, devserver::Fault fault, int64_t bytes = 0) {
        server->SetFault(path, fault, bytes);
    }
    Outcome Launch() { return RunLauncher({"--root", (dir / "root").string(), "--time-limit", kTimeLimit}); }
    Outcome LaunchToAppInit() {
        return RunLauncher(
            {"--root", (dir / "root").string(), "--time-limit", kTimeLimit, "--goal", "app-init"});
    }
    size_t Requests(const std::string& path) { return server->Requests(path).size(); }

    e2e::TempDir temp;
    const fs::path dir = temp.path();
    std::unique_ptr<devserver::UpdateServer> server;
    testsupport::Watchdog watchdog{std::chrono::seconds(240), "end-to-end run"};
};

TEST_F(ColdStart, UpdatesFromAnEmptyRootAndRunsTheHotCodeThenStartsAgainWithoutDownloads) {
    Serve();
    const Outcome first = Launch();
    ASSERT_EQ(first.code, 0) << first.out;
    EXPECT_TRUE(InOrder(
        first.out, {"stage ServerInfo", "stage UpdateModule", "stage ResourceUpdate", "stage AssetTables",
                    "stage SceneLoad", "stage WaitApp", "stage WaitUI",
                    "hot code: TQ.START.Init: the hot code is running (Logic.dll patch 1.0.1)",
                    "stage WaitLoginPanel", "stage times:", "OK: the hot code is running (cold start "}));
    EXPECT_EQ(first.out.find("Logic.dll built-in"), std::string::npos) << first.out;
    // Server info, update module and patch came from the server.
    EXPECT_EQ(Requests("ABServerInfo.txt"), 1u);
    EXPECT_EQ(Requests("HotUpdate.dll"), 1u);
    EXPECT_EQ(Requests("patches/p1.wp"), 1u);
    const fs::path persistent = dir / "root/persistent";
    EXPECT_TRUE(fs::exists(persistent / "ABServerInfo.txt"));
    EXPECT_TRUE(fs::exists(persistent / "patchs.awb"));
    ASSERT_TRUE(fs::exists(persistent / "d"));
    EXPECT_EQ(std::distance(fs::directory_iterator(persistent / "d"), fs::directory_iterator()), 1);

    const std::string log = LogFile(dir / "root");
    EXPECT_TRUE(InOrder(
        log, {"资源检测完成!", "初始化热更类!TQ.START",
              "TQ.START.Init: the hot code is running (Logic.dll patch 1.0.1)", "OnApplicationQuit"}));
    EXPECT_EQ(log.find(" Exception:"), std::string::npos) << log;

    // The second start finds its module and the merged patch current.
    server->ClearRequests();
    const Outcome second = Launch();
    ASSERT_EQ(second.code, 0) << second.out;
    EXPECT_EQ(Requests("ABServerInfo.txt"), 1u);
    EXPECT_EQ(Requests("HotUpdate.dll"), 0u);
    EXPECT_EQ(Requests("patches/p1.wp"), 0u);
    EXPECT_TRUE(InOrder(LogFile(dir / "root"),
                        {"初始化热更类!TQ.START", "(Logic.dll patch 1.0.1)", "OnApplicationQuit"}));
}

// The UI root's dialog panel arrives, so App.Init goes on to the logic type.
TEST_F(ColdStart, AppInitEndsWithTheDialogPanelAndRunsTheLogicTypesInit) {
    Serve();
    const Outcome run = LaunchToAppInit();
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_TRUE(InOrder(run.out, {"stage WaitUI", "OK: App.Init ended"})) << run.out;
    const std::string log = LogFile(dir / "root");
    EXPECT_TRUE(InOrder(log, {"TQ.START.Init", "TQ.GameLogic.Init: the game logic starts"})) << log;
    EXPECT_EQ(log.find("no dialog panel"), std::string::npos) << log;
}

// Goals in a row: each reached in turn, the screenshot taken at its own goal;
// two screenshots for one goal are refused before anything runs.
TEST_F(ColdStart, GoalsAreReachedInOrderEachWithItsScreenshot) {
    Serve();
    const fs::path shot = dir / "app-init.png";
    const Outcome run = RunLauncher({"--root", (dir / "root").string(), "--time-limit", kTimeLimit, "--goal",
                                     "hot", "--goal", "app-init", "--screenshot", shot.string()});
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_TRUE(InOrder(run.out, {"goal 1 of 2: OK: the hot code is running", "screenshot " + shot.string(),
                                  "OK: App.Init ended"}))
        << run.out;
    EXPECT_TRUE(fs::exists(shot));
    const Outcome twice = RunLauncher({"--root", (dir / "root").string(), "--goal", "hot", "--screenshot",
                                       "a.png", "--screenshot", "b.png"});
    EXPECT_EQ(twice.code, 2) << twice.out;
    EXPECT_NE(twice.out.find("once per goal"), std::string::npos) << twice.out;
}

// A goal with a value waits for its member to equal it; a run whose time
// runs out first says what it waited for and what it read last. A value goal
// without a name or with an oversized value is refused before anything runs.
TEST_F(ColdStart, AValueGoalNotMetEndsAtTheTimeLimitWithWhatItRead) {
    Serve();
    const Outcome run =
        RunLauncher({"--root", (dir / "root").string(), "--time-limit", "15", "--goal", "app-init", "--goal",
                     "logic:chatCount=0", "--goal", "logic:chatCount=1"});
    EXPECT_EQ(run.code, 5) << run.out;
    EXPECT_TRUE(InOrder(
        run.out, {"OK: App.Init ended", "OK: logic.chatCount is 0", "FAILED: the time limit of 15.0 s passed",
                  "before logic.chatCount was \"1\" (it read \"0\")"}))
        << run.out;
    for (const std::string& goal : {std::string("logic:=1"), "logic:chatCount=" + std::string(5000, '1')}) {
        const Outcome bad = RunLauncher({"--root", (dir / "root").string(), "--goal", goal});
        EXPECT_EQ(bad.code, 2) << bad.out;
    }
}

TEST_F(ColdStart, UnreachableServerEndsAtTheServerInfoBox) {
    {
        // A port that had a server a moment ago: nothing answers there now.
        devserver::Options options;
        options.root = (dir / "served").string();
        devserver::UpdateServer gone(options);
        ASSERT_TRUE(gone.Start());
        PointAt(gone.url());
    }
    const Outcome run = Launch();
    EXPECT_EQ(run.code, 3) << run.out;
    EXPECT_TRUE(InOrder(
        run.out,
        {"stage ServerInfo", "box ", "FAILED: a message box shows at stage ServerInfo",
         "; reason: the server info could not be downloaded from " + std::string("http://"), "(3 tries): "}));
    EXPECT_FALSE(fs::exists(dir / "root/persistent/ABServerInfo.txt"));
}

// Texts of the server info reach the terminal with their control
// characters spelled out: a box title cannot clear the screen or start an
// escape sequence (C0 ESC or the C1 CSI).
TEST_F(ColdStart, ServerTextsArePrintedWithoutControlCharacters) {
    Serve();
    WriteFile(dir / "served/ABServerInfo.txt",
              "errorTitle=\x1b[2JWiped\xc2\x9b"
              "31m\n",
              true);
    Fault("HotUpdate.dll", devserver::Fault::NotFound);
    const Outcome run = Launch();
    EXPECT_EQ(run.code, 3) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("\xc2\x9b"), std::string::npos) << run.out;
    EXPECT_TRUE(
        InOrder(run.out, {"box \"\\x1B[2JWiped\\u009B31m\"",
                          "FAILED: a message box shows at stage UpdateModule: \"\\x1B[2JWiped\\u009B31m\""}));
}

// A failing download ends the run at its own stage's box; nothing of the
// hot code runs. Damaged bytes of the update module are fetched three times
// before the box.
TEST_F(ColdStart, ServerFaultsEndAtTheBoxOfTheirStage) {
    struct Case {
        const char* path;
        devserver::Fault fault;
        const char* stage;
        size_t requests;     // 0: at least one
        const char* reason;  // a part of the verdict's reason
    };
    const Case cases[] = {
        {"ABServerInfo.txt", devserver::Fault::ServerError, "ServerInfo", 3,
         "(3 tries): HTTP/1.1 500 Internal Server Error"},
        {"HotUpdate.dll", devserver::Fault::WrongBytes, "UpdateModule", 3, "the update module's MD5 is "},
        {"HotUpdate.dll", devserver::Fault::NotFound, "UpdateModule", 1,
         "could not be downloaded: HTTP/1.1 404 Not Found"},
        {"patches/p1.wp", devserver::Fault::WrongBytes, "ResourceUpdate", 0, "md5效验失败! httpcrc32:"},
    };
    Serve();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + devserver::FaultName(c.fault));
        fs::remove_all(dir / "root/persistent/d");
        fs::remove_all(dir / "root/cache");
        server->ClearFaults();
        server->ClearRequests();
        Fault(c.path, c.fault, 100);
        const Outcome run = Launch();
        EXPECT_EQ(run.code, 3) << run.out;
        EXPECT_TRUE(InOrder(run.out, {"box ", std::string("FAILED: a message box shows at stage ") + c.stage,
                                      "; reason: ", c.reason}));
        EXPECT_EQ(run.out.find("hot code:"), std::string::npos) << run.out;
        if (c.requests)
            EXPECT_EQ(Requests(c.path), c.requests);
        else
            EXPECT_GE(Requests(c.path), 1u);
    }
}

// Inverts one byte of a file in place.
void FlipByte(const fs::path& file, uint64_t at) {
    std::string bytes = e2e::ReadFile(file);
    ASSERT_LT(at, bytes.size());
    bytes[at] = char(~bytes[at]);
    WriteFile(file, bytes);
}

// One flipped byte inside "Data/Logic.dll" of the installed merged pack
// (it is most of the pack): the pack's stored CRC-32s find it when the next
// start opens the pack, which is deleted, and the patch is fetched again.
TEST_F(ColdStart, ADamagedInstalledPackIsFetchedAgainAtTheNextStart) {
    Serve();
    ASSERT_EQ(Launch().code, 0);
    const fs::path pack = dir / "root/persistent/patchs.awb";
    FlipByte(pack, fs::file_size(pack) / 2);
    server->ClearRequests();
    const Outcome run = Launch();
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(Requests("patches/p1.wp"), 1u);
    EXPECT_TRUE(InOrder(run.out, {"(Logic.dll patch 1.0.1)", "OK: the hot code is running"}));
    EXPECT_TRUE(
        InOrder(LogFile(dir / "root"), {"ResourcesPack: the pack ", "is damaged (entry Data/Logic.dll"}));
}

// A damaged patch served once without a CRC-32 is merged, and its module is
// refused: the start-up ends at the error box with that reason (not at the
// time limit), the merged pack is deleted, and once the server serves the
// patch whole the next start installs it.
TEST_F(ColdStart, ARefusedLogicModuleEndsAtTheBoxAndTheNextStartHeals) {
    std::string info = e2e::ReadFile(dir / "served/ABServerInfo.txt");
    const size_t crc = info.find("\"crc32\":");
    ASSERT_NE(crc, std::string::npos);
    info.replace(crc, info.find(',', crc) - crc, "\"crc32\":0");
    WriteFile(dir / "served/ABServerInfo.txt", info);
    Serve();
    Fault("patches/p1.wp", devserver::Fault::WrongBytes,
          int64_t(fs::file_size(dir / "served/patches/p1.wp") / 2));
    const Outcome first = Launch();
    EXPECT_EQ(first.code, 3) << first.out;
    EXPECT_TRUE(InOrder(first.out, {"box ", "reason: Data/Logic.dll: module 0 was refused",
                                    "the damaged pack ", "FAILED: a message box shows at stage ",
                                    "; reason: Data/Logic.dll: module 0 was refused"}))
        << first.out;
    EXPECT_EQ(first.out.find("hot code:"), std::string::npos) << first.out;
    EXPECT_FALSE(fs::exists(dir / "root/persistent/patchs.awb"));

    server->ClearFaults();
    server->ClearRequests();
    const Outcome second = Launch();
    ASSERT_EQ(second.code, 0) << second.out;
    EXPECT_EQ(Requests("patches/p1.wp"), 1u);
    EXPECT_TRUE(InOrder(second.out, {"(Logic.dll patch 1.0.1)", "OK: the hot code is running"}));
}

// A cut patch download ends at the box with the downloader's reason, keeps
// what it fetched, and the next start asks only for the rest.
TEST_F(ColdStart, ACutPatchDownloadResumesAtTheNextStart) {
    Serve();
    const int64_t cut = int64_t(fs::file_size(dir / "served/patches/p1.wp") / 2);
    server->SetFault("patches/p1.wp", devserver::Fault::CutAfter, cut, 1);
    const Outcome first = Launch();
    EXPECT_EQ(first.code, 3) << first.out;
    EXPECT_TRUE(InOrder(first.out, {"reason: ", "patches/p1.wp 下载失败! error:",
                                    "FAILED: a message box shows at stage ResourceUpdate", "; reason: "}))
        << first.out;
    server->ClearRequests();
    const Outcome second = Launch();
    ASSERT_EQ(second.code, 0) << second.out;
    const auto asked = server->Requests("patches/p1.wp");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Header("Range"), "bytes=" + std::to_string(cut) + "-");
}

// A patch entry with a bad number is skipped alone and the launcher says so;
// the good entry still updates the game.
TEST_F(ColdStart, ABadPatchEntryIsSkippedAndSaid) {
    WriteFile(dir / "served/ABServerInfo.txt",
              R"(patchs=[{"type":"","version":"1.0.2","url":"patches/p2.wp","crc32":1,"size":3000000000}])"
              "\n",
              true);
    Serve();
    const Outcome run = Launch();
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_TRUE(
        InOrder(run.out, {"note: updates skipped for a bad server info: 1 patch entry left out; patchs[0] "
                          "url:patches/p2.wp version:1.0.2: \"size\" is not a number of its range",
                          "(Logic.dll patch 1.0.1)", "OK: the hot code is running"}))
        << run.out;
}

}  // namespace

// One launcher per application root: a second one waits for the root's lock
// up to 5 s, then ends with code 9 and one line, touching nothing of the
// first one's (its log stays).
TEST_F(ColdStart, ALockedRootIsRefusedAfterFiveSecondsAndKeepsTheOtherRunsLog) {
    WriteFile(dir / "root/cache/Logger2026-1-1-0-0-0.log", "the other run's log");
    const int fd = ::open((dir / "root").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const auto begin = std::chrono::steady_clock::now();
    const Outcome run = Launch();
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    ::close(fd);
    EXPECT_EQ(run.code, 9) << run.out;
    EXPECT_GE(waited, 4.9);
    EXPECT_NE(run.out.find("duru_launcher: another launcher is running on the application root " +
                           (dir / "root").string() + " (waited 5.0 s for it); not started\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("stage "), std::string::npos) << run.out;
    EXPECT_EQ(e2e::ReadFile(dir / "root/cache/Logger2026-1-1-0-0-0.log"), "the other run's log");
}

// Two launchers started at once on one root: the second waits for the first
// (or, on a very slow machine, gives up after 5 s with its line); neither
// ends at a box because of the other.
TEST_F(ColdStart, TwoLaunchersAtOnceOnOneRootDoNotGetInEachOthersWay) {
    Serve();
    Outcome a, b;
    std::thread other([&] { b = Launch(); });
    a = Launch();
    other.join();
    for (const Outcome* o : {&a, &b}) {
        EXPECT_TRUE(o->code == 0 || o->code == 9) << o->out;
        if (o->code == 9) {
            EXPECT_NE(o->out.find("another launcher is running"), std::string::npos) << o->out;
        }
    }
    EXPECT_TRUE(a.code == 0 || b.code == 0) << a.out << "\n---\n" << b.out;
    EXPECT_EQ(e2e::LogFiles(dir / "root").size(), 1u);
}
