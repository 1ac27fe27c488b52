#pragma once
// A player on a manual clock with the framework log and the engine log captured.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "app/startup/app/HotModules.h"
#include "core/lang/SystemLanguageConfig.h"
#include "engine/content/SceneManager.h"
#include "engine/log/EngineLog.h"
#include "resources/packs/ResourcesPack.h"

namespace startuptest {

class StartupTest : public enginetest::EngineTest {
protected:
    StartupTest() {
        token_ = engine::EngineLog::Subscribe([this](const std::string& c, const std::string&, engine::LogType t) {
            std::lock_guard lock(mutex_);
            engineLines.push_back({t, c});
        });
    }
    ~StartupTest() override { engine::EngineLog::Unsubscribe(token_); }

    size_t EngineLines(engine::LogType type, std::string_view part) {
        std::lock_guard lock(mutex_);
        size_t n = 0;
        for (auto& l : engineLines)
            if (l.level == type && l.text.find(part) != std::string::npos) ++n;
        return n;
    }
    // Every text logged anywhere, for checks that a secret never appears.
    bool AnyLineContains(std::string_view part) {
        if (log.Contains(part)) return true;
        std::lock_guard lock(mutex_);
        for (auto& l : engineLines)
            if (l.text.find(part) != std::string::npos) return true;
        for (auto& r : reports)
            if (r.text.find(part) != std::string::npos) return true;
        return false;
    }

    testsupport::LogCapture log;
    std::vector<Line> engineLines;

private:
    std::mutex mutex_;
    engine::EngineLog::Token token_ = 0;
};

// An App start-up without hot modules: a temporary application folder with
// the field-name table as the packs' outside path, and a build of a start
// scene (index 0) and a main scene (index 1). The test's destructor resets
// the player first; this one then restores the modules, packs and build.
class AppSceneTest : public StartupTest {
protected:
    AppSceneTest(const std::string& prefix, const char* startScene, const char* mainScene) {
        BF::HotModules::initDefault = []() -> rt::Routine { co_return; };
        BF::HotModules::releaseAll = [] {};
        BF::SystemLanguageConfig::lang = engine::SystemLanguage::ChineseSimplified;
        folder = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "Data");
        std::ofstream(folder / "Data" / "FieldNames.bytes", std::ios::binary) << std::string("\x01\x00\x02hp", 5);
        BF::ResourcesPack::InitExterPath(folder.string() + "/");
        engine::SceneManager::ClearBuild();
        engine::SceneManager::AddToBuild("start", startScene);
        engine::SceneManager::AddToBuild("main", mainScene);
    }
    ~AppSceneTest() override {
        player.reset();
        BF::HotModules::Restore();
        BF::ResourcesPack::Release();
        engine::SceneManager::ClearBuild();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    std::filesystem::path folder;
};

}  // namespace startuptest
