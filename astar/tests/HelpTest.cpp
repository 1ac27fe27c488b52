#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "GridFixture.h"
#include "astar/Help.h"
#include "astar/PathFinderFast.h"
#include "core/geometry/UtilityGeometry.h"

namespace {

using AStar::Help;
using AStar::Point2D;
using astartest::TestGrid;
using Cells = std::vector<std::pair<int32_t, int32_t>>;

Cells Scan(int32_t x0, int32_t y0, int32_t rings) {
    Cells out;
    Help::ForEachRect(x0, y0, rings, [&](int32_t x, int32_t y) {
        out.push_back({x, y});
        return true;
    });
    return out;
}

TEST(Help, RingScanVisitsTheAxisCellsFirst) {
    // Ring 1 around (5, 5): axis cells, then the corners (rows first).
    const Cells ring1{{5, 4}, {5, 6}, {4, 5}, {6, 5}, {4, 4}, {6, 4}, {4, 6}, {6, 6}};
    EXPECT_EQ(Scan(5, 5, 1), ring1);
    // Ring 2: axis, top row (left of the axis, then right), bottom row, left
    // column (above the axis, then below), right column.
    const Cells ring2{{5, 3}, {5, 7}, {3, 5}, {7, 5},   // axis
                      {3, 3}, {4, 3}, {6, 3}, {7, 3},   // top row
                      {3, 7}, {4, 7}, {6, 7}, {7, 7},   // bottom row
                      {3, 4}, {3, 6}, {7, 4}, {7, 6}};  // columns
    Cells both = ring1;
    both.insert(both.end(), ring2.begin(), ring2.end());
    EXPECT_EQ(Scan(5, 5, 2), both);
    // Each ring of radius r holds 8r distinct cells.
    const Cells four = Scan(0, 0, 4);
    EXPECT_EQ(four.size(), 8u * (1 + 2 + 3 + 4));
    EXPECT_EQ(std::set(four.begin(), four.end()).size(), four.size());
    EXPECT_TRUE(Scan(0, 0, 0).empty());
    EXPECT_TRUE(Scan(0, 0, -3).empty());
}

TEST(Help, RingScanDiffersFromCoresRowsFirstScanOverTheSameCells) {
    Cells core;
    Utility::ForEachRect(5, 5, 2, [&](int32_t x, int32_t y) {
        core.push_back({x, y});
        return true;
    });
    const Cells help = Scan(5, 5, 2);
    EXPECT_NE(core, help);
    EXPECT_EQ(std::set(core.begin(), core.end()), std::set(help.begin(), help.end()));
}

TEST(Help, RingScanStopsWhenTheVisitorSaysSo) {
    int calls = 0;
    Help::ForEachRect(0, 0, 100, [&](int32_t, int32_t) { return ++calls < 11; });
    EXPECT_EQ(calls, 11);
    // Coordinates near the ends of int32 are passed over, never wrapped.
    Cells edge;
    Help::ForEachRect(INT32_MAX, INT32_MIN, 1, [&](int32_t x, int32_t y) {
        edge.push_back({x, y});
        return true;
    });
    EXPECT_EQ(
        edge,
        (Cells{{INT32_MAX, INT32_MIN + 1}, {INT32_MAX - 1, INT32_MIN}, {INT32_MAX - 1, INT32_MIN + 1}}));
}

TEST(Help, NearWalkerInACornerSkipsCellsOutsideAndGoesOn) {
    // Around (0, 0) the scan meets (0, -1), (0, 1), (-1, 0), (1, 0), ... The
    // cells outside are passed over without being read.
    TestGrid grid({"##.#", "####", "....", "...."});
    Point2D p(0, 0);
    EXPECT_TRUE(Help::GetNearWalker(grid, p, 4));
    EXPECT_EQ(p, Point2D(0, 2));  // ring 2: the axis cell below comes before the one to the right, (2, 0)
    EXPECT_EQ(grid.outsideReads.load(), 0);

    TestGrid bottomRight({"....", "....", "..##", "..##"});
    Point2D q(3, 3);
    EXPECT_TRUE(Help::GetNearWalker(bottomRight, q, 4));
    EXPECT_EQ(q, Point2D(3, 1));
}

TEST(Help, NearWalkerTakesCostOneOnly) {
    // (1, 1) is blocked; (1, 0) costs 2 and (1, 2) costs 1: the scan visits
    // (1, 0) first but passes it over.
    TestGrid grid({".2..", ".#..", ".1..", "...."});
    grid.Set(0, 0, 3);
    grid.Set(0, 1, 3);
    grid.Set(2, 1, 4);
    grid.Set(0, 2, 3);
    Point2D p(1, 1);
    EXPECT_TRUE(Help::GetNearWalker(grid, p, 4));
    EXPECT_EQ(p, Point2D(1, 2));
    // A walkable cell of any cost stays where it is.
    Point2D w(1, 0);
    EXPECT_TRUE(Help::GetNearWalker(grid, w, 4));
    EXPECT_EQ(w, Point2D(1, 0));
    // Nothing of cost 1 within the rings: unchanged and false.
    TestGrid none({"2222", "2#22", "2222", "2222"});
    Point2D n(1, 1);
    EXPECT_FALSE(Help::GetNearWalker(none, n, 4));
    EXPECT_EQ(n, Point2D(1, 1));
    // Only as many rings as asked.
    TestGrid far({"#...", "##..", "....", "...."});
    far.Set(1, 0, 0);
    Point2D f(0, 0);
    EXPECT_FALSE(Help::GetNearWalker(far, f, 1));
    EXPECT_TRUE(Help::GetNearWalker(far, f, 2));
}

TEST(Help, NearWalkerFromOutsideTheGridReadsNothingOutside) {
    TestGrid grid(4, 4);
    Point2D p(-2, 1);
    EXPECT_TRUE(Help::GetNearWalker(grid, p, 4));
    EXPECT_EQ(p, Point2D(0, 1));
    EXPECT_EQ(grid.outsideReads.load(), 0);
}

TEST(Help, FinderScansAsManyRingsAsTheGridIsWide) {
    TestGrid grid(8, 8, 0);
    grid.Set(7, 7, 1);
    AStar::PathFinderFast f(&grid);
    Point2D p(0, 0);
    EXPECT_TRUE(f.GetNearWalker(p));
    EXPECT_EQ(p, Point2D(7, 7));
}

TEST(Help, RingScansOnTwoThreadsAtOnceKeepTheirOwnResults) {
    TestGrid a(64, 64, 0), b(64, 64, 0);
    a.Set(60, 60, 1);
    b.Set(3, 3, 1);
    bool okA = true, okB = true;
    auto run = [](const TestGrid& g, Point2D from, Point2D expect, bool& ok) {
        for (int i = 0; i < 200; ++i) {
            Point2D p = from;
            ok &= Help::GetNearWalker(g, p, 64) && p == expect;
        }
    };
    std::thread ta(run, std::cref(a), Point2D(0, 0), Point2D(60, 60), std::ref(okA));
    std::thread tb(run, std::cref(b), Point2D(63, 63), Point2D(3, 3), std::ref(okB));
    ta.join();
    tb.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
}

}  // namespace
