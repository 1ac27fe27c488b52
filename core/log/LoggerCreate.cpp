#include "core/log/LoggerCreate.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "core/log/Log.h"
#include "core/log/LogSinks.h"
#include "core/log/Logger.h"
#include "core/log/Logger_Thread.h"
#include "engine/files/AppFolders.h"
#include "runtime/DateTime.h"
#include "runtime/Format.h"
#include "runtime/ModuleImage.h"

namespace BF {

namespace {
std::mutex g_lock;
std::shared_ptr<Logger_RunningThread> g_current;
LoggerInstance g_instance;

// At exit the writer is released like at a restart, so what was queued last
// still reaches the file.
struct ReleaseAtExit {
    ~ReleaseAtExit() { LoggerCreate::Release(); }
} g_releaseAtExit;
}  // namespace

std::string LoggerCreate::FullPath() {
    std::string folder = engine::AppFolders::temporaryCachePath();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const rt::DateTime now = rt::DateTime::Now();
    return rt::Format("{0}/Logger{1}-{2}-{3}-{4}-{5}-{6}.log", folder, now.Year(), now.Month(), now.Day(),
                      now.Hour(), now.Minute(), now.Second());
}

void LoggerCreate::Init() {
    std::lock_guard lock(g_lock);
    // A name already taken this second (another process on the same folder,
    // or a restart within the second) gains the process id.
    std::string path = FullPath();
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        path = rt::Format("{0}-{1}.log", path.substr(0, path.size() - 4), int64_t(::getpid()));
    auto writer = std::make_shared<Logger_RunningThread>(std::move(path), true);
    Logger::Set(writer);
    Log::Set(&g_instance);
    // The module loader's refusals ("module refused: ...") go to the log
    // rather than to standard error once there is one.
    rt::SetModuleReportSink([](std::string_view line) { Log::Error("{0}", std::string(line)); });
    if (auto old = std::exchange(g_current, writer)) old->Release();
}

void LoggerCreate::Release() {
    std::lock_guard lock(g_lock);
    Logger::Set(nullptr);
    if (auto old = std::exchange(g_current, nullptr)) old->Release();
}

}  // namespace BF
