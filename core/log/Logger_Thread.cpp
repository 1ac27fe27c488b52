#include "core/log/Logger_Thread.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include "core/log/LoggerFormat.h"
#include "runtime/DateTime.h"
#include "runtime/Format.h"
#include "runtime/ThreadId.h"

namespace fs = std::filesystem;

namespace {
constexpr auto kPass = std::chrono::milliseconds(200);
// A caller waiting for room looks again at least this often, so a missed
// wake-up costs a moment, never a hang.
constexpr auto kRoomRecheck = std::chrono::milliseconds(1);
constexpr size_t kChunk = 64 * 1024;      // bytes gathered before each write
constexpr size_t kScratchKept = 4096;     // composing buffer a thread keeps

// The writer whose thread this is: its own entries would wait for itself.
thread_local const Logger_Thread* t_writerThread = nullptr;

// Each thread composes formatted entries into a buffer of its own, which is
// then copied into the ring. A format argument that logs again composes
// into a buffer of its own level.
thread_local bool t_scratchGone = false;
struct Scratch {
    std::string text;
    int depth = 0;
    ~Scratch() { t_scratchGone = true; }
};
thread_local Scratch t_scratch;

// The folder of a path: everything before its last forward slash.
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Opens `path` for appending, making its folder when it is missing; a new or
// empty file gets the byte-order mark and the head first. Null with errno set
// when it cannot.
std::FILE* OpenAppend(const std::string& path) {
    std::error_code ec;
    fs::create_directories(FolderOf(path), ec);
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return nullptr;
    std::setvbuf(f, nullptr, _IONBF, 0);
    struct stat st {};
    if (::fstat(::fileno(f), &st) == 0 && st.st_size == 0) {
        std::string head(logger_format::kBom);
        logger_format::AppendHead(head, rt::DateTime::Now());
        if (std::fwrite(head.data(), 1, head.size(), f) != head.size()) {
            const int e = errno;
            std::fclose(f);
            errno = e;
            return nullptr;
        }
    }
    return f;
}

size_t RoundUpPow2(size_t n) {
    size_t p = 2;
    while (p < n) p <<= 1;
    return p;
}

// Heap bytes a text buffer of this capacity holds.
size_t HeapOf(size_t capacity) {
    static const size_t small = std::string().capacity();
    return capacity > small ? capacity + 1 : 0;
}

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}
}  // namespace

void Logger_Thread::SlotsFree::operator()(Slot* s) const noexcept {
    delete[] s;
}

Logger_Thread::Logger_Thread(std::string logfile, bool is_remove_file, Limits limits)
    : limits_{RoundUpPow2(limits.records), limits.longText},
      mask_(limits_.records - 1),
      wakeMask_(std::max<uint64_t>(limits_.records / 4, 1) - 1),
      m_logfile(std::move(logfile)) {
    static_assert(sizeof(Slot) == 128, "a record is two cache lines");
    // Closed, with no valid ticket, until the file is open.
    tail_.store(kClosed);
    closeAt_.store(0);
    try {
        slots_.reset(new Slot[limits_.records]);
        for (size_t i = 0; i < limits_.records; ++i) slots_[i].seq.store(i, std::memory_order_relaxed);
        ringRecords_.store(limits_.records, std::memory_order_relaxed);
        heapText_.store(0);
        Open(is_remove_file);
        closeAt_.store(UINT64_MAX, std::memory_order_relaxed);
        tail_.store(0, std::memory_order_release);
        m_hook = engine::EngineLog::Subscribe(
            [this](const std::string& c, const std::string& s, engine::LogType t) { LogCallback(c, s, t); });
        m_thread = std::thread([this] { Run(); });
    } catch (const std::exception& e) {
        ReportOff(
            rt::Format("Logger: cannot write the log file {0}: {1}; logging is off", m_logfile, e.what()));
        isEnd_.store(true);
        Release();
    }
}

Logger_Thread::~Logger_Thread() {
    Release();
}

std::string Logger_Thread::logfile() const {
    std::lock_guard lock(m_logfile_lock);
    return m_logfile;
}

void Logger_Thread::logfile(std::string path) {
    std::lock_guard lock(m_logfile_lock);
    m_logfile = std::move(path);
}

void Logger_Thread::Open(bool is_remove_file) {
    const std::string path = logfile();
    const fs::path file(path);
    std::error_code ec;
    // A file of that name that cannot be removed is replaced by the open below, or fails it.
    fs::remove(file, ec);
    const fs::path folder(FolderOf(path));
    if (is_remove_file && fs::is_directory(folder, ec)) {
        RemoveEarlierFiles(folder, file.extension().string());
    } else {
        fs::create_directories(folder);
    }

    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
    if (!f) throw std::system_error(errno, std::generic_category(), "open");
    std::setvbuf(f.get(), nullptr, _IONBF, 0);  // records are gathered in chunks of our own
    std::string head(logger_format::kBom);
    logger_format::AppendHead(head, rt::DateTime::Now());
    if (std::fwrite(head.data(), 1, head.size(), f.get()) != head.size() || std::fflush(f.get()) != 0)
        throw std::system_error(errno, std::generic_category(), "write");
    m_streamWriter = std::move(f);
}

// An earlier log file that cannot be deleted is reported and left; the new log
// goes on without it.
void Logger_Thread::RemoveEarlierFiles(const fs::path& folder, const std::string& ext) {
    // A log file without extension would match every file; it removes none.
    if (ext.empty()) return;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        std::error_code typeEc;
        if (!entry.is_regular_file(typeEc) || name.size() < ext.size() ||
            name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
            continue;
        std::error_code removeEc;
        fs::remove(entry.path(), removeEc);
        if (removeEc)
            engine::EngineLog::LogWarning(rt::Format("Logger: cannot delete the earlier log file {0}: {1}",
                                                     entry.path().string(), removeEc.message()));
    }
    if (ec)
        engine::EngineLog::LogWarning(
            rt::Format("Logger: cannot list the log folder {0}: {1}", folder.string(), ec.message()));
}

// [SECTION] Callers

bool Logger_Thread::Put(engine::LogType level, std::string_view text) {
    // The writer thread never queues into its own ring: it would wait for itself.
    if (t_writerThread == this) return false;
    const rt::DateTime time = rt::DateTime::Now();
    const int32_t threadid = rt::CurrentThreadId();
    const bool isLong = text.size() > kKeptText;
    if (isLong && !ReserveLongText(text.size())) return false;
    const uint64_t ticket = tail_.fetch_add(1, std::memory_order_seq_cst);
    if (ticket & kClosed) {
        if (isLong) {
            longText_.fetch_sub(text.size(), std::memory_order_relaxed);
            NotifyRoom();
        }
        return false;
    }
    Slot& slot = slots_[ticket & mask_];
    if (slot.seq.load(std::memory_order_acquire) != ticket) WaitForRoom(slot, ticket);
    if (text.size() <= kInline) {
        std::memcpy(slot.inline_, text.data(), text.size());
    } else {
        const size_t before = slot.overflow.capacity();
        slot.overflow.assign(text);
        if (const size_t after = slot.overflow.capacity(); after != before)
            heapText_.fetch_add(HeapOf(after) - HeapOf(before), std::memory_order_relaxed);
    }
    slot.length = text.size();
    slot.level = level;
    slot.time = time;
    slot.threadid = threadid;
    slot.seq.store(ticket + 1, std::memory_order_release);
    // A quarter of the ring since the last look: the writer need not sleep out its pass.
    if (((ticket + 1) & wakeMask_) == 0) WakeWriter();
    return true;
}

bool Logger_Thread::Offer(engine::LogType level, std::string_view text) {
    if (tail_.load(std::memory_order_relaxed) & kClosed) return false;
    return Put(level, text);
}

bool Logger_Thread::Offer(engine::LogType level, std::string_view format, rt::FormatArgs args) {
    if (tail_.load(std::memory_order_relaxed) & kClosed) return false;
    if (t_scratchGone || t_scratch.depth > 0) {
        std::string text;
        Logger::ComposeInto(text, format, args);
        return Put(level, text);
    }
    Scratch& s = t_scratch;
    ++s.depth;
    struct Leave {
        Scratch& s;
        ~Leave() {
            --s.depth;
            if (s.text.capacity() > kScratchKept) std::string().swap(s.text);
        }
    } leave{s};
    Logger::ComposeInto(s.text, format, args);
    return Put(level, s.text);
}

void Logger_Thread::LogCallback(const std::string& condition, const std::string& stackTrace,
                                engine::LogType type) {
    if (tail_.load(std::memory_order_relaxed) & kClosed) return;
    std::string text;
    text.reserve(10 + condition.size() + 12 + stackTrace.size());
    text.assign("condition:");
    text += condition;
    text += " stackTrace:";
    text += stackTrace;
    Put(type, text);
}

void Logger_Thread::WaitForRoom(Slot& slot, uint64_t ticket) {
    fullWaits_.fetch_add(1, std::memory_order_relaxed);
    auto ready = [&] { return slot.seq.load(std::memory_order_acquire) == ticket; };
    for (int i = 0; i < 128; ++i) {
        if (ready()) return;
        Pause();
    }
    // Then the caller sleeps: spinning callers would take the processor from
    // the writer they wait for. The writer tells of room a quarter ring at a time.
    WakeWriter();
    std::unique_lock lock(m_room_lock);
    roomWaiters_.fetch_add(1, std::memory_order_seq_cst);
    while (!ready()) {
        WakeWriter();
        m_room.wait_for(lock, kRoomRecheck);
    }
    roomWaiters_.fetch_sub(1, std::memory_order_relaxed);
}

// Long texts share an allowance; a text larger than the whole allowance is
// taken when no other long text is queued. False once the ring is closed.
bool Logger_Thread::ReserveLongText(size_t n) {
    auto take = [&] {
        size_t cur = longText_.load(std::memory_order_relaxed);
        while (cur == 0 || cur + n <= limits_.longText) {
            if (longText_.compare_exchange_weak(cur, cur + n, std::memory_order_relaxed)) {
                size_t peak = peakLong_.load(std::memory_order_relaxed);
                while (peak < cur + n && !peakLong_.compare_exchange_weak(peak, cur + n, std::memory_order_relaxed)) {
                }
                return true;
            }
        }
        return false;
    };
    if (take()) return true;
    fullWaits_.fetch_add(1, std::memory_order_relaxed);
    std::unique_lock lock(m_room_lock);
    roomWaiters_.fetch_add(1, std::memory_order_seq_cst);
    bool got = false;
    while (!(tail_.load(std::memory_order_seq_cst) & kClosed)) {
        if ((got = take())) break;
        WakeWriter();
        m_room.wait_for(lock, kRoomRecheck);
    }
    roomWaiters_.fetch_sub(1, std::memory_order_relaxed);
    return got;
}

void Logger_Thread::WakeWriter() {
    if (sleeping_.load(std::memory_order_seq_cst) && !wakeRequested_.exchange(true, std::memory_order_seq_cst)) {
        std::lock_guard lock(m_wake_lock);
        m_wake.notify_one();
    }
}

void Logger_Thread::NotifyRoom() {
    // A read-modify-write, so that it is ordered with a waiter's count-in: either
    // it sees the waiter, or the waiter sees the room freed before it.
    if (roomWaiters_.fetch_add(0, std::memory_order_seq_cst) > 0) {
        std::lock_guard lock(m_room_lock);
        m_room.notify_all();
    }
}

// [SECTION] The writer thread

void Logger_Thread::Close() noexcept {
    const uint64_t prev = tail_.fetch_or(kClosed, std::memory_order_seq_cst);
    if (!(prev & kClosed)) closeAt_.store(prev, std::memory_order_release);
    // Callers waiting for long-text room give up at once.
    std::lock_guard lock(m_room_lock);
    m_room.notify_all();
}

uint64_t Logger_Thread::CloseAt() const noexcept {
    uint64_t at;
    while ((at = closeAt_.load(std::memory_order_acquire)) == UINT64_MAX) std::this_thread::yield();
    return at;
}

size_t Logger_Thread::QueuedCount() const noexcept {
    const uint64_t t = tail_.load(std::memory_order_acquire);
    const uint64_t end = (t & kClosed) ? closeAt_.load(std::memory_order_acquire) : t;
    const uint64_t head = head_.load(std::memory_order_acquire);
    return end != UINT64_MAX && end > head ? size_t(end - head) : 0;
}

bool Logger_Thread::Drain(uint64_t end, bool wait, bool write, std::string& buffer) {
    std::FILE* f = m_streamWriter.get();
    bool ok = f != nullptr;
    write = write && ok;
    logger_format::RecordAppender& appender = appender_;
    buffer.clear();
    // Bytes that an earlier write did not take go first; until they are
    // written nothing more is taken from the ring.
    const auto writeKeeping = [&](std::string_view bytes) {
        const size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
        if (n == bytes.size()) return true;
        writeErrno_ = errno;
        pending_.assign(bytes.substr(n));
        return false;
    };
    if (!write) {
        pending_.clear();
    } else if (!pending_.empty()) {
        const std::string bytes = std::exchange(pending_, std::string());
        if (!writeKeeping(bytes)) return false;
    }
    const uint64_t size = mask_ + 1;
    uint64_t pos = head_.load(std::memory_order_relaxed);
    uint64_t freed = 0;
    while (pos < end) {
        Slot& slot = slots_[pos & mask_];
        // Records a few places ahead were filled on other processors: fetch
        // them while this one is written.
        const char* ahead = reinterpret_cast<const char*>(&slots_[(pos + 8) & mask_]);
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + 64);
        if (slot.seq.load(std::memory_order_acquire) != pos + 1) {
            // Its caller holds the ticket and is filling the record.
            int spins = 0;
            while (slot.seq.load(std::memory_order_acquire) != pos + 1 && (wait || spins < 1024)) {
                if (++spins < 256)
                    Pause();
                else
                    std::this_thread::yield();
            }
            if (slot.seq.load(std::memory_order_acquire) != pos + 1) break;
        }
        if (write) {
            appender.Append(buffer, slot.level, slot.threadid, slot.time, slot.text());
            if (buffer.size() >= kChunk) {
                ok = writeKeeping(buffer);
                buffer.clear();
                write = ok;
            }
        }
        const size_t len = slot.length;
        slot.length = 0;
        if (len > kInline) {
            // Small text buffers stay with the record so that a steady stream
            // of entries allocates nothing; larger ones are freed at once.
            if (const size_t cap = slot.overflow.capacity(); cap > kKeptText) {
                std::string().swap(slot.overflow);
                heapText_.fetch_sub(HeapOf(cap), std::memory_order_relaxed);
            } else {
                slot.overflow.clear();
            }
        }
        slot.seq.store(pos + size, std::memory_order_release);
        ++pos;
        if (len > kKeptText) longText_.fetch_sub(len, std::memory_order_relaxed);
        // Waiting callers hear of room a quarter of the ring at a time.
        if (++freed > wakeMask_) {
            freed = 0;
            head_.store(pos, std::memory_order_release);
            NotifyRoom();
        }
        // A failed write keeps its text in pending_ and leaves the later
        // entries in the ring for the file opened again.
        if (!ok && f) break;
    }
    head_.store(pos, std::memory_order_release);
    NotifyRoom();
    if (write && !buffer.empty()) ok = writeKeeping(buffer);
    buffer.clear();
    if (buffer.capacity() > 4 * kChunk) std::string().swap(buffer);
    if (ok && f && std::fflush(f) != 0) {
        writeErrno_ = errno;
        ok = false;
    }
    return ok;
}

bool Logger_Thread::FileInPlace() const {
    std::FILE* f = m_streamWriter.get();
    if (!f) return false;
    struct stat opened {};
    if (::fstat(::fileno(f), &opened) != 0) return false;
    struct stat named {};
    const std::string path = logfile();
    if (::stat(path.c_str(), &named) != 0) return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool Logger_Thread::Reopen() {
    const std::string path = logfile();
    m_streamWriter.reset();  // the file being replaced; what it did not take is in pending_
    std::FILE* f = OpenAppend(path);
    if (!f) {
        writeErrno_ = errno;
        return false;
    }
    m_streamWriter.reset(f);
    reopens_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool Logger_Thread::WriteOut(uint64_t end, bool wait, bool remake, std::string& buffer) {
    // A log file (or its folder) deleted while running is made again.
    if (remake && !FileInPlace() && !Reopen()) return false;
    if (Drain(end, wait, true, buffer)) return true;
    // A failed write: once more on the file opened again, from the first
    // byte that was not written.
    return Reopen() && Drain(end, wait, true, buffer);
}

void Logger_Thread::ReportOff(const std::string& text) {
    if (!engine::EngineLog::ConsoleOn()) {
        const std::string line = text + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
    engine::EngineLog::LogError(text);
}

void Logger_Thread::Sleep() {
    std::unique_lock lock(m_wake_lock);
    sleeping_.store(true, std::memory_order_seq_cst);
    const uint64_t t = tail_.load(std::memory_order_seq_cst);
    const uint64_t queued = (t & kClosed) ? 0 : t - head_.load(std::memory_order_relaxed);
    const bool busy = queued > wakeMask_ || roomWaiters_.load(std::memory_order_seq_cst) > 0;
    if (!busy) m_wake.wait_for(lock, kPass, [this] { return wakeRequested_.load() || !IsRun(); });
    sleeping_.store(false, std::memory_order_relaxed);
    wakeRequested_.store(false, std::memory_order_relaxed);
}

void Logger_Thread::Run() {
    t_writerThread = this;
    std::string buffer;
    while (true) {
        if (!IsRun()) {
            // Release closed the ring first: write out everything queued before.
            if (!WriteOut(CloseAt(), true, false, buffer)) {
                ReleaseFile();
                return;
            }
            break;
        }
        const uint64_t t = tail_.load(std::memory_order_acquire);
        const uint64_t end = (t & kClosed) ? CloseAt() : t;
        const uint64_t from = head_.load(std::memory_order_relaxed);
        if (end != from) {
            isEnd_.store(false, std::memory_order_release);
            if (!WriteOut(end, false, true, buffer)) {
                ReleaseFile();
                return;
            }
        } else {
            isEnd_.store(true, std::memory_order_release);
        }
        // While a flood goes on (a quarter of the ring or more per pass, or a
        // pass cut short by a record still being filled) the next pass
        // follows at once; otherwise the writer sleeps out its pass.
        const uint64_t to = head_.load(std::memory_order_relaxed);
        if (to - from > wakeMask_ || to < end)
            std::this_thread::yield();
        else
            Sleep();
    }
    isThreadEnd_.store(true, std::memory_order_release);
}

// The file failed and could not be made again: the ring is closed and its
// entries discarded, so that no caller waits for room that never comes; then
// the file is let go and standard error says why logging is off.
void Logger_Thread::ReleaseFile() {
    const int why = writeErrno_;
    Close();
    std::string unused;
    Drain(CloseAt(), true, false, unused);
    if (m_hook != 0) {
        engine::EngineLog::Unsubscribe(m_hook);
        m_hook = 0;
    }
    const std::string path = logfile();
    CloseFile();
    isThreadEnd_.store(true, std::memory_order_release);
    ReportOff(rt::Format("Logger: writing the log file {0} failed: {1}; logging is off", path,
                         std::generic_category().message(why)));
}

void Logger_Thread::CloseFile() {
    if (std::FILE* f = m_streamWriter.release()) {
        if (std::fclose(f) != 0)
            engine::EngineLog::LogException(
                std::system_error(errno, std::generic_category(), "Logger: closing " + logfile()));
    }
}

void Logger_Thread::ClearLists() {
    ringRecords_.store(0, std::memory_order_relaxed);
    slots_.reset();
    heapText_.store(0, std::memory_order_relaxed);
}

size_t Logger_Thread::PoolCount() const {
    return ringRecords_.load(std::memory_order_relaxed);
}

size_t Logger_Thread::PoolBytes() const {
    return ringRecords_.load(std::memory_order_relaxed) * sizeof(Slot) + heapText_.load(std::memory_order_relaxed);
}

bool Logger_Thread::HasThread() const {
    std::lock_guard lock(m_release_lock);
    return m_thread.joinable();
}

void Logger_Thread::Release() {
    std::lock_guard release(m_release_lock);
    Close();
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_wake_lock);
            isRun_.store(false, std::memory_order_release);
        }
        m_wake.notify_all();
        m_thread.join();
    } else if (slots_ && !isThreadEnd_.load()) {
        // No writer thread ever ran: let go of callers that took a place meanwhile.
        std::string unused;
        Drain(CloseAt(), true, false, unused);
    }
    isRun_.store(false, std::memory_order_release);
    if (m_hook != 0) {
        engine::EngineLog::Unsubscribe(m_hook);
        m_hook = 0;
    }
    CloseFile();
    ClearLists();
}
