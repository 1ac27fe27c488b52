#pragma once
// The threaded log file writer. Callers stamp each entry with its time and
// thread and queue it under a short lock; one writer thread writes the queue
// out in batches, flushing after each batch and pausing 200 ms between passes.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/log/Logger.h"
#include "engine/log/EngineLog.h"

class Logger_Thread {
public:
    // Opens `logfile` (replacing it), with `is_remove_file` first deleting every
    // other file of its folder with the same extension, writes the head and
    // starts the writer thread. A failure is reported to the engine log and
    // leaves a writer without file or thread, which drops every entry.
    Logger_Thread(std::string logfile, bool is_remove_file);
    virtual ~Logger_Thread();
    Logger_Thread(const Logger_Thread&) = delete;
    Logger_Thread& operator=(const Logger_Thread&) = delete;

    std::string logfile() const;
    void logfile(std::string path);

    // Queues one entry; any thread; never waits for the disk. A writer that
    // was released, ended or never started drops it.
    void LogInfo(engine::LogType level, std::string_view text) { (void)Offer(level, text); }
    // The same for a text composed straight into the record.
    void LogInfo(engine::LogType level, std::string_view format, rt::FormatArgs args) {
        (void)Offer(level, format, args);
    }
    // The engine log hook.
    void LogCallback(const std::string& condition, const std::string& stackTrace, engine::LogType type);
    // Records live in lists and move between them by splicing, so no lock is
    // held for more than a few pointer stores and no list ever reallocates.
    // An Entry holds exactly one record.
    using Entry = std::list<Logger::LogData>;
    // A spare record from the pool, or a new one.
    Entry GetEmpty();

    // Stops the writer: removes the engine log hook, stops taking entries,
    // waits for the callers still queueing one, wakes the writer thread, which
    // writes out everything queued, joins it and closes the file. Any thread
    // but the writer's; later calls do nothing.
    void Release();

    bool IsEnd() const noexcept { return isEnd_.load(std::memory_order_acquire); }
    bool IsRun() const noexcept { return isRun_.load(std::memory_order_acquire); }
    bool IsThreadEnd() const noexcept { return isThreadEnd_.load(std::memory_order_acquire); }
    // True while a writer thread exists that has not been joined.
    bool HasThread() const;

    // Spare records kept for reuse, and the heap bytes they hold. The pool
    // keeps at most kPoolMax records: a burst of entries does not leave its
    // memory behind.
    static constexpr size_t kPoolMax = 4096;
    size_t PoolCount() const;
    size_t PoolBytes() const;
    // Entries queued and not yet taken by the writer thread.
    size_t QueuedCount() const noexcept { return m_writeCount.load(std::memory_order_acquire); }

protected:
    // Queues one entry; false when this writer takes no more entries.
    bool Offer(engine::LogType level, std::string_view text);
    bool Offer(engine::LogType level, std::string_view format, rt::FormatArgs args);

private:
    using Batch = std::list<Logger::LogData>;
    struct FileCloser {
        void operator()(std::FILE* f) const noexcept { std::fclose(f); }
    };

    template <class Fill>
    bool Queue(engine::LogType level, Fill&& fill);
    void Open(bool is_remove_file);
    void RemoveEarlierFiles(const std::filesystem::path& folder, const std::string& ext);
    void Run();
    // Writes one batch and flushes; false when the file failed.
    bool WriteBatch(Batch& batch, std::string& buffer);
    // The writer thread's own ending after a write failure.
    void ReleaseFile();
    void CloseFile();
    void ClearLists();

    mutable std::mutex m_logfile_lock;
    std::string m_logfile;
    std::unique_ptr<std::FILE, FileCloser> m_streamWriter;

    mutable std::mutex m_pool_lock;
    Batch m_poolList;
    std::mutex m_write_lock;
    Batch m_writeList;
    std::atomic<size_t> m_writeCount{0};

    mutable std::mutex m_release_lock;
    std::thread m_thread;
    std::mutex m_wake_lock;
    std::condition_variable m_wake;

    engine::EngineLog::Token m_hook = 0;
    std::atomic<bool> m_accepting{false};
    // Callers inside Queue; Release waits for them after it stops accepting.
    std::atomic<int> m_producers{0};
    std::atomic<bool> isEnd_{false};
    std::atomic<bool> isRun_{true};
    std::atomic<bool> isThreadEnd_{false};
};

// The writer that Logger uses. An entry given to it after it was released
// (a caller took it from Logger just before a restart replaced it) goes to
// the writer installed now, so a restart loses nothing.
class Logger_RunningThread final : public Logger_Thread, public Logger::ILogger {
public:
    using Logger_Thread::Logger_Thread;
    std::string file() override { return logfile(); }
    void Log(engine::LogType level, std::string_view text) override {
        if (!Offer(level, text))
            if (auto next = Successor()) next->Log(level, text);
    }
    void Log(engine::LogType level, std::string_view format, rt::FormatArgs args) override {
        if (!Offer(level, format, args))
            if (auto next = Successor()) next->Log(level, format, args);
    }

private:
    // The installed writer when it is another one.
    std::shared_ptr<Logger::ILogger> Successor() {
        auto w = Logger::logger();
        if (w.get() == static_cast<Logger::ILogger*>(this)) w.reset();
        return w;
    }
};
