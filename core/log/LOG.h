#pragma once
// The thinner facade: debug entries are dropped without any work, the other
// levels go to Log. It also finds the source file and line of the code that
// called into the framework.
#include <exception>
#include <string>
#include <string_view>

#include "core/log/Log.h"
#include "runtime/StackTrace.h"

namespace BF {

class LOG {
public:
    template <class... A>
    static void Debug(std::string_view, const A&...) {}
    static void DebugArray(std::string_view, rt::FormatArgs) {}

    static void Warning(std::string_view text) { Log::Warning(text); }
    template <class A0, class... A>
    static void Warning(std::string_view format, const A0& a0, const A&... a) {
        Log::Warning(format, a0, a...);
    }
    static void WarningArray(std::string_view format, rt::FormatArgs args) {
        Log::WarningArray(format, args);
    }

    static void Error(std::string_view text) { Log::Error(text); }
    template <class A0, class... A>
    static void Error(std::string_view format, const A0& a0, const A&... a) {
        Log::Error(format, a0, a...);
    }
    static void ErrorArray(std::string_view format, rt::FormatArgs args) { Log::ErrorArray(format, args); }

    static void Exception(const std::exception& e) { Log::Exception(e); }
    static void Exception(std::exception_ptr e) { Log::Exception(e); }

    // True when a file counts as a caller: pools, value objects, reference
    // counts, creators, factories and a fixed list of framework files do not.
    static bool IsNoRecordAsset(std::string_view fileName);

    using Filter = bool (*)(std::string_view fileName);
    // The innermost frame under the data folder that passes `filter`, or else
    // the outermost frame with a source file; null file and line 0 when none.
    static void GetStackTrace(const rt::StackTrace& trace, std::string& file, int& line, Filter filter);
    static void GetStackTraceAsset(std::string& file, int& line);
    // "{0}:{1}" of file and line.
    static std::string GetStackTraceAsset();
    // The full text of the current stack trace.
    static std::string GetStackTrace();
};

}  // namespace BF
