/*
 * Runs the path search on small hand-drawn grids and compares routes, end costs, debug events and
 * null results with values worked out by hand. Each test builds a grid, hands its address to a
 * finder and reads back a pointer: null for no route, otherwise the nodes with the end first.
 * Several tests search repeatedly with one finder, so they also show that a null result or a
 * throwing hook leaves it usable. The two hooks, pathFinderDebug and getDirection, run inside
 * FindPath, which is what the tests with throwing and re-entering callbacks rely on.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "GridFixture.h"
#include "LogCapture.h"
#include "astar/Help.h"
#include "astar/PathFinder.h"

namespace {

using AStar::HeuristicFormula;
using AStar::PathFinder;
using AStar::PathFinderNodeType;
using AStar::Point2D;
using astartest::Cells;
using astartest::ExpectRoute;
using astartest::TestGrid;

TEST(PathFinder, SharesTheDefaultsAndTheNullGridText) {
    TestGrid grid(4, 4);
    PathFinder f(&grid);
    EXPECT_EQ(f.Formula(), HeuristicFormula::Manhattan);
    EXPECT_EQ(f.HeuristicEstimate(), 2);
    EXPECT_EQ(f.SearchLimit(), 20000);
    EXPECT_FALSE(f.HeavyDiagonals());
    EXPECT_EQ(f.Direction().size(), 8u);
    try {
        PathFinder none(nullptr);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Grid cannot be null");
    }
}

TEST(PathFinder, FindsValidRoutesEndFirst) {
    TestGrid grid(
        {"....#...", "....#...", "....#...", "........", "....#...", "....#...", "....#...", "....#..."});
    // Column 4 is blocked in every row but row 3, so both routes have to cross at (4,3), whichever
    // side they start from.
    PathFinder f(&grid);
    ExpectRoute(f.FindPath({2, 1}, {6, 1}), grid, {2, 1}, {6, 1}, f);
    ExpectRoute(f.FindPath({0, 7}, {7, 0}), grid, {0, 7}, {7, 0}, f);
    // Start equal to end is a found route of one node, not a failure.
    const auto* one = f.FindPath({3, 3}, {3, 3});
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->size(), 1u);
    TestGrid open(4, 4);
    PathFinder g(&open);
    // Three diagonal steps are the only shortest way across the open grid, so the exact node list
    // can be compared.
    EXPECT_EQ(Cells(g.FindPath({0, 0}, {3, 3})), (std::vector<Point2D>{{3, 3}, {2, 2}, {1, 1}, {0, 0}}));
}

TEST(PathFinder, ThreeRulesOfItsOwn) {
    // Forced steps, so each rule shows in the end node's G.
    TestGrid diagonal({".#..", "#...", "####", "####"});
    // With (1,0) and (0,1) blocked, the one way out of the start is the diagonal into this cell.
    // Weight 3 makes the truncation visible: 3 x 2.41 = 7.23, which becomes 7.
    diagonal.Set(1, 1, 3);
    TestGrid row({"....", "####", "####", "####"});
    TestGrid column({".###", ".###", ".###", ".###"});
    struct Case {
        const char* name;
        const TestGrid* grid;
        Point2D end;
        bool heavy, punish;
        int32_t g;
    } cases[] = {
        {"diagonal, plain", &diagonal, {1, 1}, false, false, 3},
        {"diagonal, heavy: truncate(3 x 2.41)", &diagonal, {1, 1}, true, false, 7},
        {"diagonal, punished: always 20 more", &diagonal, {1, 1}, false, true, 23},
        {"row, punished once: the first step leaves no horizontal step", &row, {3, 0}, false, true, 23},
        {"row, heavy: straight steps only", &row, {3, 0}, true, false, 3},
        {"column, punished: vertical after vertical is free", &column, {0, 3}, false, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PathFinder f(c.grid);
        f.HeavyDiagonals(c.heavy);
        f.PunishChangeDirection(c.punish);
        const auto* route = f.FindPath({0, 0}, c.end);
        ExpectRoute(route, *c.grid, {0, 0}, c.end, f);
        // The route is end first, so front() is the end node and its G is the cost of the whole
        // route. The punished row gives 3 steps of 1 plus 20 = 23.
        EXPECT_EQ(route->front().G, c.g);
    }
    // Coordinates are checked on both sides: offsets that leave the grid on
    // any edge are passed over without reading.
    TestGrid edge(4, 4);
    // The corners (3,0) and (0,3) together touch all four edges, so offsets to -1 and to 4 come up
    // on both axes.
    PathFinder e(&edge);
    ExpectRoute(e.FindPath({3, 0}, {0, 3}), edge, {3, 0}, {0, 3}, e);
    ExpectRoute(e.FindPath({0, 3}, {3, 0}), edge, {0, 3}, {3, 0}, e);
}

TEST(PathFinder, DebugEventReportsEachCellTheSearchTouches) {
    // Two open cells leave no choice of order, so the whole event list can be fixed. The end cell
    // is reported as Current and then as Path, with no Close of its own.
    TestGrid grid({"..##", "####", "####", "####"});
    PathFinder f(&grid);
    std::vector<std::tuple<PathFinderNodeType, int32_t, int32_t>> events;
    f.pathFinderDebug = [&](int32_t, int32_t, int32_t x, int32_t y, PathFinderNodeType t, int32_t, int32_t) {
        events.emplace_back(t, x, y);
    };
    ASSERT_NE(f.FindPath({0, 0}, {1, 0}), nullptr);
    using T = PathFinderNodeType;
    const std::vector<std::tuple<T, int32_t, int32_t>> expected{
        {T::Start, 0, 0}, {T::End, 1, 0},     {T::Current, 0, 0}, {T::Open, 1, 0},
        {T::Close, 0, 0}, {T::Current, 1, 0}, {T::Path, 1, 0},    {T::Path, 0, 0},
    };
    EXPECT_EQ(events, expected);
    // A callback that throws is logged and the search goes on.
    testsupport::LogCapture log;
    f.pathFinderDebug = [](int32_t, int32_t, int32_t, int32_t, PathFinderNodeType, int32_t, int32_t) {
        throw std::runtime_error("debug view gone");
    };
    EXPECT_NE(f.FindPath({0, 0}, {1, 0}), nullptr);
    EXPECT_TRUE(log.Contains("debug view gone"));
}

TEST(PathFinder, CallsFromInsideItsOwnSearchAreRefusedAndThrowsEndIt) {
    TestGrid grid(8, 8);
    PathFinder f(&grid);
    testsupport::LogCapture log;
    // The hook is called again as the search goes on; this flag limits the nested FindPath to one
    // call, which the count of exactly one logged error depends on.
    bool first = true;
    f.getDirection = [&](int32_t, int32_t) -> AStar::DirectionTable {
        if (first) {
            first = false;
            EXPECT_EQ(f.FindPath({0, 0}, {1, 1}), nullptr);  // would wait for ever on the finder's lock
        }
        return AStar::Help::Rect8;
    };
    ExpectRoute(f.FindPath({0, 0}, {7, 7}), grid, {0, 0}, {7, 7}, f);
    EXPECT_EQ(log.Errors("called from inside its own search"), 1u);

    int calls = 0;
    f.getDirection = [&](int32_t, int32_t) -> AStar::DirectionTable {
        // Two lookups succeed before the throw, so the search is already under way when it ends
        // with null.
        if (++calls == 3) throw std::runtime_error("layout gone");
        return AStar::Help::Rect8;
    };
    EXPECT_EQ(f.FindPath({0, 0}, {7, 7}), nullptr);
    EXPECT_TRUE(log.Contains("layout gone"));
    EXPECT_TRUE(f.Stopped());
}

TEST(PathFinder, BadInputGivesNull) {
    TestGrid grid({"....", "..#.", "..#.", "..#."});
    PathFinder f(&grid);
    EXPECT_EQ(f.FindPath({0, 0}, {2, 3}), nullptr);  // blocked end
    {
        testsupport::LogCapture log;
        EXPECT_EQ(f.FindPath({0, 0}, {4, 0}), nullptr);
        EXPECT_EQ(f.FindPath({-1, 0}, {3, 3}), nullptr);
        EXPECT_EQ(log.Errors("leaves the 4 x 4 grid"), 2u);
    }
    f.SearchLimit(0);
    // (3,3) can be reached through row 0, so the null comes from the limit of 0. The next line
    // shows that a neighbour of the start is still found under the same limit.
    EXPECT_EQ(f.FindPath({0, 0}, {3, 3}), nullptr);
    ASSERT_NE(f.FindPath({0, 0}, {1, 1}), nullptr);
}

}  // namespace
