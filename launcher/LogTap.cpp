/*
 * Sits in front of the active log, keeping a bounded in-memory copy of the recent messages while
 * still passing each call on to the log it wrapped. Attach swaps it in and Detach puts the wrapped
 * log back. In between, a logging call first goes through Keep, which stores the finished text,
 * and then to the sink returned by inner(). After reads the stored text back from a marker line
 * onwards. One mutex guards both the stored lines and the wrapped pointer.
 */
#include "launcher/LogTap.h"

#include <array>

namespace launcher {

void LogTap::Attach() {
    ILog* active = Log::active();
    // A second Attach must stop here: wrapping itself would make each forwarded message call back
    // into this object without end.
    if (active == this) return;
    {
        // The pointer is stored before Log::Set, so a message arriving right after the swap
        // already has a sink to go to.
        std::lock_guard lock(mutex_);
        inner_ = active;
    }
    Log::Set(this);
}

void LogTap::Detach() {
    ILog* wrapped = inner();
    // If another log has been installed since, it stays active and only the link to the wrapped
    // one is dropped.
    if (Log::active() == this) Log::Set(wrapped);
    std::lock_guard lock(mutex_);
    inner_ = nullptr;
}

ILog* LogTap::inner() const {
    // Returns a copy of the pointer and releases the lock, so callers forward without holding
    // mutex_.
    std::lock_guard lock(mutex_);
    return inner_;
}

std::vector<std::string> LogTap::After(const std::string& marker) const {
    std::lock_guard lock(mutex_);
    size_t from = 0;
    // Searches from the newest line back, so the last occurrence wins: with a, m, b, m, c and
    // marker m, from becomes 4 and only c is returned. Without a match from stays 0 and everything
    // kept is returned, which also happens once the marker has been pushed out.
    for (size_t i = kept_.size(); i-- > 0;)
        if (kept_[i] == marker) {
            from = i + 1;
            break;
        }
    return std::vector<std::string>(kept_.begin() + std::ptrdiff_t(from), kept_.end());
}

void LogTap::Keep(std::string_view format, rt::FormatArgs args) {
    std::string text;
    try {
        // Text without arguments skips the formatter, so braces in it are kept literally.
        // Formatting also runs before the lock is taken.
        text = args.empty() ? std::string(format) : rt::FormatArray(format, args);
    } catch (...) {
        // A format that fails to expand is kept raw, so the line is not lost.
        text = std::string(format);
    }
    std::lock_guard lock(mutex_);
    kept_.push_back(std::move(text));
    // One line goes in per call, so dropping one from the front is enough to hold the size at
    // kKept.
    if (kept_.size() > kKept) kept_.pop_front();
}

std::string LogTap::file() {
    ILog* sink = inner();
    return sink ? sink->file() : std::string();
}

// Each shape keeps its text, then forwards it unchanged.
#define LAUNCHER_TAP_LEVEL(Level)                                                                   \
    void LogTap::Level(std::string_view text) {                                                     \
        Keep(text, {});                                                                             \
        if (ILog* sink = inner()) sink->Level(text);                                                \
    }                                                                                               \
    void LogTap::Level(std::string_view format, const rt::FormatArg& a0) {                          \
        const std::array<rt::FormatArg, 1> args{a0};                                                \
        Keep(format, args);                                                                         \
        if (ILog* sink = inner()) sink->Level(format, a0);                                          \
    }                                                                                               \
    void LogTap::Level(std::string_view format, const rt::FormatArg& a0, const rt::FormatArg& a1) { \
        const std::array<rt::FormatArg, 2> args{a0, a1};                                            \
        Keep(format, args);                                                                         \
        if (ILog* sink = inner()) sink->Level(format, a0, a1);                                      \
    }                                                                                               \
    void LogTap::Level(std::string_view format, const rt::FormatArg& a0, const rt::FormatArg& a1,   \
                       const rt::FormatArg& a2) {                                                   \
        const std::array<rt::FormatArg, 3> args{a0, a1, a2};                                        \
        Keep(format, args);                                                                         \
        if (ILog* sink = inner()) sink->Level(format, a0, a1, a2);                                  \
    }                                                                                               \
    void LogTap::Level(std::string_view format, rt::FormatArgs args) {                              \
        Keep(format, args);                                                                         \
        if (ILog* sink = inner()) sink->Level(format, args);                                        \
    }

// The sink receives the original format and arguments, not the text built by Keep, and does its
// own formatting.
LAUNCHER_TAP_LEVEL(Debug)
LAUNCHER_TAP_LEVEL(Warning)
LAUNCHER_TAP_LEVEL(Error)
#undef LAUNCHER_TAP_LEVEL

void LogTap::Exception(const std::exception& e) {
    // The empty argument list keeps braces in what() from being read as placeholders.
    Keep(e.what(), {});
    if (ILog* sink = inner()) sink->Exception(e);
}

}  // namespace launcher
