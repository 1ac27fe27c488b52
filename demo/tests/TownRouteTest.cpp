// The town's route search and the walker's facing: routes step between side
// neighbours around walls and buildings, and a search that cannot reach its
// end (walled in, or past its limit) answers no route, which the town turns
// into its straight fallback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "demo/modules/Logic/TownRoute.h"
#include "grids/diamond/DiamondInfo.h"
#include "pathfinding/AStartFindTask.h"

namespace {

using engine::Vector2Int;
using TQ::TownCell;

// A town drawn as rows of text, the top row first: '#' wall, 'B'
// building, '=' road, anything else ground.
TQ::TownCells Draw(const std::vector<std::string>& rows) {
    TQ::TownCells cells;
    const int h = int(rows.size()), w = int(rows.front().size());
    cells.Resize(w, h);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            const char c = rows[size_t(r)][size_t(x)];
            const int y = h - 1 - r;
            if (c == '#') cells.Mark(x, y, TownCell::Wall);
            if (c == 'B') cells.Mark(x, y, TownCell::Building);
            if (c == '=') cells.Mark(x, y, TownCell::Road);
        }
    return cells;
}

TEST(TownRoute, RoutesStepBetweenSideNeighboursAroundWhatStands) {
    // A wall ring with a gate at the bottom, a building inside.
    const TQ::TownCells town = Draw({
        "..........",
        ".########.",
        ".#......#.",
        ".#..BB..#.",
        ".#..BB..#.",
        ".#......#.",
        ".###=####.",
        "....=.....",
    });
    struct Case {
        const char* what;
        Vector2Int from, to;
        size_t shortest;  // cells, ends included
    };
    const Case cases[] = {
        {"through the gate to behind the building", {4, 0}, {5, 5}, 9},
        {"round the ring outside", {0, 0}, {9, 7}, 17},
        {"along the road", {4, 0}, {4, 1}, 2},
        {"to itself", {2, 2}, {2, 2}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Vector2Int> route = TQ::FindTownRoute(town, c.from, c.to, 1000);
        ASSERT_EQ(route.size(), c.shortest);
        EXPECT_EQ(route.front(), c.from);
        EXPECT_EQ(route.back(), c.to);
        for (size_t i = 0; i < route.size(); ++i) {
            const TownCell k = town.At(route[i].x, route[i].y);
            EXPECT_TRUE(k == TownCell::Ground || k == TownCell::Road) << "step " << i;
            if (i) {
                EXPECT_EQ(std::abs(route[i].x - route[i - 1].x) + std::abs(route[i].y - route[i - 1].y), 1);
            }
        }
    }
}

TEST(TownRoute, NoRouteWhenWalledInPastTheLimitOrOffTheGrid) {
    const TQ::TownCells town = Draw({
        "........",
        ".####...",
        ".#..#...",
        ".####...",
        "........",
    });
    struct Case {
        const char* what;
        Vector2Int from, to;
        int limit;
    };
    const Case cases[] = {
        {"walled in", {0, 0}, {2, 2}, 1000},
        {"past the limit", {0, 0}, {7, 4}, 3},
        {"end off the grid", {0, 0}, {8, 0}, 1000},
        {"start off the grid", {-1, 0}, {0, 0}, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(TQ::FindTownRoute(town, c.from, c.to, c.limit).empty());
    }
    // The same far end within a sound limit.
    EXPECT_FALSE(TQ::FindTownRoute(town, {0, 0}, {7, 4}, 1000).empty());

    // What the walker is given: the straight way when there is no route.
    const TQ::TownWalk walledIn = TQ::RouteOrStraight(town, {0, 0}, {2, 2}, 1000);
    EXPECT_TRUE(walledIn.straight);
    EXPECT_EQ(walledIn.cells, (std::vector<Vector2Int>{{0, 0}, {2, 2}}));
    const TQ::TownWalk open = TQ::RouteOrStraight(town, {0, 0}, {7, 4}, 1000);
    EXPECT_FALSE(open.straight);
    EXPECT_EQ(open.cells.size(), 12u);
}

// The framework's search task over the town's walking layer, as the town's
// router asks it, its answer read back as town cells.
TQ::TownWalk AskTask(const TQ::TownCells& town, Vector2Int from, Vector2Int to) {
    BF::AStartFindTaskArgs args;
    args.walkGrid = TQ::TownWalkLayer(town);
    args.diamond = BF::DiamondInfo::Get(0);
    args.sourcePosition = {3, -2};
    const rt::Ref<BF::AStartFindTask> made = rt::New<BF::AStartFindTask>(args);
    BF::AStartFindTask& task = *made;
    std::vector<engine::Vector2> points;
    task.FindPath(points, task.ToWorldPos(from.x * 2, from.y * 2), task.ToWorldPos(to.x * 2, to.y * 2));
    std::vector<Vector2Int> walking;
    for (engine::Vector2 p : points) {
        Vector2Int c{-1, -1};
        if (!task.ToPathFindPoint(p, c)) c = {-1, -1};
        walking.push_back(c);
    }
    task.Release();
    return TQ::TownWalkOf(town, walking);
}

TEST(TownRoute, TheSearchTasksAnswerBecomesSideStepsOnOpenCells) {
    // The ring of the first test, a building in its inner corner, and a
    // walled-in pocket on the right (closed on the diagonals too).
    const TQ::TownCells town = Draw({
        "............",
        ".########...",
        ".#BB....####",
        ".#BB..BB##.#",
        ".#....BB####",
        ".#......#...",
        ".###=####...",
        "....=.......",
    });
    struct Case {
        const char* what;
        Vector2Int from, to;
    };
    const Case cases[] = {
        {"through the gate to behind the building", {4, 0}, {7, 5}},
        {"across the ring's inside, diagonally", {2, 2}, {7, 5}},
        {"round the ring outside", {0, 0}, {11, 7}},
        {"to itself", {4, 0}, {4, 0}},
        {"out of a wall the walker was put on", {3, 1}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TQ::TownWalk walk = AskTask(town, c.from, c.to);
        EXPECT_FALSE(walk.straight);
        ASSERT_FALSE(walk.cells.empty());
        EXPECT_EQ(walk.cells.front(), c.from);
        EXPECT_EQ(walk.cells.back(), c.to);
        for (size_t i = 1; i < walk.cells.size(); ++i) {
            const Vector2Int at = walk.cells[i];
            const TownCell k = town.At(at.x, at.y);
            EXPECT_TRUE(k == TownCell::Ground || k == TownCell::Road)
                << "step " << i << " " << at.x << "," << at.y;
            const Vector2Int before = walk.cells[i - 1];
            EXPECT_EQ(std::abs(at.x - before.x) + std::abs(at.y - before.y), 1) << "step " << i;
        }
    }
    // The pocket has no way in: the task's straight fallback, start to end.
    const TQ::TownWalk pocket = AskTask(town, {4, 0}, {10, 4});
    EXPECT_TRUE(pocket.straight);
    EXPECT_EQ(pocket.cells, (std::vector<Vector2Int>{{4, 0}, {10, 4}}));
    // An answer with a point off the grid is no route either.
    const TQ::TownWalk off = TQ::TownWalkOf(town, {{0, 0}, {-1, -1}});
    EXPECT_TRUE(off.straight);
}

TEST(TownRoute, FacingIsTheNearestEighthOfTheStep) {
    struct Case {
        float x, y;
        int facing;
    };
    const Case cases[] = {
        {1, 0, 0},   {1, 1, 1},  {0, 1, 2},  {-1, 1, 3}, {-1, 0, 4},
        {-1, -1, 5}, {0, -1, 6}, {1, -1, 7}, {0, 0, 0},  {0.89f, 0.45f, 1},  // a step along the grid's x axis
    };
    for (const Case& c : cases) EXPECT_EQ(TQ::FacingOf({c.x, c.y}), c.facing) << c.x << "," << c.y;
}

}  // namespace
