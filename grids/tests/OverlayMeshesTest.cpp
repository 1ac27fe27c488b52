// The overlay geometry as arrays: cell wires with shared corners and lines,
// filled cell quads and their index width, the lattice, the layer and range
// quads, the click outline, the locked-area frame and the two draw orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "EngineFixture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "grids/diamond/DiamondMisc.h"
#include "grids/diamond/OverlayMeshes.h"

namespace {

using BF::DiamondInfo;
using engine::Color32;
using engine::Vector2;
using engine::Vector2Int;
using engine::Vector3;
namespace OM = BF::OverlayMeshes;

const DiamondInfo& D() {
    return *DiamondInfo::Get(0);
}

std::set<std::pair<Vector3, Vector3>,
         bool (*)(const std::pair<Vector3, Vector3>&, const std::pair<Vector3, Vector3>&)>
LineSet() {
    return decltype(LineSet())(
        [](const std::pair<Vector3, Vector3>& a, const std::pair<Vector3, Vector3>& b) {
            auto key = [](const std::pair<Vector3, Vector3>& l) {
                return std::make_tuple(l.first.x, l.first.y, l.first.z, l.second.x, l.second.y, l.second.z);
            };
            return key(a) < key(b);
        });
}

TEST(CellWires, CornersAndLinesAreShared) {
    BF::CellWireBuilder w;
    const Vector2 off(1, 2);
    const Vector2Int one[] = {{0, 0}};
    w.Build(D(), off, 1, one);
    ASSERT_EQ(w.points.size(), 4u);
    ASSERT_EQ(w.indexs.size(), 8u);
    const float e = D().GetSize(1);
    const Vector3 c0(off.x, off.y, 0), X = D().xDir * e, Y = D().yDir * e;
    EXPECT_EQ(w.points[0], c0);
    EXPECT_EQ(w.points[1], c0 + Y);
    EXPECT_EQ(w.points[2], c0 + X);
    EXPECT_EQ(w.points[3], c0 + Y + X);
    EXPECT_EQ(w.indexs, (std::vector<int32_t>{0, 1, 0, 2, 1, 3, 2, 3}));

    // The same cell twice: the same arrays.
    const auto points = w.points;
    const auto indexs = w.indexs;
    const Vector2Int twice[] = {{0, 0}, {0, 0}};
    w.Build(D(), off, 1, twice);
    EXPECT_EQ(w.points, points);
    EXPECT_EQ(w.indexs, indexs);

    // No cells: nothing.
    w.Build(D(), off, 1, {});
    EXPECT_TRUE(w.points.empty());
    EXPECT_TRUE(w.indexs.empty());

    // A row of cells shares the corners its computed points share exactly:
    // never more vertices than 4 per cell, never a repeated (i, j) pair, and
    // every line joins two distinct points.
    std::vector<Vector2Int> row;
    for (int x = 0; x < 5; ++x) row.push_back({x, 0});
    w.Build(D(), Vector2(0, 0), 1, row);
    EXPECT_LE(w.points.size(), 20u);
    std::set<std::pair<int32_t, int32_t>> seen;
    for (size_t i = 0; i < w.indexs.size(); i += 2)
        EXPECT_TRUE(seen.insert({w.indexs[i], w.indexs[i + 1]}).second);
    auto lines = LineSet();
    for (size_t i = 0; i < w.indexs.size(); i += 2)
        lines.insert({w.points[size_t(w.indexs[i])], w.points[size_t(w.indexs[i + 1])]});
    EXPECT_EQ(lines.size(), w.indexs.size() / 2);
}

TEST(CellWires, PastSixteenBitCornersLinesStayApart) {
    // 200 x 200 cells at multiple 2 on the square preset: 201 * 201 = 40,401
    // shared corners in exact arithmetic, more where float sums differ. At
    // 16-bit keys line (i, j) and (i + 1, j - 65536) would merge; with 64-bit
    // keys every line of every cell stays.
    const DiamondInfo& sq = *DiamondInfo::Get(2);
    std::vector<Vector2Int> cells;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) cells.push_back({x, y});
    BF::CellWireBuilder w;
    w.Build(sq, Vector2(0, 0), 1, cells);
    ASSERT_GT(w.points.size(), 65536u);
    auto lines = LineSet();
    for (size_t i = 0; i < w.indexs.size(); i += 2)
        lines.insert({w.points[size_t(w.indexs[i])], w.points[size_t(w.indexs[i + 1])]});
    // No two index pairs name the same segment only when corners are merged
    // exactly; in any case none was lost: every cell's four edges are present.
    for (const Vector2Int& c : {Vector2Int{0, 0}, Vector2Int{299, 299}, Vector2Int{150, 17}}) {
        Vector3 c0 = sq.GetPosition(c.x, c.y, 1);
        const Vector3 X = sq.xDir * sq.GetSize(1), Y = sq.yDir * sq.GetSize(1);
        EXPECT_TRUE(lines.count({c0, c0 + Y}) && lines.count({c0, c0 + X}) &&
                    lines.count({c0 + Y, c0 + Y + X}) && lines.count({c0 + X, c0 + Y + X}))
            << c.x << "," << c.y;
    }
    EXPECT_GE(w.indexs.size() / 2, size_t(300 * 301 * 2));
    // No (i, j) pair twice, and every pair a distinct segment.
    std::set<std::pair<int32_t, int32_t>> pairs;
    for (size_t i = 0; i < w.indexs.size(); i += 2) pairs.insert({w.indexs[i], w.indexs[i + 1]});
    EXPECT_EQ(pairs.size(), w.indexs.size() / 2);
    EXPECT_EQ(lines.size(), w.indexs.size() / 2);
    // The same list again: the same arrays (the kept tables start empty).
    const auto points = w.points;
    const auto indexs = w.indexs;
    w.Build(sq, Vector2(0, 0), 1, cells);
    EXPECT_EQ(w.points, points);
    EXPECT_EQ(w.indexs, indexs);
}

TEST(CellWires, SharedCornersListedTwiceKeepEachLineOnce) {
    // On the square preset at whole coordinates the corners of neighbours
    // are exactly equal, so one corner starts lines of several cells.
    const DiamondInfo& sq = *DiamondInfo::Get(2);
    std::vector<Vector2Int> cells;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) cells.push_back({x, y});
    cells.insert(cells.end(), cells.begin(), cells.end());  // everything twice
    BF::CellWireBuilder w;
    w.Build(sq, Vector2(0, 0), 1, cells);
    std::set<std::pair<int32_t, int32_t>> pairs;
    for (size_t i = 0; i < w.indexs.size(); i += 2)
        EXPECT_TRUE(pairs.insert({w.indexs[i], w.indexs[i + 1]}).second);
    auto lines = LineSet();
    for (size_t i = 0; i < w.indexs.size(); i += 2)
        lines.insert({w.points[size_t(w.indexs[i])], w.points[size_t(w.indexs[i + 1])]});
    EXPECT_EQ(lines.size(), pairs.size());
}

// The wire the plain way: corners in an ordered map (exact equality, -0 equal
// to +0), lines in a set of index pairs.
struct ReferenceWire {
    std::vector<Vector3> points;
    std::vector<int32_t> indexs;
    ReferenceWire(const DiamondInfo& d, Vector2 off, int32_t multiple, const std::vector<Vector2Int>& cells) {
        std::map<std::tuple<float, float, float>, int32_t> corners;
        std::set<std::pair<int32_t, int32_t>> lines;
        auto corner = [&](const Vector3& p) {
            auto [it, fresh] = corners.emplace(std::make_tuple(p.x, p.y, p.z), int32_t(points.size()));
            if (fresh) points.push_back(p);
            return it->second;
        };
        const float e = d.GetSize(1);
        const Vector3 X = d.xDir * e, Y = d.yDir * e;
        for (const Vector2Int& c : cells) {
            Vector3 c0 = d.GetPosition(c.x, c.y, multiple);
            c0.x += off.x;
            c0.y += off.y;
            const int32_t i0 = corner(c0), i1 = corner(c0 + Y), i2 = corner(c0 + X), i3 = corner(c0 + Y + X);
            for (auto [i, j] : {std::pair{i0, i1}, {i0, i2}, {i1, i3}, {i2, i3}})
                if (lines.insert({i, j}).second) indexs.insert(indexs.end(), {i, j});
        }
    }
};

TEST(CellWires, SameArraysAsThePlainBuildOnRandomCells) {
    // One builder across builds of every size, so its kept tables must come
    // back empty each time: small after large, large after small, repeats.
    std::mt19937 rng(49);
    BF::CellWireBuilder w;
    for (int round = 0; round < 40; ++round) {
        const DiamondInfo& d = *DiamondInfo::Get(round % 3);
        const int32_t span = 1 + int32_t(rng() % 60);
        const size_t n = round % 7 == 0 ? 0 : size_t(rng() % 3000);
        std::vector<Vector2Int> cells;
        for (size_t k = 0; k < n; ++k)
            cells.push_back(
                {int32_t(rng() % uint32_t(span)) - span / 2, int32_t(rng() % uint32_t(span)) - span / 2});
        const int32_t multiple = 1 + int32_t(rng() % 3);
        const Vector2 off(float(int32_t(rng() % 200) - 100) / 8.0f, round % 2 ? 0.3f : 0.0f);
        w.Build(d, off, multiple, cells);
        const ReferenceWire ref(d, off, multiple, cells);
        ASSERT_EQ(w.points, ref.points) << "round " << round;
        ASSERT_EQ(w.indexs, ref.indexs) << "round " << round;
        // The bounds hold exactly the least and greatest coordinates.
        if (ref.points.empty()) {
            EXPECT_EQ(w.bounds.center, Vector3()) << "round " << round;
            EXPECT_EQ(w.bounds.extents, Vector3()) << "round " << round;
            continue;
        }
        Vector3 lo = ref.points[0], hi = ref.points[0];
        for (const Vector3& p : ref.points) {
            lo = Vector3::Min(lo, p);
            hi = Vector3::Max(hi, p);
        }
        engine::Bounds b;
        b.SetMinMax(lo, hi);
        EXPECT_EQ(w.bounds.center, b.center) << "round " << round;
        EXPECT_EQ(w.bounds.extents, b.extents) << "round " << round;
    }
}

TEST(CellWires, CornersByLatticePlaceGiveTheArraysOfTheHash) {
    // Dense blocks take the lattice table; each case is built both ways and
    // the plain way. Far offsets (where neighbouring places round together)
    // and scattered cells fall back to the hash and still agree.
    struct Case {
        int preset;
        int32_t multiple;
        Vector2 off;
        int32_t x0, y0, side;
        bool scattered;
    };
    const Case cases[] = {
        {0, 1, {0, 0}, 0, 0, 40, false},        {1, 2, {0.3f, -7.25f}, -20, 5, 33, false},
        {2, 1, {0, 0}, 0, 0, 50, false},        {2, 3, {1.5f, 0}, -3, -3, 25, false},
        {0, 2, {1e6f, -1e6f}, 0, 0, 30, false}, {1, 1, {0, 0}, 100000, -90000, 20, false},
        {0, 1, {0, 0}, 0, 0, 12, true},
    };
    std::mt19937 rng(4949);
    BF::CellWireBuilder lattice, hash;
    for (const Case& c : cases) {
        const DiamondInfo& d = *DiamondInfo::Get(c.preset);
        std::vector<Vector2Int> cells;
        for (int32_t y = 0; y < c.side; ++y)
            for (int32_t x = 0; x < c.side; ++x) cells.push_back({c.x0 + x, c.y0 + y});
        std::shuffle(cells.begin(), cells.end(), rng);
        cells.insert(cells.end(), cells.begin(), cells.begin() + cells.size() / 3);  // repeats
        if (c.scattered)
            for (Vector2Int& cell : cells) cell = {cell.x * 1000, cell.y * 1000};
        lattice.Build(d, c.off, c.multiple, cells, true);
        hash.Build(d, c.off, c.multiple, cells, false);
        const ReferenceWire ref(d, c.off, c.multiple, cells);
        const std::string where = "preset " + std::to_string(c.preset) + " multiple " +
                                  std::to_string(c.multiple) + " side " + std::to_string(c.side);
        ASSERT_EQ(lattice.points, ref.points) << where;
        ASSERT_EQ(lattice.indexs, ref.indexs) << where;
        ASSERT_EQ(hash.points, ref.points) << where;
        ASSERT_EQ(hash.indexs, ref.indexs) << where;
        EXPECT_EQ(lattice.bounds.center, hash.bounds.center) << where;
        EXPECT_EQ(lattice.bounds.extents, hash.bounds.extents) << where;
    }
}

TEST(CellQuads, FourVerticesSixIndicesAndTheIndexWidthByCount) {
    std::vector<BF::DiamondsMeshData> recs = {{Vector3(1, 1, 0), Color32(9, 8, 7, 6), 1},
                                              {Vector3(0, 0, 0), Color32(1, 2, 3, 4), 2}};
    std::vector<Vector3> p;
    std::vector<Color32> c;
    std::vector<int32_t> t;
    OM::FillCellQuads(D(), recs, p, c, t);
    ASSERT_EQ(p.size(), 8u);
    const float e2 = D().GetSize(2);
    EXPECT_EQ(p[5], D().yDir * e2);
    EXPECT_EQ(p[6], D().xDir * e2);
    EXPECT_EQ(p[7], D().yDir * e2 + D().xDir * e2);
    EXPECT_EQ(c[4], Color32(1, 2, 3, 4));
    EXPECT_EQ(c[3], Color32(9, 8, 7, 6));
    EXPECT_EQ(t, (std::vector<int32_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}));
    // 16384 records: 98304 indices, past the 16-bit count; 10922: 65532.
    recs.assign(16384, BF::DiamondsMeshData{});
    OM::FillCellQuads(D(), recs, p, c, t);
    EXPECT_EQ(t.size(), 98304u);
    EXPECT_GE(t.size(), OM::kIndices16);
    recs.assign(10922, BF::DiamondsMeshData{});
    OM::FillCellQuads(D(), recs, p, c, t);
    EXPECT_EQ(t.size(), 65532u);
    EXPECT_LT(t.size(), OM::kIndices16);
}

TEST(Lattice, LinesAlongBothAxesAndRefusedCounts) {
    std::vector<Vector3> p;
    std::vector<Color32> c;
    std::vector<int32_t> t;
    const Color32 col(255, 255, 255, 128);
    ASSERT_TRUE(OM::FillLattice(D(), 30, 30, 1, Vector2(0, 0), col, p, c, t));
    EXPECT_EQ(t.size() / 2, 62u);
    EXPECT_EQ(p.size(), 124u);
    EXPECT_EQ(c.size(), 124u);
    EXPECT_EQ(c[77], col);
    // The far ends: 30 cells along y from the origin, 30 along x.
    const float e = D().size;
    EXPECT_NEAR(p[1].x, (D().yDir * (30 * e)).x, 1e-4);
    const Vector3 farX = p[2 * 30];  // start of the last line along y
    EXPECT_NEAR(farX.x, (D().xDir * (30 * e)).x, 1e-3);
    EXPECT_NEAR(farX.y, (D().xDir * (30 * e)).y, 1e-3);
    // Multiple 2: the same counts, half the extent.
    std::vector<Vector3> p2;
    std::vector<Color32> c2;
    std::vector<int32_t> t2;
    ASSERT_TRUE(OM::FillLattice(D(), 30, 30, 2, Vector2(0, 0), col, p2, c2, t2));
    EXPECT_EQ(p2.size(), 124u);
    EXPECT_NEAR(p2[1].x, p[1].x / 2, 1e-4);
    EXPECT_NEAR(p2[1].y, p[1].y / 2, 1e-4);
    // Counts of 0 or less and a multiple below 1 add nothing.
    p.clear();
    for (auto [x, y, m] : {std::tuple{0, 5, 1}, std::tuple{5, -1, 1}, std::tuple{5, 5, 0}})
        EXPECT_FALSE(OM::FillLattice(D(), x, y, m, Vector2(0, 0), col, p, c, t));
    EXPECT_TRUE(p.empty());
    // More lines than the cap: nothing (just past it first, then the largest count).
    const auto over = int32_t(OM::kMaxLatticeLines - 1);
    ASSERT_FALSE(OM::FillLattice(D(), over, 1, 1, Vector2(0, 0), col, p, c, t));
    EXPECT_FALSE(OM::FillLattice(D(), INT32_MAX, INT32_MAX, 1, Vector2(0, 0), col, p, c, t));
    EXPECT_TRUE(p.empty());
    // Exactly at the cap: built.
    EXPECT_TRUE(OM::FillLattice(D(), over - 2, 1, 1, Vector2(0, 0), col, p, c, t));
    EXPECT_EQ(p.size(), size_t(2 * OM::kMaxLatticeLines));
}

TEST(LayerQuads, ColourQuadByOffsetAndRangeQuad) {
    std::vector<Vector3> p, q;
    std::vector<int32_t> t, u;
    OM::FillLayerQuad(D(), Vector2(0, 0), 3, 2, p, t);
    OM::FillLayerQuad(D(), Vector2(1, 2), 3, 2, q, u);
    ASSERT_EQ(q.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(q[i].x, p[i].x + 1);
        EXPECT_FLOAT_EQ(q[i].y, p[i].y + 2);
    }
    EXPECT_EQ(p[3], D().GetPosition(3, 2, 1));
    EXPECT_EQ(u, (std::vector<int32_t>{0, 1, 2, 1, 3, 2}));

    p.clear();
    t.clear();
    OM::FillRangeQuad(D(), Vector3(5, 0, 0), 2, 3, p, t);
    EXPECT_EQ(p[0], Vector3(5, 0, 0));
    EXPECT_EQ(p[1], Vector3(5, 0, 0) + D().yDir * D().size * 3.0f);
    EXPECT_EQ(p[2], Vector3(5, 0, 0) + D().xDir * D().size * 2.0f);
}

TEST(ColliderOutlines, ScaleKeepsTheCentre) {
    std::array<Vector2, 4> full{}, half{};
    EXPECT_EQ(OM::ColliderOutline(D(), 4, 2, 1.0f, full), Vector2(0, 0));
    const Vector2 c = OM::ColliderOutline(D(), 4, 2, 0.5f, half);
    Vector2 mn = full[0], mx = full[0];
    for (const Vector2& p : full) {
        mn = Vector2(std::min(mn.x, p.x), std::min(mn.y, p.y));
        mx = Vector2(std::max(mx.x, p.x), std::max(mx.y, p.y));
    }
    EXPECT_EQ(c, (mn + mx) / 2.0f);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(half[i].x + c.x, c.x + (full[i].x - c.x) * 0.5f);
        EXPECT_FLOAT_EQ(half[i].y, (full[i].y - c.y) * 0.5f);
    }
    EXPECT_EQ(full[0], Vector2(0, 0));
    EXPECT_EQ(full[3], Vector2(D().yDir.x, D().yDir.y) * D().size * 2.0f);
}

class LockFrames : public enginetest::EngineTest {
protected:
    LockFrames() {
        tex = engine::Texture2D::Create(64, 64);
        for (int i = 0; i < 5; ++i)
            sprites[size_t(i)] = engine::Sprite::Create(tex, engine::Rect(0, 0, float(10 + 10 * i), 20));
        for (int i = 0; i < 5; ++i) offsets[size_t(i)] = Vector2(float(i) * 0.01f, 0);
    }
    engine::Texture2D* tex = nullptr;
    std::array<const engine::Sprite*, 5> sprites{};
    std::array<Vector2, 5> offsets{};
    std::vector<Vector3> p;
    std::vector<Vector2> uv;
    std::vector<int32_t> t;
    Vector2 Centre(int x, int y) const {
        Vector3 c = D().GetPosition(x, y, 1) + (D().xDir + D().yDir) * (D().GetSize(1) * 0.5f);
        return Vector2(c.x, c.y);
    }
    // The centre of piece k of the arrays.
    Vector2 PieceCentre(size_t k) const {
        return Vector2((p[4 * k].x + p[4 * k + 3].x) / 2, (p[4 * k].y + p[4 * k + 3].y) / 2);
    }
};

TEST_F(LockFrames, TwoByTwoDrawsTheCornersAndOneByOneStacksThem) {
    OM::FillLockFrame(D(), Vector2(0, 0), 1, 2, 2, sprites, offsets, p, uv, t);
    ASSERT_EQ(p.size(), 16u);  // four corners, no edge pieces
    const Vector2Int cells[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (size_t k = 0; k < 4; ++k) {
        const Vector2 want = Centre(cells[k].x, cells[k].y) + offsets[k];
        EXPECT_NEAR(PieceCentre(k).x, want.x, 1e-5) << k;
        EXPECT_NEAR(PieceCentre(k).y, want.y, 1e-5) << k;
        // Width from the sprite's pixels at 100 a unit.
        EXPECT_NEAR(p[4 * k + 1].x - p[4 * k].x, (10 + 10 * float(k)) * 0.01f, 1e-5);
    }
    // The third corner is mirrored: its coordinate pairs swapped.
    const auto suv = sprites[2]->uv();
    EXPECT_EQ(uv[8], suv[1]);
    EXPECT_EQ(uv[9], suv[0]);
    EXPECT_EQ(uv[10], suv[3]);
    EXPECT_EQ(uv[0], sprites[0]->uv()[0]);
    EXPECT_EQ(std::vector<int32_t>(t.begin(), t.begin() + 6), (std::vector<int32_t>{0, 3, 2, 0, 1, 3}));

    p.clear();
    uv.clear();
    t.clear();
    OM::FillLockFrame(D(), Vector2(0, 0), 1, 1, 1, sprites, offsets, p, uv, t);
    ASSERT_EQ(p.size(), 16u);
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(PieceCentre(k).x, Centre(0, 0).x + offsets[k].x, 1e-5);
}

TEST_F(LockFrames, EdgeRunsInOrderAndTooFewPiecesRaise) {
    OM::FillLockFrame(D(), Vector2(0, 0), 1, 4, 3, sprites, offsets, p, uv, t);
    // 4 corners, 2 + 2 along the rows, 1 + 1 along the columns.
    ASSERT_EQ(p.size(), 4u * 10);
    const Vector2Int runs[6] = {{1, 0}, {2, 0}, {1, 2}, {2, 2}, {0, 1}, {3, 1}};
    for (size_t k = 0; k < 6; ++k)
        EXPECT_NEAR(PieceCentre(4 + k).x, Centre(runs[k].x, runs[k].y).x + offsets[4].x, 1e-5) << k;
    EXPECT_EQ(uv[4 * 8], sprites[4]->uv()[1]);  // column pieces mirrored

    const std::array<const engine::Sprite*, 4> four{sprites[0], sprites[1], sprites[2], sprites[3]};
    EXPECT_THROW(OM::FillLockFrame(D(), Vector2(0, 0), 1, 2, 2, four, offsets, p, uv, t), std::out_of_range);
    EXPECT_THROW(
        OM::FillLockFrame(D(), Vector2(0, 0), 1, 2, 2, sprites, std::span(offsets).first(3), p, uv, t),
        std::out_of_range);
}

TEST(DrawOrder, RectanglesAndCells) {
    using BF::DiamondMisc;
    struct Case {
        Vector2Int a, as, b, bs;
        int32_t want;
    };
    const Case cases[] = {
        {{3, 3}, {1, 1}, {3, 3}, {5, 2}, 0},   // same position, any sizes
        {{0, 0}, {2, 2}, {2, 0}, {1, 1}, 1},   // the second lies beyond on x
        {{2, 0}, {1, 1}, {0, 0}, {2, 2}, -1},  // the first lies beyond on x
        {{0, 3}, {1, 1}, {0, 0}, {2, 3}, -1},  // beyond on y
        {{0, 0}, {2, 4}, {1, 1}, {2, 2}, -1},  // overlapping: the greater far y first
        {{1, 1}, {2, 2}, {0, 0}, {2, 4}, 1},
        {{1, 0}, {2, 3}, {0, 1}, {2, 2}, -1},  // far y equal: the greater x first
        {{0, 1}, {2, 2}, {1, 0}, {2, 3}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiamondMisc::CompareTo(c.a, c.as, c.b, c.bs), c.want)
            << c.a.x << "," << c.a.y << " vs " << c.b.x << "," << c.b.y;
    const Vector2Int pos{2, 2}, size{3, 3};
    EXPECT_EQ(DiamondMisc::CompareTo(Vector2Int{3, 3}, pos, size), 0);   // inside, not first row/column
    EXPECT_EQ(DiamondMisc::CompareTo(Vector2Int{2, 3}, pos, size), 1);   // first column
    EXPECT_EQ(DiamondMisc::CompareTo(Vector2Int{3, 2}, pos, size), 1);   // first row
    EXPECT_EQ(DiamondMisc::CompareTo(Vector2Int{5, 3}, pos, size), -1);  // past the end on x
    EXPECT_EQ(DiamondMisc::CompareTo(Vector2Int{0, 9}, pos, size), -1);
    EXPECT_EQ(DiamondMisc::_wire_mr_, -0.006f);
    EXPECT_TRUE(std::signbit(DiamondMisc::_editor_terrrain_mr_));
}

}  // namespace
