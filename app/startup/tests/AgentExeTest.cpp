// The desktop launcher's component end to end against the loopback server:
// the client folder updated, "Client.exe -R" started in it, the application
// asked to quit; a folder that no verified manifest covers starts nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "HttpServers.h"
#include "StartupFixture.h"
#include "app/startup/agent/AgentExe.h"
#include "core/console/ConsoleSelf.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/files/AppFolders.h"
#include "engine/files/BuiltinFiles.h"
#include "engine/loop/Application.h"
#include "engine/objects/SceneObject.h"
#include "engine/system/Screen.h"
#include "resources/transfer/Crc32.h"
#include "resources/transfer/HttpFactory.h"
#include "resources/update/UpdateManifest.h"

namespace {

namespace fs = std::filesystem;
using BF::AgentExe;
using BF::CheckUpdateByPC;

// The checksum runs over the raw bytes of the text. Publish uses it twice: for the client's entry
// in the file list, and over the list itself to get the version.
uint32_t CrcOf(std::string_view s) {
    BF::Crc32 c;
    c.Update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    return c.Value();
}

// A client that writes where it ran and what it was given; the record
// appears whole, as the client's last step, so a test that sees it knows the
// client is done with the folder.
const std::string kClient =
    "#!/bin/sh\npwd > \"$PWD/ran.tmp\"\nfor a in \"$@\"; do echo \"[$a]\" >> \"$PWD/ran.tmp\"; done\n"
    "mv \"$PWD/ran.tmp\" \"$PWD/ran.txt\"\n";

// Gives each test a folder of its own in the temp directory, named after the process, and a
// loopback server. The updater, the built-in files and the app folders are static services that
// get pointed there, so the destructor has to point each of them back.
class Agent : public startuptest::StartupTest {
protected:
    Agent() {
        dir = fs::temp_directory_path() / ("duru-agent-" + std::to_string(::getpid()));
        fs::create_directories(dir / "package/assets");
        engine::AppFolders::SetRoot(dir.string());
        std::string error;
        // A fresh key pair for each test: Publish signs with the private half and the updater is
        // told to trust the public half, so a manifest signed with another key does not verify
        // here.
        key = *rt::ModuleSignature::NewPrivateKey(error);
        CheckUpdateByPC::trustedKey = *rt::ModuleSignature::PublicKeyOf(key, error);
        CheckUpdateByPC::SetDataPath((dir / "client/").string());
        BF::HttpFactory::SetDefaults();
        // The way to the current build takes two hops: the packaged version.json gives the address
        // of names.txt, and names.txt holds the address of B1. Taking names.txt away is therefore
        // enough to hide which build is current.
        Write(dir / "package/assets/version.json", "{\"url\": \"" + server.url("names.txt") + "\"}");
        engine::BuiltinFiles::UseFolder((dir / "package").string());
        server.Put("names.txt", server.url("B1"));
    }
    // The singletons are released first and one more frame runs while the folders and the key are
    // still the test's own. Only then are the static settings put back and the folder deleted, so
    // that no later test sees them.
    ~Agent() override {
        BF::ConsoleSelf::ReleaseInstance();
        BF::TimerMgrObj::ReleaseInstance();
        Frame();
        CheckUpdateByPC::trustedKey = rt::ModuleSignature::BuildKey();
        CheckUpdateByPC::SetDataPath("");
        engine::BuiltinFiles::Clear();
        engine::AppFolders::SetRoot("");
        engine::Screen::Reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static void Write(const fs::path& p, std::string_view text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // Puts one build on the server whose parts must agree: the client file, a list line with name,
    // size and checksum separated by tabs, a version that is the checksum of that list, and a
    // signed manifest with the client's SHA-256. Changing the client's text changes all of them.
    void Publish(const std::string& client, bool signedManifest = true) {
        server.Put("B1_dw/Client.exe.dw", client);
        const std::string list = "Client.exe\t" + std::to_string(client.size()) + "\t" + std::to_string(CrcOf(client)) + "\n";
        server.Put("B1/filelist.txt", list);
        server.Put("B1/version.txt", std::to_string(CrcOf(list)));
        // The hash function reads a file, so the client is written to a scratch file first,
        // outside the client folder, which the updater must fill by itself.
        Write(dir / "scratch", client);
        BF::UpdateManifest m;
        m.entries["Client.exe"] = {*BF::UpdateManifest::Sha256OfFile((dir / "scratch").string()), int64_t(client.size())};
        const std::string text = m.ToText();
        std::string error;
        auto bytes = rt::ModuleSignature::Sign(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), key, error);
        // With signedManifest false the manifest can still be downloaded but does not verify, so
        // the test covers a bad signature and not a missing file.
        server.Put("B1/manifest.sig", signedManifest ? std::string(bytes->begin(), bytes->end()) : "garbage");
    }
    // A new player after the launcher quit the last one.
    void Restart() {
        // The old player goes before the new one is made, and the quit flag is cleared because a
        // launcher that started its client has set it. The record of the last run is removed as
        // well: Ran waits only until the file exists and would otherwise read the old one.
        player.reset();
        engine::detail::ClearQuit();
        player = std::make_unique<engine::Player>(clock);
        std::error_code ec;
        fs::remove(dir / "client/ran.txt", ec);
    }
    // Steps frames until the component reports a result in lastStart, at most 2000 of them: 40 s
    // on the test's clock. The sleep of 1 ms in each round gives the real transfers time to move
    // on. On a timeout lastStart is still empty, which the callers' checks report. The console
    // state is read before the first frame, so it shows what creation alone did.
    AgentExe* Launch(bool* consoleOn = nullptr) {
        auto* a = engine::SceneObject::Create("Agent")->AddComponent<AgentExe>();
        if (consoleOn) *consoleOn = BF::ConsoleSelf::GetEnabled();
        for (int i = 0; i < 2000 && a->lastStart.empty(); ++i) {
            Frame(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return a;
    }
    // The client is a separate process, so its record is awaited in real time, up to 300 times 10
    // ms, or 3 s. If it never appears the result is an empty string.
    std::string Ran() {
        const fs::path f = dir / "client/ran.txt";
        for (int i = 0; i < 300 && !fs::exists(f); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::ifstream in(f);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir;
    testsupport::DevServer server;
    rt::ModuleSignature::PrivateKey key{};
};

TEST_F(Agent, UpdatesTheClientFolderThenStartsTheClientThereWithR) {
    Publish(kClient);
    bool consoleOn = false;
    AgentExe* a = Launch(&consoleOn);
    EXPECT_TRUE(consoleOn) << "made and enabled on creation";
    ASSERT_EQ(a->lastStart, "started " + (dir / "client/Client.exe").string());
    // The first line is the working folder and each argument has a line in brackets, so this also
    // shows that -R was the one argument given.
    EXPECT_EQ(Ran(), (dir / "client").string() + "\n[-R]\n");
    EXPECT_FALSE(engine::Application::isPlaying()) << "the launcher quits once the client runs";
    EXPECT_EQ(engine::Screen::width(), 1334);
    EXPECT_FALSE(engine::Screen::fullScreen());
}

TEST_F(Agent, NothingPendingStillStartsTheVerifiedClient) {
    Publish(kClient);
    Launch();
    // Waits until the first client is done; otherwise it could write its record after Restart has
    // removed it, and the second run would seem to have started.
    Ran();
    Restart();
    AgentExe* again = Launch();
    EXPECT_NE(again->lastStart.find("started"), std::string::npos) << again->lastStart;
    EXPECT_EQ(Ran(), (dir / "client").string() + "\n[-R]\n");
}

TEST_F(Agent, AClientFolderWithoutAVerifiedManifestStartsNothing) {
    Publish(kClient, false);
    AgentExe* a = Launch();
    EXPECT_NE(a->lastStart.find("not started: the client folder has no verified manifest"), std::string::npos)
        << a->lastStart;
    EXPECT_FALSE(fs::exists(dir / "client/ran.txt"));
    EXPECT_TRUE(engine::Application::isPlaying());
    // A client changed after it was verified starts nothing either (here the
    // server cannot say which build is current, so nothing heals it).
    Publish(kClient);
    // Runs in the same player as the first launch: that one started nothing and so did not quit.
    AgentExe* b = Launch();
    ASSERT_NE(b->lastStart.find("started"), std::string::npos) << b->lastStart;
    Ran();
    Restart();
    // Only the file changes. The manifest in the client folder still holds the hash of the
    // published client, so the two no longer match.
    Write(dir / "client/Client.exe", "#!/bin/sh\necho tampered\n");
    server.server().SetFault("names.txt", devserver::Fault::NotFound);
    AgentExe* c = Launch();
    EXPECT_NE(c->lastStart.find("does not match its manifest"), std::string::npos) << c->lastStart;
}

}  // namespace
