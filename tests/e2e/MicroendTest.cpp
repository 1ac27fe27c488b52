// The demo in the on-demand mode end to end: a package without its full
// pack, the server info from the loopback update server, and the store's
// files from loopback nginx (ranged downloads) in a store folder written
// from the demo's pack contents.
#include <gtest/gtest.h>

#include <filesystem>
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
        BF::MicroendStoreWriter::Write(DURU_DEMO_PACK_STAGE, nginx->root() + "/www/store",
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
    Outcome Launch() {
        return RunLauncher({"--root", (dir / "root").string(), "--package", (dir / "package").string(),
                            "--time-limit", "60", "--goal", "hot"});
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
    const Outcome second = Launch();
    ASSERT_EQ(second.code, 0) << second.out;
    EXPECT_EQ(Fetched("version.txt"), 2u);  // also waits for nginx to log the second run
    EXPECT_EQ(FilesServed(), before) << "the second run downloaded files again";
}

}  // namespace
