/*
 * Adds shadows and outlines by reading a helper's triangles into a per-thread buffer, putting
 * tinted copies ahead of the originals so that they draw underneath, and handing the whole buffer
 * back.
 */
#include "uiinput/richtext/Effect.h"

#include <vector>

namespace ZEL {

namespace {
std::vector<engine::UIVertex>& Stream() {
    static thread_local std::vector<engine::UIVertex> s;
    return s;
}

// Moves the vertices [start, end) to the end of the stream and puts shadow
// copies in their place.
void ApplyShadow(std::vector<engine::UIVertex>& s, size_t start, size_t end, engine::Color32 color, float x,
                 float y) {
    for (size_t i = start; i < end; ++i) {
        // Copied by value, because push_back may move the buffer.
        engine::UIVertex v = s[i];
        s.push_back(v);
        engine::UIVertex sh = v;
        sh.position.x += x;
        sh.position.y += y;
        sh.color = color;
        // The shadow fades with its vertex: alpha 128 over 128 gives 16384 / 255 = 64.
        sh.color.a = static_cast<uint8_t>(uint32_t(color.a) * uint32_t(v.color.a) / 255u);
        s[i] = sh;
    }
}
}  // namespace

void Effect::Shadow(engine::VertexHelper& vh, int32_t start, engine::Color color, engine::Vector2 distance) {
    auto& s = Stream();
    vh.GetUIVertexStream(s);
    const size_t from = start < 0 ? 0 : size_t(start);
    // Nothing has been written back yet, so the mesh stays as it was.
    if (from >= s.size()) return;
    ApplyShadow(s, from, s.size(), engine::Color32(color), distance.x, distance.y);
    vh.AddUIVertexTriangleStream(s);
}

void Effect::Outline(engine::VertexHelper& vh, int32_t start, engine::Color color, engine::Vector2 distance) {
    auto& s = Stream();
    vh.GetUIVertexStream(s);
    const size_t from = start < 0 ? 0 : size_t(start);
    if (from >= s.size()) return;
    const size_t n = s.size() - from;
    s.reserve(from + n * 5);
    const engine::Color32 c(color);
    const float xs[4] = {distance.x, distance.x, -distance.x, -distance.x};
    const float ys[4] = {distance.y, -distance.y, distance.y, -distance.y};
    size_t begin = from;
    for (int pass = 0; pass < 4; ++pass) {
        const size_t end = s.size();
        ApplyShadow(s, begin, end, c, xs[pass], ys[pass]);
        // The next pass shadows the originals just moved to the end, not the shadows: six vertices
        // from 0 sit at 6 to 11 after the first pass and at 24 to 29 after the fourth, 30 in all.
        begin = end;
    }
    vh.AddUIVertexTriangleStream(s);
}

}  // namespace ZEL
