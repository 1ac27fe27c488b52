/*
 * Pins the arithmetic of the diamond grid, from the presets' edges and axes to the way between
 * cells and points. A cell becomes a point by walking along the two axes; a point becomes a cell
 * by measuring its signed length along each axis and dividing that by the edge in fixed point,
 * 10000 units to 1. Many comparisons are exact on purpose, because a changed order of float
 * operations could move a point across a cell border. Where lines are parallel the geometry logs
 * an error and carries on, and a small log listener catches those lines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/log/EngineLog.h"
#include "grids/diamond/DiamondInfo.h"
#include "grids/diamond/Math2D.h"
#include "grids/diamond/Vector2Short.h"
#include "runtime/Registry.h"
#include "runtime/Type.h"
#include "runtime/TypeErrors.h"

namespace {

using BF::DiamondInfo;
using engine::Vector2;
using engine::Vector2Int;

// Collects the engine log's error lines while alive, with the console off.
class EngineErrors {
public:
    EngineErrors() {
        token_ =
            engine::EngineLog::Subscribe([this](const std::string& c, const std::string&, engine::LogType t) {
                if (t == engine::LogType::Error) lines.push_back(c);
            });
        engine::EngineLog::SetConsole(false);
    }
    // The subscribed callback holds a pointer to this object, so it has to be removed before the
    // object goes away.
    ~EngineErrors() {
        engine::EngineLog::SetConsole(true);
        engine::EngineLog::Unsubscribe(token_);
    }
    std::vector<std::string> lines;

private:
    engine::EngineLog::Token token_;
};

// edge1 and edge2 are the edges at multiples 1 and 2, cut to whole units: 0.33211 gives 3321.1 and
// so 3321, and its half, 1660.55, gives 1660.
TEST(DiamondInfo, PresetsHoldTheirFixedPointEdges) {
    struct Row {
        const DiamondInfo* info;
        float angle, size;
        int32_t edge1, edge2;
    } rows[] = {
        {DiamondInfo::Get(0).get(), 53.3f, 0.33211f, 3321, 1660},
        {DiamondInfo::Get(1).get(), 53.3f, 0.66422f, 6642, 3321},
        {DiamondInfo::Get(2).get(), 0.0f, 1.0f, 10000, 5000},
        {DiamondInfo::Get(3).get(), 53.3f, 1.26f, 12600, 6300},
        {DiamondInfo::tile_info().get(), 70.0f, 1.14f, 11400, 5700},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.info->angle, r.angle);
        EXPECT_EQ(r.info->size, r.size);
        EXPECT_EQ(r.info->SizeInt(1), r.edge1) << r.size;
        EXPECT_EQ(r.info->SizeInt(2), r.edge2) << r.size;
    }
    // The same object each time.
    EXPECT_EQ(DiamondInfo::Get(0).get(), DiamondInfo::Get(0).get());
}

TEST(DiamondInfo, AxesOfTheHalfAngle) {
    const DiamondInfo& d = *DiamondInfo::Get(0);
    // The axes lean by half the preset's angle: 53.3 / 2 = 26.65 degrees, with cosine 0.893763 and
    // sine 0.448539. The y axis is the x axis mirrored left to right.
    EXPECT_NEAR(d.xDir.x, 0.893763f, 1e-6f);
    EXPECT_NEAR(d.xDir.y, 0.448539f, 1e-6f);
    EXPECT_EQ(d.xDir.z, 0.0f);
    EXPECT_EQ(d.yDir.x, -d.xDir.x);
    EXPECT_EQ(d.yDir.y, d.xDir.y);
    EXPECT_NEAR(d.tanA, 0.50185f, 1e-5f);
    // Half angle in float, functions in double rounded once.
    const float h = 53.3f * 0.017453292f * 0.5f;
    EXPECT_EQ(d.sinA, float(std::sin(double(h))));
    EXPECT_EQ(d.cosA, float(std::cos(double(h))));
    EXPECT_EQ(d.tanA, float(std::tan(double(h))));
    EXPECT_EQ(d.xDir2000.x, d.xDir2.x * 1000.0f);
    EXPECT_EQ(d.yDir2000.y, d.yDir2.y * 1000.0f);

    // Angle 0 is a case of its own. Mirroring would put both axes on one line, so the grid uses
    // plain (1, 0) and (0, 1) and its cells are squares.
    const DiamondInfo& square = *DiamondInfo::Get(2);
    EXPECT_EQ(square.sinA, 0.0f);
    EXPECT_EQ(square.cosA, 1.0f);
    EXPECT_EQ(square.tanA, 0.0f);
    EXPECT_EQ(square.xDir2, Vector2(1, 0));
    EXPECT_EQ(square.yDir2, Vector2(0, 1));
    const engine::Vector3 p = square.GetPosition(3, 4, 1);
    EXPECT_EQ(p.x, 3.0f);
    EXPECT_EQ(p.y, 4.0f);
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_EQ(square.PositionToIndex({0, 0}, {3.5f, 4.5f}, 1), Vector2Int(3, 4));

    const DiamondInfo& tile = *DiamondInfo::tile_info();
    EXPECT_NEAR(tile.xDir.x, std::cos(35.0 * M_PI / 180.0), 1e-6);
    EXPECT_NEAR(tile.xDir.y, std::sin(35.0 * M_PI / 180.0), 1e-6);
}

// Get knows presets 0 to 3, and only multiples 1 and 2 exist. Anything else throws instead of
// being clamped, in each method that takes a multiple.
TEST(DiamondInfo, BadPresetOrMultipleIsTheCallersError) {
    EXPECT_THROW(DiamondInfo::Get(4), rt::IndexOutOfRangeException);
    EXPECT_THROW(DiamondInfo::Get(-1), rt::IndexOutOfRangeException);
    const DiamondInfo& d = *DiamondInfo::Get(0);
    for (int m : {0, 3, -1}) {
        EXPECT_THROW(d.SizeInt(m), rt::IndexOutOfRangeException) << m;
        EXPECT_THROW(d.ToIndex(0.1f, 0.1f, m), rt::IndexOutOfRangeException) << m;
        EXPECT_THROW(d.PositionToIndex({0, 0}, {1, 1}, m), rt::IndexOutOfRangeException) << m;
    }
}

// In these rows a negative length lands one below the truncated quotient: -0.332 gives 0 - 1 = -1,
// and -0.3321, exactly one edge, gives -1 - 1 = -2. Even -0.00005, less than one unit, falls in
// cell -1, while -0.0 counts as 0. At multiple 2, 0.166 gives 0 and not 1 because the float lies
// just under it and the product is cut to 1659, below the edge of 1660.
TEST(DiamondInfo, ToIndexTruncatesTheFixedPointProduct) {
    const DiamondInfo& d = *DiamondInfo::Get(0);
    struct Row {
        int multiple;
        float v;
        int32_t cell;
    } rows[] = {
        {1, 0.3321f, 1},    {1, 0.33f, 0},     {1, -0.332f, -1},  {1, -0.3321f, -2}, {1, -0.00005f, -1},
        {1, 0.00005f, 0},   {1, 0.166f, 0},    {1, 0.0f, 0},      {1, -0.0f, 0},     {1, 0.6642f, 2},
        {2, 0.1661f, 1},    {2, 0.3321f, 2},   {2, -0.3321f, -3}, {2, 0.166f, 0},    {2, -0.00005f, -1},
        {2, -0.00009f, -1}, {2, -0.1659f, -1}, {2, 0.00005f, 0},
    };
    for (const Row& r : rows) {
        const Vector2Int c = d.ToIndex(r.v, r.v, r.multiple);
        EXPECT_EQ(c.x, r.cell) << "v " << r.v << " multiple " << r.multiple;
        EXPECT_EQ(c.y, r.cell) << "v " << r.v << " multiple " << r.multiple;
    }
}

TEST(DiamondInfo, GetSizeBoundsTheGrid) {
    const DiamondInfo& d = *DiamondInfo::Get(0);
    EXPECT_EQ(d.GetSize(1), d.size);
    EXPECT_EQ(d.GetSize(2), d.size * 0.5f);
    // Two cells along x and three along y, with the grid's origin at the lowest point. The y axis
    // leans left, so the box starts at x = -0.8905; it is about 1.4841 wide and 0.7448 high.
    const engine::Rect r = d.GetSize(2, 3, 1);
    const float X = 0.66422f, Y = 0.99633f;
    EXPECT_NEAR(r.x, -0.893763f * Y, 1e-5f);
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_NEAR(r.width, 0.893763f * (X + Y), 1e-5f);
    EXPECT_NEAR(r.height, 0.448539f * (X + Y), 1e-5f);
    // The same products in float, exactly.
    const float e = d.GetSize(1), fx = e * 2, fy = e * 3;
    EXPECT_EQ(r.x, d.yDir2.x * fy);
    EXPECT_EQ(r.width, d.xDir2.x * fx - d.yDir2.x * fy);
    EXPECT_EQ(r.height, fx * d.xDir2.y + fy * d.yDir2.y);
}

TEST(DiamondInfo, PositionFormsAgree) {
    const DiamondInfo& d = *DiamondInfo::Get(1);
    const engine::Vector3 p3 = d.GetPosition(5, -7, 2);
    const Vector2 p2 = d.GetPosition2D(5, -7, 2);
    EXPECT_EQ(p3.x, p2.x);
    EXPECT_EQ(p3.y, p2.y);
    EXPECT_EQ(p3.z, 0.0f);
    // The forms that write into an argument take no multiple and match multiple 1. The old
    // contents are there to show what gets overwritten.
    Vector2 t{9, 9};
    d.GetPosition2D(4, 3, t);
    EXPECT_EQ(t.x, d.GetPosition2D(4, 3).x);
    EXPECT_EQ(t.y, d.GetPosition2D(4, 3, 1).y);
    engine::Vector3 t3{9, 9, 42};
    d.GetPosition3D(4, 3, t3);
    EXPECT_EQ(t3.x, t.x);
    EXPECT_EQ(t3.y, t.y);
    EXPECT_EQ(t3.z, 42.0f);  // left alone
}

TEST(DiamondInfo, ParallelLinesLogAndGiveTheOrigin) {
    EngineErrors errors;
    Vector2 out{5, 5};
    // The directions (1, 1) and (2, 2) are parallel. The output is reset to (0, 0) and not left at
    // (5, 5), so the return value is the only way to tell this from a real crossing at the origin.
    EXPECT_FALSE(DiamondInfo::LineSegmentsIntersection({0, 0}, {1, 1}, {0, 1}, {2, 3}, out));
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    ASSERT_EQ(errors.lines.size(), 1u);
    EXPECT_EQ(errors.lines[0], "LineSegmentsIntersection d == 0.0f");

    // Crossing lines: u is not limited to the segments.
    EXPECT_TRUE(DiamondInfo::LineSegmentsIntersection({0, 0}, {1, 0}, {3, -1}, {3, 1}, out));
    EXPECT_EQ(out.x, 3.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(errors.lines.size(), 1u);
}

TEST(DiamondInfo, Angle180HasNoAxesAndMeasuresFromTheOrigin) {
    const DiamondInfo d(180.0f, 1.0f);
    EXPECT_EQ(d.sinA, 0.0f);
    EXPECT_EQ(d.cosA, 1.0f);
    EXPECT_EQ(d.xDir2, Vector2(0, 0));
    EXPECT_EQ(d.yDir2, Vector2(0, 0));
    EngineErrors errors;
    // Both feet are (0, 0): each length is |startPos| with a positive sign
    // (a dot product with a zero axis is 0).
    const Vector2Int c = d.PositionToIndex({-0.25f, 0}, {7, 7}, 1);
    EXPECT_EQ(c, Vector2Int(0, 0));
    EXPECT_EQ(errors.lines.size(), 2u);  // one per axis
    // The length of (-3, -4) is 5, and with an edge of 1 that is cell 5 on both axes; the target
    // (7, 7) has no influence. Two more errors bring the total to 4.
    EXPECT_EQ(d.PositionToIndex({-3.0f, -4.0f}, {7, 7}, 1), Vector2Int(5, 5));
    ASSERT_EQ(errors.lines.size(), 4u);
    for (auto& l : errors.lines) EXPECT_EQ(l, "LineSegmentsIntersection d == 0.0f");
}

// Every preset at both multiples: a point just inside each cell's corner
// gives the cell back.
TEST(DiamondInfo, PositionToIndexRoundTripsEveryCell) {
    const Vector2 starts[] = {{0, 0}, {-3.75f, 12.5f}};
    // Index 4 stands for tile_info, which Get doesn't hand out.
    for (int preset = 0; preset < 5; ++preset) {
        const DiamondInfo& d = preset < 4 ? *DiamondInfo::Get(preset) : *DiamondInfo::tile_info();
        for (int multiple : {1, 2}) {
            // Moves the point 1% of an edge into the cell along both axes, since a point right on
            // the corner could be cut down to the neighbouring cell.
            const Vector2 step = (d.xDir2 + d.yDir2) * (d.GetSize(multiple) * 0.01f);
            for (const Vector2& start : starts) {
                int wrong = 0;
                // Going out to cell 63 also tests the drift between the float edge and the
                // truncated one. For preset 0 at multiple 2 that is 63 * 0.55, about 35 units,
                // still small against a cell of 1660.
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 64; ++x) {
                        const Vector2 p = start + d.GetPosition2D(x, y, multiple) + step;
                        // Misses are only counted, so a broken combination reports one line
                        // instead of up to 4096.
                        if (d.PositionToIndex(start, p, multiple) != Vector2Int(x, y)) ++wrong;
                    }
                EXPECT_EQ(wrong, 0) << "preset " << preset << " multiple " << multiple << " start "
                                    << start.x;
            }
        }
    }
}

TEST(DiamondInfo, ToPositionSignsByTheAxes) {
    const DiamondInfo& d = *DiamondInfo::Get(0);
    const Vector2 origin{1, 2};
    const Vector2 p = origin + d.xDir2 * -2.0f + d.yDir2 * 3.0f;
    const Vector2 len = d.ToPosition(origin, p);
    EXPECT_NEAR(len.x, -2.0f, 1e-4f);
    EXPECT_NEAR(len.y, 3.0f, 1e-4f);
    // PositionToIndex must equal ToPosition followed by ToIndex. Here -2 gives cell -7 (20000 /
    // 3321 is 6, one further for the negative side) and 3 gives cell 9.
    EXPECT_EQ(d.PositionToIndex(origin, p, 1), d.ToIndex(len.x, len.y, 1));
}

TEST(DiamondInfo, RegisteredByName) {
    auto& reg = rt::Registry::Instance();
    EXPECT_TRUE(reg.FrameworkErrors().empty());
    for (const char* name : {"BF.DiamondInfo", "BF.Math2D", "BF.Vector2Short"})
        EXPECT_NE(reg.FindType(name), nullptr) << name;
    const rt::Type* type = reg.FindType("BF.DiamondInfo");
    ASSERT_NE(type, nullptr);
    const rt::MethodInfo* get = type->GetMethod("Get");
    ASSERT_NE(get, nullptr);
    // Get is static, so an empty object stands in for the instance. The result must be the very
    // preset that C++ callers get, not a copy.
    const rt::Object preset = get->Call(rt::Object(), int32_t(0));
    EXPECT_EQ(preset.As<rt::Ref<DiamondInfo>>().get(), DiamondInfo::Get(0).get());
    const rt::MethodInfo* toIndex = type->GetMethod("PositionToIndex");
    ASSERT_NE(toIndex, nullptr);
    // The added 0.01 lifts the point off the corner into the cell, about 0.011 along each axis
    // where the edge is 0.166.
    const rt::Object cell = toIndex->Call(
        preset, Vector2{0, 0}, DiamondInfo::Get(0)->GetPosition2D(3, 5, 2) + Vector2{0, 0.01f}, int32_t(2));
    EXPECT_EQ(cell.As<Vector2Int>(), Vector2Int(3, 5));
}

}  // namespace
