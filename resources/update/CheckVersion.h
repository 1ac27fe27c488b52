#pragma once
// The in-game check for newer resources, the program entry of a channel, and
// the built-in fallback endpoints of the update.
#include <functional>
#include <optional>
#include <string>

#include "app/host/ProgramVersion.h"

namespace BF {

class CheckVersion {
public:
    enum class UpdateType { Program = 0, Resources = 1, Null = 2 };
    using OnAnswer = std::function<void(UpdateType)>;

    static constexpr const char* default_channel = "0";
    // When set, it answers the in-game check instead.
    static inline std::function<void(OnAnswer)> sOnCheck;
    // Told each answer of CheckUpdate before its dialog shows or `end` runs
    // (tools that watch the check; a throw is logged and ignored).
    static inline OnAnswer onAnswered;

    // The UI the check uses, filled by the UI layer. Empty slots are logged
    // and skipped: no overlay, and no dialog (the answer is only logged).
    struct Seams {
        std::function<void()> showWaiting;
        std::function<void()> hideWaiting;
        // A modal one-button dialog without a close button; `onOk` runs on the button.
        std::function<void(const std::string& title, const std::string& content, std::function<void()> onOk)>
            showSingleBtn;
    };
    static Seams& seams();

    // The check as a routine of the thread hopper's component; `end` runs
    // when there is nothing to update.
    static void CheckUpdate(std::function<void()> end);
    // The server info's program entry of `channel`, else of "0". False (and
    // none) without a program table or when neither key exists; true with
    // none when the entry found is a JSON null.
    static bool InitProgramData(const std::string& channel, std::optional<ProgramVersion::Data>& programData);
};

class UpdateConfig {
public:
    static constexpr const char* server_ip = "127.0.0.1";
    static std::string update_log_ftp() { return std::string("ftp://") + server_ip + "/Common/"; }
    static std::string server_address() { return std::string("http://") + server_ip + "/tq/ad/"; }
    static std::string debug_http() { return server_address(); }
    static std::string microend_url() { return server_address() + "Data/"; }
    static std::string LoginURL() { return server_address() + "ABServerInfo.txt"; }
    static std::string local_update_dll();
    // local_update_dll + the server info's update_dll_md5.
    static std::string local_dll_file();
};

}  // namespace BF
