/*
 * Starts downloads through two replaceable slots, one for files and one for memory, with the
 * engine downloader as the fallback. Replacing a slot affects later Down calls, not downloads
 * already running. OnHttpDownEnd turns a polled handle into a callback driven by the frame
 * manager.
 */
#include "resources/transfer/HttpFactory.h"

#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "resources/transfer/OrrinWebRequestDown.h"

namespace BF {

namespace {
HttpDownRef DefaultFile(const std::string& url, const std::string& file, int timeout, bool openCrc32) {
    return HttpFactory::DownOrrin(url, file, timeout, openCrc32);
}
HttpDownRef DefaultBytes(const std::string& url, int timeout, bool openCrc32) {
    return HttpFactory::DownOrrin(url, timeout, openCrc32);
}
}  // namespace

HttpFactory::DownFile HttpFactory::downfile = DefaultFile;
HttpFactory::DownBytes HttpFactory::downbytes = DefaultBytes;

HttpDownRef HttpFactory::Down(const std::string& url, const std::string& file, int timeout, bool openCrc32) {
    // The fallback is called directly and does not refill the slot, so an empty slot logs again on
    // the next call until it is set or SetDefaults runs.
    if (!downfile) {
        Log::Error("HttpFactory.downfile is empty; url:{0}", url);
        return DefaultFile(url, file, timeout, openCrc32);
    }
    // Every caller polls the handle: a replacement that gives none is logged
    // and the engine downloader takes over.
    if (HttpDownRef http = downfile(url, file, timeout, openCrc32)) return http;
    Log::Error("HttpFactory.downfile gave no download; url:{0}", url);
    return DefaultFile(url, file, timeout, openCrc32);
}

HttpDownRef HttpFactory::Down(const std::string& url, int timeout, bool openCrc32) {
    if (!downbytes) {
        Log::Error("HttpFactory.downbytes is empty; url:{0}", url);
        return DefaultBytes(url, timeout, openCrc32);
    }
    if (HttpDownRef http = downbytes(url, timeout, openCrc32)) return http;
    Log::Error("HttpFactory.downbytes gave no download; url:{0}", url);
    return DefaultBytes(url, timeout, openCrc32);
}

HttpDownRef HttpFactory::DownOrrin(const std::string& url, const std::string& file, int timeout, bool openCrc32) {
    return OrrinWebRequestDown::Down(url, file, timeout, openCrc32);
}

HttpDownRef HttpFactory::DownOrrin(const std::string& url, int timeout, bool openCrc32) {
    return OrrinWebRequestDown::Down(url, timeout, openCrc32);
}

void HttpFactory::SetDefaults() {
    downfile = DefaultFile;
    downbytes = DefaultBytes;
}

TimerFrame::Handle HttpFactory::OnHttpDownEnd(HttpDownRef http, std::function<void(const std::vector<uint8_t>*)> onend) {
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr || !http) {
        Log::Error("HttpFactory.OnHttpDownEnd: {0}", !http ? "no download" : "no TimerMgrObj instance");
        return nullptr;
    }
    // The closure holds a reference to the download, so the caller may drop its own. Returning
    // true keeps the closure registered for the next frame, false removes it. The bytes passed to
    // `onend` belong to the download, so a callback that needs them later must copy them.
    return mgr->AddUpdate([http = std::move(http), onend = std::move(onend)]() -> bool {
        if (!http->isDone()) return true;
        if (onend) onend(http->error() ? nullptr : http->bytes());
        return false;
    });
}

}  // namespace BF
