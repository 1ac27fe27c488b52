#pragma once
// A one-bit opacity mask of a picture, for click tests. Pixel (x, y) is bit
// x + y * width, lowest bit of each byte first; row 0 is the bottom row; a
// set bit is opaque. A lookup outside the mask, or past the end of a mask
// with fewer bytes than pixels, reads as transparent (the short mask is
// reported once).
#include <cstdint>

#include "runtime/Collections.h"

namespace engine {
class Texture2D;
}

namespace BF {

struct TextureAlphaMask {
    int16_t width = 0;
    int16_t height = 0;
    rt::ArrayOf<uint8_t> mask;

    // Transparent at texture coordinates (u, v): x = trunc(width * u),
    // y = trunc(height * v), and outside the mask counts as transparent.
    bool isAlpha0UV(float u, float v) const;
    // Whether pixel (x, y) is transparent; (x, y) lies inside the mask.
    bool isAlpha0(int x, int y) const;
    // A width by height picture of the mask: clear where it is clear,
    // half-transparent red where it is set. Null when the size is no picture size.
    engine::Texture2D* Create() const;

private:
    bool Bit(int index) const;
    mutable bool reportedShort_ = false;
};

}  // namespace BF
