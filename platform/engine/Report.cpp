/*
 * Hands log lines to a replaceable sink, or writes them to stderr when none is set. Setting and
 * reading the sink share one slot behind a mutex. Exceptions are turned into text and take the
 * same path.
 */
#include "engine/Report.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace engine {
namespace {

// Reports may come from worker threads (archives read off the main thread).
std::mutex& SlotLock() {
    static std::mutex m;
    return m;
}
ReportSink& Slot() {
    static ReportSink sink;
    return sink;
}

const char* LevelName(LogType level) {
    switch (level) {
        case LogType::Error: return "Error";
        case LogType::Assert: return "Assert";
        case LogType::Warning: return "Warning";
        case LogType::Log: return "Log";
        case LogType::Exception: return "Exception";
    }
    return "?";
}

}  // namespace

ReportSink SetReportSink(ReportSink sink) {
    std::lock_guard lock(SlotLock());
    ReportSink previous = std::move(Slot());
    Slot() = std::move(sink);
    return previous;
}

void Report(LogType level, std::string_view text) noexcept {
    try {
        ReportSink sink;
        {
            std::lock_guard lock(SlotLock());
            // The sink is copied so that it runs with the lock released: it may then report or
            // replace the sink itself without a deadlock. A replaced sink can therefore still be
            // finishing a call after SetReportSink has returned.
            sink = Slot();
        }
        if (sink) {
            sink(level, text);
            return;
        }
    } catch (...) {
        return;  // a failing sink loses the line, never the caller
    }
    std::fprintf(stderr, "[engine %s] %.*s\n", LevelName(level), static_cast<int>(text.size()), text.data());
}

void ReportException(std::exception_ptr e) noexcept {
    if (!e) return;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        Report(LogType::Exception, std::string("Exception:") + ex.what());
    } catch (...) {
        Report(LogType::Exception, "Exception:unknown");
    }
}

}  // namespace engine
