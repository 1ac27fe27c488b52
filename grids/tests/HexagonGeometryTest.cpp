// Hexagon layouts: point to cell, neighbours and directions, and the mesh
// builders, checked against the cells' own geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "grids/hexagon/HexmapHelper.h"
#include "grids/hexagon/HexmapInfo.h"
#include "grids/hexagon/HexmapInfo2.h"
#include "runtime/Collections.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"

namespace {

using BF::HexmapHelper;
using BF::HexmapInfo;
using BF::HexmapInfo2;
using BF::IHexmapInfo;
using engine::Vector2;
using engine::Vector2Int;
using engine::Vector3;

// Tests compare the address of an info with &Pointy() to tell which layout they are on, so each
// call has to give back the same preset object, not a fresh copy.
const IHexmapInfo& Pointy() {
    return *HexmapInfo::Get(0);
}
const IHexmapInfo& Flat() {
    return *HexmapInfo2::Get(0);
}

// The order is top to bottom and, at equal height, left before right. For the pointy layout a is
// the top, b and c the upper left and right, d and e the lower left and right, f the bottom.
// Neighbouring entries of the array are therefore not always joined by an edge, and code that
// walks the border needs its own index ring.
std::array<Vector2, 6> Corners(const IHexmapInfo& info) {
    return {info.a(), info.b(), info.c(), info.d(), info.e(), info.f()};
}

TEST(HexagonGeometry, PresetsAndCorners) {
    EXPECT_FLOAT_EQ(Pointy().x(), 0.8f);
    EXPECT_FLOAT_EQ(Pointy().y(), 0.63f);
    EXPECT_FLOAT_EQ(Flat().x(), 1.045f);
    EXPECT_FLOAT_EQ(Flat().y(), 0.92f);
    // Index 0 is a preset of both layouts. An index past the end or below zero throws instead of
    // falling back to a default.
    EXPECT_THROW(HexmapInfo::Get(1), std::out_of_range);
    EXPECT_THROW(HexmapInfo2::Get(-1), std::out_of_range);
    EXPECT_EQ(HexmapInfo::Get(0).get(), HexmapInfo::Get(0).get());

    // With X = 0.8 and Y = 0.63 the pointy corners lie at 0 or X across and at Y or Y / 2 up. The
    // flat layout swaps the roles: its corners lie at X or X / 2 across and at 0 or Y up, so 1.045
    // / 2 gives 0.5225.
    const std::array<Vector2, 6> pointy = {Vector2(0, 0.63f),      Vector2(-0.8f, 0.315f),
                                           Vector2(0.8f, 0.315f),  Vector2(-0.8f, -0.315f),
                                           Vector2(0.8f, -0.315f), Vector2(0, -0.63f)};
    const std::array<Vector2, 6> flat = {Vector2(-0.5225f, 0.92f),  Vector2(0.5225f, 0.92f),
                                         Vector2(-1.045f, 0),       Vector2(1.045f, 0),
                                         Vector2(-0.5225f, -0.92f), Vector2(0.5225f, -0.92f)};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(Corners(Pointy())[i].x, pointy[i].x) << i;
        EXPECT_FLOAT_EQ(Corners(Pointy())[i].y, pointy[i].y) << i;
        EXPECT_FLOAT_EQ(Corners(Flat())[i].x, flat[i].x) << i;
        EXPECT_FLOAT_EQ(Corners(Flat())[i].y, flat[i].y) << i;
    }

    // Scaling hands back a new info that keeps the layout's own class. The casts check this
    // because a flat info scaled into a pointy one would still report plausible x and y values.
    const rt::Ref<IHexmapInfo> half = Pointy().Scale(0.5f);
    EXPECT_NE(dynamic_cast<const HexmapInfo*>(half.get()), nullptr);
    EXPECT_FLOAT_EQ(half->x(), 0.4f);
    EXPECT_FLOAT_EQ(half->y(), 0.315f);
    EXPECT_NE(dynamic_cast<const HexmapInfo2*>(Flat().Scale(2).get()), nullptr);
    EXPECT_FLOAT_EQ(Pointy().x(), 0.8f);  // the preset is left as it was
}

TEST(HexagonGeometry, StartAndSize) {
    EXPECT_EQ(Pointy().getSize(0, 0), Vector2(0, 0));
    // Pointy columns are 2X apart and odd rows shift right by X, so column 2 of row 1 starts at 2
    // * 1.6 + 0.8 = 4.0. Rows are 1.5Y apart, which gives 0.945 for row 1.
    EXPECT_FLOAT_EQ(Pointy().getSize(2, 1).x, 4.0f);
    EXPECT_FLOAT_EQ(Pointy().getSize(2, 1).y, 0.945f);
    EXPECT_FLOAT_EQ(Pointy().GetStart(-1, -1).x, -0.8f);  // -1 is an odd row
    // In the flat layout the columns are 1.5X apart (1.5675) and odd columns are raised by Y
    // (0.92). Column -1 counts as odd too: in row 2 its height is 2 * 1.84 + 0.92 = 4.6.
    EXPECT_FLOAT_EQ(Flat().GetStart(1, 0).x, 1.5675f);
    EXPECT_FLOAT_EQ(Flat().GetStart(1, 0).y, 0.92f);
    EXPECT_FLOAT_EQ(Flat().GetStart(-1, 2).y, 4.6f);
    EXPECT_EQ(Flat().getSize(3, 2), Flat().GetStart(3, 2));
}

struct PointCase {
    float x, y;
    Vector2Int cell;
};

// Fixed points on and next to cell borders, where rounding decides the owner. On the vertical
// edges of pointy cell (0, 0) the tie goes outwards on both sides: x = 0.8 belongs to column 1 and
// x = -0.8 to column -1.
TEST(HexagonGeometry, PositionToIndexVectors) {
    const PointCase pointy[] = {
        {0.79f, 0, {0, 0}},         {0.8f, 0, {1, 0}},
        {-0.8f, 0, {-1, 0}},        {0.4f, 0.6f, {0, 1}},  // above the upper right edge of (0, 0)
        {0.4f, -0.7f, {0, -1}},                            // the mirror image
        {-1.6f, 0.945f, {-2, 1}},                          // odd row, an exact negative multiple of 2X
        {-1.6f, -0.945f, {-2, -1}}, {0, 0.5f, {0, 0}},     // inside the top point of (0, 0)
        {0, 0.64f, {0, 1}},  // just above it, on the edge x = 0 of (-1, 1) and (0, 1)
    };
    for (const PointCase& c : pointy)
        EXPECT_EQ(Pointy().PositionToIndex({c.x, c.y}), c.cell) << "pointy " << c.x << ", " << c.y;
    // The first point lies exactly on the top edge of (0, 0), shared with (0, 1), and goes to the
    // upper cell. The points with a fractional part in both axes check the slanted edges, where
    // the nearest row or column alone would not settle the cell.
    const PointCase flat[] = {
        {0, 0.92f, {0, 1}},     {1.0f, 0.5f, {1, 0}},  // inside the left point of the raised odd column 1
        {1.2f, -0.1f, {1, -1}}, {0, 0, {0, 0}},       {-1.0f, 0.5f, {-1, 0}}, {0.9f, 1.5f, {1, 0}},
    };
    for (const PointCase& c : flat)
        EXPECT_EQ(Flat().PositionToIndex({c.x, c.y}), c.cell) << "flat " << c.x << ", " << c.y;

    // The last argument is the parity of the row. At x = -1.6 an even row has the centre of column
    // -1, but an odd row has the edge between columns -2 and -1, and that tie goes to -2.
    EXPECT_EQ(HexmapInfo::GetXIndex(-1.6f, 0.8f, 1), -2);
    EXPECT_EQ(HexmapInfo::GetXIndex(-1.6f, 0.8f, 0), -1);
    EXPECT_EQ(HexmapInfo::GetXIndex(0.8f, 0.8f, 0), 1);  // half away from zero
    EXPECT_EQ(HexmapInfo::GetXIndex(-0.8f, 0.8f, 0), -1);
    // The same tie turned on its side: in an odd flat column y = -1.84 is the edge between row -1,
    // centred at -0.92, and row -2, centred at -2.76.
    EXPECT_EQ(HexmapInfo2::GetYIndex(-1.84f, 0.92f, 1), -2);
}

// A point well inside a cell's hexagon maps back to that cell, everywhere,
// negative cells included; and the hexagon test agrees.
TEST(HexagonGeometry, PositionToIndexFindsTheCellAroundEveryPoint) {
    // A fixed seed makes every run draw the same sequence from the engine, so a failure can be
    // repeated.
    std::mt19937 rng(45);
    std::uniform_int_distribution<int> cell(-40, 40);
    std::uniform_real_distribution<float> unit(0, 1);
    for (const IHexmapInfo* info : {&Pointy(), &Flat()}) {
        const std::array<Vector2, 6> k = Corners(*info);
        // The hexagon as a fan of triangles from the centre: a, c, e, f, d, b
        // (pointy) or a, b, d, f, e, c (flat) run around the border.
        const bool pointy = info == &Pointy();
        const std::array<int, 6> ring =
            pointy ? std::array<int, 6>{0, 2, 4, 5, 3, 1} : std::array<int, 6>{0, 1, 3, 5, 4, 2};
        for (int n = 0; n < 20000; ++n) {
            const Vector2Int c(cell(rng), cell(rng));
            // Cycling through the six border sides gives each triangle of the fan about the same
            // number of samples.
            const int side = n % 6;
            float u = unit(rng), v = unit(rng);
            // Folds the unit square onto the triangle u + v <= 1, which keeps the point between
            // the centre and the chosen side. For example (0.9, 0.4) becomes (0.1, 0.6).
            if (u + v > 1) u = 1 - u, v = 1 - v;
            // The factor 0.98 pulls the point off the border. On the border itself the owner
            // depends on the tie rules and on float rounding, so the expected cell would not be
            // certain.
            const Vector2 inside = (k[ring[side]] * u + k[ring[(side + 1) % 6]] * v) * 0.98f;
            const Vector2 p = info->GetStart(c.x, c.y) + inside;
            ASSERT_EQ(info->PositionToIndex(p), c) << (pointy ? "pointy " : "flat ") << p.x << ", " << p.y;
            // isPointIn takes a point relative to the cell's centre, which is why it gets the
            // offset and not p.
            if (pointy)
                ASSERT_TRUE(static_cast<const HexmapInfo*>(info)->isPointIn(inside));
            else
                ASSERT_TRUE(static_cast<const HexmapInfo2*>(info)->isPointIn(inside));
        }
        for (int x = -5; x <= 5; ++x)
            for (int y = -5; y <= 5; ++y)
                EXPECT_EQ(info->PositionToIndex(info->GetStart(x, y)), Vector2Int(x, y));
    }
    // Points just past the limits: the pointy top ends at 0.63 and its side at 0.8, the flat top
    // at 0.92. The flat point at x = 1.0 is still inside because the right corner reaches 1.045.
    const auto& p = static_cast<const HexmapInfo&>(Pointy());
    EXPECT_FALSE(p.isPointIn({0, 0.64f}));
    EXPECT_FALSE(p.isPointIn({0.81f, 0}));
    const auto& f = static_cast<const HexmapInfo2&>(Flat());
    EXPECT_TRUE(f.isPointIn({1.0f, 0}));
    EXPECT_FALSE(f.isPointIn({0, 0.93f}));
}

TEST(HexagonGeometry, NeighboursAndDirections) {
    EXPECT_EQ(Pointy().Dir(0, 0, 1, 0), 5);
    EXPECT_EQ(Flat().Dir(0, 0, 1, 0), 5);
    // The 0 for a cell two steps away is also a real direction, so the result alone does not tell
    // a caller that the cells are not neighbours. Only offsets that leave the table throw.
    EXPECT_EQ(Pointy().Dir(0, 0, 2, 0), 0);  // not a neighbour: the table's unset 0
    EXPECT_EQ(Flat().Dir(0, 0, 2, 0), 0);
    EXPECT_THROW(Pointy().Dir(0, 0, 3, 0), std::out_of_range);
    EXPECT_THROW(Flat().Dir(0, 0, 3, 0), std::out_of_range);
    EXPECT_THROW(Pointy().Dir(0, 0, -2, 0), std::out_of_range);  // key 252
    EXPECT_THROW(Pointy().Dir(0, 0, 0, -2), std::out_of_range);  // key 255

    // Every neighbour of every parity: the direction back is the opposite,
    // and the neighbour lies where its direction says (sign of dx and dy of
    // the centres, 0 meaning level).
    const int pointySigns[6][2] = {{1, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {1, 1}, {1, 0}};
    const int flatSigns[6][2] = {{0, 1}, {-1, 1}, {-1, -1}, {0, -1}, {1, -1}, {1, 1}};
    for (const IHexmapInfo* info : {&Pointy(), &Flat()}) {
        const auto& signs = info == &Pointy() ? pointySigns : flatSigns;
        // The range from -3 to 3 holds odd and even indices on both sides of zero. A parity test
        // written as x % 2 == 1 would miss the negative odd ones, since that remainder is -1 in
        // C++.
        for (int x = -3; x <= 3; ++x)
            for (int y = -3; y <= 3; ++y) {
                const BF::HexNeighbours& rows = info->GetNeighbours(x, y);
                std::set<std::pair<int, int>> seen;
                for (int d = 0; d < 6; ++d) {
                    const int nx = x + rows[d][0], ny = y + rows[d][1];
                    seen.insert({nx, ny});
                    EXPECT_EQ(info->Dir(x, y, nx, ny), d);
                    // The way back often starts from a cell of the other parity and so reads the
                    // other offset table. This ties the two tables to each other.
                    EXPECT_EQ(info->Dir(nx, ny, x, y), (d + 3) % 6);
                    const Vector2 step = info->GetStart(nx, ny) - info->GetStart(x, y);
                    const auto sign = [](float v) { return std::fabs(v) < 1e-4f ? 0 : (v > 0 ? 1 : -1); };
                    EXPECT_EQ(sign(step.x), signs[d][0]) << x << "," << y << " d" << d;
                    EXPECT_EQ(sign(step.y), signs[d][1]) << x << "," << y << " d" << d;
                    // Neighbours share an edge: exactly two corners.
                    int shared = 0;
                    for (const Vector2& k : Corners(*info))
                        for (const Vector2& q : Corners(*info)) {
                            const Vector2 a = info->GetStart(x, y) + k, b = info->GetStart(nx, ny) + q;
                            // The same corner is computed from two different centres, so the
                            // floats may differ in their last bits and need a tolerance.
                            if (std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f) ++shared;
                        }
                    EXPECT_EQ(shared, 2) << x << "," << y << " d" << d;
                }
                EXPECT_EQ(seen.size(), 6u);
                EXPECT_FALSE(seen.count({x, y}));
            }
    }
    // The pointy layout picks its table by the parity of the row and ignores the column; the flat
    // layout picks by the column. Even indices use Rect6_1 and odd ones Rect6_2.
    EXPECT_EQ(&Pointy().GetNeighbours(0, 2), &HexmapInfo::Rect6_1);
    EXPECT_EQ(&Pointy().GetNeighbours(2, -1), &HexmapInfo::Rect6_2);
    EXPECT_EQ(&Flat().GetNeighbours(-3, 0), &HexmapInfo2::Rect6_2);
    EXPECT_EQ(HexmapInfo::Key(-1, -1), 0);
    EXPECT_EQ(HexmapInfo::Key(1, 1), 10);
    EXPECT_EQ(HexmapInfo2::Key(HexmapInfo2::Rect6_1, 5), HexmapInfo2::Key(1, 0));
    // Row 1 is odd and shifted right, so its upper right neighbour is one column further: the
    // centre of (4, 1) is at x = 7.2 and that of (5, 2) at 8.0. From an even row the same
    // direction keeps the column.
    EXPECT_EQ(HexmapHelper::Dir(Pointy(), {4, 1}, {5, 2}), 4);
}

TEST(HexagonGeometry, ForEachNeighbourOrder) {
    std::vector<std::tuple<int, int, int>> calls;
    HexmapHelper::ForEachNeighbour(Pointy(), 0, 0,
                                   [&](uint8_t d, int32_t x, int32_t y) { calls.emplace_back(d, x, y); });
    const std::vector<std::tuple<int, int, int>> want = {{0, 0, -1}, {1, -1, -1}, {2, -1, 0},
                                                         {3, -1, 1}, {4, 0, 1},   {5, 1, 0}};
    EXPECT_EQ(calls, want);
    calls.clear();
    // Column 1 is odd and raised by half a cell, so its neighbours in columns 0 and 2 sit in rows
    // 0 and 1, not in rows -1 and 0.
    HexmapHelper::ForEachNeighbour(Flat(), 1, 0,
                                   [&](uint8_t d, int32_t x, int32_t y) { calls.emplace_back(d, x, y); });
    const std::vector<std::tuple<int, int, int>> flat = {{0, 1, 1},  {1, 0, 1}, {2, 0, 0},
                                                         {3, 1, -1}, {4, 2, 0}, {5, 2, 1}};
    EXPECT_EQ(calls, flat);
}

// Positions to a 1e-4 lattice, so corners computed from different cells compare equal.
using Key = std::pair<long, long>;
// The corner coordinates used in these tests are whole multiples of 1e-4, such as 0.315 giving
// 3150, so float error stays far from a rounding boundary. With sizes that fall halfway between
// two lattice steps, equal corners could round apart.
Key Quant(float x, float y) {
    return {std::lround(x * 1e4f), std::lround(y * 1e4f)};
}
Key Quant(Vector3 p) {
    return Quant(p.x, p.y);
}

// The border of one hexagon as six corner pairs, walking a, c, e, f, d, b
// (pointy) or a, b, d, f, e, c (flat).
std::set<std::pair<Key, Key>> CellEdges(const IHexmapInfo& info, Vector2 centre, bool pointy) {
    const std::array<Vector2, 6> k = Corners(info);
    const std::array<int, 6> ring =
        pointy ? std::array<int, 6>{0, 2, 4, 5, 3, 1} : std::array<int, 6>{0, 1, 3, 5, 4, 2};
    std::set<std::pair<Key, Key>> edges;
    for (int i = 0; i < 6; ++i) {
        const Vector2 p = centre + k[ring[i]], q = centre + k[ring[(i + 1) % 6]];
        Key a = Quant(p.x, p.y), b = Quant(q.x, q.y);
        // Ordering the two ends makes an edge equal to itself walked the other way. minmax returns
        // references to its arguments, so a and b are named variables that live until the pair is
        // copied into the set.
        edges.insert(std::minmax(a, b));
    }
    return edges;
}

// Shared edges count once. A block w wide and h high has 6wh sides, less h(w - 1) shared within
// rows and (h - 1)(2w - 1) shared between rows. For 2 x 2 that is 24 - 2 - 3 = 19, and for 3 x 4
// it is 72 - 8 - 15 = 49.
TEST(HexagonGeometry, PointyBlockOutlineCounts) {
    const struct {
        int x, y;
        size_t lines;
    } cases[] = {{1, 1, 6}, {2, 2, 19}, {3, 4, 49}, {5, 5, 94}};
    for (const auto& c : cases) {
        std::vector<Vector3> points;
        std::vector<int32_t> indexs;
        Pointy().AddPoint({0, 0}, c.x, c.y, points, indexs);
        // The vectors start empty in each round, so spare capacity after the call means the count
        // made up front was too high, or too low and the vector had to grow.
        EXPECT_EQ(indexs.size(), c.lines * 2) << c.x << "x" << c.y;
        // Reserved up front, exactly.
        EXPECT_EQ(indexs.capacity(), indexs.size()) << c.x << "x" << c.y;
        EXPECT_EQ(points.capacity(), points.size()) << c.x << "x" << c.y;
        if (c.x == 1 && c.y == 1) {
            EXPECT_EQ(points.size(), 6u);
        }
    }
    // Row 0 first: bottoms, lower sides, upper sides, tops, then the top of
    // the absent cell xCount when a second row exists.
    std::vector<Vector3> points;
    std::vector<int32_t> indexs;
    Pointy().AddPoint({0, 0}, 2, 2, points, indexs);
    const Vector2 s1 = Pointy().GetStart(1, 0);
    // In row 0 of a block two wide the points are 2 bottoms (0 and 1), 3 lower sides (2 to 4), 3
    // upper sides (5 to 7) and 2 tops (8 and 9). Point 4 is thus the lower right corner of cell 1.
    EXPECT_EQ(Quant(points[0]), Quant(Pointy().f().x, Pointy().f().y));
    EXPECT_EQ(Quant(points[4]), Quant(s1.x + Pointy().e().x, s1.y + Pointy().e().y));
    // Row 1 is shifted right, so its last cell (1, 1) reaches past row 0. Its lower right corner,
    // at (3.2, 0.63), is the top of the absent cell (2, 0), and no cell of row 0 supplies it.
    const Vector2 extra = Pointy().GetStart(2, 0) + Pointy().a();
    EXPECT_EQ(Quant(points[10]), Quant(extra.x, extra.y));
    // Appending keeps what was there and indexes past it.
    std::vector<Vector3> more(3);
    std::vector<int32_t> lines = {7};
    Pointy().AddPoint({0, 0}, 1, 1, more, lines);
    EXPECT_EQ(more.size(), 9u);
    EXPECT_EQ(lines[0], 7);
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_GE(lines[i], 3);
}

// For every block up to 12 x 12: each corner once, each edge once, and the
// lines are exactly the edges of the cells' outlines.
TEST(HexagonGeometry, PointyBlockOutlineSharesEveryCornerAndEdge) {
    // An origin away from zero shows up any point that leaves out the block's offset.
    const Vector2 start(3.5f, -2.25f);
    for (int w = 1; w <= 12; ++w)
        for (int h = 1; h <= 12; ++h) {
            std::vector<Vector3> points;
            std::vector<int32_t> indexs;
            Pointy().AddPoint(start, w, h, points, indexs);
            std::set<Key> corners, want;
            std::set<std::pair<Key, Key>> lines, edges;
            for (const Vector3& p : points) corners.insert(Quant(p));
            // The set drops equal corners, so equal sizes prove that no point was added twice. The
            // comparison with want further down then proves that none is missing or extra.
            ASSERT_EQ(corners.size(), points.size()) << w << "x" << h << ": a corner repeats";
            ASSERT_EQ(indexs.size() % 2, 0u);
            for (size_t i = 0; i < indexs.size(); i += 2) {
                ASSERT_LT(size_t(indexs[i]), points.size());
                ASSERT_LT(size_t(indexs[i + 1]), points.size());
                const Key a = Quant(points[indexs[i]]), b = Quant(points[indexs[i + 1]]);
                ASSERT_TRUE(lines.insert(std::minmax(a, b)).second) << w << "x" << h << ": a line repeats";
            }
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const Vector2 centre = start + Pointy().GetStart(x, y);
                    for (const Vector2& k : Corners(Pointy()))
                        want.insert(Quant(centre.x + k.x, centre.y + k.y));
                    // The expected edges come from each cell on its own, and the set merges the
                    // sides that two cells share. The builder's lines must match this union.
                    const auto cell = CellEdges(Pointy(), centre, true);
                    edges.insert(cell.begin(), cell.end());
                }
            ASSERT_EQ(corners, want) << w << "x" << h;
            ASSERT_EQ(lines, edges) << w << "x" << h;
        }
}

// Unlike the pointy builder, the flat one shares nothing between cells: 3 x 2 cells give 6 * 6
// points and 6 * 12 indices, and a border between two cells is drawn twice.
TEST(HexagonGeometry, FlatBlockOutlineIsEachCellsOwn) {
    std::vector<Vector3> points;
    std::vector<int32_t> indexs;
    Flat().AddPoint({1, 1}, 3, 2, points, indexs);
    ASSERT_EQ(points.size(), 36u);
    ASSERT_EQ(indexs.size(), 72u);
    for (int cell = 0; cell < 6; ++cell) {
        const int x = cell % 3, y = cell / 3;  // rows first
        std::set<std::pair<Key, Key>> lines;
        for (int i = 0; i < 12; i += 2) {
            const Key a = Quant(points[indexs[cell * 12 + i]]), b = Quant(points[indexs[cell * 12 + i + 1]]);
            lines.insert(std::minmax(a, b));
        }
        EXPECT_EQ(lines, CellEdges(Flat(), Vector2(1, 1) + Flat().GetStart(x, y), false)) << cell;
    }
}

// The signed area is positive for a counterclockwise turn with y upwards and negative for a
// clockwise one. Widening to double before subtracting keeps the differences precise.
double TriangleArea(Vector3 a, Vector3 b, Vector3 c) {
    return 0.5 * ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y));
}

TEST(HexagonGeometry, FilledCellsAndOutlines) {
    for (const IHexmapInfo* info : {&Pointy(), &Flat()}) {
        const bool pointy = info == &Pointy();
        // Two points are already there while the other lists are empty, so the new indices have to
        // start at 2 and not at 0.
        std::vector<Vector3> points(2);
        std::vector<Vector2> uvs;
        std::vector<int32_t> indexs;
        std::vector<engine::Color32> colours;
        const engine::Color32 green(0, 255, 0, 128);
        info->AddMesh({2, 3}, green, points, uvs, indexs, &colours);
        ASSERT_EQ(points.size(), 8u);
        ASSERT_EQ(uvs.size(), 6u);
        ASSERT_EQ(colours.size(), 6u);
        EXPECT_EQ(colours[5].g, 255);
        ASSERT_EQ(indexs.size(), 12u);
        // Four triangles that cover the hexagon once: their areas add up to
        // its area and all turn the same way.
        double total = 0;
        for (int t = 0; t < 4; ++t) {
            const double a =
                TriangleArea(points[indexs[t * 3]], points[indexs[t * 3 + 1]], points[indexs[t * 3 + 2]]);
            // A negative area means a clockwise triangle. One triangle turned the other way would
            // disappear under back-face culling, and the total alone might not reveal which one it
            // was.
            EXPECT_LT(a, 0) << (pointy ? "pointy" : "flat") << " triangle " << t;
            total += a;
        }
        const double X = info->x(), Y = info->y();
        // Both forms come to 3XY. The pointy hexagon is a middle rectangle of 2X by Y plus two
        // triangles of XY / 2 each, which for the preset makes 1.512.
        const double hexArea = pointy ? 2 * X * 1.5 * Y : 1.5 * X * 2 * Y;
        EXPECT_NEAR(-total, hexArea, 1e-5);
        EXPECT_EQ(points[2].x, 2 + info->a().x);
        // Texture coordinates follow the corners across the unit square.
        for (int i = 0; i < 6; ++i) {
            // Maps the range from -X to X onto 0 to 1, and likewise for Y. The pointy top corner a
            // = (0, 0.63) gets (0.5, 1).
            EXPECT_NEAR(uvs[i].x, (Corners(*info)[i].x + X) / (2 * X), 1e-6) << i;
            EXPECT_NEAR(uvs[i].y, (Corners(*info)[i].y + Y) / (2 * Y), 1e-6) << i;
        }
        // A null colour list is allowed and leaves the earlier colours alone. The second cell's
        // first index is 8, the number of points held before the call.
        info->AddMesh({0, 0}, green, points, uvs, indexs, nullptr);
        EXPECT_EQ(colours.size(), 6u);
        EXPECT_EQ(indexs[12], 8);

        std::vector<Vector3> ep;
        std::vector<int32_t> ei;
        info->AddEdge({-1, 4}, ep, ei);
        ASSERT_EQ(ep.size(), 6u);
        std::set<std::pair<Key, Key>> lines;
        // The minmax call here takes temporaries and returns references to them, so the result has
        // to be inserted within the same statement and not kept in an auto variable.
        for (size_t i = 0; i < ei.size(); i += 2)
            lines.insert(std::minmax(Quant(ep[ei[i]]), Quant(ep[ei[i + 1]])));
        EXPECT_EQ(lines, CellEdges(*info, {-1, 4}, pointy));

        std::vector<Vector3> rp;
        std::vector<int32_t> ri;
        // A zero or negative extent on either axis adds nothing, even when the other extent is
        // valid.
        info->AddRectEdge({0, 0}, 0, 3, rp, ri);
        info->AddRectEdge({0, 0}, 2, -1, rp, ri);
        EXPECT_TRUE(rp.empty());
        info->AddRectEdge({1, 0}, 2, 1, rp, ri);
        // The extents reach to both sides of the origin, so 2 and 1 give 4 columns by 2 rows. Each
        // cell adds 4 points and 4 lines, which makes 32 points and 64 indices.
        ASSERT_EQ(rp.size(), 4u * 4 * 2);
        ASSERT_EQ(ri.size(), 8u * 4 * 2);
        const Vector2 first = Vector2(1, 0) + info->GetStart(-2, -1);  // row -1 first, column -2 first
        EXPECT_FLOAT_EQ(rp[0].x, first.x - info->x());
        EXPECT_FLOAT_EQ(rp[0].y, first.y + info->y());
        EXPECT_FLOAT_EQ(rp[3].x, first.x + info->x());
        EXPECT_FLOAT_EQ(rp[3].y, first.y - info->y());
        // Points 0 and 3 are opposite corners of the cell's bounding box, so the outline has to go
        // 0, 1, 3, 2 and back to 0. Plain counting order would draw a diagonal.
        EXPECT_EQ(std::vector<int32_t>(ri.begin(), ri.begin() + 8),
                  (std::vector<int32_t>{0, 1, 1, 3, 3, 2, 2, 0}));
    }
}

TEST(HexagonGeometry, RegisteredByName) {
    auto& reg = rt::Registry::Instance();
    EXPECT_TRUE(reg.FrameworkErrors().empty());
    for (const char* name : {"BF.IHexmapInfo", "BF.HexmapInfo", "BF.HexmapInfo2", "BF.HexmapHelper"})
        EXPECT_NE(reg.FindType(name), nullptr) << name;
    const rt::Type* type = reg.FindType("BF.HexmapInfo");
    ASSERT_NE(type, nullptr);
    // A method by name, failing the test when it is missing.
    auto method = [](const rt::Type* t, const char* name) {
        const rt::MethodInfo* m = t ? t->GetMethod(name) : nullptr;
        if (!m) throw std::runtime_error(std::string("no method ") + name);
        return m;
    };
    // Get is static, so the target object is empty. The preset that comes back is the very object
    // a direct call gives, not a copy.
    const rt::Object preset = method(type, "Get")->Call(rt::Object(), int32_t(0));
    EXPECT_EQ(preset.As<rt::Ref<HexmapInfo>>().get(), HexmapInfo::Get(0).get());
    const rt::Type* iface = reg.FindType("BF.IHexmapInfo");
    const rt::Object cell = method(iface, "PositionToIndex")->Call(preset, Vector2(-1.6f, 0.945f));
    EXPECT_EQ(cell.As<Vector2Int>(), Vector2Int(-2, 1));
    EXPECT_EQ(method(iface, "Dir")->Call(preset, 0, 0, 1, 0).As<uint8_t>(), 5);

    std::vector<int> dirs;
    // The lambda holds dirs by reference, so dirs must outlive the delegate. The arguments arrive
    // boxed, and the direction has to be read back as the uint8_t it was passed as.
    auto func = rt::Delegate::FromFunction(
        [&](std::span<const rt::Object> args) {
            dirs.push_back(args[0].As<uint8_t>());
            return rt::Object();
        },
        "Test", "Visit");
    method(reg.FindType("BF.HexmapHelper"), "ForEachNeighbour")
        ->Call(rt::Object(), rt::Ref<IHexmapInfo>(HexmapInfo2::Get(0)), 0, 0, func);
    EXPECT_EQ(dirs, (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // Mesh builders by name append to runtime lists, indexing past what they hold.
    auto points = rt::ListOf<Vector3>::New();
    auto indexs = rt::ListOf<int32_t>::New();
    // One point placed beforehand makes the offset visible: the edge indices start at 1, and
    // points[1] is the cell's top corner at 0.63.
    points.Add(Vector3(9, 9, 9));
    method(iface, "AddEdge")->Call(preset, Vector2(1, 0), points, indexs);
    ASSERT_EQ(points.Count(), 7u);
    ASSERT_EQ(indexs.Count(), 12u);
    EXPECT_EQ(indexs[0], 1);
    EXPECT_FLOAT_EQ(points[1].y, 0.63f);
    auto uvs = rt::ListOf<Vector2>::New();
    method(iface, "AddMesh")
        ->Call(preset, Vector2(0, 0), engine::Color32(1, 2, 3, 4), points, uvs, indexs,
               rt::ListOf<engine::Color32>());
    EXPECT_EQ(points.Count(), 13u);
    EXPECT_EQ(uvs.Count(), 6u);
    // AddEdge left 7 points and 12 indices, so the mesh's first index sits at position 12 and
    // refers to point 7.
    EXPECT_EQ(indexs[12], 7);
    method(iface, "AddPoint")->Call(preset, Vector2(0, 0), 2, 2, points, indexs);
    // The edge and the mesh hold 12 indices each, and the 2 x 2 outline adds its 19 lines as 38
    // more.
    EXPECT_EQ(indexs.Count(), 24u + 38);
}

}  // namespace
