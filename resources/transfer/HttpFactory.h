#pragma once
// Every download of the system goes through here. `downfile` and `downbytes`
// are the replaceable downloaders (the hot-update code may put others in
// their place); they start as the engine web-request downloaders, and the
// server info puts those back when it asks for them (SetDefaults).
#include <functional>
#include <string>
#include <vector>

#include "core/timers/TimerFrame.h"
#include "resources/transfer/IHttpDown.h"

namespace BF {

class HttpFactory {
public:
    // (address, target file, time-out in seconds, CRC-32 on)
    using DownFile = std::function<HttpDownRef(const std::string&, const std::string&, int, bool)>;
    // (address, time-out in seconds, CRC-32 on)
    using DownBytes = std::function<HttpDownRef(const std::string&, int, bool)>;

    static DownFile downfile;
    static DownBytes downbytes;

    // A resumable download into a file through `downfile`; time-out 0: none.
    // An empty slot, or one that gives no download, is logged and the engine
    // downloader used, so the result is never null.
    static HttpDownRef Down(const std::string& url, const std::string& file, int timeout, bool openCrc32);
    // An in-memory download through `downbytes`.
    static HttpDownRef Down(const std::string& url, int timeout, bool openCrc32);
    // The engine web-request downloaders (OrrinWebRequestDown).
    static HttpDownRef DownOrrin(const std::string& url, const std::string& file, int timeout, bool openCrc32);
    static HttpDownRef DownOrrin(const std::string& url, int timeout, bool openCrc32);
    // Puts the engine web-request downloaders back into both slots.
    static void SetDefaults();

    // Polls `http` once a frame on TimerMgrObj::Instance(); once it is done
    // calls `onend` (when given) with null after an error, else with its
    // bytes (null for a file download), and unregisters. Without a frame
    // manager or a download it logs an error and registers nothing.
    static TimerFrame::Handle OnHttpDownEnd(HttpDownRef http,
                                            std::function<void(const std::vector<uint8_t>*)> onend);
};

}  // namespace BF
