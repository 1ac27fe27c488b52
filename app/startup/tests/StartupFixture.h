#pragma once
// A player on a manual clock with the framework log and the engine log captured.
#include <gtest/gtest.h>

#include <mutex>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "engine/log/EngineLog.h"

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

}  // namespace startuptest
