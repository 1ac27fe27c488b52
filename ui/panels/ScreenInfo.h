#pragma once
// The screen size recorded at start-up, and a lowered rendering resolution.
// Main thread only.
#include <string>

namespace BF {

class ScreenInfo {
public:
    ScreenInfo() = delete;

    // Screen size in pixels as recorded by Init / GetResolution.
    static inline int width = 0;
    static inline int height = 0;
    // The display's own resolution when recorded.
    static inline int srcWidth = 0;
    static inline int srcHeight = 0;

    static void Init() { GetResolution(width, height); }
    // Records srcWidth / srcHeight from the display and gives the screen size.
    static void GetResolution(int& w, int& h);
    // width / height; 0 while no height is recorded.
    static float aspect();
    // "srcW:{0} srcH:{1} w:{2} h:{3}".
    static std::string toString();
    // Asks for trunc(width x scale) by trunc(height x scale), full screen. A
    // scale that is not a positive finite number, or a result below one
    // pixel, is logged and changes nothing.
    static void SetResolution(float scale);
};

}  // namespace BF
