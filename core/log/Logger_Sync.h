#pragma once
// A log file writer without a thread: every entry is written and flushed on
// the caller's thread. Same head as the threaded writer; records carry the
// general date-and-time text.
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "core/log/Logger.h"
#include "engine/log/EngineLog.h"

class Logger_Sync final : public Logger::ILogger {
public:
    // Creates the folder, opens the file, writes the head and hooks the engine
    // log. A failure is swallowed and leaves a writer without file, which drops
    // every entry.
    explicit Logger_Sync(std::string logfile);
    ~Logger_Sync() override;
    Logger_Sync(const Logger_Sync&) = delete;
    Logger_Sync& operator=(const Logger_Sync&) = delete;

    std::string file() override { return logfile; }
    void Log(engine::LogType level, std::string_view text) override;
    void LogCallback(const std::string& condition, const std::string& stackTrace, engine::LogType type);

private:
    struct FileCloser {
        void operator()(std::FILE* f) const noexcept { std::fclose(f); }
    };
    void Write(const std::string& line);

    const std::string logfile;
    std::mutex m_lock;  // entries may come from the engine log's thread too
    std::unique_ptr<std::FILE, FileCloser> m_streamWriter;
    engine::EngineLog::Token m_hook = 0;
};
