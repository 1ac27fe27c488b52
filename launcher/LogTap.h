#pragma once
// A pass-through log sink: forwards every entry to the sink it wraps and
// keeps the latest texts, so the launcher can show what the hot code logged
// without reading the log file. Entries may come from any thread.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "core/log/Log.h"

namespace launcher {

class LogTap final : public ILog {
public:
    static constexpr size_t kKept = 256;

    // Puts the tap in front of the active sink unless it is already there
    // (start-up installs its file sink on the start scene's creation).
    void Attach();
    // Puts the wrapped sink back.
    void Detach();

    // The texts kept after the last one equal to `marker` (all kept texts
    // when none is); empty when the marker is the last one.
    std::vector<std::string> After(const std::string& marker) const;

    std::string file() override;
    void Debug(std::string_view text) override;
    void Debug(std::string_view format, const rt::FormatArg& a0) override;
    void Debug(std::string_view format, const rt::FormatArg& a0, const rt::FormatArg& a1) override;
    void Debug(std::string_view format, const rt::FormatArg& a0, const rt::FormatArg& a1,
               const rt::FormatArg& a2) override;
    void Debug(std::string_view format, rt::FormatArgs args) override;
    void Warning(std::string_view text) override;
    void Warning(std::string_view format, const rt::FormatArg& a0) override;
    void Warning(std::string_view format, const rt::FormatArg& a0, const rt::FormatArg& a1) override;
    void Warning(std::string_view format, const rt::FormatArg& a0, const rt::FormatArg& a1,
                 const rt::FormatArg& a2) override;
    void Warning(std::string_view format, rt::FormatArgs args) override;
    void Error(std::string_view text) override;
    void Error(std::string_view format, const rt::FormatArg& a0) override;
    void Error(std::string_view format, const rt::FormatArg& a0, const rt::FormatArg& a1) override;
    void Error(std::string_view format, const rt::FormatArg& a0, const rt::FormatArg& a1,
               const rt::FormatArg& a2) override;
    void Error(std::string_view format, rt::FormatArgs args) override;
    void Exception(const std::exception& e) override;

private:
    void Keep(std::string_view format, rt::FormatArgs args);
    ILog* inner() const;

    mutable std::mutex mutex_;
    ILog* inner_ = nullptr;
    std::deque<std::string> kept_;
};

}  // namespace launcher
