#pragma once
// The logging facade. Every part of the framework and the hot code reports
// through Log at five levels; Log forwards each entry to one replaceable sink.
// Logging never fails the caller: a sink that throws is silenced for that
// entry, and a malformed format text is logged as it stands.
#include <exception>
#include <string>
#include <string_view>

#include "engine/log/LogType.h"
#include "runtime/Format.h"

// The sink interface, one operation per shape.
class ILog {
public:
    virtual ~ILog() = default;
    // Path of the log file being written; empty when there is none.
    virtual std::string file() = 0;

    virtual void Debug(std::string_view text) = 0;
    virtual void Debug(std::string_view format, const rt::FormatArg& a0) = 0;
    virtual void Debug(std::string_view format, const rt::FormatArg& a0, const rt::FormatArg& a1) = 0;
    virtual void Debug(std::string_view format, const rt::FormatArg& a0, const rt::FormatArg& a1,
                       const rt::FormatArg& a2) = 0;
    virtual void Debug(std::string_view format, rt::FormatArgs args) = 0;

    virtual void Warning(std::string_view text) = 0;
    virtual void Warning(std::string_view format, const rt::FormatArg& a0) = 0;
    virtual void Warning(std::string_view format, const rt::FormatArg& a0, const rt::FormatArg& a1) = 0;
    virtual void Warning(std::string_view format, const rt::FormatArg& a0, const rt::FormatArg& a1,
                         const rt::FormatArg& a2) = 0;
    virtual void Warning(std::string_view format, rt::FormatArgs args) = 0;

    virtual void Error(std::string_view text) = 0;
    virtual void Error(std::string_view format, const rt::FormatArg& a0) = 0;
    virtual void Error(std::string_view format, const rt::FormatArg& a0, const rt::FormatArg& a1) = 0;
    virtual void Error(std::string_view format, const rt::FormatArg& a0, const rt::FormatArg& a1,
                       const rt::FormatArg& a2) = 0;
    virtual void Error(std::string_view format, rt::FormatArgs args) = 0;

    virtual void Exception(const std::exception& e) = 0;
};

// The static facade. Shapes with more than three arguments go to the array form.
class Log {
public:
    static void Set(ILog* sink);  // the sink is not owned; null drops every entry
    static void SetOrrin();       // the engine's own log
    static ILog* active();

    static void Debug(std::string_view text) { Forward(engine::LogType::Log, text); }
    template <class A0, class... A>
    static void Debug(std::string_view format, const A0& a0, const A&... a) {
        const rt::FormatArg args[] = {rt::FormatArg(a0), rt::FormatArg(a)...};
        Forward(engine::LogType::Log, format, args);
    }
    static void Warning(std::string_view text) { Forward(engine::LogType::Warning, text); }
    template <class A0, class... A>
    static void Warning(std::string_view format, const A0& a0, const A&... a) {
        const rt::FormatArg args[] = {rt::FormatArg(a0), rt::FormatArg(a)...};
        Forward(engine::LogType::Warning, format, args);
    }
    static void Error(std::string_view text) { Forward(engine::LogType::Error, text); }
    template <class A0, class... A>
    static void Error(std::string_view format, const A0& a0, const A&... a) {
        const rt::FormatArg args[] = {rt::FormatArg(a0), rt::FormatArg(a)...};
        Forward(engine::LogType::Error, format, args);
    }
    static void DebugArray(std::string_view format, rt::FormatArgs args) { Forward(engine::LogType::Log, format, args); }
    static void WarningArray(std::string_view format, rt::FormatArgs args) { Forward(engine::LogType::Warning, format, args); }
    static void ErrorArray(std::string_view format, rt::FormatArgs args) { Forward(engine::LogType::Error, format, args); }

    static void Exception(const std::exception& e);
    // For catch (...) blocks: logs whatever is in flight.
    static void Exception(std::exception_ptr e);

private:
    static void Forward(engine::LogType level, std::string_view text) noexcept;
    static void Forward(engine::LogType level, std::string_view format, rt::FormatArgs args) noexcept;
};
