/*
 * Pins down the geometry helpers by worked values, from rectangles and compass angles to the ring
 * walk and point-in-polygon. Many tests loop over a local table of inputs and expected results and
 * stream the input into the message, so a failing row names itself while the other rows still run.
 * Each test builds its own values, so their order does not matter. WalkAngle is a slow reference
 * that CheckAngle must match.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/geometry/MathHelp.h"
#include "core/geometry/MathToon.h"
#include "core/geometry/UtilityGeometry.h"
#include "core/geometry/xRect.h"

namespace {

using engine::Vector2;
using engine::Vector3;

// ---- rectangles -----------------------------------------------------------

TEST(xRect, EdgesContainButOnlyInteriorsOverlap) {
    const BF::xRect r(0, 0, 1, 1);
    struct Point {
        float x, y;
        bool inside;
    } points[] = {{1, 1, true}, {0, 0, true}, {0.5f, 1, true}, {1.001f, 0.5f, false}, {0.5f, -0.001f, false}};
    for (auto p : points) EXPECT_EQ(r.isContain(p.x, p.y), p.inside) << p.x << "," << p.y;
    EXPECT_TRUE(r.isContain(Vector2{1, 1}));

    // The first three only share an edge with r: for (1, 0, 1, 1) the other xMin is 1 and r's xMax
    // is 1, and the strict 1 < 1 fails.
    struct Other {
        BF::xRect other;
        bool overlaps;
    } others[] = {{{1, 0, 1, 1}, false}, {{-1, 0, 1, 1}, false}, {{0, 1, 1, 1}, false},
                  {{0.5f, 0.5f, 1, 1}, true}, {{0.25f, 0.25f, 0.5f, 0.5f}, true}};
    for (auto& o : others) {
        EXPECT_EQ(r.Overlaps(o.other), o.overlaps) << o.other.ToString();
        EXPECT_EQ(o.other.Overlaps(r), o.overlaps) << o.other.ToString();
    }
}

TEST(xRect, FormsScaleCopyAndText) {
    const BF::xRect a(0.5f, -1, 2, 3);
    EXPECT_EQ(a.ToString(), "(0.5,-1,2.5,2)");
    EXPECT_FLOAT_EQ(a.width(), 2);
    EXPECT_FLOAT_EQ(a.height(), 3);
    EXPECT_EQ(a.center(), (Vector2{1.5f, 0.5f}));
    EXPECT_EQ(a.min(), (Vector2{0.5f, -1}));
    EXPECT_EQ(a.max(), (Vector2{2.5f, 2}));
    // An engine rectangle gives the same bounds as the (x, y, width, height) form.
    EXPECT_TRUE(BF::xRect(engine::Rect(0.5f, -1, 2, 3)).Equals(a));
    EXPECT_EQ(BF::xRect().ToString(), "(0,0,0,0)");

    // The centre is (1, 1) and the half extents become 2 * 2 * 0.5 = 2, so the bounds run from -1
    // to 3. Scaling by 0 then collapses the rectangle onto that same centre.
    BF::xRect s(0, 0, 2, 2);
    s.Scale(2);
    EXPECT_EQ(s.ToString(), "(-1,-1,3,3)");
    s.Scale(0);
    EXPECT_EQ(s.ToString(), "(1,1,1,1)");

    BF::xRect copy;
    a.CopyTo(copy);
    EXPECT_TRUE(copy.Equals(a));
    copy.Set(Vector2{4, 5});
    EXPECT_EQ(copy.ToString(), "(0,0,4,5)");
    copy.Reset(a);
    EXPECT_TRUE(copy.Equals(a));
}

TEST(xRectInt, BothBoundsIncludedAndOverlapNeedsInterior) {
    const BF::xRectInt r(0, 0, 1, 1);
    // (0, 0, w, h) holds w + 1 columns and h + 1 rows.
    int inside = 0;
    for (int x = -1; x <= 2; ++x)
        for (int y = -1; y <= 2; ++y) inside += r.isContain(x, y);
    EXPECT_EQ(inside, 4);
    EXPECT_TRUE(r.isContain(engine::Vector2Int{1, 1}));
    // The two share column 1, which isContain accepts for both, yet 1 < 1 fails in Overlaps: a
    // shared border cell is not an overlap.
    EXPECT_FALSE(r.Overlaps(BF::xRectInt(1, 0, 1, 1)));
    EXPECT_FALSE(BF::xRectInt(1, 0, 1, 1).Overlaps(r));
    EXPECT_TRUE(r.Overlaps(BF::xRectInt(0, 0, 1, 1)));

    const BF::xRectInt b(1, 2, 3, 5);
    EXPECT_EQ(b.ToString(), "(1,2,4,7)");
    EXPECT_EQ(b.width(), 3);
    EXPECT_EQ(b.height(), 5);
    EXPECT_EQ(b.center(), (Vector2{2.5f, 4.5f}));
    EXPECT_EQ(b.max(), (engine::Vector2Int{4, 7}));
    // Sums past the int32 range wrap instead of being undefined.
    const BF::xRectInt far(INT32_MAX, 0, 1, 0);
    EXPECT_EQ(far.xMax, INT32_MIN);
}

// ---- angles ---------------------------------------------------------------

// The plain walk, for comparison with the reduced one.
float WalkAngle(float v) {
    // Both comparisons are strict, so 720 stops at 360 while -360 stops at 0. Fit for moderate
    // values only: at infinity, or where a float is too large for 360 to change it, the loop would
    // never end.
    if (v > 360.0f) {
        while (v > 360.0f) v -= 360.0f;
    } else {
        while (v < 0.0f) v += 360.0f;
    }
    return v;
}

TEST(UtilityAngles, CheckAngleEndsForAnyInput) {
    // 369000 is 1025 * 360, so it lies past the threshold and ends at 360, its negative at 0; 1e6
    // is 2777 * 360 + 280.
    struct Case {
        float in, out;
    } cases[] = {{720, 360}, {-30, 330}, {360, 360}, {0, 0}, {361, 1}, {-360, 0}, {-0.5f, 359.5f},
                 {369000, 360}, {-369000, 0}, {1e6f, 280}};
    for (auto c : cases) EXPECT_EQ(Utility::CheckAngle(c.in), c.out) << c.in;

    // Past the reduction threshold the result is the walk's.
    for (float v : {368640.5f, 368641.25f, 400000.0f, 500123.5f, 736919.0f, -368641.0f, -400000.75f, -736919.0f})
        EXPECT_EQ(Utility::CheckAngle(v), WalkAngle(v)) << v;

    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isnan(Utility::CheckAngle(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(Utility::CheckAngle(inf), inf);
    EXPECT_EQ(Utility::CheckAngle(-inf), -inf);
    // Subtracting 360 from such a value gives the same value back, so plain steps could not
    // finish. Only the range is checked here, not the exact remainder.
    for (float big : {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 3e38f}) {
        const float r = Utility::CheckAngle(big);
        EXPECT_TRUE(r >= 0 && r <= 360) << big;
    }
}

TEST(UtilityAngles, CompassAnglesAndDirections) {
    struct Case {
        Vector2 dir;
        float angle;
    } cases[] = {{{0, 1}, 0}, {{1, 0}, 90}, {{0, -1}, 180}, {{-1, 0}, 270}, {{0.7071068f, 0.7071068f}, 45},
                 {{0.7071068f, -0.7071068f}, 135}, {{-0.7071068f, -0.7071068f}, 225}, {{-0.7071068f, 0.7071068f}, 315}};
    // Every row runs both ways, which checks Angle and ToDir as inverses; 0.7071068 is itself
    // rounded, so exact equality would be too strict.
    for (auto c : cases) {
        EXPECT_NEAR(Utility::Angle(c.dir), c.angle, 1e-3) << c.angle;
        const Vector2 d = Utility::ToDir(c.angle);
        EXPECT_NEAR(d.x, c.dir.x, 1e-5) << c.angle;
        EXPECT_NEAR(d.y, c.dir.y, 1e-5) << c.angle;
    }
    // Turning is clockwise.
    const Vector2 east = Utility::ToDir(Vector2{0, 1}, 90);
    EXPECT_NEAR(east.x, 1, 1e-5);
    EXPECT_NEAR(east.y, 0, 1e-5);
}

// ---- ring walk ------------------------------------------------------------

TEST(UtilityRings, OrderCountAndEarlyEnd) {
    std::vector<std::pair<int, int>> seen;
    auto record = [&](int x, int y) {
        seen.emplace_back(x, y);
        return true;
    };
    Utility::ForEachRect(0, 0, 1, record);
    // Row y = -1, then row y = 1, both left to right with their corners; the side columns have
    // only y = 0 left, so 3 + 3 + 1 + 1 = 8 cells.
    const std::vector<std::pair<int, int>> ring1 = {{-1, -1}, {0, -1}, {1, -1}, {-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {1, 0}};
    EXPECT_EQ(seen, ring1);

    for (int none : {0, -1, INT32_MIN}) {
        seen.clear();
        Utility::ForEachRect(5, 5, none, record);
        EXPECT_TRUE(seen.empty()) << none;
    }

    // Ring i has 8i cells, all distinct and none the start.
    seen.clear();
    Utility::ForEachRect(10, -3, 3, record);
    EXPECT_EQ(seen.size(), 8u + 16u + 24u);
    // Sorting must come first: unique only finds equal neighbours, and binary_search needs order.
    // unique returning end() means nothing was removed, so no cell was visited twice.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_FALSE(std::binary_search(seen.begin(), seen.end(), std::make_pair(10, -3)));

    int calls = 0;
    // A full walk would make 8 * (1 + ... + 100) = 40400 calls; the third call returns false and
    // must be the last.
    Utility::ForEachRect(0, 0, 100, [&](int, int) { return ++calls < 3; });
    EXPECT_EQ(calls, 3);

    // Cells past the int32 range wrap, and the walk still ends.
    calls = 0;
    // The comma expression counts the call and then returns true, so the whole ring has to arrive.
    Utility::ForEachRect(INT32_MAX, INT32_MIN, 1, [&](int, int) { return ++calls, true; });
    EXPECT_EQ(calls, 8);
}

// ---- squared distances ----------------------------------------------------

TEST(UtilityDistances, RunningMinimumAndWrapping) {
    // The distance is 3 * 3 + 4 * 4 = 25. An equal minimum counts as a hit, while 24 is already
    // nearer and must stay untouched.
    float m = 25;
    EXPECT_TRUE(Utility::SqrMagnitude(1, 1, 4, 5, m));
    EXPECT_EQ(m, 25);
    m = 24;
    EXPECT_FALSE(Utility::SqrMagnitude(1, 1, 4, 5, m));
    EXPECT_EQ(m, 24);
    m = 100;
    EXPECT_TRUE(Utility::SqrMagnitude(engine::Vector2Int{0, 0}, 3, 4, m));
    EXPECT_EQ(m, 25);

    // (INT32_MAX - (-1))^2 wraps to 0 in 32-bit integers.
    EXPECT_EQ(Utility::SqrMagnitude(INT32_MAX, 0, -1, 0), 0.0f);
    EXPECT_EQ(Utility::SqrMagnitude(engine::Vector2Int{3, 4}, 0, 0), 25.0f);

    EXPECT_EQ(Utility::SqrMagnitude(Vector3{1, 2, 3}, Vector3{0, 0, 0}), 14.0f);
    EXPECT_EQ(Utility::SqrMagnitudeNoZ(Vector3{1, 2, 3}, Vector3{0, 0, 100}), 5.0f);
    EXPECT_EQ(Utility::SqrMagnitudeNoZ(Vector3{1, 2, 3}, Vector2{1, 0}), 4.0f);
    EXPECT_EQ(Utility::SqrMagnitude(Vector2{1, 2}, Vector2{4, 6}), 25.0f);
}

// ---- tolerant comparison and conversions -----------------------------------

TEST(MathHelp, ApproximatelyRoundsHalvesToEven) {
    // The precision becomes a whole scale k, and the values match when they round to the same
    // integer after scaling. It is therefore no plain distance: 1.75 and 1.7 differ at 0.5, while
    // 0.5 and 0.3 match at 0.4. With k 0 even equal values fail.
    struct Case {
        float a, b, precision;
        bool same;
    } cases[] = {
        {1.25f, 1.2f, 0.5f, true},    // k 2: 2.5 -> 2, 2.4 -> 2
        {1.75f, 1.7f, 0.5f, false},   // 3.5 -> 4, 3.4 -> 3
        {1.004f, 1.0f, 0.01f, true},  // k 100
        {1.006f, 1.0f, 0.01f, false},
        {5.0f, 5.0f, 2.5f, false},    // k 0
        {5.0f, 5.0f, 3.0f, false},
        {0.5f, 0.3f, 0.4f, true},     // 1 / 0.4 is 2.5 -> k 2 (3 would give 2 and 1)
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BF::MathHelp::Approximately(c.a, c.b, c.precision), c.same) << c.a << " " << c.b << " " << c.precision;
    }
    // The vector form compares x and y only.
    EXPECT_TRUE(BF::MathHelp::Approximately(Vector3{1, 2, 3}, Vector3{1, 2, 99}, 0.1f));
    EXPECT_FALSE(BF::MathHelp::Approximately(Vector3{1, 2, 3}, Vector3{1, 2.5f, 3}, 0.1f));
    EXPECT_FALSE(BF::MathHelp::Approximately(Vector3{1, 2, 3}, Vector3{1.5f, 2, 3}, 0.1f));
    // A precision of 0 or NaN is defined: no crash, equal values still equal.
    EXPECT_TRUE(BF::MathHelp::Approximately(1.0f, 1.0f, 0.0f));
    // With a NaN precision even 1 and 1 compare as different, unlike with a precision of 0.
    EXPECT_FALSE(BF::MathHelp::Approximately(1.0f, 1.0f, std::numeric_limits<float>::quiet_NaN()));
}

TEST(MathHelp, ArraysRoundTripAndShortOnesAreRefused) {
    const Vector3 v{1, -2, 3.5f};
    EXPECT_EQ(BF::MathHelp::ConvertToVector3(BF::MathHelp::ConverToVec3(v)), v);
    const engine::Quaternion q{0.1f, 0.2f, 0.3f, 0.9f};
    const std::vector<float> four = BF::MathHelp::ConverToVec4(q);
    EXPECT_EQ(four, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.9f}));
    const engine::Quaternion back = BF::MathHelp::ConverToQuaternion(four);
    EXPECT_EQ(back.x, q.x);
    EXPECT_EQ(back.w, q.w);
    const std::vector<float> two{1, 2};
    EXPECT_THROW(BF::MathHelp::ConvertToVector3(two), std::out_of_range);
    EXPECT_THROW(BF::MathHelp::ConverToQuaternion(std::vector<float>{1, 2, 3}), std::out_of_range);
}

TEST(MathToon, EvenOddCrossings) {
    // The first vertex is not repeated at the end; the closing edge from (0, 1) to (0, 0) is
    // implied, and the rows below fail without it.
    const std::vector<Vector2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // An L shape: the notch at the upper right is outside.
    const std::vector<Vector2> ell{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    // (1.5, 1.5) lies within the bounds of the L but in its notch: a ray to the right meets no
    // edge, one to the left meets two, and both counts are even. A lower edge counts and an upper
    // one does not, so stacked squares do not both claim a point on their shared edge.
    struct Case {
        const std::vector<Vector2>* polygon;
        Vector2 p;
        bool inside;
    } cases[] = {
        {&square, {0.5f, 0.5f}, true}, {&square, {1.5f, 0.5f}, false}, {&square, {0.5f, 1.5f}, false},
        {&square, {-0.1f, 0.5f}, false}, {&square, {0.5f, 0}, true},  // the lower edge's y counts
        {&square, {0.5f, 1}, false},                                   // the upper edge's does not
        {&ell, {0.5f, 1.5f}, true}, {&ell, {1.5f, 0.5f}, true}, {&ell, {1.5f, 1.5f}, false},
    };
    for (auto& c : cases) EXPECT_EQ(BF::MathToon::IsPointInPolygon(c.p, *c.polygon), c.inside) << c.p.x << "," << c.p.y;
    // Without vertices, or with a single one, there is no edge to cross, and zero crossings mean
    // outside.
    EXPECT_FALSE(BF::MathToon::IsPointInPolygon(Vector2{0, 0}, std::vector<Vector2>{}));
    EXPECT_FALSE(BF::MathToon::IsPointInPolygon(Vector2{0, 0}, std::vector<Vector2>{{0, 0}}));
    // 3D points: z plays no part.
    const std::vector<Vector3> raised{{0, 0, 5}, {1, 0, -5}, {1, 1, 9}, {0, 1, 0}};
    EXPECT_TRUE(BF::MathToon::IsPointInPolygon(Vector3{0.5f, 0.5f, 100}, raised));
    EXPECT_FALSE(BF::MathToon::IsPointInPolygon(Vector3{1.5f, 0.5f, 0}, raised));
}

}  // namespace
