#pragma once
// The log of a command-line tool: each error, warning or exception logged
// while it runs is one line on standard error, "<tool>: <text>", without a
// stack trace (a refused input is the input's fault, not a crash), and the
// tool exits non-zero when any error was logged. Installed for the life of
// main; the sink before it comes back afterwards.
#include <atomic>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "core/log/LogSinks.h"
#include "core/log/Logger.h"

namespace tools {

class ToolLog final : public LevelLog {
public:
    explicit ToolLog(std::string tool) : tool_(std::move(tool)), previous_(Log::active()) { Log::Set(this); }
    ~ToolLog() override { Log::Set(previous_); }
    ToolLog(const ToolLog&) = delete;
    ToolLog& operator=(const ToolLog&) = delete;

    // Errors and exceptions logged so far.
    size_t errors() const noexcept { return errors_.load(std::memory_order_relaxed); }
    // One line of the tool's own, counted as an error.
    void Refuse(std::string_view text) { Text(engine::LogType::Error, text); }

    std::string file() override { return {}; }
    void Exception(const std::exception& e) override {
        errors_.fetch_add(1, std::memory_order_relaxed);
        Line(e.what());
    }

protected:
    void Text(engine::LogType level, std::string_view text) override {
        if (level == engine::LogType::Log) return;  // progress notes of the library stay quiet
        if (level == engine::LogType::Error) errors_.fetch_add(1, std::memory_order_relaxed);
        Line(text);
    }
    void Compose(engine::LogType level, std::string_view format, rt::FormatArgs args) override {
        if (level == engine::LogType::Log) return;
        std::string text;
        Logger::ComposeInto(text, format, args);
        Text(level, text);
    }

private:
    void Line(std::string_view text) {
        std::string line = tool_;
        line += ": ";
        line += text;
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }

    std::string tool_;
    ILog* previous_;
    std::atomic<size_t> errors_{0};
};

// Runs a tool's body under its log: what the body throws is one refused
// line, and a body that returned 0 while errors were logged exits with 1.
template <class Body>
int RunLogged(std::string tool, Body&& body) {
    ToolLog log(std::move(tool));
    try {
        const int code = body();
        return code != 0 || log.errors() == 0 ? code : 1;
    } catch (const std::exception& e) {
        log.Refuse(e.what());
        return 1;
    }
}

}  // namespace tools
