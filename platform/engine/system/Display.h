#pragma once
// The displays the game can draw to. Display 0 is the screen: its rendering
// size is the screen's drawing size. Further displays come from a backend
// (headless: whoever sets them); a canvas names its display by index.
#include <cstdint>

namespace engine {

class Display {
public:
    // Displays known, the screen included (at least 1).
    static int32_t count();
    // The drawing size of display `index`; 0 for an index with no display.
    static int32_t renderingWidth(int32_t index);
    static int32_t renderingHeight(int32_t index);
    // Adds a display after the last one and returns its index; a size that
    // is not positive is refused (logged) and -1 returned. At most
    // kMaxDisplays displays are kept.
    static int32_t Add(int32_t width, int32_t height);
    // Sets the size of a display added before; display 0 follows the screen.
    static void SetRenderingResolution(int32_t index, int32_t width, int32_t height);
    // Only the screen again.
    static void Reset();

    static constexpr int32_t kMaxDisplays = 8;
};

}  // namespace engine
