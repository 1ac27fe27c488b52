/*
 * Implements two log sinks as thin forwarders, one to the static Logger and one to the engine's
 * EngineLog. No text is formatted here: plain text goes to a plain-text call, and a format string
 * travels on with its arguments. On the engine side, the shapes with one to three arguments go
 * through the local Engine helper, which turns them into the FormatArgs that LogFormat takes.
 */
#include "core/LogSinks.h"

#include "core/Logger.h"
#include "engine/EngineLog.h"

using engine::EngineLog;
using engine::LogType;
using rt::FormatArg;
using rt::FormatArgs;

std::string LoggerInstance::file() {
    // Empty when no writer is installed in Logger.
    return Logger::file();
}
void LoggerInstance::Debug(std::string_view t) {
    Logger::LogDebug(t);
}
void LoggerInstance::Debug(std::string_view f, const FormatArg& a) {
    // Logger has overloads for the same argument counts, so nothing is packed here.
    Logger::LogDebug(f, a);
}
void LoggerInstance::Debug(std::string_view f, const FormatArg& a, const FormatArg& b) {
    Logger::LogDebug(f, a, b);
}
void LoggerInstance::Debug(std::string_view f, const FormatArg& a, const FormatArg& b, const FormatArg& c) {
    Logger::LogDebug(f, a, b, c);
}
void LoggerInstance::Debug(std::string_view f, FormatArgs args) {
    // The caller's list is handed on as it is, so what it refers to must stay valid until the call
    // returns.
    Logger::LogDebug(f, args);
}
void LoggerInstance::Warning(std::string_view t) {
    Logger::LogWarning(t);
}
void LoggerInstance::Warning(std::string_view f, const FormatArg& a) {
    Logger::LogWarning(f, a);
}
void LoggerInstance::Warning(std::string_view f, const FormatArg& a, const FormatArg& b) {
    Logger::LogWarning(f, a, b);
}
void LoggerInstance::Warning(std::string_view f, const FormatArg& a, const FormatArg& b, const FormatArg& c) {
    Logger::LogWarning(f, a, b, c);
}
void LoggerInstance::Warning(std::string_view f, FormatArgs args) {
    Logger::LogWarning(f, args);
}
void LoggerInstance::Error(std::string_view t) {
    Logger::LogError(t);
}
void LoggerInstance::Error(std::string_view f, const FormatArg& a) {
    Logger::LogError(f, a);
}
void LoggerInstance::Error(std::string_view f, const FormatArg& a, const FormatArg& b) {
    Logger::LogError(f, a, b);
}
void LoggerInstance::Error(std::string_view f, const FormatArg& a, const FormatArg& b, const FormatArg& c) {
    Logger::LogError(f, a, b, c);
}
void LoggerInstance::Error(std::string_view f, FormatArgs args) {
    Logger::LogError(f, args);
}
void LoggerInstance::Exception(const std::exception& e) {
    // Logger puts "Exception:" before the text and writes at the Exception level; without a writer
    // it does nothing.
    Logger::LogException(e);
}

namespace {
// The array behind args lives until the calling statement ends, so the pointer and count given to
// FormatArgs stay valid throughout LogFormat.
void Engine(LogType type, std::string_view f, std::initializer_list<FormatArg> args) {
    EngineLog::LogFormat(type, f, FormatArgs(args.begin(), args.size()));
}
}  // namespace

void OrrinLogInstance::Debug(std::string_view t) {
    // Plain text has a separate engine call for each level, unlike LogFormat, which takes the
    // level as its first argument.
    EngineLog::Log(t);
}
void OrrinLogInstance::Debug(std::string_view f, const FormatArg& a) {
    // The braces build a one-element list holding a copy of a.
    Engine(LogType::Log, f, {a});
}
void OrrinLogInstance::Debug(std::string_view f, const FormatArg& a, const FormatArg& b) {
    Engine(LogType::Log, f, {a, b});
}
void OrrinLogInstance::Debug(std::string_view f, const FormatArg& a, const FormatArg& b, const FormatArg& c) {
    Engine(LogType::Log, f, {a, b, c});
}
void OrrinLogInstance::Debug(std::string_view f, FormatArgs args) {
    // Already a FormatArgs, so Engine isn't needed.
    EngineLog::LogFormat(LogType::Log, f, args);
}
void OrrinLogInstance::Warning(std::string_view t) {
    EngineLog::LogWarning(t);
}
void OrrinLogInstance::Warning(std::string_view f, const FormatArg& a) {
    Engine(LogType::Warning, f, {a});
}
void OrrinLogInstance::Warning(std::string_view f, const FormatArg& a, const FormatArg& b) {
    Engine(LogType::Warning, f, {a, b});
}
void OrrinLogInstance::Warning(std::string_view f, const FormatArg& a, const FormatArg& b,
                               const FormatArg& c) {
    Engine(LogType::Warning, f, {a, b, c});
}
void OrrinLogInstance::Warning(std::string_view f, FormatArgs args) {
    EngineLog::LogFormat(LogType::Warning, f, args);
}
void OrrinLogInstance::Error(std::string_view t) {
    EngineLog::LogError(t);
}
void OrrinLogInstance::Error(std::string_view f, const FormatArg& a) {
    Engine(LogType::Error, f, {a});
}
void OrrinLogInstance::Error(std::string_view f, const FormatArg& a, const FormatArg& b) {
    Engine(LogType::Error, f, {a, b});
}
void OrrinLogInstance::Error(std::string_view f, const FormatArg& a, const FormatArg& b, const FormatArg& c) {
    Engine(LogType::Error, f, {a, b, c});
}
void OrrinLogInstance::Error(std::string_view f, FormatArgs args) {
    EngineLog::LogFormat(LogType::Error, f, args);
}
void OrrinLogInstance::Exception(const std::exception& e) {
    // Hands over the exception object itself, not a text made from it.
    EngineLog::LogException(e);
}
