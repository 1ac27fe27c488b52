#pragma once
// The engine's own log. Every message goes to the console (standard error,
// unless turned off) and to the subscribers of the log-message notification
// as (condition, stack trace, type). Nothing here throws.
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "engine/log/LogType.h"
#include "runtime/Format.h"

namespace engine {

class EngineLog {
public:
    using Callback =
        std::function<void(const std::string& condition, const std::string& stackTrace, LogType type)>;
    using Token = uint64_t;

    static void Log(std::string_view message) { Message(LogType::Log, message); }
    static void LogWarning(std::string_view message) { Message(LogType::Warning, message); }
    static void LogError(std::string_view message) { Message(LogType::Error, message); }
    static void LogAssertion(std::string_view message) { Message(LogType::Assert, message); }

    // Formatted messages; a malformed format (or an argument that fails to
    // give its text) is logged as it stands.
    static void LogFormat(LogType type, std::string_view format, rt::FormatArgs args) noexcept;
    template <class A0, class... A>
    static void LogFormat(LogType type, std::string_view format, const A0& a0, const A&... a) {
        const rt::FormatArg args[] = {rt::FormatArg(a0), rt::FormatArg(a)...};
        LogFormat(type, format, rt::FormatArgs(args));
    }

    // Condition: the exception's type and message; stack trace: where it was
    // raised, when it carries one.
    static void LogException(const std::exception& e) noexcept;

    // One message at `type`. Errors, assertions and exceptions carry the
    // current stack trace; plain messages and warnings carry none.
    static void Message(LogType type, std::string_view message) noexcept;
    // One message with a given stack trace text.
    static void Message(LogType type, std::string_view message, std::string_view stackTrace) noexcept;

    // The log-message notification. A callback may run on any thread that logs;
    // what it throws is swallowed. After Unsubscribe returns, the callback is
    // no longer running on another thread and is never called again.
    static Token Subscribe(Callback callback);
    static void Unsubscribe(Token token);
    static size_t SubscriberCount();

    // Console output on or off (on at start).
    static void SetConsole(bool on) noexcept;
    static bool ConsoleOn() noexcept;
};

}  // namespace engine
