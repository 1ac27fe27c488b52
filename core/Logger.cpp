/*
 * Routes log messages to one process-wide writer and builds the text that goes with them. The
 * calls that write load the writer from an atomic slot and do nothing when it is empty. A
 * formatted message is composed by ComposeInto and then takes the plain-text path. The
 * logger_format helpers append to a string owned by the caller and lay out the log's head and its
 * records.
 */
#include "core/Logger.h"

#include <atomic>
#include <charconv>
#include <new>

#include "core/LoggerFormat.h"
#include "runtime/Exception.h"

namespace {
// Never destroyed: code that runs while statics go away at exit may still log
// (and finds no writer once LoggerCreate has released it).
std::atomic<std::shared_ptr<Logger::ILogger>>& Slot() {
    using Slot = std::atomic<std::shared_ptr<Logger::ILogger>>;
    alignas(Slot) static unsigned char storage[sizeof(Slot)];
    // The initialiser runs once, even when several threads call first. The object sits in raw
    // storage, so no destructor runs for it at exit.
    static Slot* slot = new (storage) Slot();
    return *slot;
}
}  // namespace

void Logger::Set(std::shared_ptr<ILogger> writer) {
    // A thread that has already loaded the old writer holds its own reference, which keeps that
    // writer alive until its call ends.
    Slot().store(std::move(writer));
}

std::shared_ptr<Logger::ILogger> Logger::logger() {
    return Slot().load();
}

std::string Logger::file() {
    auto w = Slot().load();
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
    } catch (const rt::FormatError&) {
        // A bad format still yields text, the raw string; assign also overwrites any partial
        // output.
        out.assign(format);
    }
}

void Logger::Write(engine::LogType level, std::string_view text) {
    if (auto w = Slot().load()) w->Log(level, text);
}

void Logger::Compose(engine::LogType level, std::string_view format, rt::FormatArgs args) {
    if (auto w = Slot().load()) w->Log(level, format, args);
}

void Logger::LogException(const std::exception& e) {
    auto w = Slot().load();
    // Checked before the text is built, so no work is spent without a writer.
    if (!w) return;
    w->Log(engine::LogType::Exception, "Exception:" + rt::ExceptionText(e));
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
    // Reached for a value outside the named levels; AppendRecord then prints its number.
    return {};
}

std::string Logger::LogData::Time() const {
    std::string s;
    logger_format::AppendTime(s, time);
    return s;
}

namespace logger_format {

void AppendNumber(std::string& out, int64_t value) {
    // The longest int64_t takes 20 characters with its sign, so to_chars can't run out of room.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

// Nothing is padded with zeros: 07:08:09.004 becomes "7:8:9 4".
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

// An error from thread 7 starts "tid:7 Error:". The text goes in unescaped, so a record may span
// several lines.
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
    out += d.text;
    out += "\r\n";
}

void AppendHead(std::string& out, rt::DateTime created) {
    std::string rule(79, '-');
    // Marks the even positions; with 79 characters both ends, 0 and 78, become '+'.
    for (size_t i = 0; i < rule.size(); i += 2) rule[i] = '+';
    out += created.ToString();
    out += '\n';
    out += rule;
    out += '\n';
    out += '+';
    out.append(77, ' ');
    out += "+\n";
    out += '+';
    // 25 + 25 + 27 makes 77, the inner width of the blank line above.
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
