#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "grids/diamond/Math2D.h"
#include "grids/diamond/Vector2Short.h"
#include "runtime/Object.h"

namespace {

using BF::Math2D;
using BF::Vector2Short;
using engine::Vector2;

TEST(Math2D, EqualsWithinTheTolerance) {
    EXPECT_TRUE(Math2D::Equals(1.0f, 1.0009f));
    EXPECT_FALSE(Math2D::Equals(1.0f, 1.0011f));
    EXPECT_FALSE(Math2D::Equals(-1.0f, 1.0f));
    // Points: the squared distance is compared with 0.001, so points about
    // 0.03 apart are still equal.
    EXPECT_TRUE(Math2D::Equals(Vector2{0, 0}, Vector2{0.03f, 0}));
    EXPECT_TRUE(Math2D::Equals(Vector2{0, 0}, Vector2{0.02f, 0.02f}));
    EXPECT_FALSE(Math2D::Equals(Vector2{0, 0}, Vector2{0.032f, 0}));
    EXPECT_FALSE(Math2D::Equals(Vector2{0, 0}, Vector2{0.025f, 0.025f}));
    EXPECT_EQ(Math2D::DotProduct({1, 2}, {3, -4}), -5.0f);
}

TEST(Math2D, PointInTriangleCountsEdgesAndCorners) {
    const Vector2 A{0, 0}, B{2, 0}, C{0, 2};
    struct Row {
        Vector2 p;
        bool inside;
    } rows[] = {{{0, 0}, true},         {{1, 0}, true},       {{2, 0}, true},        {{0, 2}, true},
                {{1, 1}, true},         {{0.5f, 0.5f}, true}, {{1.5f, 1.5f}, false}, {{-0.1f, 0.5f}, false},
                {{0.5f, -0.1f}, false}, {{3, 0}, false}};
    for (auto& r : rows) EXPECT_EQ(Math2D::PointInTriangle(A, B, C, r.p), r.inside) << r.p.x << "," << r.p.y;
    // A flat triangle holds nothing, not even its corners.
    for (Vector2 p : {Vector2{0, 0}, Vector2{1, 1}, Vector2{2, 2}, Vector2{5, 0}})
        EXPECT_FALSE(Math2D::PointInTriangle({0, 0}, {1, 1}, {2, 2}, p)) << p.x << "," << p.y;
}

TEST(Math2D, PolygonCrossingRules) {
    const std::vector<Vector2> square{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    EXPECT_TRUE(Math2D::isPointInPolygon({1, 1}, square));
    EXPECT_FALSE(Math2D::isPointInPolygon({3, 1}, square));
    EXPECT_FALSE(Math2D::isPointInPolygon({-1, 1}, square));
    // Lower edge's y: both vertical edges take part (lower ends at y 0), the
    // right one crosses right of p: inside.
    EXPECT_TRUE(Math2D::isPointInPolygon({1, 0}, square));
    // Upper y: no vertical edge takes part (their upper ends are at y 2).
    EXPECT_FALSE(Math2D::isPointInPolygon({1, 2}, square));
    EXPECT_FALSE(Math2D::isPointInPolygon({1, 1}, {}));

    // A single edge whose lower end has p's y counts when it lies right of p;
    // one whose upper end has p's y does not.
    const std::vector<Vector2> up{{5, 0}, {5, 4}};       // closes back on itself: two edges
    EXPECT_FALSE(Math2D::isPointInPolygon({0, 0}, up));  // counted twice: even
    const std::vector<Vector2> tri{{3, 0}, {3, 4}, {10, 4}};
    // Edges at p.y = 0: (3,0)-(3,4) lower end 0, counts (x 3 > 0); (10,4)-(3,0)
    // lower end 0, its crossing at x 3 counts: even, outside.
    EXPECT_FALSE(Math2D::isPointInPolygon({0, 0}, tri));
    // At p.y = 4 only the edge (10,4)-(3,0) has 4 as its upper end: no count.
    EXPECT_FALSE(Math2D::isPointInPolygon({0, 4}, tri));
    // Inside the triangle.
    EXPECT_TRUE(Math2D::isPointInPolygon({4, 3}, tri));

    // The crossing is taken in double: a point a float-rounding below the
    // edge still lies left of it.
    const std::vector<Vector2> slant{{0, 0}, {1, 3}, {-5, 3}};
    EXPECT_TRUE(Math2D::isPointInPolygon({0.3333333f - 1e-4f, 1.0f}, slant));
}

TEST(Vector2Short, KeysPackLowXHighY) {
    const Vector2Short v(-1, 2);
    EXPECT_EQ(v.intKey(), 196607);
    EXPECT_EQ(Vector2Short(196607), v);
    const Vector2Short w(int32_t(0x8000FFFFu));
    EXPECT_EQ(w.x, -1);
    EXPECT_EQ(w.y, -32768);
    Vector2Short s;
    s.SetIntKey(v.intKey());
    EXPECT_EQ(s, v);
    s.Set(7, -8);
    EXPECT_EQ(s.x, 7);
    EXPECT_EQ(s.y, -8);
    EXPECT_TRUE(s != v);
    const engine::Vector2Int cell = w;
    EXPECT_EQ(cell, engine::Vector2Int(-1, -32768));
}

TEST(Vector2Short, MeasuresHashesAndText) {
    EXPECT_EQ(Vector2Short(3, 4).magnitude(), 5.0f);
    EXPECT_EQ(Vector2Short::Distance({1, 1}, {4, 5}), 5.0f);
    EXPECT_EQ(Vector2Short::Distance({-32768, 0}, {32767, 0}), 65535.0f);
    EXPECT_EQ(Vector2Short(-32768, -32768).magnitude(), std::sqrt(2147483648.0f));
    EXPECT_EQ(Vector2Short(5, 3).GetHashCode(), 5 ^ (3 << 2));
    EXPECT_EQ(Vector2Short(1, -1).GetHashCode(), 1 ^ int32_t(0xFFFFFFFCu));
    EXPECT_EQ(Vector2Short(-1, 2).ToString(), "(-1, 2)");
    EXPECT_TRUE(Vector2Short(1, 2).Equals(Vector2Short(1, 2)));
    EXPECT_TRUE(Vector2Short(1, 2).Equals(rt::Object(Vector2Short(1, 2))));
    EXPECT_FALSE(Vector2Short(1, 2).Equals(rt::Object(Vector2Short(2, 1))));
    EXPECT_FALSE(Vector2Short(1, 2).Equals(rt::Object(int32_t(131073))));
    EXPECT_FALSE(Vector2Short(0, 0).Equals(rt::Object()));
}

}  // namespace
