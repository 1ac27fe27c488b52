#include "engine/Report.h"

#include <cstdio>
#include <string>

namespace engine {
namespace {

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
    ReportSink previous = std::move(Slot());
    Slot() = std::move(sink);
    return previous;
}

void Report(LogType level, std::string_view text) noexcept {
    try {
        if (auto& sink = Slot()) {
            sink(level, text);
            return;
        }
    } catch (...) {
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
