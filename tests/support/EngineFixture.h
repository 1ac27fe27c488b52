/*
 * Runs each test with its own player and collects the engine's reports in a list. Frame advances
 * the clock and then steps the player once, so the test decides how much time a frame sees.
 */
#pragma once
// A player on a manual clock, and the engine's error lines captured.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/log/Report.h"

namespace enginetest {

class EngineTest : public ::testing::Test {
protected:
    EngineTest() : player(std::make_unique<engine::Player>(clock)) {
        previous_ = engine::SetReportSink([this](engine::LogType level, std::string_view text) {
            reports.push_back({level, std::string(text)});
        });
    }
    ~EngineTest() override {
        // The player goes first so that reports from its teardown are still captured. The old sink
        // must return before `reports` dies, because the installed one holds `this`.
        player.reset();
        engine::SetReportSink(std::move(previous_));
    }

    // One frame after `seconds` of clock time.
    void Frame(double seconds = 0.1) {
        clock.Advance(seconds);
        player->Step();
    }
    // Counts errors and exceptions, not warnings; the default empty part matches every text.
    size_t Errors(std::string_view part = {}) const {
        size_t n = 0;
        for (auto& r : reports)
            if ((r.level == engine::LogType::Error || r.level == engine::LogType::Exception) &&
                r.text.find(part) != std::string::npos)
                ++n;
        return n;
    }

    struct Line {
        engine::LogType level;
        std::string text;
    };
    // Declared before the player, which is constructed from it.
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player;
    std::vector<Line> reports;

private:
    engine::ReportSink previous_;
};

}  // namespace enginetest
