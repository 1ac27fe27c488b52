/*
 * Keeps the screen's values in one static state that the getters and setters share. The drawing
 * size and the display mode are separate, and both refuse a size that is not positive; the other
 * setters store what they are given.
 */
#include "engine/system/Screen.h"

#include "engine/log/Report.h"
#include "engine/system/Display.h"

namespace engine {
namespace {
struct ScreenState {
    int32_t width = 1280, height = 720;
    bool fullScreen = true;
    Resolution display{1280, 720, 60};
    // Set once the safe area is given directly; only Reset clears it.
    bool ownSafeArea = false;
    Rect safeArea{0, 0, 1280, 720};
    std::vector<Rect> cutouts;
    ScreenOrientation orientation = ScreenOrientation::LandscapeLeft;
    int32_t sleepTimeout = -2;  // the system setting
    float dpi = 96.0f;
};
ScreenState& S() {
    static ScreenState s;
    return s;
}
}  // namespace

int32_t Screen::width() { return S().width; }
int32_t Screen::height() { return S().height; }
float Screen::dpi() { return S().dpi; }
void Screen::dpi(float value) { S().dpi = value; }
bool Screen::fullScreen() { return S().fullScreen; }

void Screen::SetResolution(int32_t width, int32_t height, bool fullScreen) {
    if (width <= 0 || height <= 0) {
        ReportError("SetResolution: {0} x {1} is not a screen size", width, height);
        return;
    }
    auto& s = S();
    s.width = width, s.height = height, s.fullScreen = fullScreen;
    // After 1920 x 1080 an untouched safe area is (0, 0, 1920, 1080); one set directly stays as it
    // was, even if it no longer fits.
    if (!s.ownSafeArea) s.safeArea = Rect(0, 0, static_cast<float>(width), static_cast<float>(height));
}

Resolution Screen::currentResolution() { return S().display; }
void Screen::currentResolution(Resolution r) {
    if (r.width <= 0 || r.height <= 0) {
        ReportError("currentResolution: {0} x {1} is not a display size", r.width, r.height);
        return;
    }
    S().display = r;
}

Rect Screen::safeArea() { return S().safeArea; }
void Screen::safeArea(Rect area) {
    S().safeArea = area;
    S().ownSafeArea = true;
}
// Refers to the stored list, so a later set or Reset changes what the caller sees.
const std::vector<Rect>& Screen::cutouts() { return S().cutouts; }
void Screen::cutouts(std::vector<Rect> areas) { S().cutouts = std::move(areas); }
ScreenOrientation Screen::orientation() { return S().orientation; }
void Screen::orientation(ScreenOrientation o) { S().orientation = o; }
int32_t Screen::sleepTimeout() { return S().sleepTimeout; }
void Screen::sleepTimeout(int32_t seconds) { S().sleepTimeout = seconds; }
void Screen::Reset() {
    S() = ScreenState{};
    // The further displays live outside ScreenState and need their own reset.
    Display::Reset();
}

}  // namespace engine
