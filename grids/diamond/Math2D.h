#pragma once
// Tolerant comparisons and point-in-shape tests in the plane. Pure
// functions; every comparison tolerance is 0.001.
#include <cmath>
#include <span>

#include "engine/math/Vector.h"

namespace BF {

class Math2D {
public:
    static constexpr float Tolerance = 0.001f;

    // |a - b| < 0.001.
    static bool Equals(float a, float b) { return std::fabs(a - b) < Tolerance; }
    // Squared distance < 0.001 (the squared distance, not the distance, is
    // compared with the tolerance).
    static bool Equals(const engine::Vector2& a, const engine::Vector2& b) {
        const float dx = a.x - b.x, dy = a.y - b.y;
        return dx * dx + dy * dy < Tolerance;
    }

    static float DotProduct(const engine::Vector2& a, const engine::Vector2& b) {
        return a.x * b.x + a.y * b.y;
    }

    // Barycentric test in float; edges and corners count as inside. A flat
    // triangle contains nothing.
    static bool PointInTriangle(const engine::Vector2& A, const engine::Vector2& B, const engine::Vector2& C,
                                const engine::Vector2& P);

    // Crossing count over the closed polygon (the last edge returns to vertex
    // 0). An edge takes part when p.y lies in [lower y, upper y); its crossing
    // is computed in double and counts when it lies right of p. Horizontal
    // edges never count. An empty polygon contains nothing.
    static bool isPointInPolygon(const engine::Vector2& p, std::span<const engine::Vector2> ptPolygon);
};

}  // namespace BF
