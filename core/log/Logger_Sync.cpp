/*
 * Turns each entry, logged directly or raised by the engine log, into one record and writes it on
 * the calling thread. Both paths build their line in a local string and meet in Write, which alone
 * takes the lock. Without an open file, lines are still composed, then dropped there.
 */
#include "core/log/Logger_Sync.h"

#include <filesystem>

#include "core/log/LoggerFormat.h"
#include "runtime/DateTime.h"
#include "runtime/ThreadId.h"

Logger_Sync::Logger_Sync(std::string path) : logfile(std::move(path)) {
    try {
        size_t slash = logfile.rfind('/');
        // "/a/b.log" has its last slash at 2 and creates "/a"; "/b.log" and "b.log" create
        // nothing.
        if (slash != std::string::npos && slash > 0)
            std::filesystem::create_directories(std::filesystem::path(logfile.substr(0, slash)));
        std::unique_ptr<std::FILE, FileCloser> f(std::fopen(logfile.c_str(), "wb"));
        if (!f) return;
        std::string head(logger_format::kBom);
        logger_format::AppendHead(head, rt::DateTime::Now());
        std::fwrite(head.data(), 1, head.size(), f.get());
        std::fflush(f.get());
        // Set before subscribing, so the first engine entry already finds the file with its head
        // written.
        m_streamWriter = std::move(f);
        m_hook = engine::EngineLog::Subscribe(
            [this](const std::string& c, const std::string& s, engine::LogType t) { LogCallback(c, s, t); });
    } catch (...) {
        // Without a file the writer drops its entries.
    }
}

Logger_Sync::~Logger_Sync() {
    // Unhooked before the members go, since the callback uses the lock and the stream.
    if (m_hook != 0) engine::EngineLog::Unsubscribe(m_hook);
}

static void AppendPrefix(std::string& out, engine::LogType level) {
    out += "tid:";
    logger_format::AppendNumber(out, rt::CurrentThreadId());
    out += ' ';
    // A level without a name adds nothing here, giving "tid:7 :".
    out += Logger::LevelName(level);
    out += ':';
    out += rt::DateTime::Now().ToString();
    out += ' ';
}

void Logger_Sync::Log(engine::LogType level, std::string_view text) {
    std::string line;
    AppendPrefix(line, level);
    logger_format::AppendText(line, text);
    line += "\r\n";
    Write(line);
}

void Logger_Sync::LogCallback(const std::string& condition, const std::string& stackTrace,
                              engine::LogType type) {
    std::string line;
    AppendPrefix(line, type);
    line += "condition:";
    logger_format::AppendText(line, condition);
    line += " stackTrace:";
    logger_format::AppendText(line, stackTrace);
    line += "\r\n";
    Write(line);
}

void Logger_Sync::Write(const std::string& line) {
    // Held through the flush so that lines never mix; times are taken earlier, so neighbouring
    // records may be slightly out of order.
    std::lock_guard lock(m_lock);
    if (!m_streamWriter) return;
    std::fwrite(line.data(), 1, line.size(), m_streamWriter.get());
    std::fflush(m_streamWriter.get());
}
