#pragma once
// The static file logger behind LoggerInstance: composes each entry's text on
// the caller's thread and hands it, with its level, to the installed line
// writer. Without a writer nothing is composed and every entry is dropped.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "engine/log/LogType.h"
#include "runtime/DateTime.h"
#include "runtime/Format.h"

class Logger {
public:
    // The line writer: receives finished texts.
    class ILogger {
    public:
        virtual ~ILogger() = default;
        virtual std::string file() = 0;  // path of the file written; empty when none
        virtual void Log(engine::LogType level, std::string_view text) = 0;
        // A text still to be composed. By default it is composed here and
        // passed on; a writer may compose it where it keeps its texts.
        virtual void Log(engine::LogType level, std::string_view format, rt::FormatArgs args);
    };

    // One queued entry.
    struct LogData {
        engine::LogType level = engine::LogType::Log;
        std::string text;
        rt::DateTime time;
        int32_t threadid = 0;
        // "{0}-{1}-{2},{3}:{4}:{5} {6}": year, month, day, hour, minute, second,
        // millisecond, without leading zeros.
        std::string Time() const;
    };

    // Installs the line writer; null uninstalls. The writer is shared with
    // callers that are writing through it at that moment.
    static void Set(std::shared_ptr<ILogger> writer);
    static std::shared_ptr<ILogger> logger();
    static std::string file();

    static void LogDebug(std::string_view text) { Write(engine::LogType::Log, text); }
    static void LogDebug(std::string_view format, rt::FormatArgs args) {
        Compose(engine::LogType::Log, format, args);
    }
    template <class A0, class... A>
    static void LogDebug(std::string_view format, const A0& a0, const A&... a) {
        const rt::FormatArg args[] = {rt::FormatArg(a0), rt::FormatArg(a)...};
        Compose(engine::LogType::Log, format, args);
    }

    static void LogWarning(std::string_view text) { Write(engine::LogType::Warning, text); }
    static void LogWarning(std::string_view format, rt::FormatArgs args) {
        Compose(engine::LogType::Warning, format, args);
    }
    template <class A0, class... A>
    static void LogWarning(std::string_view format, const A0& a0, const A&... a) {
        const rt::FormatArg args[] = {rt::FormatArg(a0), rt::FormatArg(a)...};
        Compose(engine::LogType::Warning, format, args);
    }

    // A single error text is written unchanged; braces in it mean nothing.
    static void LogError(std::string_view text) { Write(engine::LogType::Error, text); }
    static void LogError(std::string_view format, rt::FormatArgs args) {
        Compose(engine::LogType::Error, format, args);
    }
    template <class A0, class... A>
    static void LogError(std::string_view format, const A0& a0, const A&... a) {
        const rt::FormatArg args[] = {rt::FormatArg(a0), rt::FormatArg(a)...};
        Compose(engine::LogType::Error, format, args);
    }

    // "Exception:" followed by the exception's full text, at level Exception.
    static void LogException(const std::exception& e);

    // Composes into `out`, replacing what it held; a malformed format, or an
    // argument that fails to give its text, gives the format itself.
    static void ComposeInto(std::string& out, std::string_view format, rt::FormatArgs args);

    // The level's name as written into the file.
    static std::string_view LevelName(engine::LogType level) noexcept;

private:
    static void Write(engine::LogType level, std::string_view text);
    // A format that does not fit its arguments is written as it stands
    // (composition happens on the caller's thread).
    static void Compose(engine::LogType level, std::string_view format, rt::FormatArgs args);
};
