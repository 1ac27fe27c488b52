#include "engine/log/Report.h"

#include "engine/log/EngineLog.h"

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
            sink = Slot();
        }
        if (sink) {
            sink(level, text);
            return;
        }
    } catch (...) {
        return;  // a failing sink loses the line, never the caller
    }
    EngineLog::Message(level, text);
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
