#pragma once
// The engine layer's own error lines. Platform code cannot reach the
// framework's log, so it reports through one replaceable slot; while the slot
// is empty the lines go to the engine log (which the log file subscribes to).
#include <exception>
#include <functional>
#include <string_view>

#include "engine/log/LogType.h"
#include "runtime/Format.h"

namespace engine {

using ReportSink = std::function<void(LogType level, std::string_view text)>;

// Replaces the slot; an empty function restores the engine-log default.
// Returns the previous sink. Reports may come from any thread, so the sink
// must be safe to call from several at once.
ReportSink SetReportSink(ReportSink sink);

void Report(LogType level, std::string_view text) noexcept;

template <class A0, class... A>
void Report(LogType level, std::string_view format, const A0& a0, const A&... a) noexcept {
    const rt::FormatArg args[] = {rt::FormatArg(a0), rt::FormatArg(a)...};
    std::string text;
    try {
        text = rt::FormatArray(format, args);
    } catch (...) {
        text = std::string(format);
    }
    Report(level, text);
}

template <class... A>
void ReportError(std::string_view format, const A&... a) noexcept {
    Report(LogType::Error, format, a...);
}

// For catch blocks around callbacks: reports the exception in flight.
void ReportException(std::exception_ptr e) noexcept;

}  // namespace engine
