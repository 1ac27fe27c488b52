#pragma once
// The screen the game draws to. Headless, every value is settable; a window
// or a device backend sets them from the platform.
#include <cstdint>
#include <vector>

#include "engine/math/Rect.h"

namespace engine {

// A display mode: pixel size and refresh rate.
struct Resolution {
    int32_t width = 0, height = 0;
    int32_t refreshRate = 60;
};

enum class ScreenOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4, AutoRotation = 5 };

class Screen {
public:
    static int32_t width();
    static int32_t height();
    static float dpi();
    // Changes the drawing size; the safe area follows unless it was set on its own.
    static void SetResolution(int32_t width, int32_t height, bool fullScreen = true);
    static bool fullScreen();
    // The display's own mode, beside the drawing size: SetResolution does not
    // change it. A size that is not positive is refused.
    static Resolution currentResolution();
    static void currentResolution(Resolution r);

    // The part of the screen not covered by notches and rounded corners, in pixels.
    static Rect safeArea();
    static void safeArea(Rect area);
    static const std::vector<Rect>& cutouts();
    static void cutouts(std::vector<Rect> areas);

    static ScreenOrientation orientation();
    static void orientation(ScreenOrientation o);
    // Seconds before the screen dims; -1 never.
    static int32_t sleepTimeout();
    static void sleepTimeout(int32_t seconds);
    static void dpi(float value);

    // The start-up state: 1280 x 720 (display and drawing), landscape, no cut-outs,
    // no display besides the screen.
    static void Reset();
};

}  // namespace engine
