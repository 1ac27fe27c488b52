/*
 * Declares three interchangeable ILog implementations, so code that logs through ILog need not
 * know where its messages end up. They share one shape: for each of Debug, Warning and Error, a
 * plain text, a format with one to three arguments, and a format with a FormatArgs list, plus
 * Exception and file. None adds a field, so the log's state lies in the loggers behind them.
 */
#pragma once
// The sinks behind Log: one that drops everything (the sink until start-up
// installs the file logger), one that writes through Logger, and one that
// writes to the engine's own log.
#include <atomic>
#include <stdexcept>

#include "core/Log.h"

// Lets callers log without first checking for a sink. The caller still evaluates the arguments,
// but no text is composed, so a faulty format string goes unnoticed here.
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
    void Warning(std::string_view, const rt::FormatArg&, const rt::FormatArg&,
                 const rt::FormatArg&) override {}
    void Warning(std::string_view, rt::FormatArgs) override {}
    void Error(std::string_view) override {}
    void Error(std::string_view, const rt::FormatArg&) override {}
    void Error(std::string_view, const rt::FormatArg&, const rt::FormatArg&) override {}
    void Error(std::string_view, const rt::FormatArg&, const rt::FormatArg&, const rt::FormatArg&) override {}
    void Error(std::string_view, rt::FormatArgs) override {}
    // The exception is dropped too, so its details are lost unless the caller keeps them.
    void Exception(const std::exception&) override {}
};

// Writes through the static file logger Logger.
class LoggerInstance final : public ILog {
public:
    // Asks Logger each time, so the answer follows a change of writer; it is empty while there is
    // none.
    std::string file() override;
    // The view is passed on and not stored in the sink.
    void Debug(std::string_view text) override;
    void Debug(std::string_view f, const rt::FormatArg& a0) override;
    void Debug(std::string_view f, const rt::FormatArg& a0, const rt::FormatArg& a1) override;
    void Debug(std::string_view f, const rt::FormatArg& a0, const rt::FormatArg& a1,
               const rt::FormatArg& a2) override;
    // Serves more than three arguments, or a list the caller already holds.
    void Debug(std::string_view f, rt::FormatArgs args) override;
    void Warning(std::string_view text) override;
    void Warning(std::string_view f, const rt::FormatArg& a0) override;
    void Warning(std::string_view f, const rt::FormatArg& a0, const rt::FormatArg& a1) override;
    void Warning(std::string_view f, const rt::FormatArg& a0, const rt::FormatArg& a1,
                 const rt::FormatArg& a2) override;
    void Warning(std::string_view f, rt::FormatArgs args) override;
    void Error(std::string_view text) override;
    void Error(std::string_view f, const rt::FormatArg& a0) override;
    void Error(std::string_view f, const rt::FormatArg& a0, const rt::FormatArg& a1) override;
    void Error(std::string_view f, const rt::FormatArg& a0, const rt::FormatArg& a1,
               const rt::FormatArg& a2) override;
    void Error(std::string_view f, rt::FormatArgs args) override;
    void Exception(const std::exception& e) override;
};

// Writes to the engine's own log: plain texts as messages, formatted shapes
// through the engine's formatting log.
class OrrinLogInstance final : public ILog {
public:
    // Empty even though this sink writes, so an empty name doesn't mean that logging is off.
    std::string file() override { return {}; }
    void Debug(std::string_view text) override;
    // The shapes with one to three arguments are packed into a FormatArgs before they reach the
    // engine.
    void Debug(std::string_view f, const rt::FormatArg& a0) override;
    void Debug(std::string_view f, const rt::FormatArg& a0, const rt::FormatArg& a1) override;
    void Debug(std::string_view f, const rt::FormatArg& a0, const rt::FormatArg& a1,
               const rt::FormatArg& a2) override;
    // Goes to the engine directly, with no repacking.
    void Debug(std::string_view f, rt::FormatArgs args) override;
    void Warning(std::string_view text) override;
    void Warning(std::string_view f, const rt::FormatArg& a0) override;
    void Warning(std::string_view f, const rt::FormatArg& a0, const rt::FormatArg& a1) override;
    void Warning(std::string_view f, const rt::FormatArg& a0, const rt::FormatArg& a1,
                 const rt::FormatArg& a2) override;
    void Warning(std::string_view f, rt::FormatArgs args) override;
    void Error(std::string_view text) override;
    void Error(std::string_view f, const rt::FormatArg& a0) override;
    void Error(std::string_view f, const rt::FormatArg& a0, const rt::FormatArg& a1) override;
    void Error(std::string_view f, const rt::FormatArg& a0, const rt::FormatArg& a1,
               const rt::FormatArg& a2) override;
    void Error(std::string_view f, rt::FormatArgs args) override;
    // Goes to the engine as an object, without the "Exception:" prefix that Logger adds.
    void Exception(const std::exception& e) override;
};
