// The demo in the on-demand mode end to end: a package without its full
// pack, the server info from the loopback update server, and the store's
// files from loopback nginx (ranged downloads) in a store folder written
// from the demo's pack contents.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "HttpServers.h"
#include "LauncherRun.h"
#include "Watchdog.h"
#include "devserver/UpdateServer.h"
#include "resources/packs/MicroendStoreWriter.h"
#include "resources/packs/PackBuilder.h"

namespace fs = std::filesystem;

namespace {

using e2e::InOrder;
using e2e::Outcome;
using e2e::RunLauncher;
using e2e::WriteFile;

class Microend : public ::testing::Test {
protected:
    Microend() {
        fs::copy(DURU_DEMO_SERVED, dir / "served", fs::copy_options::recursive);
        fs::copy(DURU_DEMO_PACKAGE, dir / "package", fs::copy_options::recursive);
        fs::remove(dir / "package/assets/Data.awb");  // every resource file comes from the store
        // The built-in on-demand pack marks the build as one that may fetch on demand.
        WriteFile(dir / "microend/resoruce_config",
                  e2e::ReadFile(fs::path(DURU_DEMO_PACK_STAGE) / "resoruce_config"));
        BF::PackBuilder::PackFolder((dir / "microend").string(),
                                    (dir / "package/assets/Microend.awb").string());
    }
    void Serve() {
        nginx = std::make_unique<testsupport::Nginx>();
        storeList =
            BF::MicroendStoreWriter::Write(DURU_DEMO_PACK_STAGE, storeDir(),
                                           [](const std::string& name) { return !name.starts_with("AB/"); });
        devserver::Options options;
        options.root = (dir / "served").string();
        server = std::make_unique<devserver::UpdateServer>(options);
        ASSERT_TRUE(server->Start());
        // The served info without patches, in the on-demand mode, pointing at the store.
        std::string info = e2e::ReadFile(dir / "served/ABServerInfo.txt"), kept;
        size_t at = 0;
        while (at < info.size()) {
            size_t end = info.find('\n', at);
            if (end == std::string::npos) end = info.size();
            const std::string line = info.substr(at, end - at);
            if (!line.starts_with("patchs=")) kept += line + "\n";
            at = end + 1;
        }
        kept += "patchs=[]\nassetType=Microend\nmicroend_url=" + nginx->url("store/") +
                "\nupdate_url_prefix=" + server->url() + "\n";
        WriteFile(dir / "served/ABServerInfo.txt", kept);
        WriteFile(dir / "root/persistent/LoginURL.txt", server->url() + "ABServerInfo.txt\n");
    }
    std::string storeDir() const { return nginx->root() + "/www/store"; }
    Outcome Launch(std::vector<std::string> more = {}) {
        std::vector<std::string> args{"--root",       (dir / "root").string(),
                                      "--package",    (dir / "package").string(),
                                      "--time-limit", "60",
                                      "--goal",       "hot"};
        args.insert(args.end(), more.begin(), more.end());
        return RunLauncher(std::move(args));
    }
    size_t Fetched(const std::string& name) { return nginx->Requests("store/" + name).size(); }
    // Store files nginx has answered so far (its access log: "uri|range|status").
    size_t FilesServed() {
        size_t n = 0;
        const std::string log = e2e::ReadFile(nginx->root() + "/access.log");
        size_t at = 0;
        while (at < log.size()) {
            size_t end = log.find('\n', at);
            if (end == std::string::npos) end = log.size();
            const std::string uri = log.substr(at, log.find('|', at) - at);
            if (uri.starts_with("/store/") && uri != "/store/version.txt" &&
                !uri.starts_with("/store/filelist"))
                ++n;
            at = end + 1;
        }
        return n;
    }

    e2e::TempDir temp;
    const fs::path dir = temp.path();
    std::unique_ptr<testsupport::Nginx> nginx;
    BF::FileList storeList;  // the served store's list
    std::unique_ptr<devserver::UpdateServer> server;
    testsupport::Watchdog watchdog{std::chrono::seconds(240), "on-demand end-to-end run"};
};

TEST_F(Microend, ColdStartFetchesTheNeededFilesThenTheSceneBundleAndASecondRunNothing) {
    if (!testsupport::Nginx::Binary()) GTEST_SKIP() << "nginx is not installed";
    Serve();
    const Outcome first = Launch();
    ASSERT_EQ(first.code, 0) << first.out;
    EXPECT_TRUE(InOrder(first.out, {"stage ServerInfo", "stage Microend", "OK: the hot code is running"}))
        << first.out;
    // Start-up files: the data and the root files, compressed.
    EXPECT_EQ(Fetched("zip/Data/Logic.dll"), 1u);
    EXPECT_EQ(Fetched("zip/allassets"), 1u);
    // The main scene's bundle on demand, plain; bundles no one opened stay on the server.
    EXPECT_EQ(Fetched("AB/levels/main.ab"), 1u);
    EXPECT_EQ(Fetched("AB/levels/map.ab"), 0u);
    const fs::path store = dir / "root/persistent/Microend";
    EXPECT_TRUE(fs::exists(store / "AB/levels/main.ab"));
    EXPECT_TRUE(fs::exists(store / "current_filelist.txt"));

    const size_t before = FilesServed();
    // The second run also asks the in-game version check: nothing changed on the server.
    const Outcome second = Launch({"--goal", "check:Null"});
    ASSERT_EQ(second.code, 0) << second.out;
    EXPECT_TRUE(InOrder(second.out, {"OK: the hot code is running", "goal: the version check runs",
                                     "OK: the version check answered Null"}))
        << second.out;
    EXPECT_EQ(Fetched("version.txt"), 3u);  // also waits for nginx to log the second run
    EXPECT_EQ(FilesServed(), before) << "the second run downloaded files again";
}

TEST_F(Microend, AfterAServerChangeTheVersionCheckAnswersResources) {
    if (!testsupport::Nginx::Binary()) GTEST_SKIP() << "nginx is not installed";
    Serve();
    const fs::path ready = dir / "changed", hotShot = dir / "hot.png";
    e2e::WritePrivate(dir / "player.txt", "waitfile " + ready.string() + " 90\n");
    auto launched = std::async(std::launch::async, [&] {
        return Launch({"--screenshot", hotShot.string(), "--script", (dir / "player.txt").string(), "--goal",
                       "check:Resources"});
    });
    // The server changes once the game runs: a new file, so a new list and version text.
    for (int i = 0; i < 900 && !fs::exists(hotShot); ++i)
        if (launched.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) break;
    ASSERT_TRUE(fs::exists(hotShot)) << launched.get().out;
    const std::string oldVersion = e2e::ReadFile(storeDir() + "/version.txt");
    BF::MicroendStoreWriter::WriteFile(storeDir(), "Data/added.txt", "added after the start", false,
                                       storeList);
    BF::MicroendStoreWriter::WriteList(storeDir(), storeList);
    ASSERT_NE(e2e::ReadFile(storeDir() + "/version.txt"), oldVersion);
    WriteFile(ready, "changed");
    const Outcome run = launched.get();
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_TRUE(InOrder(run.out, {"OK: the hot code is running", "goal: the version check runs",
                                  "OK: the version check answered Resources"}))
        << run.out;
    EXPECT_EQ(Fetched("version.txt"), 2u);  // the start-up's and the check's
    // The check only asks: the new file is fetched on a later start, not now.
    EXPECT_EQ(Fetched("Data/added.txt"), 0u);
}

}  // namespace
