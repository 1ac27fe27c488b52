// duru_launcher: runs the application headless from its start scene.
//   duru_launcher [--root DIR] [--package DIR] [--time-limit SECONDS] [--fps N]
//                 [--start-scene NAME] [--engine-log]
//                 [--goal hot|app-init|logic:NAME[=VALUE]|stage:NAME|box|check:ANSWER]
//                 [--script FILE] [--screen WxH] [--screenshot FILE]
// --goal may be given several times: the goals are reached one after the
// other (the script plays on across them), and each --screenshot belongs to
// the --goal before it (one given before any --goal, to the first goal):
//   --goal logic:isLoggedIn --screenshot login.png --goal logic:walkerArrived --screenshot map.png
// The start scene (a built-in file of the package) becomes build index 0 and
// the player steps frames on the real clock. The launcher prints the loading
// screen's texts and bar as they change, each start-up stage with its time,
// as the start-up code reports them (BF::StartWatch), and each dialog of the
// dialog panel as it opens. With --script it plays the script's UI steps
// (launcher/PlayerScript.h) from the first frame on, printing each step as it
// starts; typed text is never printed. The headless screen is --screen
// pixels (960x540 by default); frames skip the pixel work of drawing. With
// --screenshot, once its goal is reached and no dialog is still opening, one
// whole frame is drawn and saved as a PNG file (printed as "screenshot FILE
// (WxH)"). It ends:
//   0  the (last) goal was reached: by default (--goal hot) the hot main type's Init
//      was called by the application's module load; with --goal app-init,
//      App.Init ran to its end (UI root, dialog panel, the logic type's Init);
//      with --goal logic:NAME, the boolean field or property NAME of the
//      logic instance reads true (the start-up may have ended before); with
//      --goal logic:NAME=VALUE, the field or property NAME equals VALUE (a
//      boolean true or false, a number numerically, other values by text); with
//      --goal stage:NAME, the start-up entered its stage NAME ("ResourceUpdate",
//      as the stage lines print it) and its loading screen showed it (changed
//      since, or a later stage came); with --goal box, the start scene's message
//      box shows (then a box is no failure until it has closed once: the script
//      may press its retry and a later goal follow); with --goal check:ANSWER,
//      the in-game version check (run once the goal is current and the script,
//      if any, has played to its end) answered ANSWER (Program, Resources, Null)
//   3  a message box shows (its texts, the stage and the failing step's own
//      reason are printed)
//   4  the asset tables could not be read
//   5  the time limit passed (the last stage is printed); a frame that never
//      returns ends the process 15 s after the limit with the same code
//   6  the start-up ended another way (stopped by the update module, the
//      start scene went away, the application quit)
//   7  a step of the script failed (a wait timed out)
//   8  the goal was reached but the screenshot could not be saved (the
//      file cannot be written, or the screen did not settle within 5 s)
//   2  bad arguments, a script that does not parse, or no start scene in the package
//   9  another launcher kept the application root locked for 5 s (one
//      launcher per root: the root folder is flock'ed for the whole run)
//   10 the version check of a check goal gave another answer
// Every ending quits through the engine, so the application's quit handlers run.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/startup/start/StartWatch.h"
#include "core/log/LoggerCreate.h"
#include "engine/content/SceneManager.h"
#include "engine/files/AppFolders.h"
#include "engine/files/BuiltinFiles.h"
#include "engine/log/EngineLog.h"
#include "engine/loop/Application.h"
#include "engine/loop/Player.h"
#include "engine/loop/Time.h"
#include "engine/objects/LayerMask.h"
#include "engine/render/Raster.h"
#include "engine/system/Screen.h"
#include "launcher/DialogWatch.h"
#include "launcher/InstanceLock.h"
#include "launcher/LogTap.h"
#include "launcher/LogicGoal.h"
#include "launcher/PlayerScript.h"
#include "launcher/Screenshot.h"
#include "launcher/VersionCheckGoal.h"

#ifndef DURU_DEMO_PACKAGE
#define DURU_DEMO_PACKAGE ""
#endif

namespace {

using Clock = std::chrono::steady_clock;
using BF::StartStage;
using BF::StartWatch;

// How long a run that reached the hot code waits for the UI root to arrive.
constexpr double kUIRootSeconds = 3.0;
// How long a run at its goal waits for the screen to settle for the screenshot.
constexpr double kScreenshotSeconds = 5.0;

struct Options {
    std::string root;
    std::string package = DURU_DEMO_PACKAGE;
    std::string startScene = "Scenes/start.orrin";
    double timeLimit = 60;  // seconds of wall time
    int fps = 60;           // pace while the engine's target frame rate is -1; 0: no pacing
    bool engineLog = false;
    struct Goal {
        enum class Kind { Hot, AppInit, Logic, Stage, Box, Check } kind = Kind::Hot;
        std::string logic;       // logic:NAME
        std::optional<std::string> logicValue;  // logic:NAME=VALUE
        StartStage stage = StartStage::None;  // stage:NAME
        launcher::VersionCheckGoal::Answer check = launcher::VersionCheckGoal::Answer::Null;  // check:ANSWER
        std::string screenshot;  // its --screenshot, or empty
    };
    std::vector<Goal> goals;  // --goal, in order (hot when none is given)
    std::string script;       // --script FILE
    int screenWidth = 960;    // --screen WxH
    int screenHeight = 540;
    std::string firstShot;  // a --screenshot before any --goal
};

// The game's layer table (project settings): the framework's named layers
// (BF::Layer) beside the engine's built-in ones, "UI" among them.
void NameProjectLayers() {
    static const std::pair<int32_t, const char*> layers[] = {
        {8, "Terrain2D"}, {9, "Role"}, {10, "BattleScene"}, {11, "Building"}, {12, "title"}};
    for (const auto& [layer, name] : layers) engine::LayerMask::SetLayerName(layer, name);
}

// A start-up stage by the name its lines print.
std::optional<StartStage> StageByName(std::string_view name) {
    for (int i = int(StartStage::Created); i <= int(StartStage::Abandoned); ++i)
        if (BF::StageName(StartStage(i)) == name) return StartStage(i);
    return std::nullopt;
}

int Usage(const char* why) {
    std::fprintf(
        stderr,
        "duru_launcher: %s\n"
        "usage: duru_launcher [--root DIR] [--package DIR] [--time-limit SECONDS] [--fps N]\n"
        "                     [--start-scene NAME] [--engine-log]\n"
        "                     [--goal hot|app-init|logic:NAME[=VALUE]|stage:NAME|box|check:ANSWER]...\n"
        "                     [--script FILE] [--screen WxH] [--screenshot FILE (after its --goal)]\n",
        why);
    return 2;
}

bool ParseNumber(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end && end != text && *end == '\0' && std::isfinite(out);
}

bool ValidMemberName(const std::string& name) {
    if (name.empty() || name.size() > 128 || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// "WxH", each side a whole number from 16 to 8192.
bool ParseScreen(const char* text, int& width, int& height) {
    auto side = [](const char*& p, int& out) {
        if (*p < '0' || *p > '9') return false;
        long v = 0;
        while (*p >= '0' && *p <= '9' && v <= 8192) v = v * 10 + (*p++ - '0');
        out = int(v);
        return v >= 16 && v <= 8192;
    };
    const char* p = text;
    if (!side(p, width) || *p++ != 'x') return false;
    return side(p, height) && *p == '\0';
}

std::optional<int> Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        double n = 0;
        if (a == "--root" && hasValue)
            o.root = argv[++i];
        else if (a == "--package" && hasValue)
            o.package = argv[++i];
        else if (a == "--start-scene" && hasValue)
            o.startScene = argv[++i];
        else if (a == "--time-limit" && hasValue) {
            if (!ParseNumber(argv[++i], n) || n <= 0)
                return Usage("--time-limit takes a number of seconds above 0");
            o.timeLimit = n;
        } else if (a == "--fps" && hasValue) {
            if (!ParseNumber(argv[++i], n) || n < 0 || n > 1000 || n != std::floor(n))
                return Usage("--fps takes a whole number from 0 to 1000");
            o.fps = int(n);
        } else if (a == "--engine-log")
            o.engineLog = true;
        else if (a == "--goal" && hasValue) {
            const std::string g = argv[++i];
            Options::Goal goal;
            if (g.rfind("logic:", 0) == 0) {
                goal.kind = Options::Goal::Kind::Logic;
                launcher::LogicGoalText text = launcher::SplitLogicGoal(g.substr(6));
                goal.logic = std::move(text.name);
                goal.logicValue = std::move(text.expected);
                if (!ValidMemberName(goal.logic))
                    return Usage(
                        "--goal logic:NAME takes the name of a field or property (letters, digits, _)");
                if (goal.logicValue && goal.logicValue->size() > 4096)
                    return Usage("--goal logic:NAME=VALUE takes a value of at most 4096 bytes");
            } else if (g.rfind("stage:", 0) == 0) {
                goal.kind = Options::Goal::Kind::Stage;
                const std::optional<StartStage> stage = StageByName(g.substr(6));
                if (!stage) return Usage("--goal stage:NAME takes a start-up stage's name (ServerInfo, ResourceUpdate, ...)");
                goal.stage = *stage;
            } else if (g.rfind("check:", 0) == 0) {
                goal.kind = Options::Goal::Kind::Check;
                const auto answer = launcher::VersionCheckGoal::Parse(std::string_view(g).substr(6));
                if (!answer) return Usage("--goal check:ANSWER takes Program, Resources or Null");
                goal.check = *answer;
            } else if (g == "box") {
                goal.kind = Options::Goal::Kind::Box;
            } else if (g == "app-init") {
                goal.kind = Options::Goal::Kind::AppInit;
            } else if (g != "hot") {
                return Usage(
                    "--goal takes hot, app-init, logic:NAME, logic:NAME=VALUE, stage:NAME, box or "
                    "check:ANSWER");
            }
            if (o.goals.size() >= 16) return Usage("at most 16 goals");
            o.goals.push_back(std::move(goal));
        } else if (a == "--script" && hasValue) {
            o.script = argv[++i];
        } else if (a == "--screen" && hasValue) {
            if (!ParseScreen(argv[++i], o.screenWidth, o.screenHeight))
                return Usage("--screen takes WxH, each side from 16 to 8192 pixels");
        } else if (a == "--screenshot" && hasValue) {
            std::string file = argv[++i];
            if (file.empty()) return Usage("--screenshot takes a file name");
            std::string& slot = o.goals.empty() ? o.firstShot : o.goals.back().screenshot;
            if (!slot.empty()) return Usage("--screenshot may be given once per goal");
            slot = std::move(file);
        } else
            return Usage(("unknown or incomplete argument: " + a).c_str());
    }
    if (o.package.empty()) return Usage("no package: give --package DIR");
    if (o.goals.empty()) o.goals.emplace_back();
    if (!o.firstShot.empty()) {
        if (!o.goals.front().screenshot.empty()) return Usage("--screenshot may be given once per goal");
        o.goals.front().screenshot = o.firstShot;
    }
    return std::nullopt;
}

// Texts that come from outside (the server info's box and screen texts, the
// hot code's lines) are printed with their control characters as \xNN (C0
// and DEL) or \uNNNN (C1), so they cannot move the cursor or rewrite the
// terminal.
std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char code[8];
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned char>(text[++i]));
            out += code;
        } else {
            out += char(c);
        }
    }
    return out;
}

// "NAME", or "NAME=VALUE" for a goal with a value.
std::string GoalLabel(const launcher::LogicGoal& goal) {
    if (!goal.expected()) return goal.name();
    return goal.name() + "=" + Printable(*goal.expected());
}

// "NAME was true", or "NAME was VALUE (it read LAST)" for a goal with a value:
// what a failed run was waiting for, and what it saw last.
std::string GoalText(const launcher::LogicGoal& goal) {
    if (!goal.expected()) return goal.name() + " was true";
    return goal.name() + " was \"" + Printable(*goal.expected()) + "\" (it read \"" +
           Printable(goal.lastRead().substr(0, 200)) + "\")";
}

// Prints what the start-up reports, as it changes.
class Report {
public:
    explicit Report(Clock::time_point begin) : begin_(begin) {}

    // A new text, the bar shown or hidden, or the bar into another tenth
    // (or full): the bar moves every frame while the main scene loads.
    void Screen(const BF::StartScreen& s) {
        const int bar = s.barVisible ? int(std::lround(std::clamp(s.progress, 0.0f, 1.0f) * 100)) : -1;
        const bool moved = bar >= 0 && bar_ >= 0 && (bar / 10 != bar_ / 10 || (bar == 100) != (bar_ == 100));
        if (shown_ && s.text == text_ && (bar < 0) == (bar_ < 0) && !moved) return;
        shown_ = true;
        text_ = s.text;
        bar_ = bar;
        if (bar < 0)
            std::printf("%s  screen \"%s\", no bar\n", Stamp().c_str(), Printable(s.text).c_str());
        else
            std::printf("%s  screen \"%s\", bar %d%%\n", Stamp().c_str(), Printable(s.text).c_str(), bar);
        std::fflush(stdout);
    }

    // The stage entered, with the time the one before it took.
    void Stage(const BF::StartStageEntry& e) {
        std::string took;
        if (!entries_.empty()) {
            const auto& last = entries_.back();
            char buffer[96];
            std::snprintf(buffer, sizeof buffer, " (%s took %.3f s)",
                          std::string(BF::StageName(last.stage)).c_str(), e.realtime - last.realtime);
            took = buffer;
        }
        entries_.push_back(e);
        std::printf("%s stage %s%s\n", Stamp().c_str(), std::string(BF::StageName(e.stage)).c_str(),
                    took.c_str());
        std::fflush(stdout);
    }

    void Box(const BF::StartBox& b) {
        if (!b.visible) return;
        std::printf("%s  box \"%s\": \"%s\" [%s]%s\n", Stamp().c_str(), Printable(b.title).c_str(),
                    Printable(b.content).c_str(), Printable(b.okText).c_str(),
                    b.twoButtons ? (" [" + Printable(b.cannelText) + "]").c_str() : "");
        if (!b.reason.empty()) std::printf("%s  reason: %s\n", Stamp().c_str(), Printable(b.reason).c_str());
        std::fflush(stdout);
    }

    void Line(const std::string& text) {
        std::printf("%s %s\n", Stamp().c_str(), Printable(text).c_str());
        std::fflush(stdout);
    }

    // Each stage with the time it took; the last one up to `now` (engine real time).
    void Summary(double now) {
        if (entries_.empty()) return;
        std::printf("stage times:");
        for (size_t i = 0; i < entries_.size(); ++i) {
            const double end = i + 1 < entries_.size() ? entries_[i + 1].realtime : now;
            std::printf(" %s %.3f s%s", std::string(BF::StageName(entries_[i].stage)).c_str(),
                        end - entries_[i].realtime, i + 1 < entries_.size() ? "," : "\n");
        }
        std::fflush(stdout);
    }

    // The cold start up to the login panel (the end of WaitLoginPanel, when
    // the start-up reached Done) and up to the goal, in engine real time.
    // With several goals, the cold start to each of them follows (the
    // login, the map, the walk of the demo).
    void Timings(double goal, const std::vector<std::pair<std::string, double>>& goals = {}) {
        const auto done = std::find_if(entries_.begin(), entries_.end(), [](const BF::StartStageEntry& e) {
            return e.stage == StartStage::Done;
        });
        if (done != entries_.end())
            std::printf("cold start to the login panel %.3f s, to the goal %.3f s\n", done->realtime, goal);
        else
            std::printf("cold start to the goal %.3f s (the login panel was not reached)\n", goal);
        if (goals.size() > 1) {
            std::printf("cold start to each goal:");
            for (size_t i = 0; i < goals.size(); ++i)
                std::printf("%s %s %.3f s", i ? "," : "", goals[i].first.c_str(), goals[i].second);
            std::printf("\n");
        }
        std::fflush(stdout);
    }

    double Seconds() const { return std::chrono::duration<double>(Clock::now() - begin_).count(); }

private:
    std::string Stamp() const {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "[%7.3f s]", Seconds());
        return buffer;
    }

    Clock::time_point begin_;
    bool shown_ = false;
    std::string text_;
    int bar_ = -1;
    std::vector<BF::StartStageEntry> entries_;
};

// Ends the process when the run has not finished some time after its limit:
// the limit is checked between frames, so a frame (or the quit and tear-down
// after the run) that never returns would otherwise hold the process forever.
class Deadline {
public:
    static constexpr double kGraceSeconds = 15;

    explicit Deadline(double seconds)
        : thread_([this, seconds] {
              std::unique_lock lock(mutex_);
              const auto limit = std::chrono::duration<double>(seconds + kGraceSeconds);
              if (done_.wait_for(lock, limit, [this] { return finished_; })) return;
              std::printf("FAILED: the run did not end %.0f s after its time limit; stage %s\n",
                          kGraceSeconds, std::string(BF::StageName(StartStage(stage.load()))).c_str());
              std::fflush(stdout);
              std::_Exit(5);
          }) {}
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

    std::atomic<int> stage{0};  // the last stage entered, for the message

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

launcher::LogTap& Tap() {
    static launcher::LogTap tap;
    return tap;
}

// Reads and parses the script; prints why not and gives false when it cannot.
bool LoadScript(const std::string& path, std::vector<launcher::ScriptStep>& steps) {
    std::error_code ec;
    std::ifstream in;
    if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    std::string text;
    if (in) {
        // At most one byte past the parser's limit: a larger file is refused there.
        text.resize(launcher::kMaxScriptBytes + 1);
        in.read(text.data(), std::streamsize(text.size()));
        text.resize(size_t(in.gcount()));
    }
    if (!in.is_open() || in.bad()) {
        std::fprintf(stderr, "duru_launcher: cannot read the script %s\n", path.c_str());
        return false;
    }
    launcher::ParsedScript parsed = launcher::ParseScript(text);
    if (parsed.error) {
        std::fprintf(stderr, "duru_launcher: script %s line %d: %s\n", path.c_str(), parsed.error->line,
                     Printable(parsed.error->reason).c_str());
        return false;
    }
    steps = std::move(parsed.steps);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const Clock::time_point begin = Clock::now();
    Options options;
    if (auto code = Parse(argc, argv, options)) return *code;
    std::vector<launcher::ScriptStep> steps;
    if (!options.script.empty() && !LoadScript(options.script, steps)) return 2;

    engine::EngineLog::SetConsole(options.engineLog);
    NameProjectLayers();
    if (!options.root.empty()) engine::AppFolders::SetRoot(options.root);
    launcher::InstanceLock instance;
    switch (instance.Take(engine::AppFolders::root(), std::chrono::seconds(5))) {
        case launcher::InstanceLock::Result::Taken:
            break;
        case launcher::InstanceLock::Result::Busy:
            std::fprintf(stderr, "duru_launcher: %s\n", instance.error().c_str());
            return 9;
        case launcher::InstanceLock::Result::Unlockable:
            std::fprintf(stderr, "duru_launcher: %s; going on without the instance lock\n",
                         instance.error().c_str());
            break;
    }
    engine::BuiltinFiles::UseFolder(options.package);
    std::string scene;
    if (!engine::BuiltinFiles::ReadText(options.startScene, scene)) {
        std::fprintf(stderr, "duru_launcher: the package %s has no start scene \"%s\"\n",
                     options.package.c_str(), options.startScene.c_str());
        return 2;
    }
    std::printf("duru_launcher: package %s, application root %s\n", options.package.c_str(),
                engine::AppFolders::root().c_str());

    Report report(begin);
    Deadline deadline(options.timeLimit);
    StartWatch::Reset();
    // A stage goal waits for the loading screen to show that stage: its
    // first change after the stage was entered, or a later stage.
    int screenChanges = 0;
    std::vector<std::pair<StartStage, int>> stageScreens;  // each stage entered, with screenChanges then
    const auto stageShown = [&](StartStage stage) {
        for (size_t i = 0; i < stageScreens.size(); ++i)
            if (stageScreens[i].first == stage) return i + 1 < stageScreens.size() || screenChanges > stageScreens[i].second;
        return false;
    };
    std::vector<StartWatch::Token> tokens{
        StartWatch::OnScreen([&](const BF::StartScreen& s) {
            ++screenChanges;
            report.Screen(s);
        }),
        StartWatch::OnStage([&](const BF::StartStageEntry& e) {
            deadline.stage = int(e.stage);
            stageScreens.emplace_back(e.stage, screenChanges);
            report.Stage(e);
        }),
        StartWatch::OnBox([&](const BF::StartBox& b) { report.Box(b); }),
        StartWatch::OnNotice([&](const std::string& text) { report.Line("note: " + text); }),
        StartWatch::OnHotInit([&](const std::string& mainType) {
            for (const std::string& line : Tap().After("初始化热更类!" + mainType))
                report.Line("hot code: " + line);
        }),
    };

    std::optional<launcher::ScriptPlayer> script;
    if (!options.script.empty())
        script.emplace(std::move(steps), [&](const std::string& line) { report.Line(line); });
    using GoalKind = Options::Goal::Kind;
    size_t goalIndex = 0;
    std::optional<launcher::LogicGoal> logic;
    std::optional<launcher::VersionCheckGoal> versionCheck;
    launcher::ScriptPlayer::State scriptState = launcher::ScriptPlayer::State::Running;
    const auto startGoal = [&] {
        logic.reset();
        versionCheck.reset();
        const Options::Goal& g = options.goals[goalIndex];
        if (g.kind == GoalKind::Logic) logic.emplace(g.logic, g.logicValue);
        if (g.kind == GoalKind::Check) versionCheck.emplace(g.check);
    };
    startGoal();
    launcher::DialogWatch dialogs;
    const auto printDialogs = [&] {
        for (const launcher::DialogWatch::Opened& d : dialogs.Poll())
            report.Line("dialog \"" + d.title + "\": \"" + d.content + "\"");
    };
    double goalRealtime = 0;
    bool boxAccepted = false;  // a box goal was met and its box has not closed since
    std::vector<std::pair<std::string, double>> goalTimes;  // each goal met, when

    int code = 0;
    std::string verdict;
    {
        engine::Player player;  // the real clock
        engine::Screen::SetResolution(options.screenWidth, options.screenHeight);
        // Nothing shows the headless screen: frames skip pixel work, except
        // the screenshots' own frames.
        engine::Raster::pixelWork(false);
        // At a goal with a screenshot, frames go on until it is saved
        // (bounded); empty when saved, else why not.
        const auto takeShot = [&](const std::string& path) -> std::string {
            launcher::Screenshot shot(path);
            shot.Arm();
            const double until = report.Seconds() + kScreenshotSeconds;
            while (shot.waiting() && engine::Application::isPlaying() && report.Seconds() < until) {
                const Clock::time_point frame = Clock::now();
                shot.Frame(player);
                Tap().Attach();
                printDialogs();
                if (options.fps > 0)
                    std::this_thread::sleep_until(frame + std::chrono::microseconds(1000000 / options.fps));
            }
            const std::string file = Printable(shot.file());
            if (shot.status() == launcher::Screenshot::Status::Saved) {
                std::printf("screenshot %s (%dx%d)\n", file.c_str(), shot.width(), shot.height());
                std::fflush(stdout);
                return {};
            }
            const std::string why = shot.status() == launcher::Screenshot::Status::Failed ? shot.error()
                                    : engine::Application::isPlaying()
                                        ? "the screen did not settle within 5 s (a dialog still opening)"
                                        : "the application quit first";
            return "FAILED: the screenshot " + file + " could not be saved: " + why;
        };
        engine::SceneManager::ClearBuild();
        engine::SceneManager::AddToBuild(options.startScene, scene);
        if (!engine::SceneManager::LoadScene(0)) {
            verdict = "FAILED: the start scene \"" + options.startScene + "\" cannot be loaded";
            code = 2;
        }
        Tap().Attach();
        while (verdict.empty() && engine::Application::isPlaying()) {
            const Clock::time_point frame = Clock::now();
            if (script) scriptState = script->Step();
            if (script && scriptState == launcher::ScriptPlayer::State::Failed) {
                verdict = "FAILED: " + Printable(script->failure());
                code = 7;
                break;
            }
            player.Step();
            Tap().Attach();
            printDialogs();
            if (versionCheck && !versionCheck->started() &&
                (!script || scriptState == launcher::ScriptPlayer::State::Done)) {
                report.Line("goal: the version check runs");
                versionCheck->Start();
            }
            const StartStage stage = StartWatch::stage();
            const std::string stageName(BF::StageName(stage));
            std::string note;
            const bool logicMet = logic && logic->Met(note);
            if (!note.empty()) report.Line(note);
            const GoalKind kind = options.goals[goalIndex].kind;
            std::string met;  // the goal's verdict once reached
            if (logicMet) {
                char text[64];
                std::snprintf(text, sizeof text, " (%.2f s)", report.Seconds());
                met = "OK: logic." + logic->name() +
                      (logic->expected() ? " is " + Printable(*logic->expected()) : std::string(" is true")) +
                      text;
            } else if (kind == GoalKind::AppInit && StartWatch::appInitEnded()) {
                char text[96];
                std::snprintf(text, sizeof text, "OK: App.Init ended (%.2f s)", report.Seconds());
                met = text;
            } else if (kind == GoalKind::Stage && stageShown(options.goals[goalIndex].stage)) {
                char text[160];
                std::snprintf(text, sizeof text, "OK: the start-up entered stage %s (%.2f s)",
                              std::string(BF::StageName(options.goals[goalIndex].stage)).c_str(), report.Seconds());
                met = text;
            } else if (kind == GoalKind::Box && StartWatch::box().visible) {
                char text[96];
                std::snprintf(text, sizeof text, "OK: the message box shows (%.2f s)", report.Seconds());
                met = text;
                boxAccepted = true;
            } else if (kind == GoalKind::Check && versionCheck && versionCheck->Met()) {
                char text[96];
                std::snprintf(text, sizeof text, "OK: the version check answered %s (%.2f s)",
                              launcher::VersionCheckGoal::Name(versionCheck->expected()), report.Seconds());
                met = text;
            } else if (kind == GoalKind::Hot && StartWatch::hotInitCalled()) {
                char text[96];
                std::snprintf(text, sizeof text, "OK: the hot code is running (cold start %.2f s)",
                              report.Seconds());
                met = text;
            }
            if (!met.empty()) {
                goalRealtime = engine::Time::realtimeSinceStartupAsDouble();
                goalTimes.emplace_back(kind == GoalKind::Logic     ? "logic." + GoalLabel(*logic)
                                       : kind == GoalKind::AppInit ? std::string("app-init")
                                       : kind == GoalKind::Check
                                           ? "check:" + std::string(launcher::VersionCheckGoal::Name(
                                                            options.goals[goalIndex].check))
                                           : std::string("hot"),
                                       goalRealtime);
                if (const std::string& file = options.goals[goalIndex].screenshot; !file.empty()) {
                    if (std::string failed = takeShot(file); !failed.empty()) {
                        verdict = std::move(failed);
                        code = 8;
                        break;
                    }
                }
                if (goalIndex + 1 == options.goals.size()) {
                    verdict = std::move(met);
                    code = 0;
                    break;
                }
                report.Line("goal " + std::to_string(goalIndex + 1) + " of " +
                            std::to_string(options.goals.size()) + ": " + met);
                ++goalIndex;
                startGoal();
                continue;
            }
            // The box a box goal was met with is no failure until it closes.
            if (!StartWatch::box().visible) boxAccepted = false;
            if (versionCheck && versionCheck->answer()) {
                verdict = std::string("FAILED: the version check answered ") +
                          launcher::VersionCheckGoal::Name(*versionCheck->answer()) + ", not " +
                          launcher::VersionCheckGoal::Name(versionCheck->expected());
                code = 10;
            } else if (StartWatch::box().visible && !boxAccepted) {
                const BF::StartBox& b = StartWatch::box();
                verdict = "FAILED: a message box shows at stage " + stageName + ": \"" + Printable(b.title) +
                          "\": \"" + Printable(b.content) + "\"" +
                          (b.reason.empty() ? std::string() : "; reason: " + Printable(b.reason));
                code = 3;
            } else if (stage == StartStage::AssetTablesFailed) {
                verdict = "FAILED: the asset tables could not be read";
                code = 4;
            } else if (stage == StartStage::StoppedByModule || stage == StartStage::Abandoned ||
                       (stage == StartStage::Done && !logic && !versionCheck)) {
                // The logic goal runs on past the start-up's end (the login comes after it).
                verdict = "FAILED: the start-up ended at stage " + stageName +
                          (logic ? " before logic." + GoalText(*logic) : " before the hot code ran");
                code = 6;
            } else if (report.Seconds() > options.timeLimit) {
                char text[160];
                std::snprintf(text, sizeof text, "FAILED: the time limit of %.1f s passed at stage %s",
                              options.timeLimit, stageName.c_str());
                verdict = text;
                if (logic) verdict += " before logic." + GoalText(*logic);
                if (versionCheck)
                    verdict +=
                        std::string(versionCheck->started() ? " before the version check answered "
                                                            : " before the version check ran, to answer ") +
                        launcher::VersionCheckGoal::Name(versionCheck->expected());
                code = 5;
            }
            if (!verdict.empty()) break;
            // Pace to the engine's target, or to --fps while it sets none.
            const int target = engine::Application::targetFrameRate();
            const int fps = target > 0 ? target : options.fps;
            if (fps > 0) std::this_thread::sleep_until(frame + std::chrono::microseconds(1000000 / fps));
        }
        if (verdict.empty()) {
            verdict =
                "FAILED: the application quit at stage " + std::string(BF::StageName(StartWatch::stage()));
            code = 6;
        }
        // The hot code runs before the UI root has arrived: a few more frames
        // (at most kUIRootSeconds) let its arrival show as the next stage.
        if (code == 0 && options.goals.back().kind == GoalKind::Hot) {
            const double until = report.Seconds() + kUIRootSeconds;
            while (engine::Application::isPlaying() && StartWatch::stage() <= StartStage::WaitUI &&
                   report.Seconds() < until) {
                const Clock::time_point frame = Clock::now();
                player.Step();
                Tap().Attach();
                if (options.fps > 0)
                    std::this_thread::sleep_until(frame + std::chrono::microseconds(1000000 / options.fps));
            }
        }
        report.Summary(engine::Time::realtimeSinceStartupAsDouble());
        if (code == 0) report.Timings(goalRealtime, goalTimes);
        for (StartWatch::Token t : tokens) StartWatch::Remove(t);
        // Quit through the engine: the next frame runs the quit handlers.
        engine::Application::Quit();
        if (engine::Application::isPlaying()) player.Step();
    }
    Tap().Detach();
    BF::LoggerCreate::Release();
    std::printf("%s\n", verdict.c_str());
    std::fflush(stdout);
    return code;
}
