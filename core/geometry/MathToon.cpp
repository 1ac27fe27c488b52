/*
 * Tests whether a point lies in a polygon by casting a ray toward larger x and flipping a flag at
 * each edge it crosses. Both overloads share one template.
 */
#include "core/geometry/MathToon.h"

namespace BF {

namespace {
template <class V>
bool Crossings(float px, float py, std::span<const V> vertexs) {
    const size_t n = vertexs.size();
    bool inside = false;
    for (size_t i = 0; i < n; ++i) {
        const V& a = vertexs[i];
        const V& b = vertexs[i + 1 == n ? 0 : i + 1];
        // One end of the range is open, so a vertex shared by two rising edges counts once.
        // Horizontal edges never pass, which keeps the divisor below nonzero.
        if ((py >= a.y && py < b.y) || (py < a.y && py >= b.y)) {
            const float x = a.x + (b.x - a.x) * (py - a.y) / (b.y - a.y);
            if (px < x) inside = !inside;
        }
    }
    return inside;
}
}  // namespace

bool MathToon::IsPointInPolygon(engine::Vector2 p, std::span<const engine::Vector2> vertexs) {
    return Crossings(p.x, p.y, vertexs);
}

bool MathToon::IsPointInPolygon(engine::Vector3 p, std::span<const engine::Vector3> vertexs) {
    return Crossings(p.x, p.y, vertexs);
}

}  // namespace BF
