#include "core/log/Logger.h"

#include <atomic>
#include <charconv>
#include <new>
#include <thread>

#include "core/log/LoggerFormat.h"
#include "runtime/Exception.h"
#include "runtime/Utf16.h"

namespace {
// The installed writer. A copy is taken under a short spin lock (one
// reference-count increment), so a writer replaced meanwhile stays alive
// until the calls through it end. The lock is released with release order,
// so a copy taken before a replacement never races with it.
class WriterSlot {
public:
    std::shared_ptr<Logger::ILogger> Load() const noexcept {
        Lock();
        std::shared_ptr<Logger::ILogger> w = writer_;
        Unlock();
        return w;
    }
    void Store(std::shared_ptr<Logger::ILogger> w) noexcept {
        Lock();
        writer_.swap(w);
        Unlock();
        // The earlier writer is released here, outside the lock.
    }

private:
    void Lock() const noexcept {
        while (busy_.exchange(true, std::memory_order_acquire))
            while (busy_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    void Unlock() const noexcept { busy_.store(false, std::memory_order_release); }

    mutable std::atomic<bool> busy_{false};
    std::shared_ptr<Logger::ILogger> writer_;
};

// Never destroyed: code that runs while statics go away at exit may still log
// (and finds no writer once LoggerCreate has released it).
WriterSlot& Slot() {
    alignas(WriterSlot) static unsigned char storage[sizeof(WriterSlot)];
    static WriterSlot* slot = new (storage) WriterSlot();
    return *slot;
}


// Each thread keeps the writer it used last and takes it again as long as no
// writer was installed since (one load of a counter that changes only then),
// so entries from many threads share no reference count. The cache is
// refreshed only outside a call through it: an entry composed while another
// is being written (a format argument that logs) and entries made while the
// thread goes away take the writer from the slot.
std::atomic<uint64_t> g_generation{1};
thread_local bool t_cacheGone = false;
struct WriterCache {
    uint64_t generation = 0;
    std::shared_ptr<Logger::ILogger> writer;
    int depth = 0;
    ~WriterCache() { t_cacheGone = true; }
};
thread_local WriterCache t_cache;

template <class Fn>
void WithWriter(Fn&& fn) {
    if (!t_cacheGone) {
        WriterCache& c = t_cache;
        const uint64_t g = g_generation.load(std::memory_order_acquire);
        if (c.generation != g && c.depth == 0) {
            // The earlier writer may go away here; it does so once the cache is whole again.
            std::shared_ptr<Logger::ILogger> earlier = std::move(c.writer);
            c.writer = Slot().Load();
            c.generation = g;
            earlier.reset();
        }
        if (c.generation == g) {
            if (!c.writer) return;
            ++c.depth;
            struct Leave {
                int& depth;
                ~Leave() { --depth; }
            } leave{c.depth};
            fn(*c.writer);
            return;
        }
    }
    if (auto w = Slot().Load()) fn(*w);
}
}  // namespace

void Logger::Set(std::shared_ptr<ILogger> writer) {
    Slot().Store(std::move(writer));
    g_generation.fetch_add(1, std::memory_order_acq_rel);
}

std::shared_ptr<Logger::ILogger> Logger::logger() {
    return Slot().Load();
}

std::string Logger::file() {
    auto w = Slot().Load();
    return w ? w->file() : std::string();
}

void Logger::ILogger::Log(engine::LogType level, std::string_view format, rt::FormatArgs args) {
    std::string text;
    ComposeInto(text, format, args);
    Log(level, std::string_view(text));
}

void Logger::ComposeInto(std::string& out, std::string_view format, rt::FormatArgs args) {
    out.clear();
    try {
        rt::AppendFormat(out, format, args);
    } catch (...) {
        // A malformed format, or an argument whose text cannot be made: the
        // entry keeps the format as it stands rather than being lost.
        out.assign(format);
    }
}

void Logger::Write(engine::LogType level, std::string_view text) {
    WithWriter([&](ILogger& w) { w.Log(level, text); });
}

void Logger::Compose(engine::LogType level, std::string_view format, rt::FormatArgs args) {
    WithWriter([&](ILogger& w) { w.Log(level, format, args); });
}

void Logger::LogException(const std::exception& e) {
    WithWriter([&](ILogger& w) { w.Log(engine::LogType::Exception, "Exception:" + rt::ExceptionText(e)); });
}

std::string_view Logger::LevelName(engine::LogType level) noexcept {
    switch (level) {
        case engine::LogType::Error:
            return "Error";
        case engine::LogType::Assert:
            return "Assert";
        case engine::LogType::Warning:
            return "Warning";
        case engine::LogType::Log:
            return "Log";
        case engine::LogType::Exception:
            return "Exception";
    }
    return {};
}

std::string Logger::LogData::Time() const {
    std::string s;
    logger_format::AppendTime(s, time);
    return s;
}

namespace logger_format {

void AppendNumber(std::string& out, int64_t value) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void AppendText(std::string& out, std::string_view text) {
    size_t ascii = 0;
    while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
    if (ascii == text.size() || rt::IsValidUtf8(text.substr(ascii))) {
        out += text;
        return;
    }
    out.append(text.data(), ascii);
    for (size_t pos = ascii; pos < text.size();) rt::AppendUtf8(out, rt::NextCodePoint(text, pos));
}

void AppendTime(std::string& out, rt::DateTime t) {
    AppendNumber(out, t.Year());
    out += '-';
    AppendNumber(out, t.Month());
    out += '-';
    AppendNumber(out, t.Day());
    out += ',';
    AppendNumber(out, t.Hour());
    out += ':';
    AppendNumber(out, t.Minute());
    out += ':';
    AppendNumber(out, t.Second());
    out += ' ';
    AppendNumber(out, t.Millisecond());
}

void AppendRecord(std::string& out, const Logger::LogData& d) {
    out += "tid:";
    AppendNumber(out, d.threadid);
    out += ' ';
    std::string_view name = Logger::LevelName(d.level);
    if (name.empty())
        AppendNumber(out, static_cast<int32_t>(d.level));
    else
        out += name;
    out += ':';
    AppendTime(out, d.time);
    out += ' ';
    AppendText(out, d.text);
    out += "\r\n";
}

void RecordAppender::Append(std::string& out, engine::LogType level, int32_t threadid, rt::DateTime time,
                            std::string_view text) {
    const int64_t ticks = time.Ticks();
    if (ticks < 0 || ticks > rt::MaxTicks) {
        Logger::LogData d;
        d.level = level;
        d.threadid = threadid;
        d.time = time;
        d.text.assign(text);
        AppendRecord(out, d);
        return;
    }
    if (const int64_t second = ticks / rt::TicksPerSecond; second != second_) {
        prefix_.clear();
        AppendTime(prefix_, time);
        prefix_.resize(prefix_.rfind(' ') + 1);  // without the millisecond
        second_ = second;
    }
    out += "tid:";
    AppendNumber(out, threadid);
    out += ' ';
    std::string_view name = Logger::LevelName(level);
    if (name.empty())
        AppendNumber(out, static_cast<int32_t>(level));
    else
        out += name;
    out += ':';
    out += prefix_;
    AppendNumber(out, time.Millisecond());
    out += ' ';
    AppendText(out, text);
    out += "\r\n";
}

void AppendHead(std::string& out, rt::DateTime created) {
    std::string rule(79, '-');
    for (size_t i = 0; i < rule.size(); i += 2) rule[i] = '+';
    out += created.ToString();
    out += '\n';
    out += rule;
    out += '\n';
    out += '+';
    out.append(77, ' ');
    out += "+\n";
    out += '+';
    out.append(25, ' ');
    out += "Logger singleton created.";
    out.append(27, ' ');
    out += "+\n";
    out += '+';
    out.append(53, ' ');
    out += '\t';
    out.append(20, ' ');
    out += "+\n";
    out += rule;
    out += '\n';
}

}  // namespace logger_format
