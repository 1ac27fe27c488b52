#pragma once
// Shared pieces of the update tests: a fake built-in "program_config" behind
// the base layer's file slot, and server-info texts.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "PackFixture.h"
#include "Watchdog.h"
#include "core/threads/MagicThread.h"
#include "devserver/UpdateServer.h"
#include "engine/files/AppFolders.h"
#include "engine/files/BuiltinFiles.h"
#include "engine/log/EngineLog.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "resources/packs/ResourcesPack.h"
#include "resources/packs/ResourcesPath.h"
#include "resources/packs/StreamingAssetLoad.h"
#include "resources/transfer/HttpFactory.h"

#include "app/host/ProgramConfig.h"
#include "core/util/ResourceFiles.h"
#include "resources/update/ABServerInfo.h"
#include "runtime/Stream.h"

namespace updatetest {

// The built-in "program_config" the slot serves; none: the file is missing.
inline std::optional<std::string>& ProgramConfigText() {
    static std::optional<std::string> text;
    return text;
}

inline rt::Ref<rt::Stream> FakeBuiltin(const std::string& file) {
    if (file != BF::ProgramConfig::filename || !ProgramConfigText()) return nullptr;
    const std::string& t = *ProgramConfigText();
    return rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(t.data()), t.size()));
}

// Installs the fake for the scope and gives the program configuration `text`.
class ProgramConfigScope {
public:
    explicit ProgramConfigScope(std::optional<std::string> text) {
        ProgramConfigText() = std::move(text);
        BF::ResourceFiles::Slots slots = BF::ResourceFiles::Current();
        previous_ = slots;
        slots.streamingAssetGetFile = &FakeBuiltin;
        BF::ResourceFiles::Install(slots);
        BF::ProgramConfig::Reset();
    }
    ~ProgramConfigScope() {
        BF::ResourceFiles::Install(previous_);
        BF::ProgramConfig::Reset();
        ProgramConfigText().reset();
    }

private:
    BF::ResourceFiles::Slots previous_;
};

inline std::vector<uint8_t> Bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A server-info file: the ignored first line, the default language, the body.
inline std::vector<uint8_t> InfoFile(std::string_view body, int defaultLang = 40) {
    return Bytes("server info\n" + std::to_string(defaultLang) + "\n" + std::string(body));
}

// A player on a manual clock with the thread hopper, application folders in
// a temporary folder, and the loopback update server over dir/"server".
class FlowTest : public ::testing::Test {
protected:
    FlowTest() : config("1.0.0\nandroid\n") {
        engine::EngineLog::SetConsole(false);
        engine::AppFolders::SetRoot(dir.path());
        engine::BuiltinFiles::UseFolder(dir / "package");
        ResourcesPath::Reset();
        BF::StreamingAssetLoad::Release();
        BF::HttpFactory::SetDefaults();
        player = std::make_unique<engine::Player>(clock);
        BF::MagicThread::CreateInstance();
        std::filesystem::create_directories(dir / "server");
        devserver::Options options;
        options.root = dir / "server";
        options.stallSeconds = 5;
        server = std::make_unique<devserver::UpdateServer>(options);
        EXPECT_TRUE(server->Start());
    }
    ~FlowTest() override {
        server.reset();
        BF::MagicThread::ReleaseInstance();
        Frame();
        player.reset();
        BF::ABServerInfo::SetCurrent(nullptr);
        packtest::ResetResourceWorld();
    }
    void Frame(double seconds = 0.02) {
        clock.Advance(seconds);
        player->Step();
    }
    // Steps frames (a little real time apart, so the loopback server answers)
    // until `ready` holds; false after `most` frames.
    template <class P>
    bool FramesUntil(P ready, int most = 3000) {
        for (int i = 0; i < most; ++i) {
            if (ready()) return true;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ready();
    }
    // Runs a routine to its end, one step a frame.
    bool RunToEnd(rt::Routine task, int most = 3000) {
        for (int i = 0; i < most; ++i) {
            if (!task.MoveNext()) return true;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void Serve(const std::string& path, std::string_view bytes) { packtest::WriteFile(dir / ("server/" + path), bytes); }
    void UseInfo(std::string_view body) {
        ASSERT_TRUE(BF::ABServerInfo::InitCurrent(InfoFile(body), 40));
    }

    packtest::TempDir dir;
    ProgramConfigScope config;
    testsupport::LogCapture log;
    testsupport::Watchdog watchdog{std::chrono::seconds(60), "update flow test"};
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player;
    std::unique_ptr<devserver::UpdateServer> server;
};

}  // namespace updatetest
