#pragma once
// The sinks behind Log: one that drops everything (the sink until start-up
// installs the file logger), one that writes through Logger, and one that
// writes to the engine's own log.
#include <atomic>
#include <stdexcept>

#include "core/Log.h"

class EmptyLogInstance final : public ILog {
public:
    std::string file() override { return {}; }
    void Debug(std::string_view) override {}
    void Debug(std::string_view, const rt::FormatArg&) override {}
    void Debug(std::string_view, const rt::FormatArg&, const rt::FormatArg&) override {}
    void Debug(std::string_view, const rt::FormatArg&, const rt::FormatArg&, const rt::FormatArg&) override {}
    void Debug(std::string_view, rt::FormatArgs) override {}
    void Warning(std::string_view) override {}
    void Warning(std::string_view, const rt::FormatArg&) override {}
    void Warning(std::string_view, const rt::FormatArg&, const rt::FormatArg&) override {}
    void Warning(std::string_view, const rt::FormatArg&, const rt::FormatArg&, const rt::FormatArg&) override {}
    void Warning(std::string_view, rt::FormatArgs) override {}
    void Error(std::string_view) override {}
    void Error(std::string_view, const rt::FormatArg&) override {}
    void Error(std::string_view, const rt::FormatArg&, const rt::FormatArg&) override {}
    void Error(std::string_view, const rt::FormatArg&, const rt::FormatArg&, const rt::FormatArg&) override {}
    void Error(std::string_view, rt::FormatArgs) override {}
    void Exception(const std::exception&) override {}
};

// Writes to the engine's own log. Until the engine log facility exists the
// entries are dropped.
class OrrinLogInstance final : public ILog {
public:
    std::string file() override { return {}; }
    void Debug(std::string_view) override {}
    void Debug(std::string_view, const rt::FormatArg&) override {}
    void Debug(std::string_view, const rt::FormatArg&, const rt::FormatArg&) override {}
    void Debug(std::string_view, const rt::FormatArg&, const rt::FormatArg&, const rt::FormatArg&) override {}
    void Debug(std::string_view, rt::FormatArgs) override {}
    void Warning(std::string_view) override {}
    void Warning(std::string_view, const rt::FormatArg&) override {}
    void Warning(std::string_view, const rt::FormatArg&, const rt::FormatArg&) override {}
    void Warning(std::string_view, const rt::FormatArg&, const rt::FormatArg&, const rt::FormatArg&) override {}
    void Warning(std::string_view, rt::FormatArgs) override {}
    void Error(std::string_view) override {}
    void Error(std::string_view, const rt::FormatArg&) override {}
    void Error(std::string_view, const rt::FormatArg&, const rt::FormatArg&) override {}
    void Error(std::string_view, const rt::FormatArg&, const rt::FormatArg&, const rt::FormatArg&) override {}
    void Error(std::string_view, rt::FormatArgs) override {}
    void Exception(const std::exception&) override {}
};
