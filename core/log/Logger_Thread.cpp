#include "core/log/Logger_Thread.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "core/log/LoggerFormat.h"
#include "runtime/DateTime.h"
#include "runtime/Format.h"
#include "runtime/ThreadId.h"

namespace fs = std::filesystem;

namespace {
constexpr auto kPass = std::chrono::milliseconds(200);
constexpr size_t kChunk = 64 * 1024;  // bytes gathered before each write
constexpr size_t kKeptText = 256;     // text capacity a pooled record may keep

// The writers whose Queue this thread is inside (a format argument may log),
// so that a Release from there does not wait for its own caller.
constexpr int kInsideMax = 8;
thread_local const void* t_inside[kInsideMax];
thread_local int t_depth = 0;

// The folder of a path: everything before its last forward slash.
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}
}  // namespace

Logger_Thread::Logger_Thread(std::string logfile, bool is_remove_file) : m_logfile(std::move(logfile)) {
    try {
        Open(is_remove_file);
        m_hook = engine::EngineLog::Subscribe(
            [this](const std::string& c, const std::string& s, engine::LogType t) { LogCallback(c, s, t); });
        m_accepting.store(true, std::memory_order_release);
        m_thread = std::thread([this] { Run(); });
    } catch (const std::exception& e) {
        engine::EngineLog::LogError(
            rt::Format("Logger: cannot write the log file {0}: {1}", m_logfile, e.what()));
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

Logger_Thread::Entry Logger_Thread::GetEmpty() {
    Entry entry;
    {
        std::lock_guard lock(m_pool_lock);
        if (!m_poolList.empty()) {
            entry.splice(entry.end(), m_poolList, std::prev(m_poolList.end()));
            return entry;
        }
    }
    entry.emplace_back();
    return entry;
}

template <class Fill>
bool Logger_Thread::Queue(engine::LogType level, Fill&& fill) {
    // A writer that was released refuses at once, without touching the count.
    if (!m_accepting.load(std::memory_order_acquire)) return false;
    // Counted in before looking at m_accepting again, and Release stops
    // accepting before it waits for the count (both sequentially consistent):
    // either the entry is refused here or Release waits until it is queued.
    m_producers.fetch_add(1, std::memory_order_seq_cst);
    const bool tracked = t_depth < kInsideMax;
    if (tracked) t_inside[t_depth] = this;
    ++t_depth;
    struct Leave {
        std::atomic<int>& producers;
        ~Leave() {
            --t_depth;
            producers.fetch_sub(1, std::memory_order_seq_cst);
        }
    } leave{m_producers};
    if (!m_accepting.load(std::memory_order_seq_cst)) return false;
    Entry entry = GetEmpty();
    Logger::LogData& data = entry.front();
    fill(data.text);
    data.level = level;
    data.time = rt::DateTime::Now();
    data.threadid = rt::CurrentThreadId();
    std::lock_guard lock(m_write_lock);
    m_writeList.splice(m_writeList.end(), entry);
    m_writeCount.store(m_writeList.size(), std::memory_order_release);
    return true;
}

bool Logger_Thread::Offer(engine::LogType level, std::string_view text) {
    return Queue(level, [&](std::string& out) { out.assign(text); });
}

bool Logger_Thread::Offer(engine::LogType level, std::string_view format, rt::FormatArgs args) {
    return Queue(level, [&](std::string& out) { Logger::ComposeInto(out, format, args); });
}

void Logger_Thread::LogCallback(const std::string& condition, const std::string& stackTrace,
                                engine::LogType type) {
    Queue(type, [&](std::string& out) {
        out.assign("condition:");
        out += condition;
        out += " stackTrace:";
        out += stackTrace;
    });
}

bool Logger_Thread::WriteBatch(Batch& batch, std::string& buffer) {
    std::FILE* f = m_streamWriter.get();
    bool ok = f != nullptr;
    buffer.clear();
    for (Logger::LogData& data : batch) {
        if (ok) {
            logger_format::AppendRecord(buffer, data);
            if (buffer.size() >= kChunk) {
                ok = std::fwrite(buffer.data(), 1, buffer.size(), f) == buffer.size();
                buffer.clear();
            }
        }
        // Small text buffers stay with the pooled record so that a steady stream
        // of entries allocates nothing; larger ones are dropped at once.
        if (data.text.capacity() > kKeptText)
            std::string().swap(data.text);
        else
            data.text.clear();
    }
    if (ok && !buffer.empty()) ok = std::fwrite(buffer.data(), 1, buffer.size(), f) == buffer.size();
    if (buffer.capacity() > 4 * kChunk) std::string().swap(buffer);
    {
        // Up to kPoolMax records stay for reuse; the rest go below, outside the lock.
        std::lock_guard lock(m_pool_lock);
        const size_t room = m_poolList.size() < kPoolMax ? kPoolMax - m_poolList.size() : 0;
        if (room >= batch.size()) {
            m_poolList.splice(m_poolList.end(), batch);
        } else if (room > 0) {
            m_poolList.splice(m_poolList.end(), batch, batch.begin(), std::next(batch.begin(), long(room)));
        }
    }
    batch.clear();
    return ok && std::fflush(f) == 0;
}

void Logger_Thread::Run() {
    Batch batch;
    std::string buffer;
    while (true) {
        const bool running = IsRun();
        if (m_writeCount.load(std::memory_order_acquire) > 0) {
            isEnd_.store(false, std::memory_order_release);
            {
                std::lock_guard lock(m_write_lock);
                batch.swap(m_writeList);
                m_writeCount.store(0, std::memory_order_release);
            }
            if (!WriteBatch(batch, buffer)) {
                ReleaseFile();
                return;
            }
        } else {
            isEnd_.store(true, std::memory_order_release);
        }
        // The last pass after the stop request wrote what was queued before it.
        if (!running) break;
        std::unique_lock lock(m_wake_lock);
        m_wake.wait_for(lock, kPass, [this] { return !IsRun(); });
    }
    isThreadEnd_.store(true, std::memory_order_release);
}

void Logger_Thread::ReleaseFile() {
    m_accepting.store(false, std::memory_order_release);
    if (m_hook != 0) {
        engine::EngineLog::Unsubscribe(m_hook);
        m_hook = 0;
    }
    const std::string path = logfile();
    CloseFile();
    ClearLists();
    isThreadEnd_.store(true, std::memory_order_release);
    engine::EngineLog::LogError(rt::Format("Logger: writing the log file {0} failed; logging stopped", path));
}

void Logger_Thread::CloseFile() {
    if (std::FILE* f = m_streamWriter.release()) {
        if (std::fclose(f) != 0)
            engine::EngineLog::LogException(
                std::system_error(errno, std::generic_category(), "Logger: closing " + logfile()));
    }
}

void Logger_Thread::ClearLists() {
    {
        std::lock_guard lock(m_pool_lock);
        m_poolList.clear();
    }
    std::lock_guard lock(m_write_lock);
    m_writeList.clear();
    m_writeCount.store(0, std::memory_order_release);
}

size_t Logger_Thread::PoolCount() const {
    std::lock_guard lock(m_pool_lock);
    return m_poolList.size();
}

size_t Logger_Thread::PoolBytes() const {
    // A list node holds the record and two links; a text past the string's
    // own small buffer holds its capacity and a terminator on the heap.
    constexpr size_t kNode = sizeof(Logger::LogData) + 2 * sizeof(void*);
    const size_t small = std::string().capacity();
    std::lock_guard lock(m_pool_lock);
    size_t bytes = 0;
    for (const Logger::LogData& d : m_poolList)
        bytes += kNode + (d.text.capacity() > small ? d.text.capacity() + 1 : 0);
    return bytes;
}

bool Logger_Thread::HasThread() const {
    std::lock_guard lock(m_release_lock);
    return m_thread.joinable();
}

void Logger_Thread::Release() {
    std::lock_guard release(m_release_lock);
    m_accepting.store(false, std::memory_order_seq_cst);
    // Callers that were let in finish queueing (this thread's own, when a
    // format argument released the writer, cannot be waited for).
    int own = 0;
    for (int i = 0; i < std::min(t_depth, kInsideMax); ++i) own += t_inside[i] == this;
    while (m_producers.load(std::memory_order_seq_cst) > own) std::this_thread::yield();
    if (m_thread.joinable()) {
        // The writer's own hook removal after a failure is done by then.
        {
            std::lock_guard lock(m_wake_lock);
            isRun_.store(false, std::memory_order_release);
        }
        m_wake.notify_all();
        m_thread.join();
    }
    isRun_.store(false, std::memory_order_release);
    if (m_hook != 0) {
        engine::EngineLog::Unsubscribe(m_hook);
        m_hook = 0;
    }
    CloseFile();
    ClearLists();
}
