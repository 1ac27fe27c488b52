/*
 * Checks the math types against values worked out by hand, from rounding and angle helpers to
 * random draws, shapes, matrix inversion and Euler read-back. Many cases sit in tables, and the
 * loops print the input when a row fails. The random test seeds the shared generator first, so its
 * draws repeat from run to run.
 */
#include <gtest/gtest.h>
#include <cmath>

#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Mathf.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Random.h"
#include "engine/math/Rect.h"

namespace {

using namespace engine;

TEST(Mathf, RoundToIntGoesToEvenOnHalves) {
    // 1.5 and 2.5 both give 2, which sets this apart from rounding halves away from zero. The
    // remaining rows check that only exact halves are special.
    const std::pair<float, int> cases[] = {{0.5f, 0},  {1.5f, 2},   {2.5f, 2},  {-0.5f, 0},
                                           {-1.5f, -2}, {2.51f, 3}, {-2.49f, -2}, {3.0f, 3}};
    for (auto [in, out] : cases) EXPECT_EQ(Mathf::RoundToInt(in), out) << in;
}

TEST(Mathf, AnglesAndHelpers) {
    // Each row is from, to and the expected signed turn. 350 to 10 is +20 across the wrap, a half
    // turn reads as +180, and whole turns drop out: 0 to 540 is also 180.
    const float deltas[][3] = {{10, 350, -20}, {350, 10, 20}, {0, 180, 180}, {0, 540, 180}, {720, 45, 45}};
    for (auto& d : deltas) EXPECT_FLOAT_EQ(Mathf::DeltaAngle(d[0], d[1]), d[2]);

    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.0001f));
    // 1e-45f becomes the smallest denormal. A purely relative tolerance would shrink to nothing
    // here, so there must be an absolute floor.
    EXPECT_TRUE(Mathf::Approximately(0.0f, 1e-45f));
    EXPECT_FLOAT_EQ(Mathf::Lerp(2, 4, 1.5f), 4);
    EXPECT_FLOAT_EQ(Mathf::LerpUnclamped(2, 4, 1.5f), 5);
    EXPECT_EQ(Mathf::Clamp(7, 0, 5), 5);

    // The short way from 350 to 10 goes up through 360, never overshooting.
    float v = 0, a = 350;
    // 200 steps of 0.02 make 4 seconds, many times the 0.3 smoothing time, so the value has
    // settled by the end. It ends at 370 because the result is not wrapped back to 10.
    for (int i = 0; i < 200; ++i) {
        float next = Mathf::SmoothDampAngle(a, 10, v, 0.3f, Mathf::Infinity, 0.02f);
        EXPECT_GE(next, a - 1e-3f);
        a = next;
    }
    EXPECT_NEAR(a, 370.0f, 0.01f);
}

TEST(Random, SeededAndRanges) {
    Random::InitState(42);
    std::vector<int> first;
    for (int i = 0; i < 20; ++i) first.push_back(Random::Range(0, 1000));
    Random::InitState(42);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Random::Range(0, 1000), first[i]);

    bool sawLow = false;
    // With three possible results, 2000 draws make it practically certain that the inclusive lower
    // bound turns up.
    for (int i = 0; i < 2000; ++i) {
        int r = Random::Range(3, 6);
        EXPECT_GE(r, 3);
        EXPECT_LT(r, 6);  // the end is exclusive
        sawLow |= r == 3;
        float f = Random::Range(-1.0f, 1.0f);
        EXPECT_GE(f, -1.0f);
        EXPECT_LE(f, 1.0f);
        EXPECT_LE(Random::insideUnitCircle().sqrMagnitude(), 1.0f + 1e-6f);
    }
    EXPECT_TRUE(sawLow);
    EXPECT_EQ(Random::Range(5, 5), 5);
    float f = Random::Range(2.0f, 2.0f);
    EXPECT_EQ(f, 2.0f);
    // The state is saved before the draw, so restoring it must reproduce that same value exactly.
    auto s = Random::state();
    float x = Random::value();
    Random::state(s);
    EXPECT_EQ(Random::value(), x);
}

TEST(MathTypes, EqualityConversionAndShapes) {
    EXPECT_TRUE(Vector3(1, 2, 3) == Vector3(1, 2, 3.000001f));
    EXPECT_FALSE(Vector3(1, 2, 3) == Vector3(1, 2, 3.001f));
    EXPECT_FALSE(Quaternion(0, 0, 0, 1) == Quaternion(0, 0, 0, -1));  // compared as 4-vectors
    // Angle uses the absolute dot product, so opposite quaternions count as the same rotation,
    // unlike in the == test above.
    EXPECT_EQ(Quaternion::Angle(Quaternion(0, 0, 0, 1), Quaternion(0, 0, 0, -1)), 0.0f);
    // Half intensity maps to 128, and the alpha of 2 is clamped to 255.
    EXPECT_EQ(Color32(Color(1, 0.5f, 0, 2)), Color32(255, 128, 0, 255));
    EXPECT_TRUE(Color(Color32(255, 0, 0, 255)) == Color::red());

    // Unequal scales make sure the inverse is a real one; for a pure rotation a transpose would
    // pass as well.
    Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 20, 30), {2, 3, 4});
    Matrix4x4 id = m * m.inverse();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(id.Get(r, c), r == c ? 1.0f : 0.0f, 1e-5f);
    // A zero X scale flattens space and cannot be undone, so the zero matrix comes back.
    EXPECT_EQ(Matrix4x4::Scale({0, 1, 1}).inverse(), Matrix4x4::zero());

    Rect r(0, 0, 10, 5);
    EXPECT_TRUE(r.Contains({0, 0}));
    // The corner (10, 5) lies on the upper edges, which are exclusive.
    EXPECT_FALSE(r.Contains({10, 5}));
    EXPECT_TRUE(r.Overlaps(Rect(9, 4, 5, 5)));
    // Centre 0 and size 2 span -1 to 1. Encapsulating (3, 0, 0) may move only the maximum X.
    Bounds b({0, 0, 0}, {2, 2, 2});
    b.Encapsulate(Vector3(3, 0, 0));
    EXPECT_TRUE(b.min() == Vector3(-1, -1, -1));
    EXPECT_TRUE(b.max() == Vector3(3, 1, 1));
    // The direction is normalized, so a distance of 2 gives z = 2 and not 10.
    Ray ray({0, 0, 0}, {0, 0, 5});
    EXPECT_TRUE(ray.GetPoint(2) == Vector3(0, 0, 2));
}

}  // namespace

namespace {

TEST(Quaternions, EulerAnglesNeverReadNegativeZero) {
    // Rotations whose read-back has zero components; an atan2 or asin of -0
    // or an fmod of a negative angle would give -0 there.
    const Quaternion cases[] = {
        Quaternion::identity(),
        {-0.0f, -0.0f, -0.0f, 1.0f},
        {0.0f, 0.0f, 0.0f, -1.0f},
        Quaternion::Euler(0, -0.0f, 0),
        Quaternion::Euler(-0.0f, -0.0f, -0.0f),
        Quaternion::Euler(0, 180, 0),
        Quaternion::Euler(0, -90, 0),
        Quaternion::Euler(90, -30, 0),
        Quaternion::Euler(-90, 0, 0),
        Quaternion::AngleAxis(-45, Vector3::forward()),
        Quaternion::AngleAxis(-10, Vector3::right()),
    };
    for (const Quaternion& q : cases) {
        Vector3 e = q.eulerAngles();
        SCOPED_TRACE(::testing::Message() << q.x << " " << q.y << " " << q.z << " " << q.w);
        for (int i = 0; i < 3; ++i) {
            // -0 compares equal to 0, so only the sign bit can tell them apart.
            EXPECT_FALSE(std::signbit(e[i])) << "component " << i << " is " << e[i];
            // Guards the open upper end, which adding 360 to a tiny negative angle could reach
            // through rounding.
            EXPECT_LT(e[i], 360.0f);
        }
    }
}

}  // namespace
