#pragma once
// The threaded log file writer. Callers stamp each entry with its time and
// thread and put it into a bounded ring of records; one writer thread writes
// the ring out in batches, flushing after each batch and pausing 200 ms
// between passes (less when the ring fills up).
//
// The ring holds at most `records` entries, and at most `longText` bytes of
// entry texts longer than kKeptText (a single longer entry is taken alone
// when no other long text is queued). A caller that finds it full waits for
// the writer instead of dropping the entry; the wait ends when the writer has
// made room, which it always does, also while it is being released or after
// its file failed (then it discards).
//
// Entries are written in the order their callers took their place in the
// ring: one atomic ticket per entry, no lock on the way in.
//
// A log file (or its folder) deleted while running is made again, with a new
// head, before the next entries are written; a write that fails is tried
// once more on the file opened again, from the first byte not written, so
// nothing is lost while the file can be made. When it cannot (and when the
// file cannot be made at the start), one line on standard error and one
// engine error say that logging is off and why.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/log/Logger.h"
#include "core/log/LoggerFormat.h"
#include "engine/log/EngineLog.h"

class Logger_Thread {
public:
    // Text capacity a record keeps for reuse; longer texts count against the
    // long-text allowance while queued and are freed once written.
    static constexpr size_t kKeptText = 256;
    // Records of the ring (a power of two).
    static constexpr size_t kPoolMax = 8192;
    // Queued bytes of texts longer than kKeptText.
    static constexpr size_t kLongTextMax = size_t(4) << 20;

    struct Limits {
        size_t records = kPoolMax;  // rounded up to a power of two, at least 2
        size_t longText = kLongTextMax;
    };

    // Opens `logfile` (replacing it), with `is_remove_file` first deleting every
    // other file of its folder with the same extension, writes the head and
    // starts the writer thread. A failure is reported to the engine log and
    // leaves a writer without file or thread, which drops every entry.
    Logger_Thread(std::string logfile, bool is_remove_file) : Logger_Thread(std::move(logfile), is_remove_file, Limits{}) {}
    Logger_Thread(std::string logfile, bool is_remove_file, Limits limits);
    virtual ~Logger_Thread();
    Logger_Thread(const Logger_Thread&) = delete;
    Logger_Thread& operator=(const Logger_Thread&) = delete;

    std::string logfile() const;
    void logfile(std::string path);

    // Queues one entry; any thread; never waits for the disk, only for room
    // in a full ring. A writer that was released, ended or never started
    // drops it.
    void LogInfo(engine::LogType level, std::string_view text) { (void)Offer(level, text); }
    // The same for a text composed on the caller's thread.
    void LogInfo(engine::LogType level, std::string_view format, rt::FormatArgs args) {
        (void)Offer(level, format, args);
    }
    // The engine log hook.
    void LogCallback(const std::string& condition, const std::string& stackTrace, engine::LogType type);
    // Records live in the ring; this is a free-standing empty one.
    static Logger::LogData GetEmpty() { return {}; }

    // Stops the writer: stops taking entries, has the writer thread write out
    // everything queued before (waiting for callers that already hold a place
    // in the ring), joins it, removes the engine log hook and closes the file.
    // Any thread but the writer's; later calls do nothing.
    void Release();

    bool IsEnd() const noexcept { return isEnd_.load(std::memory_order_acquire); }
    bool IsRun() const noexcept { return isRun_.load(std::memory_order_acquire); }
    bool IsThreadEnd() const noexcept { return isThreadEnd_.load(std::memory_order_acquire); }
    // True while a writer thread exists that has not been joined.
    bool HasThread() const;

    // The ring's records (0 once released) and the heap bytes they hold with
    // their text buffers.
    size_t PoolCount() const;
    size_t PoolBytes() const;
    // Entries queued and not yet written.
    size_t QueuedCount() const noexcept;
    // The most entries, and the most long-text bytes, that were queued at once.
    size_t PeakQueued() const noexcept { return peakQueued_.load(std::memory_order_relaxed); }
    size_t PeakLongText() const noexcept { return peakLong_.load(std::memory_order_relaxed); }
    // Entries whose caller had to wait for room.
    size_t FullWaits() const noexcept { return fullWaits_.load(std::memory_order_relaxed); }
    // Times the file was opened again after it was deleted or a write failed.
    size_t Reopens() const noexcept { return reopens_.load(std::memory_order_relaxed); }
    const Limits& limits() const noexcept { return limits_; }

protected:
    // Queues one entry; false when this writer takes no more entries.
    bool Offer(engine::LogType level, std::string_view text);
    bool Offer(engine::LogType level, std::string_view format, rt::FormatArgs args);

private:
    // One record of the ring, two cache lines: a short text lives in the
    // record itself, a longer one in `overflow`, which keeps its buffer for
    // reuse up to kKeptText bytes.
    static constexpr size_t kInline = 64;
    struct alignas(128) Slot {
        // == ticket: free for that ticket; == ticket + 1: holds its entry.
        std::atomic<uint64_t> seq{0};
        rt::DateTime time;
        engine::LogType level = engine::LogType::Log;
        int32_t threadid = 0;
        size_t length = 0;
        std::string overflow;
        char inline_[kInline];
        std::string_view text() const noexcept {
            return length <= kInline ? std::string_view(inline_, length) : std::string_view(overflow);
        }
    };
    struct SlotsFree {
        void operator()(Slot* s) const noexcept;
    };
    struct FileCloser {
        void operator()(std::FILE* f) const noexcept { std::fclose(f); }
    };
    static constexpr uint64_t kClosed = uint64_t(1) << 63;

    bool Put(engine::LogType level, std::string_view text);
    void Open(bool is_remove_file);
    void RemoveEarlierFiles(const std::filesystem::path& folder, const std::string& ext);
    void Run();
    // Closes the ring to new entries; the entries before stay valid.
    void Close() noexcept;
    // The end of the valid tickets once closed, else UINT64_MAX.
    uint64_t CloseAt() const noexcept;
    // Takes every entry up to `end` (or up to the first one still being
    // filled, when `wait` is false), writing it when `write`. Returns false
    // when the file failed.
    bool Drain(uint64_t end, bool wait, bool write, std::string& buffer);
    // Drain with writing, making the file again when a write failed, and,
    // with `remake`, when it was deleted. The last drain of a release does
    // not remake a deleted file: a restart's new writer deletes the earlier
    // logs before the earlier writer is released. False when the file cannot
    // be made again.
    bool WriteOut(uint64_t end, bool wait, bool remake, std::string& buffer);
    // Whether the open file is still the one at its path.
    bool FileInPlace() const;
    // Opens the file at its path again, for appending; false with writeErrno_.
    bool Reopen();
    // One line on standard error (unless the engine console shows it) and one engine error.
    static void ReportOff(const std::string& text);
    void WaitForRoom(Slot& slot, uint64_t ticket);
    bool ReserveLongText(size_t n);
    void WakeWriter();
    void NotifyRoom();
    void Sleep();
    // The writer thread's own ending after a write failure.
    void ReleaseFile();
    void CloseFile();
    void ClearLists();

    const Limits limits_;
    const uint64_t mask_;
    // The writer is woken each time this many more tickets were taken (a quarter of the ring).
    const uint64_t wakeMask_;

    mutable std::mutex m_logfile_lock;
    std::string m_logfile;
    std::unique_ptr<std::FILE, FileCloser> m_streamWriter;

    std::unique_ptr<Slot[], SlotsFree> slots_;
    std::atomic<size_t> ringRecords_{0};
    logger_format::RecordAppender appender_;  // the writer thread's
    std::string pending_;                     // the writer thread's: bytes a failed write did not take
    int writeErrno_ = 0;                      // the writer thread's: why the last write or open failed
    std::atomic<size_t> reopens_{0};
    alignas(64) std::atomic<uint64_t> tail_{0};    // next ticket; kClosed once closed
    alignas(64) std::atomic<uint64_t> head_{0};    // first ticket not yet written
    std::atomic<uint64_t> closeAt_{UINT64_MAX};    // first refused ticket
    alignas(64) std::atomic<bool> sleeping_{false};
    std::atomic<bool> wakeRequested_{false};
    std::atomic<int> roomWaiters_{0};
    std::atomic<size_t> longText_{0};   // queued bytes of long texts
    std::atomic<size_t> heapText_{0};   // heap bytes of the records' texts
    std::atomic<size_t> peakQueued_{0};
    std::atomic<size_t> peakLong_{0};
    std::atomic<size_t> fullWaits_{0};

    mutable std::mutex m_release_lock;
    std::thread m_thread;
    std::mutex m_wake_lock;
    std::condition_variable m_wake;
    std::mutex m_room_lock;
    std::condition_variable m_room;

    engine::EngineLog::Token m_hook = 0;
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
