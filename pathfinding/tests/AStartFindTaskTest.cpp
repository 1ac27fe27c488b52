// The terrain search task: the route simplification, the three walkability
// layers, the retry without walls, the start square, the wait for fresh
// layers on a real worker thread, the queries, the smoothings; and the
// below-normal priority of the workers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "Watchdog.h"
#include "app/host/App.h"
#include "core/threads/MsgDispatcher.h"
#include "engine/objects/SceneObject.h"
#include "grids/diamond/DimaondGridData.h"
#include "grids/diamond/SceneDiamond.h"
#include "grids/diamond/ZoneObjects.h"
#include "pathfinding/AStartFindTask.h"
#include "pathfinding/ThreadPriority.h"
#include "runtime/Registry.h"
#include "runtime/ThreadNice.h"

namespace {

using AStar::PathFinderNode;
using BF::AStartFindTask;
using BF::SimpleSmoothModifier;
using engine::Vector2;
using engine::Vector2Int;
using namespace std::chrono_literals;

using Points = std::vector<Vector2>;

// A task over its own w x h walking layer (all walkable, half cells).
struct Terrain {
    rt::Ref<BF::DimaondGridData::Grid> walk;
    rt::Ref<AStartFindTask> task;

    Terrain(int w, int h) {
        walk = rt::New<BF::DimaondGridData::Grid>(w, h);
        walk->multiple = 2;
        walk->SetAllTrue();
        BF::AStartFindTaskArgs args;
        args.walkGrid = walk;
        args.diamond = BF::DiamondInfo::Get(0);
        args.sourcePosition = {3.5f, -2.0f};
        task = rt::New<AStartFindTask>(args);
    }
    ~Terrain() { task->Release(); }
    Vector2 At(int x, int y) const { return task->ToWorldPos(x, y); }
    Vector2Int Cell(Vector2 p) const {
        Vector2Int c;
        EXPECT_TRUE(task->ToPathFindPoint(p, c)) << p.x << "," << p.y;
        return c;
    }
    Points Find(Vector2 a, Vector2 b) {
        Points out;
        task->FindPath(out, a, b);
        return out;
    }
    // Walls cover the 2 x 2 walking cells of each wall cell.
    void Wall(int wx, int wy) { task->wallGrid->Set(wx, wy, true); }
};

std::vector<PathFinderNode> Nodes(std::initializer_list<std::pair<int, int>> cells) {
    std::vector<PathFinderNode> v;
    for (auto [x, y] : cells) {
        PathFinderNode n{};
        n.X = x;
        n.Y = y;
        v.push_back(n);
    }
    return v;
}

std::vector<std::pair<int, int>> Cells(const std::vector<PathFinderNode>& v) {
    std::vector<std::pair<int, int>> out;
    for (const auto& n : v) out.emplace_back(n.X, n.Y);
    return out;
}

// ---- simplification

TEST(AStartFindTaskModify, KeepsCornersAndTheCellAfterEachTurn) {
    using C = std::vector<std::pair<int, int>>;
    struct Case {
        const char* name;
        std::vector<PathFinderNode> nodes;  // end first, as the finder gives them
        C expected;
    };
    const Case cases[] = {
        {"one cell", Nodes({{4, 4}}), C{{4, 4}}},
        {"two cells reversed", Nodes({{5, 4}, {4, 4}}), C{{4, 4}, {5, 4}}},
        {"straight", Nodes({{3, 0}, {2, 0}, {1, 0}, {0, 0}}), C{{0, 0}, {3, 0}}},
        // A -> B -> C east, C -> D -> E north: A, C, D, E.
        {"one turn", Nodes({{2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0}}), C{{0, 0}, {2, 0}, {2, 1}, {2, 2}}},
        // Turns at C and at D, the cell after it: D twice in a row, then
        // the cell after the second turn, moved on to the end.
        {"two turns in a row", Nodes({{4, 1}, {3, 1}, {2, 1}, {2, 0}, {1, 0}, {0, 0}}),
         C{{0, 0}, {2, 0}, {2, 1}, {2, 1}, {3, 1}, {4, 1}}},
        // A turn onto the end: the end once.
        {"turn at the end", Nodes({{2, 1}, {2, 0}, {1, 0}, {0, 0}}), C{{0, 0}, {2, 0}, {2, 1}}},
    };
    for (const Case& c : cases) {
        std::vector<PathFinderNode> out = Nodes({{9, 9}});  // cleared first
        AStartFindTask::ModiftyNode(c.nodes, out);
        EXPECT_EQ(Cells(out), c.expected) << c.name;
    }
    EXPECT_EQ(AStartFindTask::DirType(Nodes({{1, 1}})[0], Nodes({{2, 0}})[0]), int16_t((1 << 8) | 0xFF));
}

// ---- searches

TEST(AStartFindTaskSearch, OneCellGivesTheEndAndEndsAreExact) {
    Terrain t(16, 16);
    const Vector2 a = t.At(3, 3), off{0.01f, 0.005f};
    EXPECT_EQ(t.Find(a, a + off), (Points{a + off}));

    // Around a block: the first and last points are the requested ones.
    t.walk->Set(5, 0, 1, 12, false);
    const Vector2 s = t.At(2, 2) + off, e = t.At(9, 3) - off;
    const Points p = t.Find(s, e);
    ASSERT_GT(p.size(), 2u);
    EXPECT_EQ(p.front(), s);
    EXPECT_EQ(p.back(), e);
    for (size_t i = 1; i + 1 < p.size(); ++i) {
        const Vector2Int c = t.Cell(p[i]);
        EXPECT_TRUE(t.walk->Get(c.x, c.y)) << c.x << "," << c.y;
    }
}

TEST(AStartFindTaskSearch, AnEndInAWallMovesItsCellButKeepsTheExactEnd) {
    Terrain t(16, 16);
    for (int wx = 4; wx <= 5; ++wx)
        for (int wy = 4; wy <= 5; ++wy) t.Wall(wx, wy);  // walking cells 8..11
    const Vector2 s = t.At(0, 0), e = t.At(10, 10);
    const Points p = t.Find(s, e);
    ASSERT_GE(p.size(), 3u);  // the straight diagonal would be [s, e]
    EXPECT_EQ(p.front(), s);
    EXPECT_EQ(p.back(), e);
    for (size_t i = 1; i + 1 < p.size(); ++i) {
        const Vector2Int c = t.Cell(p[i]);
        EXPECT_FALSE(t.task->wallGrid->Get(c.x >> 1, c.y >> 1)) << c.x << "," << c.y;
    }
}

TEST(AStartFindTaskSearch, ARouteBlockedOnlyByWallsIsFoundWithoutThem) {
    Terrain t(16, 16);
    for (int wy = 0; wy < 8; ++wy) t.Wall(4, wy);  // walking columns 8 and 9
    const Vector2 s = t.At(2, 2), e = t.At(14, 12);
    const Points through = t.Find(s, e);
    EXPECT_GT(through.size(), 2u) << "the search without walls found nothing";
    EXPECT_FALSE(t.task->isUseWall.load());

    // The same column blocked in the walking layer: no route either way.
    t.walk->Set(8, 0, 2, 16, false);
    EXPECT_EQ(t.Find(s, e), (Points{s, e}));
}

// Occupancy that stamps fixed cells whenever asked.
class FakeZone final : public BF::IZoneOccupancy {
public:
    std::vector<Vector2Int> cells;
    std::atomic<int> releases{0};
    bool isDirty() const override { return true; }
    bool RefreshGrid(BF::ByteArray& grid) override {
        grid.SetAllFalse();
        for (Vector2Int c : cells) grid.AddRef(c.x, c.y);
        return true;
    }
    void Release() override { ++releases; }
};

TEST(AStartFindTaskSearch, OccupancyInsideTheStartSquareDoesNotBlockOneCellFurtherDoes) {
    auto zone = rt::New<FakeZone>();
    BF::ZoneOccupancyFactory::create = [&](BF::IBuildParent*, AStartFindTask*) {
        return rt::Ref<BF::IZoneOccupancy>(zone);
    };
    Terrain t(16, 16);
    BF::ZoneOccupancyFactory::create = nullptr;
    // An L corridor: row 0 up to x = 7, then column 7 up to y = 10.
    t.walk->SetAllFalse();
    t.walk->Set(0, 0, 8, 1, true);
    t.walk->Set(7, 0, 1, 11, true);
    zone->cells = {{6, 0}};  // the one way on
    const Vector2 e = t.At(7, 10);

    const Vector2 inside = t.At(4, 0);  // (6, 0) is two cells away: in the square
    const Points p = t.Find(inside, e);
    EXPECT_TRUE(t.task->useModelGrid.load());
    EXPECT_GT(p.size(), 2u);
    EXPECT_EQ(p.back(), e);
    const AStartFindTask::RectInt src = t.task->currentSource();
    EXPECT_EQ(src.xMin, 2);
    EXPECT_EQ(src.xMax, 6);
    EXPECT_EQ(src.yMin, -2);
    EXPECT_EQ(src.yMax, 2);

    const Vector2 outside = t.At(3, 0);  // three cells away
    EXPECT_EQ(t.Find(outside, e), (Points{outside, e}));

    t.task->Release();
    EXPECT_EQ(zone->releases.load(), 1);
    t.task->Release();  // once only
    EXPECT_EQ(zone->releases.load(), 1);
    EXPECT_FALSE(t.task->zoneObjs());
    // Without the set the occupancy no longer counts.
    EXPECT_GT(t.Find(outside, e).size(), 2u);
    EXPECT_FALSE(t.task->useModelGrid.load());
}

TEST(AStartFindTaskSearch, TheSearchGridIsTheNextPowerOfTwo) {
    const std::pair<Vector2Int, int32_t> cases[] = {{{13, 9}, 16}, {{1, 1}, 1}, {{16, 3}, 16}, {{4, 17}, 32}};
    for (auto [counts, side] : cases) {
        Terrain t(counts.x, counts.y);
        EXPECT_EQ(t.task->maxSize, side) << counts.x << "x" << counts.y;
        EXPECT_EQ(t.task->x(), side);
        EXPECT_EQ(t.task->y(), side);
        EXPECT_EQ((*t.task)(counts.x, 0), 0);  // past the counts: blocked
    }
}

TEST(AStartFindTaskSearch, EndsOffTheGridGiveTheStraightPair) {
    Terrain t(8, 8);
    const Vector2 s = t.At(1, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (Vector2 e : {Vector2{1e30f, 1e30f}, Vector2{nan, 0}, t.At(1, 1) + Vector2{-100, -100}}) {
        const Points p = t.Find(s, e);
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0], s);
    }
}

// ---- queries

TEST(AStartFindTaskQuery, ToPathFindPointAndIsCanWalker) {
    Terrain t(8, 6);
    t.walk->Set(2, 3, false);
    t.Wall(0, 0);  // walls are not consulted by the queries
    Vector2Int c{7, 7};
    EXPECT_TRUE(t.task->ToPathFindPoint(t.At(5, 4), c));
    EXPECT_EQ(c, (Vector2Int{5, 4}));
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (Vector2 off :
         {t.At(8, 0), t.At(0, 6), t.At(-1, 0), Vector2{nan, nan}, Vector2{inf, 0}, Vector2{3e38f, -3e38f}}) {
        c = {7, 7};
        EXPECT_FALSE(t.task->ToPathFindPoint(off, c)) << off.x << "," << off.y;
        EXPECT_EQ(c, (Vector2Int{0, 0}));
        EXPECT_FALSE(t.task->isCanWalker(off));
    }
    EXPECT_TRUE(t.task->isCanWalker(t.At(0, 0)));
    EXPECT_FALSE(t.task->isCanWalker(t.At(2, 3)));
}

TEST(AStartFindTaskQuery, FindNearWalkPointScansFromTheCellOnTheGridOnly) {
    Terrain t(8, 8);
    t.walk->SetAllFalse();
    t.walk->Set(5, 2, true);
    const Vector2 nudge{0.02f, 0.01f};
    // A blocked cell: the centre of the nearest walkable one.
    EXPECT_EQ(t.task->FindNearWalkPoint(t.At(5, 5) + nudge), t.At(5, 2));
    // A walkable cell: its own centre.
    EXPECT_EQ(t.task->FindNearWalkPoint(t.At(5, 2) + nudge), t.At(5, 2));
    // Off the grid: unchanged.
    const Vector2 off = t.At(-3, 20);
    EXPECT_EQ(t.task->FindNearWalkPoint(off), off);
    // Nothing walkable: unchanged.
    t.walk->Set(5, 2, false);
    EXPECT_EQ(t.task->FindNearWalkPoint(t.At(1, 1) + nudge), t.At(1, 1) + nudge);
}

TEST(AStartFindTaskQuery, RandomWalkerDrawsACellAndMovesItToAWalkableOne) {
    Terrain t(10, 6);
    std::vector<std::pair<int32_t, int32_t>> asked;
    std::vector<int32_t> answers = {3, 4, 7, 1};
    t.task->SetRandom([&](int32_t lo, int32_t hi) {
        asked.emplace_back(lo, hi);
        const int32_t v = answers.front();
        answers.erase(answers.begin());
        return v;
    });
    EXPECT_EQ(t.task->RandomWalker(), t.At(3, 4));
    t.walk->Set(7, 1, false);
    const Vector2 moved = t.task->RandomWalker();
    EXPECT_NE(moved, t.At(7, 1));
    EXPECT_TRUE(t.task->isCanWalker(moved));
    EXPECT_EQ(asked, (std::vector<std::pair<int32_t, int32_t>>{{0, 10}, {0, 6}, {0, 10}, {0, 6}}));
}

// ---- smoothing

TEST(AStartFindTaskSmooth, EveryModeKeepsBothEnds) {
    const Points in = {{0, 0}, {3, 0}, {3, 2.2f}, {5, 4}};
    for (int32_t type : {0, 1, 2, 3, 4}) {
        Points out = {{-9, -9}};  // appended to
        SimpleSmoothModifier::Apply(type, in, out);
        ASSERT_GE(out.size(), in.size()) << type;
        EXPECT_EQ(out[1], in.front()) << type;
        EXPECT_EQ(out.back(), in.back()) << type;
        for (Vector2 p : out) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << type;
    }
    Points none;
    SimpleSmoothModifier::Apply(7, in, none);
    EXPECT_TRUE(none.empty());
    SimpleSmoothModifier::Apply(SimpleSmoothModifier::Simple, {{1, 1}}, none);
    EXPECT_EQ(none, (Points{{1, 1}}));

    // Simple: points every 0.5 before the relaxation, so 7.2 / 0.5 of them.
    Points simple;
    SimpleSmoothModifier::Apply(SimpleSmoothModifier::Simple, {{0, 0}, {4, 0}, {4, 3.2f}}, simple);
    EXPECT_EQ(simple.size(), 16u);
    // Bezier: four samples a segment and the last point.
    Points bezier;
    SimpleSmoothModifier::Apply(SimpleSmoothModifier::Bezier, in, bezier);
    EXPECT_EQ(bezier.size(), 3u * 4u + 1u);
}

TEST(AStartFindTaskSmooth, TheSelectedModeShapesSearchResults) {
    Terrain t(16, 16);
    t.walk->Set(5, 0, 1, 12, false);
    const Vector2 s = t.At(2, 2), e = t.At(9, 3);
    const size_t plain = t.Find(s, e).size();
    AStartFindTask::smoothType = SimpleSmoothModifier::Bezier;
    const Points curved = t.Find(s, e);
    AStartFindTask::smoothType = SimpleSmoothModifier::Null;
    EXPECT_EQ(curved.size(), (plain - 1) * 4 + 1);
    EXPECT_EQ(curved.front(), s);
    EXPECT_EQ(curved.back(), e);
}

// ---- the wait for fresh layers, with the scene grid and a worker thread

class AStartFindTaskScene : public enginetest::EngineTest {
protected:
    testsupport::LogCapture log;
    BF::App app;
    std::shared_ptr<BF::MsgDispatcher> main = std::make_shared<BF::MsgDispatcher>();
    BF::SceneDiamond* sd = nullptr;
    rt::Ref<AStartFindTask> task;

    void SetUp() override {
        rt::Registry::Instance().Framework();  // the start-up registration fills the slot
        ASSERT_TRUE(BF::AStartFindTaskFactory::create);
        app.mainDispatcher(main);
        sd = engine::SceneObject::Create("terrain")->AddComponent<BF::SceneDiamond>();
        sd->CheckGridData();
        sd->gridData->Reset(8, 8);
        sd->gridData->grids[0]->SetAllTrue();
        sd->gridData->grids[1]->SetAllTrue();
        sd->InitAStar(nullptr);
        task = rt::Ref<AStartFindTask>(dynamic_cast<AStartFindTask*>(sd->startFindTask.get()));
        ASSERT_TRUE(task);
    }
    void TearDown() override { main->Release(); }

    // Waits (bounded) until the worker has posted its copy request.
    bool Posted() {
        for (int i = 0; i < 400 && main->Count() == 0; ++i) std::this_thread::sleep_for(5ms);
        return main->Count() == 1;
    }
};

TEST_F(AStartFindTaskScene, ADirtyFlagMakesTheWorkerWaitForTheCopyOnTheMainThread) {
    testsupport::Watchdog dog(20s, "the wait for fresh layers");
    const int w = sd->currentAStar->xCount;
    ASSERT_GT(w, 4);
    // The live layer gains a blocked cell the task's copy does not have yet.
    const Vector2 blocked = task->ToWorldPos(3, 3);
    sd->currentAStar->Set(3, 3, false);
    EXPECT_TRUE(task->isCanWalker(blocked));
    task->SetDataDirty(BF::IAStartFindTask::AStar);

    std::atomic<bool> done{false};
    Points result;
    const Vector2 s = task->ToWorldPos(0, 0), e = task->ToWorldPos(w - 1, w - 1);
    std::thread worker([&] {
        task->FindPath(result, s, e);
        done = true;
    });
    ASSERT_TRUE(Posted());
    std::this_thread::sleep_for(250ms);  // more than two polls
    EXPECT_FALSE(done.load());
    EXPECT_TRUE(task->isUpdatingData.load());
    EXPECT_EQ(task->version.load(), 0);
    EXPECT_EQ(main->Count(), 1);  // one request, however long it waits

    main->Update();
    worker.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(task->version.load(), 1);
    EXPECT_EQ(task->dirtyType.load(), 0);
    EXPECT_FALSE(task->isCanWalker(blocked));
    ASSERT_GE(result.size(), 2u);
    EXPECT_EQ(result.front(), s);
    EXPECT_EQ(result.back(), e);
}

TEST(AStartFindTaskSearch, TheTerrainsOwnOccupancySetStampsMoversOutsideTheStartSquare) {
    Terrain t(16, 16);
    rt::Ref<BF::ZoneObjects> zone = t.task->zoneObjects();
    ASSERT_TRUE(zone);
    t.walk->SetAllFalse();
    t.walk->Set(0, 0, 8, 1, true);
    t.walk->Set(7, 0, 1, 11, true);
    // A mover standing on (6, 0): its block covers x 4..7 of the corridor.
    BF::ZoneObjects::Data* mover = zone->Get(t.At(6, 0).x, t.At(6, 0).y);
    ASSERT_NE(mover, nullptr);
    const Vector2 e = t.At(7, 10);
    EXPECT_GT(t.Find(t.At(5, 0), e).size(), 2u);  // the block lies in its own square
    EXPECT_TRUE(t.task->useModelGrid.load());
    const Vector2 far = t.At(1, 0);
    EXPECT_EQ(t.Find(far, e), (Points{far, e}));
    t.task->Release();
    EXPECT_TRUE(zone->released());
    EXPECT_FALSE(t.task->zoneObjects());
}

TEST_F(AStartFindTaskScene, ReleaseEndsTheWaitWithoutPumping) {
    testsupport::Watchdog dog(20s, "release during the wait");
    task->SetDataDirty(BF::IAStartFindTask::Wall);
    Points result;
    const Vector2 s = task->ToWorldPos(0, 0), e = task->ToWorldPos(5, 1);
    std::thread worker([&] { task->FindPath(result, s, e); });
    ASSERT_TRUE(Posted());
    task->Release();  // as the scene grid does when it goes
    worker.join();
    EXPECT_TRUE(task->released());
    EXPECT_EQ(result, (Points{s, e}));
    main->Update();  // the late copy touches nothing of the gone terrain
    EXPECT_EQ(task->dirtyType.load(), 0);
}

// ---- priority

TEST(ThreadPriorityTest, AWorkerReportsTheLoweredPriorityAndOthersKeepTheirs) {
    const int32_t before = BF::ThreadPriority::CurrentNice();
    int32_t inWorker = -100;
    bool applied = false;
    std::thread t([&] {
        applied = BF::ThreadPriority::Apply();
        inWorker = BF::ThreadPriority::CurrentNice();
    });
    t.join();
    EXPECT_TRUE(applied);
    EXPECT_GE(inWorker, rt::kBelowNormalNice);
    EXPECT_EQ(BF::ThreadPriority::CurrentNice(), before);
}

}  // namespace
