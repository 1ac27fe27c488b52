/*
 * Logs each requested address, then appends it to a process-wide list guarded by one mutex.
 */
#include "device/Browser.h"

#include <mutex>

#include "engine/log/EngineLog.h"

namespace device {
namespace {
std::mutex g_lock;
std::vector<std::string> g_opened;
}  // namespace

void Browser::OpenURL(const std::string& url) {
    engine::EngineLog::Log("OpenURL: " + url);
    std::lock_guard lock(g_lock);
    g_opened.push_back(url);
}

std::vector<std::string> Browser::Opened() {
    std::lock_guard lock(g_lock);
    // Copied under the lock, so later calls leave the caller's list unchanged.
    return g_opened;
}

void Browser::Clear() {
    std::lock_guard lock(g_lock);
    g_opened.clear();
}

}  // namespace device
