/*
 * Implements the two sinks that write somewhere, one through Logger and one through EngineLog.
 * LevelLog folds the shapes of a call into Text or Compose with a level, and the bodies here turn
 * that level into the matching call on the target. Exceptions carry no level and go straight to
 * the target's exception call.
 */
#include "core/log/LogSinks.h"

#include "core/log/Logger.h"
#include "engine/log/EngineLog.h"

using engine::EngineLog;
using engine::LogType;

std::string LoggerInstance::file() { return Logger::file(); }

void LoggerInstance::Text(LogType level, std::string_view text) {
    switch (level) {
        case LogType::Warning: Logger::LogWarning(text); break;
        case LogType::Error: Logger::LogError(text); break;
        // Debug entries arrive as LogType::Log and are taken by default, as any other unlisted
        // level would be.
        default: Logger::LogDebug(text); break;
    }
}

void LoggerInstance::Compose(LogType level, std::string_view format, rt::FormatArgs args) {
    switch (level) {
        case LogType::Warning: Logger::LogWarning(format, args); break;
        case LogType::Error: Logger::LogError(format, args); break;
        default: Logger::LogDebug(format, args); break;
    }
}

void LoggerInstance::Exception(const std::exception& e) { Logger::LogException(e); }

void OrrinLogInstance::Text(LogType level, std::string_view text) {
    switch (level) {
        case LogType::Warning: EngineLog::LogWarning(text); break;
        case LogType::Error: EngineLog::LogError(text); break;
        default: EngineLog::Log(text); break;
    }
}

void OrrinLogInstance::Compose(LogType level, std::string_view format, rt::FormatArgs args) {
    // No switch is needed here, as LogFormat takes the level itself.
    EngineLog::LogFormat(level, format, args);
}

void OrrinLogInstance::Exception(const std::exception& e) { EngineLog::LogException(e); }
