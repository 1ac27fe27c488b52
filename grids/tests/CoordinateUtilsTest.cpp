/*
 * Checks the depth formula and the rotation helper against values worked out by hand. CalcZ gives
 * (y * width + x) * 0.1 minus a layer offset, which comes from one of two static fields that
 * callers may change.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "grids/diamond/CoordinateUtils.h"

namespace {

using BF::CoordinateUtils;

TEST(CoordinateUtils, CalcZByKindAndOffsets) {
    // (2 * 10 + 3) * 0.1 = 2.3, less 50 gives -47.7; kind 0 takes off 70 instead.
    EXPECT_FLOAT_EQ(CoordinateUtils::CalcZ(3, 2, 10, 1), -47.7f);
    EXPECT_FLOAT_EQ(CoordinateUtils::CalcZ(3, 2, 10, 0), -67.7f);
    EXPECT_FLOAT_EQ(CoordinateUtils::CalcZ(3, 2, 10, 7), -47.7f);  // any kind but 0
    // In float, exactly as written.
    EXPECT_EQ(CoordinateUtils::CalcZ(3, 2, 10, 1), (2.0f * 10.0f + 3.0f) * 0.1f - 50.0f);
    EXPECT_EQ(CoordinateUtils::CalcZ(engine::Vector2Int{3, 2}, 10, 1), CoordinateUtils::CalcZ(3, 2, 10, 1));
    EXPECT_EQ(CoordinateUtils::CalcZ(engine::Vector3Int{3, 2, 99}, 10, 0),
              CoordinateUtils::CalcZ(3, 2, 10, 0));

    const int32_t npc = CoordinateUtils::NpcLayerOffZ, grid = CoordinateUtils::GridLayerOffZ;
    EXPECT_EQ(npc, 70);
    EXPECT_EQ(grid, 50);
    // The offsets are shared static state, so the saved values are put back at the end for other
    // tests.
    CoordinateUtils::GridLayerOffZ = 10;
    CoordinateUtils::NpcLayerOffZ = 20;
    EXPECT_FLOAT_EQ(CoordinateUtils::CalcZ(3, 2, 10, 1), -7.7f);
    EXPECT_FLOAT_EQ(CoordinateUtils::CalcZ(3, 2, 10, 0), -17.7f);
    CoordinateUtils::GridLayerOffZ = grid;
    CoordinateUtils::NpcLayerOffZ = npc;
}

TEST(CoordinateUtils, NormalToRhombRotatesKeepingLength) {
    const engine::Vector2 r = CoordinateUtils::normalToRhomb({2, 0}, float(M_PI / 2));
    EXPECT_NEAR(r.x, 0.0f, 1e-6f);
    EXPECT_NEAR(r.y, 2.0f, 1e-6f);
    const engine::Vector2 q = CoordinateUtils::normalToRhomb({3, 4}, -0.5f);
    EXPECT_NEAR(q.magnitude(), 5.0f, 1e-5f);
    // The direction turns by exactly the given angle, and a negative angle turns it clockwise.
    EXPECT_NEAR(std::atan2(q.y, q.x), std::atan2(4.0f, 3.0f) - 0.5f, 1e-6f);
    const engine::Vector2 z = CoordinateUtils::normalToRhomb({0, 0}, 1.0f);
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.y, 0.0f);
}

}  // namespace
