/*
 * Keeps the application's process-wide state behind static accessors. The platform is an atomic
 * and the identifier sits behind a mutex, while the frame-rate, vsync, playing, focus and quit
 * values share one struct without a lock. Quit only raises a flag, which Player::Step reads after
 * a frame's last phase. Focus and pause changes go on to the world as numbered notifications.
 */
#include "engine/loop/Application.h"

#include <atomic>
#include <mutex>

#include "engine/objects/World.h"

namespace engine {
namespace {
struct AppState {
    int32_t targetFrameRate = -1;
    int32_t vSyncCount = 0;
    bool playing = false;
    bool focused = true;
    bool quitRequested = false;
};
AppState& S() {
    static AppState s;
    return s;
}
}  // namespace

namespace {
std::atomic<RuntimePlatform> g_platform{RuntimePlatform::LinuxPlayer};
}
RuntimePlatform Application::platform() { return g_platform.load(std::memory_order_relaxed); }
void Application::platform(RuntimePlatform value) { g_platform.store(value, std::memory_order_relaxed); }
bool Application::isMobilePlatform() {
    RuntimePlatform p = platform();
    return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}

int32_t Application::targetFrameRate() { return S().targetFrameRate; }
// Zero and negative values collapse to -1, so 0 reads back as -1 and Player::Run need only test
// for a value above 0.
void Application::targetFrameRate(int32_t value) { S().targetFrameRate = value <= 0 ? -1 : value; }
int32_t Application::vSyncCount() { return S().vSyncCount; }
// Out-of-range values are clamped, not refused: 7 reads back as 4 and -3 as 0.
void Application::vSyncCount(int32_t value) { S().vSyncCount = value < 0 ? 0 : (value > 4 ? 4 : value); }
bool Application::isPlaying() { return S().playing; }
bool Application::isFocused() { return S().focused; }
void Application::Quit() { S().quitRequested = true; }
bool Application::isQuitRequested() { return S().quitRequested; }

namespace {
std::mutex g_identifierMutex;
std::string g_identifier;
}  // namespace
std::string Application::identifier() {
    std::lock_guard lock(g_identifierMutex);
    return g_identifier;
}
void Application::identifier(std::string value) {
    std::lock_guard lock(g_identifierMutex);
    g_identifier = std::move(value);
}

void Application::NotifyFocus(bool hasFocus) {
    // Stored before the notification, so a behaviour that asks isFocused while being told sees the
    // new value.
    S().focused = hasFocus;
    detail::World::Get().NotifyApplication(1, hasFocus);
}
void Application::NotifyPause(bool paused) { detail::World::Get().NotifyApplication(2, paused); }

namespace detail {
void SetPlaying(bool playing) { S().playing = playing; }
void ClearQuit() { S().quitRequested = false; }
}  // namespace detail

}  // namespace engine
