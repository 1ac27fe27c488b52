/*
 * Swaps a recording sink into the shared log slot on construction and puts the former one back on
 * destruction, so nested captures must end in reverse order. Text, Compose and Exception turn an
 * entry into a finished string and pass it to Add, which appends it under a mutex. The query
 * methods take the same mutex, so a test can read while other threads log.
 */
#pragma once
// Test helper: installs itself as the active log sink while alive and keeps
// every entry as (level, composed text).
#include <mutex>
#include <string>
#include <vector>

#include "core/log/LogSinks.h"

namespace testsupport {

class LogCapture final : public LevelLog {
public:
    struct Entry {
        engine::LogType level;
        std::string text;
    };

    LogCapture() : previous_(Log::active()) { Log::Set(this); }
    ~LogCapture() override { Log::Set(previous_); }

    // Returns a copy made under the lock, so later entries or a Clear do not disturb the caller's
    // list.
    std::vector<Entry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    size_t count() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }
    // Number of entries at `level` whose text contains `part`.
    size_t Count(engine::LogType level, std::string_view part = {}) const {
        std::lock_guard lock(mutex_);
        size_t n = 0;
        // An empty `part` is found at position 0 of any text, so the default argument counts the
        // whole level.
        for (auto& e : entries_)
            if (e.level == level && e.text.find(part) != std::string::npos) ++n;
        return n;
    }
    size_t Errors(std::string_view part = {}) const { return Count(engine::LogType::Error, part); }
    bool Contains(std::string_view part) const {
        std::lock_guard lock(mutex_);
        for (auto& e : entries_)
            if (e.text.find(part) != std::string::npos) return true;
        return false;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

    std::string file() override { return {}; }
    void Exception(const std::exception& e) override { Add(engine::LogType::Exception, std::string("Exception:") + e.what()); }

protected:
    void Text(engine::LogType level, std::string_view text) override { Add(level, std::string(text)); }
    void Compose(engine::LogType level, std::string_view f, rt::FormatArgs a) override { Add(level, f, a); }

private:
    void Add(engine::LogType level, std::string_view f, rt::FormatArgs a) {
        std::string text;
        try {
            text = rt::FormatArray(f, a);
        } catch (const rt::FormatError&) {
            // A format that does not fit its arguments is kept as raw text, so the entry is still
            // counted.
            text = std::string(f);
        }
        Add(level, std::move(text));
    }
    void Add(engine::LogType level, std::string text) {
        std::lock_guard lock(mutex_);
        entries_.push_back({level, std::move(text)});
    }

    ILog* previous_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace testsupport
