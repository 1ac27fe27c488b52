#pragma once
// The log file's text: its head and its records, shared by the writers.
#include <string>

#include "core/log/Logger.h"

namespace logger_format {

inline constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The six head lines, each ended by "\n"; `created` gives line 1.
void AppendHead(std::string& out, rt::DateTime created);
// "{0}-{1}-{2},{3}:{4}:{5} {6}" of `t`.
void AppendTime(std::string& out, rt::DateTime t);
// "tid:{3} {0}:{1} {2}\r\n" of one entry.
void AppendRecord(std::string& out, const Logger::LogData& data);
void AppendNumber(std::string& out, int64_t value);
// Appends `text` as UTF-8: each maximal ill-formed byte sequence becomes one
// U+FFFD, so the file stays valid UTF-8 whatever the entries held.
void AppendText(std::string& out, std::string_view text);

}  // namespace logger_format

namespace logger_format {

// Appends records as AppendRecord does, keeping the date-and-time text of the
// last second it wrote: consecutive records mostly share it.
class RecordAppender {
public:
    void Append(std::string& out, const Logger::LogData& data) {
        Append(out, data.level, data.threadid, data.time, data.text);
    }
    void Append(std::string& out, engine::LogType level, int32_t threadid, rt::DateTime time, std::string_view text);

private:
    int64_t second_ = -1;
    std::string prefix_;  // "{0}-{1}-{2},{3}:{4}:{5} " of second_
};

}  // namespace logger_format
