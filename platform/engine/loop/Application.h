#pragma once
// The running application: its platform, frame-rate target, quitting, focus
// and pause.
#include <cstdint>
#include <string>

namespace engine {

// What the application runs on. Headless runs are LinuxPlayer unless a test
// or the launcher says otherwise; the phone platforms bring the on-screen
// keyboard (input/TouchScreenKeyboard.h).
enum class RuntimePlatform : int32_t {
    OSXPlayer = 1,
    WindowsPlayer = 2,
    IPhonePlayer = 8,
    Android = 11,
    LinuxPlayer = 13,
    tvOS = 31,
};

class Application {
public:
    // Any thread may read it.
    static RuntimePlatform platform();
    static void platform(RuntimePlatform value);
    // Android and iPhone.
    static bool isMobilePlatform();

    // Frames per second the player paces to; -1 (the default) sets no target.
    static int32_t targetFrameRate();
    static void targetFrameRate(int32_t value);
    // Display refreshes per frame (0 to 4; 0: no vertical sync). Stored for
    // callers; headless frames are not paced by it.
    static int32_t vSyncCount();
    static void vSyncCount(int32_t value);
    // True while a player runs and has not finished quitting.
    static bool isPlaying();
    static bool isFocused();
    // Quits at the end of the current frame: OnApplicationQuit reaches every
    // active and enabled behaviour, then the player stops.
    static void Quit();
    static bool isQuitRequested();
    // The package identifier ("com.maker.game"); set by the launcher or a
    // test, empty until then. Any thread may read it.
    static std::string identifier();
    static void identifier(std::string value);

    // Platform notifications, forwarded to every active and enabled behaviour.
    static void NotifyFocus(bool hasFocus);
    static void NotifyPause(bool paused);
};

namespace detail {
void SetPlaying(bool playing);
void ClearQuit();
}  // namespace detail

}  // namespace engine
