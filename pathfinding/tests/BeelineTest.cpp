/*
 * Checks the planar line a·x + b·y + c = 0, the sampled quadratic curve and the random helpers
 * that supply it with control points. Expected lines and points are worked out by hand, often in
 * small tables whose trace names the failing row. Curve samples are compared with the quadratic
 * formula and then walked by distance. The random helpers draw from one shared engine generator,
 * so a test seeds it or sets its state before it relies on the draws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "LogCapture.h"
#include "engine/math/Random.h"
#include "pathfinding/Beeline.h"
#include "pathfinding/Bezier.h"
#include "pathfinding/BezierUtil.h"

using BF::Beeline;
using BF::Bezier;
using BF::BezierUtil;
using engine::Vector2;
using engine::Vector3;

namespace {

// Compares raw coefficients, so scale and sign count: (1, -1, 0) fails against (2, -2, 0) although
// both describe y = x.
void ExpectLine(const Beeline& l, float a, float b, float c) {
    EXPECT_NEAR(l.a, a, 1e-5);
    EXPECT_NEAR(l.b, b, 1e-5);
    EXPECT_NEAR(l.c, c, 1e-5);
}

}  // namespace

// When two coordinates count as equal, c comes from the first point: y = 2 and 2.0009 give -2,
// since -2.0009 would miss the 1e-5 tolerance. The last row gives c = 6 - 5 = 1, and (1, 2)
// satisfies it: 3 - 4 + 1 = 0.
TEST(Beeline, SetPicksVerticalHorizontalOrGeneralForm) {
    struct Case {
        Vector2 p1, p2;
        float a, b, c;
    } cases[] = {
        {{1, 0}, {1, 5}, 1, 0, -1},        // x = 1
        {{1, 0}, {1.0005f, 5}, 1, 0, -1},  // x within 0.001 counts as equal
        {{0, 0}, {1, 0}, 0, 1, 0},         // y = 0
        {{3, 2}, {7, 2.0009f}, 0, 1, -2},  // y within 0.001
        {{0, 0}, {2, 2}, 2, -2, 0},        // a = dy, b = -dx, c = y1·x2 − x1·y2
        {{1, 2}, {3, 5}, 3, -2, 2 * 3 - 1 * 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.p1.x << "," << k.p1.y << " " << k.p2.x << "," << k.p2.y);
        ExpectLine(Beeline(k.p1, k.p2), k.a, k.b, k.c);
    }
    // 3D ends are taken in the plane.
    ExpectLine(Beeline(Vector3(0, 0, 9), Vector3(2, 2, -4)), 2, -2, 0);
}

// The rows put a zero in a1, b1, a2 and b2 in turn, where dividing by that coefficient would fail.
// In the general row (1, -2, 0) and (-3, -3, 9) give x = 2y, then -9y + 9 = 0, so they meet at (2,
// 1).
TEST(Beeline, IntersectParallelAndCrossingLines) {
    struct Case {
        Beeline l1, l2;
        bool meets;
        Vector2 at;
    } cases[] = {
        {Beeline(Vector2(1, 0), Vector2(1, 3)),
         Beeline(Vector2(2, 0), Vector2(2, 3)),
         false,
         {0, 0}},  // x = 1, x = 2
        {Beeline(Vector2(0, 1), Vector2(3, 1)),
         Beeline(Vector2(0, 4), Vector2(3, 4)),
         false,
         {0, 0}},  // two horizontals
        {Beeline(Vector2(0, 0), Vector2(1, 1)),
         Beeline(Vector2(0, 1), Vector2(1, 2)),
         false,
         {0, 0}},  // same slope
        {Beeline(Vector2(0, 0), Vector2(2, 2)),
         Beeline(Vector2(0, 2), Vector2(2, 0)),
         true,
         {1, 1}},  // the X
        {Beeline(Vector2(0, 3), Vector2(5, 3)),
         Beeline(Vector2(2, 0), Vector2(2, 9)),
         true,
         {2, 3}},  // a1 = 0
        {Beeline(Vector2(2, 0), Vector2(2, 9)),
         Beeline(Vector2(0, 3), Vector2(5, 3)),
         true,
         {2, 3}},  // b1 = 0
        {Beeline(Vector2(0, 0), Vector2(1, 1)),
         Beeline(Vector2(0, 3), Vector2(5, 3)),
         true,
         {3, 3}},  // a2 = 0
        {Beeline(Vector2(0, 0), Vector2(1, 1)),
         Beeline(Vector2(4, 0), Vector2(4, 1)),
         true,
         {4, 4}},  // b2 = 0
        {Beeline(Vector2(0, 0), Vector2(2, 1)),
         Beeline(Vector2(0, 3), Vector2(3, 0)),
         true,
         {2, 1}},  // general
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Starts away from every expected point, so a parallel pair passes only if Intersect
        // itself writes (0, 0).
        Vector2 p(7, 7);
        EXPECT_EQ(cases[i].l1.Intersect(cases[i].l2, p), cases[i].meets);
        EXPECT_NEAR(p.x, cases[i].at.x, 1e-5);
        EXPECT_NEAR(p.y, cases[i].at.y, 1e-5);
    }
}

// A horizontal line has no single x for a given y, and a vertical line no single y for a given x.
// Such a query returns false and still writes 0, so callers must test the result: 0 can also be a
// real answer.
TEST(Beeline, GetXAndGetYOnAxisLines) {
    const Beeline horizontal(Vector2(0, 0), Vector2(1, 0));
    ExpectLine(horizontal, 0, 1, 0);
    for (float x : {-3.0f, 0.0f, 12.5f}) {
        float y = 9;
        EXPECT_TRUE(horizontal.GetY(x, y));
        EXPECT_FLOAT_EQ(y, 0);
    }
    float x = 9;
    EXPECT_FALSE(horizontal.GetX(4, x));
    EXPECT_EQ(x, 0);

    const Beeline vertical(Vector2(2, 0), Vector2(2, 1));
    float y = 9;
    EXPECT_FALSE(vertical.GetY(1, y));
    EXPECT_EQ(y, 0);
    EXPECT_TRUE(vertical.GetX(5, x));
    EXPECT_FLOAT_EQ(x, 2);

    const Beeline diagonal(Vector2(0, 1), Vector2(2, 5));  // y = 2x + 1
    // The coefficients are (4, -2, 2), so y = (4·3 + 2) / 2 = 7 and the slope is -a / b = 2.
    EXPECT_TRUE(diagonal.GetY(3, y));
    EXPECT_FLOAT_EQ(y, 7);
    EXPECT_TRUE(diagonal.GetX(7, x));
    EXPECT_FLOAT_EQ(x, 3);
    EXPECT_FLOAT_EQ(diagonal.k(), 2);
}

TEST(Beeline, DerivedLines) {
    const Beeline diagonal(Vector2(0, 0), Vector2(2, 2));  // (2, -2, 0)
    // The perpendicular takes (-b, a) = (2, 2) and picks c so that the point lies on it: 2·1 + 2·3
    // - 8 = 0.
    ExpectLine(diagonal.GetVerticalPoint(Vector2(1, 3)), 2, 2, -2 * 1 - 2 * 3);
    ExpectLine(Beeline(Vector2(0, 0), Vector2(0, 1)).GetVerticalPoint(Vector2(4, 5)), 0, 1, -5);
    ExpectLine(diagonal.GetParallelPoint(Vector2(1, 3)), 2, -2, -1 * 2 - 3 * -2);

    // θ = atan(a / b) in degrees + angle: atan(-1) = -45, so 90 gives 45 degrees.
    const Beeline turned = diagonal.GetAnglePoint(Vector2(1, 3), 90);
    const float r = 45.0f * 0.017453292f;
    ExpectLine(turned, std::cos(r), std::sin(r), -std::cos(r) * 1 - std::sin(r) * 3);
    // b = 0 starts from 90 degrees.
    const Beeline fromVertical = Beeline(Vector2(0, 0), Vector2(0, 1)).GetAnglePoint(Vector2(0, 0), 0);
    EXPECT_NEAR(fromVertical.a, 0, 1e-6);
    EXPECT_FLOAT_EQ(fromVertical.b, 1);

    // Along the line by cos(atan(-a / b)) × distance in x.
    const Vector2 along = diagonal.GetDistancePoint(Vector2(0, 0), std::sqrt(2.0f));
    EXPECT_NEAR(along.x, 1, 1e-5);
    EXPECT_NEAR(along.y, 1, 1e-5);
    // With b = 0 there is no slope to step x by, so the whole distance goes into y: 1 + 2 = 3.
    const Vector2 up = Beeline(Vector2(3, 0), Vector2(3, 1)).GetDistancePoint(Vector2(3, 1), 2);
    EXPECT_FLOAT_EQ(up.x, 3);
    EXPECT_FLOAT_EQ(up.y, 3);
}

// Lines are equal when their coefficients are proportional: (2, -2, 4) and (-1, 1, -2) share a / b
// = -1 and c / b = -2, while (1, -1, 1) has c / b = -1. Zero coefficients get their own rows
// because they cannot serve as divisors.
TEST(Beeline, EqualityByRatiosAndHash) {
    struct Case {
        Beeline l, r;
        bool equal;
    } cases[] = {
        {{2, -2, 0}, {1, -1, 0}, true},   // same line, scaled
        {{2, -2, 4}, {-1, 1, -2}, true},  // scaled by a negative
        {{2, -2, 4}, {1, -1, 1}, false},  // parallel, other c
        {{1, 0, -1}, {0, 1, -1}, false},  // a ≠ 0 against a = 0
        {{0, 2, -4}, {0, 1, -2}, true},   // a = 0: by b
        {{0, 2, -4}, {1, 2, -4}, false},  // a = 0: the a / b ratios differ
        {{0, 0, 1}, {0, 0, 1}, true},     // degenerate: exact parts
        {{0, 0, 1}, {0, 0, 2}, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].l == cases[i].r, cases[i].equal);
        EXPECT_EQ(cases[i].l != cases[i].r, !cases[i].equal);
    }
    // Copies the bit pattern, as a pointer cast would break the aliasing rules. The result is
    // signed, so the hash below makes b unsigned before shifting it left, while c is shifted right
    // as a signed value.
    auto bits = [](float f) {
        int32_t v;
        std::memcpy(&v, &f, 4);
        return v;
    };
    const Beeline l(2.5f, -1.0f, 7.0f);
    EXPECT_EQ(l.GetHashCode(),
              int32_t(uint32_t(bits(2.5f)) ^ (uint32_t(bits(-1.0f)) << 2) ^ uint32_t(bits(7.0f) >> 2)));
}

// The count is raised to at least three, and there is one point more than segments: 0 and 2 both
// give 4 points, 5 gives 6.
TEST(Bezier, ResetPointSamplesAtLeastThreeSegments) {
    const Vector3 s(0, 0, 0), c(2, 4, 0), e(4, 0, 2);
    struct Case {
        int32_t segments;
        size_t points;
    } cases[] = {{0, 4}, {2, 4}, {3, 4}, {4, 5}, {5, 6}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.segments);
        Bezier b;
        const float total = b.ResetPoint(k.segments, s, c, e);
        ASSERT_EQ(b.pathList.size(), k.points);
        ASSERT_EQ(b.lengths.size(), k.points - 1);
        const int n = int(k.points - 1);
        float sum = 0;
        for (int i = 0; i <= n; ++i) {
            const float t = float(i) / float(n);
            const Vector3 q = s * ((1 - t) * (1 - t)) + c * (2 * (1 - t) * t) + e * (t * t);
            EXPECT_NEAR(b.pathList[size_t(i)].x, q.x, 1e-5);
            EXPECT_NEAR(b.pathList[size_t(i)].y, q.y, 1e-5);
            EXPECT_NEAR(b.pathList[size_t(i)].z, q.z, 1e-5);
            if (i > 0) {
                // Each length is the straight chord between neighbouring samples, so the total
                // measures the polyline, not the true curve.
                EXPECT_NEAR(b.lengths[size_t(i - 1)],
                            Vector3::Distance(b.pathList[size_t(i - 1)], b.pathList[size_t(i)]), 1e-5);
                sum += b.lengths[size_t(i - 1)];
            }
        }
        EXPECT_FLOAT_EQ(total, sum);
        EXPECT_EQ(b.pathList.back().x, e.x);
    }
}

TEST(Bezier, GetPointWalksTheSegmentsByDistance) {
    Bezier b;
    const float total =
        b.ResetPoint(3, Vector3(0, 0, 0), Vector3(3, 0, 0), Vector3(6, 0, 0));  // a straight curve
    // The control sits midway, so x = 6t: the samples are 0, 2, 4 and 6, and each segment is 2
    // long.
    EXPECT_NEAR(total, 6, 1e-5);
    Vector3 p, d;
    ASSERT_TRUE(b.GetPoint(0, p, d));
    EXPECT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(d.x, 1);
    // Distance 3 uses up the first segment and goes 1 into the second: 2 + 1 = 3.
    ASSERT_TRUE(b.GetPoint(3, p, d));
    EXPECT_FLOAT_EQ(p.x, 3);
    ASSERT_TRUE(b.GetPoint(total, p, d));
    EXPECT_NEAR(p.x, 6, 1e-5);
    // Past the end the call fails and zeroes both outputs, so the previous position does not
    // linger.
    EXPECT_FALSE(b.GetPoint(6.5f, p, d));
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(d.x, 0);

    // From control point and rate: the control lies half-way, raised by 2.
    Bezier raised;
    raised.ResetPoint(Vector3(0, 0, 0), Vector3(4, 0, 0), 4, 2, 0.5f);
    ASSERT_EQ(raised.pathList.size(), 5u);
    EXPECT_NEAR(raised.pathList[2].x, 2, 1e-5);  // Q(0.5) = 0.25·s + 0.5·c + 0.25·e
    EXPECT_NEAR(raised.pathList[2].y, 1, 1e-5);

    {
        testsupport::LogCapture log;
        Bezier big;
        // INT32_MAX segments would need more points than an int32_t can count. Both entry points
        // cap the request at MaxSegments, and the two calls leave two matching errors.
        big.ResetPoint(INT32_MAX, Vector3(0, 0, 0), Vector3(1, 1, 0), Vector3(2, 0, 0));
        EXPECT_EQ(big.lengths.size(), size_t(Bezier::MaxSegments));
        EXPECT_EQ(BezierUtil::GetBezierList(Vector3(0, 0, 0), Vector3(2, 0, 0), INT32_MAX, true).size(),
                  size_t(Bezier::MaxSegments));
        EXPECT_EQ(log.Errors("asked"), 2u);
    }

    raised.Release();
    EXPECT_TRUE(raised.pathList.empty());
    EXPECT_FALSE(raised.GetPoint(0, p, d));
}

TEST(BezierUtil, ControlPointsAndLists) {
    engine::Random::InitState(5);
    // The differing z values show that the control point drops z. Here d = √116 ≈ 10.77, so the
    // bound checked below is about 5.39 and the limit of 100 does not come into play.
    const Vector3 s(0, 0, 3), t(10, 0, 7);
    for (int i = 0; i < 200; ++i) {
        const Vector3 c = BezierUtil::GetControlPoint(s, t);
        EXPECT_EQ(c.z, 0);
        // Within min(d / 2, 100) of the planar midpoint (5, 0).
        EXPECT_LE(Vector2::Distance(Vector2(c), Vector2(5, 0)), Vector3::Distance(s, t) * 0.5f + 1e-4f);
    }
    // Seeded: the same draws give the same point.
    engine::Random::InitState(9);
    const Vector3 first = BezierUtil::GetControlPoint(s, t);
    engine::Random::InitState(9);
    const Vector3 again = BezierUtil::GetControlPoint(s, t);
    EXPECT_EQ(first.x, again.x);
    EXPECT_EQ(first.y, again.y);

    const auto world = BezierUtil::GetBezierList(s, t, 4, true);
    ASSERT_EQ(world.size(), 4u);
    EXPECT_FLOAT_EQ(world.back().x, t.x);
    EXPECT_FLOAT_EQ(world.back().z, t.z);
    const auto flat = BezierUtil::GetBezierList(s, t, 4, false);
    for (const Vector3& p : flat) EXPECT_EQ(p.z, s.z);
    // Zero gives an empty list here, whereas ResetPoint raises it to three segments.
    EXPECT_TRUE(BezierUtil::GetBezierList(s, t, 0, true).empty());
}

TEST(BezierUtil, RandomControlPointSigns) {
    // v = s + (t − s) × 0.5, d = |t − s|, h = d × 0.5 × tan(angle); tan(π/4) = 1.
    const float angle = 0.785398163f;
    struct Case {
        Vector3 s, t;
        float x, y;
    };
    const float d = std::sqrt(8.0f);
    const float h = d * 0.5f * std::tan(angle);
    const float q = h * 1.4142135f * 0.5f;
    // Here h = √2, q = 1 and the midpoint is (1, 1), so the control points are (0, 2), (2, 0), (0,
    // 0) and (2, 2). In these rows the offset runs against the travel in x and with it in y, which
    // keeps it at right angles to the line.
    const Case cases[] = {
        {{0, 0, 0}, {2, 2, 0}, q - 1, 1 + 2 * 1 - q},  // rising in x and y: x mirrored, y shifted by 2x
        {{2, 2, 0}, {0, 0, 0}, 1 + q, 1 - q},
        {{0, 2, 0}, {2, 0, 0}, q - 1, 1 - q},
        {{2, 0, 0}, {0, 2, 0}, 1 + q, 1 + 2 * 1 - q},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Vector3 c = BezierUtil::GetRandomControlPoint(cases[i].s, cases[i].t, 0.5f, angle);
        EXPECT_NEAR(c.x, cases[i].x, 1e-4);
        EXPECT_NEAR(c.y, cases[i].y, 1e-4);
        EXPECT_EQ(c.z, 0);
    }
}

TEST(BezierUtil, BoxMullerStaysFinite) {
    // Known uniforms: u1 = e^-2 gives r = 2; u2 = 0.25 a quarter turn.
    const auto [a, b] = BezierUtil::BoxMuller(10, 3, std::exp(-2.0f), 0.25f);
    // r = √(-2·ln u1) = √4 = 2, and a quarter turn has cosine 0 and sine 1, so the pair is 10 + 0
    // and 10 + 2·3 = 16.
    EXPECT_NEAR(a, 10, 1e-4);
    EXPECT_NEAR(b, 10 + 2 * 3, 1e-4);

    // A random state whose next word is 0: a draw of u1 from [0, 1] would be
    // 0 and give infinities; (0, 1] keeps it finite.
    engine::Random::state({0, 12345, 678, 0});
    const auto [x, y] = BezierUtil::BoxMuller(0, 1);
    EXPECT_TRUE(std::isfinite(x));
    EXPECT_TRUE(std::isfinite(y));

    engine::Random::InitState(3);
    double sum = 0;
    for (int i = 0; i < 2000; ++i) {
        const auto [p, r] = BezierUtil::BoxMuller(5, 2);
        ASSERT_TRUE(std::isfinite(p) && std::isfinite(r));
        sum += p + r;
    }
    // The standard error of 4000 values with deviation 2 is 2 / √4000 ≈ 0.03, so 0.2 leaves ample
    // room while a shifted mean still fails.
    EXPECT_NEAR(sum / 4000, 5, 0.2);
}
