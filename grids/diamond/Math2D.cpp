/*
 * Decides whether a point lies in a triangle, by barycentric weights, or in a polygon, by counting
 * crossings, and registers these tests by name. The functions share no state.
 */
#include "grids/diamond/Math2D.h"

#include <algorithm>
#include <vector>

#include "runtime/Builder.h"
#include "runtime/Collections.h"

namespace BF {

bool Math2D::PointInTriangle(const engine::Vector2& A, const engine::Vector2& B, const engine::Vector2& C,
                             const engine::Vector2& P) {
    const engine::Vector2 b = B - A, c = C - A, p = P - A;
    const float bb = DotProduct(b, b), bc = DotProduct(b, c), cc = DotProduct(c, c);
    const float bp = DotProduct(b, p), cp = DotProduct(c, p);
    // A flat triangle gives an infinite (or NaN) factor; every test below
    // then fails.
    const float inv = 1.0f / (bb * cc - bc * bc);
    const float u = (bb * cp - bc * bp) * inv;
    // Negated so that a NaN fails too.
    if (!(u >= 0.0f && u <= 1.0f)) return false;
    const float v = (cc * bp - bc * cp) * inv;
    if (!(v >= 0.0f && v <= 1.0f)) return false;
    return u + v <= 1.0f;
}

bool Math2D::isPointInPolygon(const engine::Vector2& p, std::span<const engine::Vector2> ptPolygon) {
    const size_t n = ptPolygon.size();
    size_t crossings = 0;
    for (size_t i = 0; i < n; ++i) {
        const engine::Vector2 p1 = ptPolygon[i];
        const engine::Vector2 p2 = ptPolygon[i + 1 == n ? 0 : i + 1];
        if (p1.y == p2.y) continue;
        if (p.y < std::min(p1.y, p2.y)) continue;
        // The upper end is left out, so a vertex where one edge ends and the next goes on upwards
        // counts once.
        if (p.y >= std::max(p1.y, p2.y)) continue;
        const double x =
            (double(p.y) - double(p1.y)) * (double(p2.x) - double(p1.x)) / (double(p2.y) - double(p1.y)) +
            double(p1.x);
        if (x > double(p.x)) ++crossings;
    }
    return crossings % 2 == 1;
}

}  // namespace BF

namespace {

// The by-name form takes the runtime's array of points.
bool PolygonFromArray(const engine::Vector2& p, const rt::ArrayOf<engine::Vector2>& polygon) {
    // The span needs contiguous points, hence the copy.
    std::vector<engine::Vector2> points(polygon.Count());
    for (size_t i = 0; i < points.size(); ++i) points[i] = polygon[i];
    return BF::Math2D::isPointInPolygon(p, points);
}

}  // namespace

DURU_REGISTER_TYPES(RegisterGridsMath2D) {
    using BF::Math2D;
    rt::Class<Math2D> c(m, "BF.Math2D");
    c.Static();
    // Both forms share one name; the parameter types tell them apart.
    c.StaticMethod("Equals", rt::Overload<float, float>(&Math2D::Equals))
        .StaticMethod("Equals", rt::Overload<const engine::Vector2&, const engine::Vector2&>(&Math2D::Equals))
        .StaticMethod("DotProduct", &Math2D::DotProduct)
        .StaticMethod("PointInTriangle", &Math2D::PointInTriangle)
        .StaticMethod("isPointInPolygon", &PolygonFromArray);
}
