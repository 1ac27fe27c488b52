/*
 * Resizes a float rectangle in place and prints both rectangle kinds.
 */
#include "core/geometry/xRect.h"

#include "runtime/Format.h"

namespace BF {

void xRect::Scale(float scale) {
    // Taken before the bounds are overwritten, because the centre depends on all four.
    const engine::Vector2 c = center();
    const float hx = (xMax - xMin) * scale * 0.5f;
    const float hy = (yMax - yMin) * scale * 0.5f;
    xMin = c.x - hx;
    xMax = c.x + hx;
    yMin = c.y - hy;
    yMax = c.y + hy;
}

std::string xRect::ToString() const { return rt::Format("({0},{1},{2},{3})", xMin, yMin, xMax, yMax); }

std::string xRectInt::ToString() const { return rt::Format("({0},{1},{2},{3})", xMin, yMin, xMax, yMax); }

}  // namespace BF
