/*
 * Tests the grid search of ASStar on small maps drawn as text, whose routes can be worked out by
 * hand. Map() turns the drawing into cell data, InitAstar() loads it, and FindGridPath() gives the
 * steps without the start cell. Tests share no state, but within one test the same object is often
 * searched several times, so anything left from an earlier search shows up as a wrong route. The
 * last test checks the rules of a route step by step instead of comparing it with a fixed list.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "pathfinding/ASStar.h"

namespace engine {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// Vector2Int. A failed comparison of paths then prints cells such as (2, 1) instead of raw bytes.
inline void PrintTo(const Vector2Int& c, std::ostream* os) {
    *os << "(" << c.x << ", " << c.y << ")";
}
}  // namespace engine

namespace {

using BF::ASStar;
using engine::Vector2Int;
using Path = std::vector<Vector2Int>;

// Rows are y = 0, 1, ...: '.' walkable (byte 0), '#' blocked (byte 1), ' ' no cell.
ASStar::MapData Map(const std::vector<std::string>& rows) {
    ASStar::MapData data;
    // The place in the string is x and the row number is y: {".#.", "..."} gives (1, 0) the byte 1
    // and (1, 1) the byte 0. Rows may differ in length; a short one leaves its last cells absent.
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] != ' ') data[{int32_t(x), int32_t(y)}] = rows[y][x] == '.' ? 0 : 1;
    return data;
}

TEST(ASStar, HandTracedMaps) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        bool diagonal;
        Vector2Int start, end;
        Path path;  // first step first, start left out
    } cases[] = {
        {"a row of three", {"..."}, false, {0, 0}, {2, 0}, {{1, 0}, {2, 0}}},
        {"round a blocked cell", {".#.", "..."}, false, {0, 0}, {2, 0}, {{0, 1}, {1, 1}, {2, 1}, {2, 0}}},
        // Each diagonal past (1, 0) would cut its corner: the same way round.
        {"no corner cut round a blocked cell",
         {".#.", "..."},
         true,
         {0, 0},
         {2, 0},
         {{0, 1}, {1, 1}, {2, 1}, {2, 0}}},
        // (0, 1) and (1, 0) tie at F 2; the first in list order, (0, 1), is
        // expanded and reaches the end first.
        {"first of equal F in list order", {"...", "...", "..."}, false, {0, 0}, {1, 1}, {{0, 1}, {1, 1}}},
        {"diagonals", {"...", "...", "..."}, true, {0, 0}, {2, 2}, {{1, 1}, {2, 2}}},
        // (0, 0) and (0, 2) tie; (0, -1) steps are listed first, so via row 0.
        {"a missing cell is no way",
         {"...", ". .", "..."},
         false,
         {0, 1},
         {2, 1},
         {{0, 0}, {1, 0}, {2, 0}, {2, 1}}},
        {"negative cells", {"..."}, false, {2, 0}, {0, 0}, {{1, 0}, {0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASStar a;
        a.DirOfWalk8 = c.diagonal;
        a.InitAstar(Map(c.rows));
        EXPECT_EQ(a.FindGridPath(c.start, c.end), c.path);
        // The parents are cleared for the next search.
        for (const auto& [cell, p] : a.PointMap) EXPECT_EQ(p->Parent(), nullptr);
        // The same search on the used object has to give the same route, so the lists of the first
        // search must not leak into the second either.
        EXPECT_EQ(a.FindGridPath(c.start, c.end), c.path);
    }
}

TEST(ASStar, DiagonalNeedsBothSideCells) {
    ASStar a;
    a.DirOfWalk8 = true;
    // The diagonal from (0, 0) to (1, 1) has (1, 0) and (0, 1) at its sides. With one of them
    // absent only (1, 0) is offered, and the route takes two straight steps instead of one.
    ASStar::MapData data{{{0, 0}, 0}, {{1, 1}, 0}, {{1, 0}, 0}};  // (0, 1) absent
    a.InitAstar(data);
    const auto around = a.GetSurroundPoints(a.GetPoint({0, 0}));
    ASSERT_EQ(around.size(), 1u);
    EXPECT_EQ(around[0], a.GetPoint({1, 0}));
    EXPECT_EQ(a.FindGridPath({0, 0}, {1, 1}), (Path{{1, 0}, {1, 1}}));
    // With (0, 1) present and walkable the diagonal is offered, after the
    // straight cells: down, up, left, right, then the diagonals.
    data[{0, 1}] = 0;
    a.InitAstar(data);
    const auto all = a.GetSurroundPoints(a.GetPoint({0, 0}));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], a.GetPoint({0, 1}));
    EXPECT_EQ(all[1], a.GetPoint({1, 0}));
    EXPECT_EQ(all[2], a.GetPoint({1, 1}));
    EXPECT_EQ(a.FindGridPath({0, 0}, {1, 1}), (Path{{1, 1}}));
    // Blocked, not only absent, also keeps the corner.
    a.SetWalkType({0, 1}, 1);
    // Three neighbours shrink to one: (0, 1) is itself blocked now, and the diagonal to (1, 1)
    // loses one of its sides.
    EXPECT_EQ(a.GetSurroundPoints(a.GetPoint({0, 0})).size(), 1u);
}

TEST(ASStar, StartEqualToEndGivesAnEmptyListAfterExpandingAllItReaches) {
    ASStar a;
    a.InitAstar(Map({"...#", ".#..", "...."}));
    EXPECT_TRUE(a.FindGridPath({0, 0}, {0, 0}).empty());
    // Twelve cells less the blocked (3, 0) and (1, 1) leave ten, all joined to the start. The
    // lists keep their contents after the search, which is why they can be read here.
    EXPECT_EQ(a.closeList.size(), 10u);  // every walkable cell
    EXPECT_TRUE(a.openList.empty());
}

TEST(ASStar, NoRouteGivesAnEmptyList) {
    ASStar a;
    // Column 2 is blocked in all three rows, so x 0..1 and x 3..4 are separate areas.
    a.InitAstar(Map({"..#..", "..#..", "..#.."}));
    struct Case {
        const char* name;
        Vector2Int start, end;
    } cases[] = {
        {"walled off", {0, 0}, {4, 2}},
        {"blocked end", {0, 0}, {2, 1}},
        {"absent end", {0, 0}, {9, 9}},
        {"absent start", {-5, 0}, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(a.FindGridPath(c.start, c.end).empty());
    }
    // A search that found nothing leaves no parents for the next.
    EXPECT_EQ(a.FindGridPath({0, 0}, {1, 2}), (Path{{0, 1}, {0, 2}, {1, 2}}));
}

TEST(ASStar, MapEditing) {
    ASStar a;
    a.InitAstar(Map({"..", ".#"}));
    EXPECT_TRUE(a.CanWalkble({0, 0}));
    EXPECT_FALSE(a.CanWalkble({1, 1}));
    EXPECT_FALSE(a.CanWalkble({5, 5}));
    EXPECT_EQ(a.GetPoint({5, 5}), nullptr);
    ASSERT_NE(a.GetPoint({1, 0}), nullptr);
    EXPECT_EQ(a.GetPoint({1, 0})->X, 1);
    a.SetWalkType({1, 1}, 0);
    EXPECT_TRUE(a.CanWalkble({1, 1}));
    // 7 blocks just as 1 does; 0 is the walkable byte.
    a.SetWalkType({1, 1}, 7);
    EXPECT_FALSE(a.CanWalkble({1, 1}));
    a.SetWalkType({9, 9}, 0);  // not in the map: nothing
    EXPECT_FALSE(a.CanWalkble({9, 9}));
    // This empties the map itself, so the next search has no start point and gives an empty list
    // until InitAstar() loads cells again.
    a.ResetLinks();
    EXPECT_TRUE(a.PointMap.empty());
    EXPECT_TRUE(a.FindGridPath({0, 0}, {1, 0}).empty());
    a.InitAstar(Map({"...."}));
    EXPECT_EQ(a.FindGridPath({0, 0}, {3, 0}).size(), 3u);
}

TEST(ASStar, RoutesOnALargerMapAreStepsBetweenWalkableNeighbours) {
    // A spiral one cell wide, from (0, 9) inward to (4, 4): 9 + 9 + 8 + 7 + 6 + 5 + 4 + 3 + 2 = 53
    // straight steps. At each bend the inner cell is blocked, so no diagonal can shorten it.
    const std::vector<std::string> rows{
        "..........", ".########.", ".#......#.", ".#.####.#.", ".#.#..#.#.",
        ".#.#.##.#.", ".#.#....#.", ".#.######.", ".#........", ".#########",
    };
    for (bool diagonal : {false, true}) {
        SCOPED_TRACE(diagonal ? "8 directions" : "4 directions");
        ASStar a;
        a.DirOfWalk8 = diagonal;
        a.InitAstar(Map(rows));
        const Vector2Int start{0, 9}, end{4, 4};
        const Path path = a.FindGridPath(start, end);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.back(), end);
        // The path leaves the start out, so beginning here checks the first step as well.
        Vector2Int at = start;
        for (const auto& c : path) {
            EXPECT_TRUE(a.CanWalkble(c));
            const int32_t dx = std::abs(c.x - at.x), dy = std::abs(c.y - at.y);
            EXPECT_TRUE(dx + dy == 1 || (diagonal && dx == 1 && dy == 1));
            if (dx == 1 && dy == 1) {
                // The two cells beside a diagonal step mix the old and new coordinates: from (0,
                // 0) to (1, 1) they are (0, 1) and (1, 0).
                EXPECT_TRUE(a.CanWalkble({at.x, c.y}));
                EXPECT_TRUE(a.CanWalkble({c.x, at.y}));
            }
            at = c;
        }
    }
}

}  // namespace
