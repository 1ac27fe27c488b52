#pragma once
// The sinks behind Log: one that drops everything (the sink until start-up
// installs the file logger), one that writes through Logger, and one that
// writes to the engine's own log.
#include "core/log/Log.h"

// A sink that handles every shape of a level alike: single texts go to Text
// unchanged, formatted entries (one to three arguments, or an array) to
// Compose with their arguments in order.
class LevelLog : public ILog {
public:
    void Debug(std::string_view t) final { Text(engine::LogType::Log, t); }
    void Debug(std::string_view f, const rt::FormatArg& a) final { Compose(engine::LogType::Log, f, {&a, 1}); }
    void Debug(std::string_view f, const rt::FormatArg& a, const rt::FormatArg& b) final {
        const rt::FormatArg v[] = {a, b};
        Compose(engine::LogType::Log, f, v);
    }
    void Debug(std::string_view f, const rt::FormatArg& a, const rt::FormatArg& b, const rt::FormatArg& c) final {
        const rt::FormatArg v[] = {a, b, c};
        Compose(engine::LogType::Log, f, v);
    }
    void Debug(std::string_view f, rt::FormatArgs args) final { Compose(engine::LogType::Log, f, args); }

    void Warning(std::string_view t) final { Text(engine::LogType::Warning, t); }
    void Warning(std::string_view f, const rt::FormatArg& a) final { Compose(engine::LogType::Warning, f, {&a, 1}); }
    void Warning(std::string_view f, const rt::FormatArg& a, const rt::FormatArg& b) final {
        const rt::FormatArg v[] = {a, b};
        Compose(engine::LogType::Warning, f, v);
    }
    void Warning(std::string_view f, const rt::FormatArg& a, const rt::FormatArg& b, const rt::FormatArg& c) final {
        const rt::FormatArg v[] = {a, b, c};
        Compose(engine::LogType::Warning, f, v);
    }
    void Warning(std::string_view f, rt::FormatArgs args) final { Compose(engine::LogType::Warning, f, args); }

    void Error(std::string_view t) final { Text(engine::LogType::Error, t); }
    void Error(std::string_view f, const rt::FormatArg& a) final { Compose(engine::LogType::Error, f, {&a, 1}); }
    void Error(std::string_view f, const rt::FormatArg& a, const rt::FormatArg& b) final {
        const rt::FormatArg v[] = {a, b};
        Compose(engine::LogType::Error, f, v);
    }
    void Error(std::string_view f, const rt::FormatArg& a, const rt::FormatArg& b, const rt::FormatArg& c) final {
        const rt::FormatArg v[] = {a, b, c};
        Compose(engine::LogType::Error, f, v);
    }
    void Error(std::string_view f, rt::FormatArgs args) final { Compose(engine::LogType::Error, f, args); }

protected:
    // `level` is Log (debug entries), Warning or Error.
    virtual void Text(engine::LogType level, std::string_view text) = 0;
    virtual void Compose(engine::LogType level, std::string_view format, rt::FormatArgs args) = 0;
};

class EmptyLogInstance final : public LevelLog {
public:
    std::string file() override { return {}; }
    void Exception(const std::exception&) override {}

protected:
    void Text(engine::LogType, std::string_view) override {}
    void Compose(engine::LogType, std::string_view, rt::FormatArgs) override {}
};

// Writes through the static file logger Logger: debug entries at level Log, a
// single error text unchanged at level Error.
class LoggerInstance final : public LevelLog {
public:
    std::string file() override;
    void Exception(const std::exception& e) override;

protected:
    void Text(engine::LogType level, std::string_view text) override;
    void Compose(engine::LogType level, std::string_view format, rt::FormatArgs args) override;
};

// Writes to the engine's own log: plain texts as messages, formatted shapes
// through the engine's formatting log.
class OrrinLogInstance final : public LevelLog {
public:
    std::string file() override { return {}; }
    void Exception(const std::exception& e) override;

protected:
    void Text(engine::LogType level, std::string_view text) override;
    void Compose(engine::LogType level, std::string_view format, rt::FormatArgs args) override;
};
