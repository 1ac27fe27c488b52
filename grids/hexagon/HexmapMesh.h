#pragma once
// Mesh pieces both hexagon layouts build the same way: a cell's six corners,
// one cell outline and cell bounding boxes.
#include <vector>

#include "engine/math/Vector.h"

namespace BF::hexmesh {

inline engine::Vector3 At(engine::Vector2 p) {
    return {p.x, p.y, 0};
}

// Appends the corners a..f at `start`; returns the index of a.
template <class L>
int32_t AddCorners(const L& layout, engine::Vector2 start, std::vector<engine::Vector3>& points) {
    const int32_t n = static_cast<int32_t>(points.size());
    points.insert(points.end(), {At(start + layout.a()), At(start + layout.b()), At(start + layout.c()),
                                 At(start + layout.d()), At(start + layout.e()), At(start + layout.f())});
    return n;
}

// The six corners and the six lines a-b, a-c, b-d, d-f, f-e, e-c.
template <class L>
void AddEdge(const L& layout, engine::Vector2 start, std::vector<engine::Vector3>& points,
             std::vector<int32_t>& indexs) {
    const int32_t n = AddCorners(layout, start, points);
    indexs.insert(indexs.end(), {n, n + 1, n, n + 2, n + 1, n + 3, n + 3, n + 5, n + 5, n + 4, n + 4, n + 2});
}

// A 2X by 2Y box around the centre of every cell with columns -xCount to
// xCount - 1 and rows -yCount to yCount - 1, rows first.
template <class L>
void AddRectEdge(const L& layout, engine::Vector2 start, int32_t xCount, int32_t yCount,
                 std::vector<engine::Vector3>& points, std::vector<int32_t>& indexs) {
    if (xCount <= 0 || yCount <= 0) return;
    const float X = layout.x(), Y = layout.y();
    for (int32_t y = -yCount; y < yCount; ++y) {
        for (int32_t x = -xCount; x < xCount; ++x) {
            const engine::Vector2 p = start + layout.GetStart(x, y);
            const int32_t n = static_cast<int32_t>(points.size());
            points.insert(points.end(),
                          {engine::Vector3(p.x - X, p.y + Y, 0), engine::Vector3(p.x + X, p.y + Y, 0),
                           engine::Vector3(p.x - X, p.y - Y, 0), engine::Vector3(p.x + X, p.y - Y, 0)});
            indexs.insert(indexs.end(), {n, n + 1, n + 1, n + 3, n + 3, n + 2, n + 2, n});
        }
    }
}

}  // namespace BF::hexmesh
