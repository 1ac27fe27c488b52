#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "GridFixture.h"
#include "LogCapture.h"
#include "RouteDigest.h"
#include "astar/Help.h"
#include "astar/Heuristic.h"
#include "astar/PathFinderFast.h"

namespace {

using AStar::HeuristicFormula;
using AStar::PathFinderFast;
using AStar::Point2D;
using astartest::Cells;
using astartest::ExpectRoute;
using astartest::TestGrid;
using Route = std::vector<Point2D>;

// ---- defaults and set-up ------------------------------------------------------

TEST(PathFinderFast, DefaultsAreThoseOfTheFinder) {
    TestGrid grid(4, 4);
    PathFinderFast f(&grid);
    EXPECT_EQ(f.Formula(), HeuristicFormula::Manhattan);
    EXPECT_EQ(f.HeuristicEstimate(), 2);
    EXPECT_EQ(f.SearchLimit(), 20000);
    EXPECT_FALSE(f.PunishChangeDirection());
    EXPECT_FALSE(f.TieBreaker());
    EXPECT_TRUE(f.Stopped());
    const std::vector<std::array<int8_t, 2>> rect8{{0, -1}, {1, 0}, {0, 1},  {-1, 0},
                                                   {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    const auto table = f.Direction();
    const std::vector<std::array<int8_t, 2>> got(table.begin(), table.end());
    EXPECT_EQ(got, rect8);
    EXPECT_EQ(f.GetDirection(2, 3).data(), AStar::Help::Rect8.data());
    f.CompletedTime(1.5);
    ASSERT_NE(f.FindPath({0, 0}, {3, 3}), nullptr);
    EXPECT_EQ(f.CompletedTime(), 1.5);  // a stored number only
    EXPECT_TRUE(f.Stopped());
}

TEST(PathFinderFast, RefusesNullGridsAndSidesThatAreNoPowerOfTwo) {
    auto message = [](auto make) -> std::string {
        try {
            make();
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        return "no exception";
    };
    EXPECT_EQ(message([] { PathFinderFast f(nullptr); }), "Grid cannot be null");
    const std::string sides = "Invalid Grid, size in X and Y must be power of 2";
    for (auto [w, h] : {std::pair{6, 8}, {8, 6}, {0, 8}, {8, 0}, {-8, 8}, {3, 3}}) {
        TestGrid g(std::max(w, 1), std::max(h, 1));
        struct Sized final : AStar::IPathData {
            int32_t w, h;
            int32_t x() const override { return w; }
            int32_t y() const override { return h; }
            uint8_t operator()(int32_t, int32_t) const override { return 1; }
        } sized;
        sized.w = w;
        sized.h = h;
        EXPECT_EQ(message([&] { PathFinderFast f(&sized); }), sides) << w << " x " << h;
    }
    // Reset refuses as the constructor does and keeps the finder usable.
    TestGrid good(4, 4);
    PathFinderFast f(&good);
    EXPECT_EQ(message([&] { f.Reset(nullptr); }), "Grid cannot be null");
    ASSERT_NE(f.FindPath({0, 0}, {3, 3}), nullptr);
}

// ---- hand-traced routes ---------------------------------------------------------

struct TracedCase {
    const char* name;
    std::vector<std::string> rows;
    Point2D start, end;
    Route route;  // end first
};

TEST(PathFinderFast, HandTracedRoutes) {
    const TracedCase cases[] = {
        {"open 4x4, corner to corner",
         {"....", "....", "....", "...."},
         {0, 0},
         {3, 3},
         {{3, 3}, {2, 2}, {1, 1}, {0, 0}}},
        // Through the only gap at (4, 3).
        {"8x8 wall with one gap",
         {"....#...", "....#...", "....#...", "........", "....#...", "....#...", "....#...", "....#..."},
         {2, 1},
         {6, 1},
         {{6, 1}, {5, 2}, {4, 3}, {3, 2}, {2, 1}}},
        // (1, 0) and (0, 1) both give F 7; (1, 0) is pushed first and an equal
        // key never rises above it, so the route keeps to the top.
        {"two equal routes round a block",
         {"....", ".#..", "....", "...."},
         {0, 0},
         {2, 2},
         {{2, 2}, {2, 1}, {1, 0}, {0, 0}}},
        // The cell of cost 5 on the straight line is passed over diagonally.
        {"weighted cell with a cheaper way round",
         {"....", ".5..", "....", "...."},
         {0, 1},
         {2, 1},
         {{2, 1}, {1, 0}, {0, 1}}},
        // Only the entered cell is tested: the diagonal between two blocked
        // cells is taken.
        {"diagonal between two blocked cells",
         {".#..", "#...", "....", "...."},
         {0, 0},
         {1, 1},
         {{1, 1}, {0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestGrid grid(c.rows);
        PathFinderFast f(&grid);
        const auto* route = f.FindPath(c.start, c.end);
        ExpectRoute(route, grid, c.start, c.end, f);
        EXPECT_EQ(Cells(route), c.route);
    }
}

TEST(PathFinderFast, RouteNodesCarryTheRecordsCosts) {
    TestGrid grid(4, 4);
    PathFinderFast f(&grid);
    const auto* route = f.FindPath({0, 0}, {3, 3});
    ASSERT_NE(route, nullptr);
    // (F, G) of each record: the start keeps F = the estimate; H is always 0.
    const std::vector<std::pair<int32_t, int32_t>> fg{{3, 3}, {6, 2}, {9, 1}, {2, 0}};
    ASSERT_EQ(route->size(), fg.size());
    for (size_t i = 0; i < fg.size(); ++i) {
        EXPECT_EQ((*route)[i].F, fg[i].first) << i;
        EXPECT_EQ((*route)[i].G, fg[i].second) << i;
        EXPECT_EQ((*route)[i].H, 0) << i;
    }
    EXPECT_EQ((*route)[0].ToString(), "3,3");
    EXPECT_EQ(Point2D(3, -1).ToString(), "(3, -1)");
    EXPECT_EQ(AStar::Point3D(1, 2, 3).ToString(), "(1, 2, 3)");
}

// ---- edge cases -------------------------------------------------------------------

TEST(PathFinderFast, StartEqualToEndGivesOneNode) {
    TestGrid grid(8, 8);
    PathFinderFast f(&grid);
    const auto* route = f.FindPath({5, 2}, {5, 2});
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(route->size(), 1u);
    EXPECT_EQ((*route)[0], (AStar::PathFinderNode{2, 0, 0, 5, 2, 5, 2}));
    EXPECT_EQ(f.closeNodeCounter(), 0);
}

TEST(PathFinderFast, BlockedOrUnreachableEndsGiveNull) {
    TestGrid blocked({"....", "....", "...#", "...."});
    PathFinderFast f(&blocked);
    EXPECT_EQ(f.FindPath({0, 0}, {3, 2}), nullptr);
    // Walled in: every reachable cell is expanded once, then null.
    TestGrid walled({"..#.", "..#.", "###.", "...."});
    PathFinderFast g(&walled);
    EXPECT_EQ(g.FindPath({0, 0}, {3, 3}), nullptr);
    EXPECT_EQ(g.closeNodeCounter(), 4);
    EXPECT_TRUE(g.Stopped());
}

TEST(PathFinderFast, WithLimitZeroOnlyASecondPoppedEndSucceeds) {
    TestGrid grid(8, 8);
    PathFinderFast f(&grid);
    f.SearchLimit(0);
    ExpectRoute(f.FindPath({0, 0}, {1, 1}), grid, {0, 0}, {1, 1}, f);
    ExpectRoute(f.FindPath({4, 4}, {4, 3}), grid, {4, 4}, {4, 3}, f);
    EXPECT_EQ(f.FindPath({0, 0}, {2, 2}), nullptr);
    EXPECT_EQ(f.closeNodeCounter(), 1);  // only the start was expanded
    // The end test comes before the limit test: start = end still succeeds.
    ASSERT_NE(f.FindPath({3, 3}, {3, 3}), nullptr);
}

TEST(PathFinderFast, Side16NeverReachesTheDefaultLimit) {
    // A closed room: the search expands every cell it reaches and gives up.
    TestGrid grid(16, 16);
    for (int32_t i = 0; i < 16; ++i) grid.Set(10, i, 0);
    PathFinderFast f(&grid);
    EXPECT_EQ(f.FindPath({0, 0}, {15, 15}), nullptr);
    EXPECT_EQ(f.closeNodeCounter(), 10 * 16);
    // A lower limit ends the search at the first pop past it.
    f.SearchLimit(100);
    EXPECT_EQ(f.FindPath({0, 0}, {15, 15}), nullptr);
    EXPECT_EQ(f.closeNodeCounter(), 101);
}

TEST(PathFinderFast, DiagonalShortCutGivesTheRoutesOfManhattan) {
    TestGrid grid(32, 32);
    std::mt19937 rng(7);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            if (rng() % 100 < 25) grid.Set(x, y, 0);
    PathFinderFast manhattan(&grid), diagonal(&grid);
    diagonal.Formula(HeuristicFormula::DiagonalShortCut);
    for (int i = 0; i < 100; ++i) {
        const Point2D s(int32_t(rng() % 32), int32_t(rng() % 32)),
            e(int32_t(rng() % 32), int32_t(rng() % 32));
        const auto* a = manhattan.FindPath(s, e);
        const auto* b = diagonal.FindPath(s, e);
        ASSERT_EQ(a == nullptr, b == nullptr);
        if (a) {
            EXPECT_EQ(*a, *b);
        }
    }
}

// A serpentine corridor: walls on every odd row, open at alternate ends.
void Serpentine(TestGrid& grid) {
    const int32_t side = grid.x();
    for (int32_t y = 1; y < side; y += 2)
        for (int32_t x = 0; x < side; ++x)
            if (x != ((y / 2) % 2 == 0 ? side - 1 : 0)) grid.Set(x, y, 0);
}

TEST(PathFinderFast, LongMazeRouteNeedsARaisedLimit) {
    TestGrid grid(256, 256);
    Serpentine(grid);
    PathFinderFast f(&grid);
    const Point2D start(0, 0), end(0, 254);
    EXPECT_EQ(f.FindPath(start, end), nullptr);
    EXPECT_EQ(f.closeNodeCounter(), 20001);
    f.SearchLimit(256 * 256);
    const auto* route = f.FindPath(start, end);
    ExpectRoute(route, grid, start, end, f);
    EXPECT_GT(f.closeNodeCounter(), 20000);
    EXPECT_GT(route->size(), 30000u);
}

// ---- heuristics ---------------------------------------------------------------------

TEST(PathFinderFast, SixFormulasOverATableOfDistances) {
    using F = HeuristicFormula;
    struct Row {
        int32_t dx, dy;
        int32_t manhattan, maxdxdy, diagonal, euclidean, noSqr, custom1;
    };
    // e = 2. Custom1: o = |dx - dy|, d = ((dx + dy) - o) / 2, e * (d + o + dx + dy).
    const Row rows[] = {
        {0, 0, 0, 0, 0, 0, 0, 0},        {1, 0, 2, 2, 2, 2, 2, 4},         {0, 1, 2, 2, 2, 2, 2, 4},
        {1, 1, 4, 2, 4, 2, 4, 6},        {3, 4, 14, 8, 14, 10, 50, 22},    {2, 5, 14, 10, 14, 10, 58, 24},
        {7, 7, 28, 14, 28, 19, 196, 42}, {10, 3, 26, 20, 26, 20, 218, 46},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.dx) + "," + std::to_string(r.dy));
        EXPECT_EQ(AStar::detail::Heuristic(F::Manhattan, 2, r.dx, r.dy), r.manhattan);
        EXPECT_EQ(AStar::detail::Heuristic(F::MaxDXDY, 2, r.dx, r.dy), r.maxdxdy);
        EXPECT_EQ(AStar::detail::Heuristic(F::DiagonalShortCut, 2, r.dx, r.dy), r.diagonal);
        EXPECT_EQ(AStar::detail::Heuristic(F::Euclidean, 2, r.dx, r.dy), r.euclidean);
        EXPECT_EQ(AStar::detail::Heuristic(F::EuclideanNoSQR, 2, r.dx, r.dy), r.noSqr);
        EXPECT_EQ(AStar::detail::Heuristic(F::Custom1, 2, r.dx, r.dy), r.custom1);
        // Values outside the six act as Manhattan.
        EXPECT_EQ(AStar::detail::Heuristic(static_cast<F>(9), 2, r.dx, r.dy), r.manhattan);
        EXPECT_EQ(AStar::detail::Heuristic(static_cast<F>(0), 2, r.dx, r.dy), r.manhattan);
    }
    // Euclidean truncates: 3 * sqrt(2) = 4.24.
    EXPECT_EQ(AStar::detail::Heuristic(F::Euclidean, 3, 1, 1), 4);
}

TEST(PathFinderFast, EveryFormulaAndTheTieBreakerFindValidRoutes) {
    TestGrid grid(32, 32);
    std::mt19937 rng(5);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            if (rng() % 100 < 20) grid.Set(x, y, uint8_t(rng() % 3 == 0 ? 0 : 1 + rng() % 4));
    const std::pair<Point2D, Point2D> pairs[] = {{{0, 0}, {31, 31}}, {{31, 2}, {3, 29}}, {{16, 0}, {16, 31}}};
    for (int formula = 0; formula <= 7; ++formula)
        for (bool tie : {false, true}) {
            SCOPED_TRACE("formula " + std::to_string(formula) + (tie ? " with tie breaker" : ""));
            PathFinderFast f(&grid);
            f.Formula(static_cast<HeuristicFormula>(formula));
            f.TieBreaker(tie);
            for (const auto& [s, e] : pairs) {
                grid.Set(s.X, s.Y, 1);
                grid.Set(e.X, e.Y, 1);
                ExpectRoute(f.FindPath(s, e), grid, s, e, f);
            }
        }
}

TEST(PathFinderFast, CostsArrayGivesTheRoutesOfTheIndexer) {
    TestGrid grid(64, 32);
    std::mt19937 rng(3);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 64; ++x)
            if (rng() % 100 < 30) grid.Set(x, y, uint8_t(rng() % 2 == 0 ? 0 : 1 + rng() % 9));
    PathFinderFast byIndexer(&grid), byArray(&grid);
    for (int i = 0; i < 200; ++i) {
        const Point2D s(int32_t(rng() % 64), int32_t(rng() % 32)),
            e(int32_t(rng() % 64), int32_t(rng() % 32));
        grid.exposeCells = false;
        const auto* a = byIndexer.FindPath(s, e);
        grid.exposeCells = true;
        const long reads = grid.reads.load();
        const auto* b = byArray.FindPath(s, e);
        EXPECT_EQ(grid.reads.load(), reads);  // the indexer is not asked
        ASSERT_EQ(a == nullptr, b == nullptr) << i;
        if (a) {
            ASSERT_EQ(*a, *b) << i;
        }
    }
}

TEST(PathFinderFast, TieBreakerMovesHOnlyOnceTheCrossProductReaches1000) {
    // Cross product of (cell - end) and (start - end), a thousandth of it.
    EXPECT_EQ(AStar::detail::TieBreak(10, 5, 0, 0, 0, 10, 10), 10);    // |(-5)(-10) - (-10)(-10)| = 50
    EXPECT_EQ(AStar::detail::TieBreak(10, 0, 100, 0, 0, 100, 0), 20);  // |(-100)(0) - (-100)(100)| = 10000
    EXPECT_EQ(AStar::detail::TieBreak(10, 0, 99, 0, 0, 100, 0), 19);   // 9900
    EXPECT_EQ(AStar::detail::TieBreak(7, 50, 50, 0, 0, 100, 100), 7);  // on the line: 0
    // Through the finder it still finds a valid route.
    TestGrid grid(16, 16);
    PathFinderFast f(&grid);
    f.TieBreaker(true);
    ExpectRoute(f.FindPath({0, 0}, {15, 9}), grid, {0, 0}, {15, 9}, f);
}

TEST(PathFinderFast, PunishChangeDirectionDoesNotChangeTheRoute) {
    TestGrid grid(
        {"........", "..##....", "....#...", ".#......", "...#.#..", "........", "..#.....", "........"});
    PathFinderFast plain(&grid), punished(&grid);
    punished.PunishChangeDirection(true);
    for (auto [s, e] : {std::pair{Point2D(0, 0), Point2D(7, 7)}, {Point2D(7, 0), Point2D(0, 6)}}) {
        const auto* a = plain.FindPath(s, e);
        const auto* b = punished.FindPath(s, e);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(*a, *b);
    }
}

// ---- direction source: hexagon cells ------------------------------------------------

// Pointy-top hexagon neighbours, by the parity of the row: even rows, odd rows.
constexpr std::array<std::array<int8_t, 2>, 6> kHexEven{
    {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 0}}};
constexpr std::array<std::array<int8_t, 2>, 6> kHexOdd{{{1, -1}, {0, -1}, {-1, 0}, {0, 1}, {1, 1}, {1, 0}}};

TEST(PathFinderFast, HexagonDirectionsThroughGetDirection) {
    TestGrid grid(8, 8);
    PathFinderFast f(&grid);
    std::vector<Point2D> asked;
    f.getDirection = [&](int32_t x, int32_t y) -> AStar::DirectionTable {
        asked.push_back({x, y});
        return y % 2 == 0 ? AStar::DirectionTable(kHexEven) : AStar::DirectionTable(kHexOdd);
    };
    EXPECT_EQ(f.GetDirection(1, 3).data(), kHexOdd.data());
    asked.clear();
    // Two equal routes, through (2, 3) and through (3, 2): (2, 3) is pushed
    // first with the same F, so it comes first.
    const auto* route = f.FindPath({2, 2}, {3, 3});
    EXPECT_EQ(asked, (std::vector<Point2D>{{2, 2}, {2, 3}}));  // asked at each expanded cell
    ExpectRoute(route, grid, {2, 2}, {3, 3}, f);
    EXPECT_EQ(Cells(route), (Route{{3, 3}, {2, 3}, {2, 2}}));
    // Along the edge the offsets that leave the grid are passed over.
    ExpectRoute(f.FindPath({0, 7}, {7, 0}), grid, {0, 7}, {7, 0}, f);
    ExpectRoute(f.FindPath({7, 1}, {0, 6}), grid, {7, 1}, {0, 6}, f);
}

TEST(PathFinderFast, StopFromInsideASearchEndsItWithNoResult) {
    TestGrid grid(16, 16);
    PathFinderFast f(&grid);
    int calls = 0;
    f.getDirection = [&](int32_t, int32_t) -> AStar::DirectionTable {
        if (++calls == 3) f.FindPathStop();
        EXPECT_FALSE(f.Stopped());
        return AStar::Help::Rect8;
    };
    EXPECT_EQ(f.FindPath({0, 0}, {15, 15}), nullptr);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(f.Stopped());
    f.getDirection = nullptr;
    EXPECT_NE(f.FindPath({0, 0}, {15, 15}), nullptr);  // the next search starts afresh
}

TEST(PathFinderFast, CallsFromInsideItsOwnSearchAreRefused) {
    TestGrid grid(16, 16), other(8, 8);
    PathFinderFast f(&grid);
    testsupport::LogCapture log;
    bool inner = true;
    f.getDirection = [&](int32_t, int32_t) -> AStar::DirectionTable {
        if (inner) {
            inner = false;
            EXPECT_EQ(f.FindPath({0, 0}, {1, 1}), nullptr);  // would wait for ever on the finder's lock
            f.Reset(&other);                                 // refused: the grid is kept
        }
        return AStar::Help::Rect8;
    };
    ExpectRoute(f.FindPath({0, 0}, {15, 15}), grid, {0, 0}, {15, 15}, f);
    EXPECT_EQ(log.Errors("called from inside its own search"), 2u);
}

TEST(PathFinderFast, AThrowingDirectionSourceEndsTheSearchWithNoResult) {
    TestGrid grid(16, 16);
    PathFinderFast f(&grid);
    testsupport::LogCapture log;
    int calls = 0;
    f.getDirection = [&](int32_t, int32_t) -> AStar::DirectionTable {
        if (++calls == 4) throw std::runtime_error("layout gone");
        return AStar::Help::Rect8;
    };
    EXPECT_EQ(f.FindPath({0, 0}, {15, 15}), nullptr);
    EXPECT_TRUE(f.Stopped());
    EXPECT_TRUE(log.Contains("layout gone"));
    ExpectRoute(f.FindPath({0, 0}, {15, 15}), grid, {0, 0}, {15, 15}, f);
}

// ---- mends ----------------------------------------------------------------------------

TEST(PathFinderFast, SeededSearchesFindTheRecordedRoutes) {
    // Recorded from the finder whose open list read each key from the record
    // array: the stored keys and the rest of the inner loop's layout must
    // find the same routes and expand the same cells.
    EXPECT_EQ(astartest::RouteDigest<PathFinderFast>(), 16082967970686181737ull);
}

void ExpectSameAsFresh(PathFinderFast& reused, const TestGrid& grid, Point2D s, Point2D e, int i) {
    PathFinderFast fresh(&grid);
    const auto* a = reused.FindPath(s, e);
    const auto* b = fresh.FindPath(s, e);
    ASSERT_EQ(a == nullptr, b == nullptr) << "search " << i;
    if (a) {
        ASSERT_EQ(*a, *b) << "search " << i;
    }
    ASSERT_EQ(reused.closeNodeCounter(), fresh.closeNodeCounter()) << "search " << i;
}

TEST(PathFinderFast, ManySearchesOnOneFinderEqualAFreshFinders) {
    // 300 searches take the status values past their byte range twice; a
    // record of an earlier search must never count as open or closed.
    TestGrid grid(32, 32);
    std::mt19937 rng(11);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            if (rng() % 100 < 30) grid.Set(x, y, 0);
    PathFinderFast reused(&grid);
    for (int i = 0; i < 300; ++i) {
        const Point2D s(int32_t(rng() % 32), int32_t(rng() % 32)),
            e(int32_t(rng() % 32), int32_t(rng() % 32));
        ExpectSameAsFresh(reused, grid, s, e, i);
    }
    // Wide searches 128 apart with one-cell searches between them: the
    // records of the first are exactly as old as the byte values' period.
    TestGrid open(32, 32);
    PathFinderFast finder(&open);
    const std::pair<Point2D, Point2D> wide[] = {{{0, 0}, {31, 31}}, {{31, 0}, {0, 31}}, {{0, 31}, {31, 0}}};
    for (int i = 0; i < 300; ++i) {
        if (i % 128 == 0)
            ExpectSameAsFresh(finder, open, wide[i / 128].first, wide[i / 128].second, i);
        else
            ExpectSameAsFresh(finder, open, {16, 16}, {16, 16}, i);
    }
}

TEST(PathFinderFast, WideAndTallGridsKeepTheirRowsApart) {
    for (auto [w, h] : {std::pair{64, 16}, {16, 64}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        TestGrid grid(w, h);
        // A wall across the middle column with one gap near the bottom.
        for (int32_t y = 0; y < h; ++y)
            if (y != h - 2) grid.Set(w / 2, y, 0);
        PathFinderFast f(&grid);
        const Point2D s(0, 0), e(w - 1, 0);
        const auto* route = f.FindPath(s, e);
        ExpectRoute(route, grid, s, e, f);
        bool gap = false;
        for (const auto& n : *route) gap |= n.X == w / 2 && n.Y == h - 2;
        EXPECT_TRUE(gap);
        // Every cell of the grid is a separate record: a blocked far corner
        // stays blocked, an open one is reached.
        grid.Set(w - 1, h - 1, 0);
        EXPECT_EQ(f.FindPath(s, {w - 1, h - 1}), nullptr);
        ExpectRoute(f.FindPath(s, {w - 2, h - 1}), grid, s, {w - 2, h - 1}, f);
    }
}

TEST(PathFinderFast, EndsOutsideTheGridGiveNullAndOneErrorLine) {
    TestGrid grid(8, 8);
    PathFinderFast f(&grid);
    const std::pair<Point2D, Point2D> cases[] = {
        {{-1, 0}, {3, 3}}, {{0, 8}, {3, 3}}, {{3, 3}, {8, 0}}, {{3, 3}, {0, -1}}, {{70000, 2}, {1, 1}},
    };
    for (const auto& [s, e] : cases) {
        testsupport::LogCapture log;
        EXPECT_EQ(f.FindPath(s, e), nullptr) << s.ToString() << " -> " << e.ToString();
        EXPECT_EQ(log.count(), 1u);
        EXPECT_EQ(log.Errors("leaves the 8 x 8 grid"), 1u);
        EXPECT_TRUE(f.Stopped());
    }
    ASSERT_NE(f.FindPath({0, 0}, {7, 7}), nullptr);
}

TEST(PathFinderFast, SmallerGridAfterResetKeepsItsRecordsAndFindsFreshRoutes) {
    TestGrid big(32, 32), small({"....", ".##.", "....", "...."});
    PathFinderFast f(&big);
    ASSERT_NE(f.FindPath({0, 0}, {31, 31}), nullptr);
    f.Reset(&small);
    const auto* route = f.FindPath({0, 1}, {3, 1});
    ExpectRoute(route, small, {0, 1}, {3, 1}, f);
    PathFinderFast fresh(&small);
    EXPECT_EQ(*route, *fresh.FindPath({0, 1}, {3, 1}));
}

}  // namespace
