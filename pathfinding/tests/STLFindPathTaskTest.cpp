// The router on its real path thread: terrains with ports joined by the
// waypoint graph, a block walked on a third terrain, ends off the terrains,
// the release rules and the mends (a throwing route, a release during a wait
// for a grid copy, requests after the release). The test pumps the main
// queue by hand.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

#include "BuildParentStub.h"
#include "LogCapture.h"
#include "Watchdog.h"
#include "app/host/App.h"
#include "core/threads/MsgDispatcher.h"
#include "engine/math/Random.h"
#include "engine/objects/SceneObject.h"
#include "grids/diamond/DimaondGridData.h"
#include "grids/diamond/SceneDiamond.h"
#include "grids/diamond/ZoneObjects.h"
#include "pathfinding/AStartFindTask.h"
#include "pathfinding/Navigate.h"
#include "pathfinding/PathMoveData.h"
#include "pathfinding/PointPath.h"
#include "pathfinding/STLFindPathTask.h"
#include "pathfinding/TargetMoveTask.h"
#include "runtime/Registry.h"
#include "runtime/ThreadNice.h"
#include "scene/IBuildParent.h"

namespace {

using BF::AStartFindTask;
using BF::PointNodes;
using BF::STLFindPathTask;
using engine::Vector2;
using engine::Vector3;
using namespace std::chrono_literals;
using Points = std::vector<Vector2>;
using TerrainRef = STLFindPathTask::TerrainRef;

class Router : public ::testing::Test {
protected:
    testsupport::LogCapture log;
    BF::App app;
    std::shared_ptr<BF::MsgDispatcher> main = std::make_shared<BF::MsgDispatcher>();
    rt::Ref<STLFindPathTask> router = rt::New<STLFindPathTask>();
    rt::Ref<BF::DiamondInfo> info = BF::DiamondInfo::Get(0);
    std::vector<TerrainRef> terrains;
    std::vector<rt::Ref<BF::DimaondGridData::Grid>> walks;
    std::vector<Vector3> points = std::vector<Vector3>(9, Vector3{-500, -500, 0});
    std::vector<PointNodes::Path> paths;
    std::vector<PointNodes::Block> blocks;
    std::vector<engine::SceneObject*> objects;  // destroyed after the tasks
    // Records out of their pools before the test.
    int32_t pathsBefore = BF::PointPath::LiveCount(), navsBefore = BF::Navigate::LiveCount(),
            navTerrainsBefore = BF::Navigate::Data::LiveCount(),
            requestsBefore = STLFindPathTask::Data::LiveCount();

    void SetUp() override {
        rt::Registry::Instance().Framework();  // installs the path record's release
        app.mainDispatcher(main);
        // Unused waypoints lie far apart, so none is a near segment.
        for (size_t i = 0; i < points.size(); ++i) points[i] = {-500.0f - 40.0f * float(i), -500, 0};
    }
    void TearDown() override {
        STLFindPathTask::testRoute = nullptr;
        router->Release();
        for (auto& t : terrains) t->startFindTask->Release();
        main->Update();
        main->Release();
        terrains.clear();
        for (engine::SceneObject* go : objects) engine::Object::DestroyImmediate(go);
        // Every request, path and routing record went back to its pool.
        EXPECT_EQ(BF::PointPath::LiveCount(), pathsBefore);
        EXPECT_EQ(BF::Navigate::LiveCount(), navsBefore);
        EXPECT_EQ(BF::Navigate::Data::LiveCount(), navTerrainsBefore);
        EXPECT_EQ(STLFindPathTask::Data::LiveCount(), requestsBefore);
    }

    // A terrain over scene cells [x0, x0 + 8) x [0, 8): a 16 x 16 search grid.
    TerrainRef Add(int32_t id, int32_t x0, std::vector<BF::SceneDiamondPort> ports = {},
                   BF::PointNodes* nodes = nullptr) {
        auto walk = rt::New<BF::DimaondGridData::Grid>(16, 16);
        walk->multiple = 2;
        walk->SetAllTrue();
        BF::AStartFindTaskArgs args;
        args.walkGrid = walk;
        args.diamond = info;
        args.sourcePosition = info->GetPosition2D(x0, 0, 1);
        args.ports = &ports;
        args.pnodes = nodes;
        auto t = rt::New<BF::SceneTerrainList::Terrain>();
        t->id = id;
        t->size = {x0, 0, x0 + 8, 8};
        t->startFindTask = rt::New<AStartFindTask>(args);
        terrains.push_back(t);
        walks.push_back(walk);
        return t;
    }
    // The scene's waypoint graph as a component, over the fixture's lists.
    BF::PointNodes* Nodes() {
        auto* go = engine::SceneObject::Create("nodes");
        objects.push_back(go);
        auto* nodes = go->AddComponent<BF::PointNodes>();
        nodes->points = points;
        nodes->paths = paths;
        nodes->needFPBlock = blocks;
        return nodes;
    }
    // A grid component standing for the terrain (its change event).
    BF::SceneDiamond* Diamond(const TerrainRef& t) {
        auto* go = engine::SceneObject::Create("terrain");
        objects.push_back(go);
        auto* sd = go->AddComponent<BF::SceneDiamond>();
        t->terrain = sd;
        return sd;
    }
    static AStartFindTask& Task(const TerrainRef& t) {
        return static_cast<AStartFindTask&>(*t->startFindTask);
    }
    static Vector2 At(const TerrainRef& t, int x, int y) { return Task(t).ToWorldPos(x, y); }
    static BF::SceneDiamondPort Port(int32_t link, std::vector<int32_t> to) {
        BF::SceneDiamondPort p;
        p.linkIndex = link;
        p.linkSceneIds = std::move(to);
        return p;
    }
    void Start() {
        router->Reset(terrains, points, paths, blocks, info, {0, 0});
        router->BeginThread();
    }

    struct Result {
        std::atomic<bool> called{false};
        Points points;
        std::vector<int32_t> terrainIds;
    };
    void Request(Vector2 s, Vector2 e, Result& r) {
        ASSERT_TRUE(router->FindPath(s, e, [&r](BF::PointPath* pp) {
            r.points = pp->points;
            if (pp->navigate)
                for (auto* d : pp->navigate->terrains) r.terrainIds.push_back(d->t->id);
            r.called = true;
        }));
    }
    // Pumps the main queue until the callback came (bounded).
    bool Pump(Result& r) {
        for (int i = 0; i < 2000 && !r.called; ++i) {
            main->Update();
            std::this_thread::sleep_for(1ms);
        }
        return r.called.load();
    }
    bool WaitPosted() {
        for (int i = 0; i < 2000 && main->Count() == 0; ++i) std::this_thread::sleep_for(1ms);
        return main->Count() > 0;
    }
};

TEST_F(Router, TwoTerrainsJoinAtTheirPortsThroughTheWaypoints) {
    testsupport::Watchdog dog(20s, "two-terrain route");
    TerrainRef t1 = Add(1, 0, {Port(5, {2})});
    TerrainRef t2 = Add(2, 12, {Port(7, {1})});
    const Vector2 p5 = At(t1, 14, 8), p7 = At(t2, 1, 8);
    const Vector2 p6 = info->GetPosition2D(10, 4, 1);  // between the terrains
    points[5] = {p5.x, p5.y, 0};
    points[6] = {p6.x, p6.y, 0};
    points[7] = {p7.x, p7.y, 0};
    paths = {{5, 6}, {6, 7}};
    Start();
    ASSERT_EQ(router->FindTerrain(p5), t1);
    ASSERT_EQ(router->FindTerrain(p7), t2);
    EXPECT_FALSE(router->FindTerrain(p6));

    const Vector2 s = At(t1, 2, 8), e = At(t2, 12, 8);
    Result r;
    Request(s, e, r);
    ASSERT_TRUE(Pump(r));
    // The leg to 5, waypoint 5 again, 6, then the leg from 7 (not repeated).
    EXPECT_EQ(r.points, (Points{s, p5, p5, p6, p7, e}));
    EXPECT_EQ(r.terrainIds, (std::vector<int32_t>{1, 2}));

    // Same terrain: one leg, that terrain recorded once.
    Result same;
    Request(s, At(t1, 2, 12), same);
    ASSERT_TRUE(Pump(same));
    EXPECT_EQ(same.points, (Points{s, At(t1, 2, 12)}));
    EXPECT_EQ(same.terrainIds, (std::vector<int32_t>{1}));
}

TEST_F(Router, ABlockIsSearchedOnItsTerrain) {
    testsupport::Watchdog dog(20s, "block route");
    TerrainRef t1 = Add(1, 0, {Port(5, {2})});
    TerrainRef t3 = Add(3, 8);
    TerrainRef t2 = Add(2, 16, {Port(7, {1})});
    // Terrain 3 is walled across at x 8 but for a gap at the top.
    walks[1]->Set(8, 0, 1, 15, false);
    const Vector2 p5 = At(t1, 14, 8), p6 = At(t3, 2, 8), p8 = At(t3, 13, 8), p7 = At(t2, 2, 8);
    for (auto [i, p] : {std::pair{5, p5}, {6, p6}, {7, p7}, {8, p8}}) points[size_t(i)] = {p.x, p.y, 0};
    paths = {{5, 6}, {6, 8}, {8, 7}};
    blocks = {{3, 6, 8}};
    Start();

    const Vector2 s = At(t1, 2, 8), e = At(t2, 10, 8);
    Result r;
    Request(s, e, r);
    ASSERT_TRUE(Pump(r));
    EXPECT_EQ(r.terrainIds, (std::vector<int32_t>{1, 2, 3}));
    ASSERT_GE(r.points.size(), 7u);
    EXPECT_EQ(r.points[0], s);
    EXPECT_EQ(r.points[1], p5);
    EXPECT_EQ(r.points[2], p5);
    EXPECT_EQ(r.points[3], p6);  // the leg on terrain 3 begins on 6 ...
    const size_t n = r.points.size();
    EXPECT_EQ(r.points[n - 3], p8);  // ... and ends on 8
    EXPECT_EQ(r.points[n - 2], p7);  // the last leg starts on 7, not repeated
    EXPECT_EQ(r.points[n - 1], e);
    // Between 6 and 8 the leg goes round the wall through the gap.
    bool throughGap = false;
    for (size_t i = 4; i + 3 < n; ++i) {
        EXPECT_EQ(router->FindTerrain(r.points[i]), t3) << i;
        engine::Vector2Int cell;
        ASSERT_TRUE(Task(t3).ToPathFindPoint(r.points[i], cell));
        throughGap |= cell.y == 15;
    }
    EXPECT_TRUE(throughGap);
}

TEST_F(Router, AGridCopyTakenDuringTheSearchGivesTheSecondSearchsResult) {
    testsupport::Watchdog dog(20s, "stale result");
    TerrainRef t1 = Add(1, 0);
    Start();
    const Vector2 s = At(t1, 2, 8), e = At(t1, 14, 8);
    std::atomic<int> calls{0};
    Result r;
    ASSERT_TRUE(router->FindPath(s, e, [&](BF::PointPath* pp) {
        ++calls;
        r.points = pp->points;
        r.called = true;
    }));
    ASSERT_TRUE(WaitPosted());  // the first, straight result waits on the main queue
    // A wall across the row, and the copy that bumps the terrain's version,
    // before the result is delivered.
    Task(t1).currentAStar->Set(8, 0, 1, 15, false);
    Task(t1).UpdateData();
    ASSERT_TRUE(Pump(r));
    for (int i = 0; i < 20; ++i) main->Update();
    EXPECT_EQ(calls.load(), 1);
    ASSERT_GT(r.points.size(), 2u);  // round the wall, not the first straight leg
    EXPECT_EQ(r.points.front(), s);
    EXPECT_EQ(r.points.back(), e);
}

TEST_F(Router, EndsOffTheTerrainsFollowTheGraph) {
    testsupport::Watchdog dog(20s, "off-terrain routes");
    points[0] = {0, -100, 0};
    points[1] = {10, -100, 0};
    paths = {{0, 1}};
    Start();
    struct Case {
        const char* name;
        Vector2 s, e;
        Points expected;
    };
    const Case cases[] = {
        // The start's foot lies within 0.1 of the start: dropped.
        {"foot dropped", {3, -99.95f}, {7, -98}, {{3, -99.95f}, {7, -100}, {7, -98}}},
        {"both feet", {3, -99}, {7, -98}, {{3, -99}, {3, -100}, {7, -100}, {7, -98}}},
    };
    for (const Case& c : cases) {
        Result r;
        Request(c.s, c.e, r);
        ASSERT_TRUE(Pump(r)) << c.name;
        ASSERT_EQ(r.points.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(r.points[i].x, c.expected[i].x, 1e-4) << c.name << " " << i;
            EXPECT_NEAR(r.points[i].y, c.expected[i].y, 1e-4) << c.name << " " << i;
        }
        EXPECT_TRUE(r.terrainIds.empty()) << c.name;
    }
}

TEST_F(Router, NoGraphAndMissingPortsWalkStraight) {
    testsupport::Watchdog dog(20s, "straight routes");
    TerrainRef t1 = Add(1, 0, {Port(5, {9})});
    TerrainRef t2 = Add(2, 12);  // no port at all
    blocks = {{42, 5, 6}};       // names a missing terrain: logged
    Start();
    EXPECT_TRUE(log.Contains("missing terrain 42"));
    const Vector2 off1{-300, 50}, off2{-290, 60};
    Result a, b;
    Request(off1, off2, a);
    ASSERT_TRUE(Pump(a));
    EXPECT_EQ(a.points, (Points{off1, off2}));
    const Vector2 s = At(t1, 2, 2), e = At(t2, 2, 2);
    Request(s, e, b);
    ASSERT_TRUE(Pump(b));
    EXPECT_EQ(b.points, (Points{s, e}));
    EXPECT_TRUE(log.Contains("no port between terrains 1 and 2"));
}

TEST_F(Router, AThrowingRouteGivesTheStraightPairAndCompletes) {
    testsupport::Watchdog dog(20s, "throwing route");
    Start();
    STLFindPathTask::testRoute = [](Vector2, Vector2, Points& pts) -> bool {
        pts.push_back({1, 1});  // partly filled, then thrown away
        throw std::runtime_error("route broke");
    };
    Result r;
    Request({1, 2}, {3, 4}, r);
    ASSERT_TRUE(Pump(r));
    EXPECT_EQ(r.points, (Points{{1, 2}, {3, 4}}));
    EXPECT_TRUE(log.Contains("route broke"));
}

TEST_F(Router, NoCallbackAfterReleaseAndLaterRequestsAreRefused) {
    testsupport::Watchdog dog(20s, "release");
    Start();
    Result r;
    Request({1, 2}, {3, 4}, r);
    ASSERT_TRUE(WaitPosted());  // the result waits on the main queue
    router->Release();
    EXPECT_FALSE(router->isRunning());
    EXPECT_TRUE(router->isDestroyed());
    for (int i = 0; i < 5; ++i) main->Update();
    EXPECT_FALSE(r.called.load());
    EXPECT_FALSE(router->FindPath({0, 0}, {1, 1}, [](BF::PointPath*) { FAIL() << "called after release"; }));
    EXPECT_TRUE(log.Contains("is refused"));
    main->Update();
}

TEST_F(Router, ARouterWhoseLastHoldEndsOnThePathThreadLeavesThatThreadWhole) {
    testsupport::Watchdog dog(20s, "router freed on its thread");
    Start();
    std::atomic<bool> entered{false}, go{false};
    STLFindPathTask::testRoute = [&](Vector2, Vector2, Points&) -> bool {
        entered = true;
        for (int i = 0; i < 5000 && !go; ++i) std::this_thread::sleep_for(1ms);
        return false;
    };
    // With no main queue the request ends on the path thread, and with it
    // the router's last reference.
    app.mainDispatcher(nullptr);
    Result r;
    Request({1, 2}, {3, 4}, r);
    for (int i = 0; i < 5000 && !entered; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(entered.load());
    router = nullptr;
    go = true;
    for (int i = 0; i < 5000 && STLFindPathTask::Data::LiveCount() != requestsBefore; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(STLFindPathTask::Data::LiveCount(), requestsBefore);
    std::this_thread::sleep_for(50ms);  // the thread leaves its loop on what it holds
    EXPECT_TRUE(log.Contains("no main dispatcher"));
    EXPECT_FALSE(r.called.load());
    app.mainDispatcher(main);
    router = rt::New<STLFindPathTask>();  // for the teardown
}

TEST_F(Router, ReleaseDuringAWaitForAGridCopyReturnsJoinedWithoutPumping) {
    testsupport::Watchdog dog(20s, "release during the wait");
    TerrainRef t1 = Add(1, 0);
    Start();
    Task(t1).SetDataDirty(BF::IAStartFindTask::AStar);
    Result r;
    Request(At(t1, 1, 1), At(t1, 9, 9), r);
    ASSERT_TRUE(WaitPosted());  // the copy request, never pumped here
    EXPECT_TRUE(Task(t1).isUpdatingData.load());
    router->Release();
    EXPECT_TRUE(router->isDestroyed());
    for (int i = 0; i < 5; ++i) main->Update();  // the late copy and result change nothing
    EXPECT_FALSE(r.called.load());
}

TEST_F(Router, ThePathThreadRunsAtTheLoweredPriority) {
    Start();
    for (int i = 0; i < 2000 && router->threadNice() == 0; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_GE(router->threadNice(), rt::kBelowNormalNice);
}

// The occupancy sets find their terrain through the building parent's router.
struct Parent final : testsupport::BuildParentStub {
    rt::Ref<BF::IFindPathTask> router;
    rt::Ref<BF::IFindPathTask> findPathTask() override { return router; }
};

TEST_F(Router, OccupancyEntriesLandOnTheTerrainUnderThePoint) {
    TerrainRef t1 = Add(1, 0);
    TerrainRef t2 = Add(2, 12);
    Start();
    Parent parent;
    parent.router = router;
    BF::ZoneObjects::Data* d = BF::ZoneObjects::Create(&parent, At(t2, 3, 3));
    ASSERT_NE(d, nullptr);
    d->AddRef();
    EXPECT_TRUE(Task(t2).zoneObjects()->IsDirty());
    EXPECT_FALSE(Task(t1).zoneObjects()->IsDirty());
    EXPECT_EQ(BF::ZoneObjects::Create(&parent, info->GetPosition2D(10, 4, 1)), nullptr);  // between terrains
    d->SubRef();
}

TEST_F(Router, AnEndOffTheTerrainsJoinsTheGraphAndThePortOfTheOtherEnd) {
    testsupport::Watchdog dog(20s, "point to terrain");
    // Waypoints 0 and 1 off the terrains, 5 the terrain's port: 0 - 1 - 5.
    const Vector2 probe = info->GetPosition2D(4, 4, 1);
    const Vector2 w0 = probe + Vector2(-200, 0), w1 = probe + Vector2(-100, 0);
    points[0] = {w0.x, w0.y, 0};
    points[1] = {w1.x, w1.y, 0};
    paths = {{0, 1}, {1, 5}};
    // The port's waypoint lies on the terrain, placed once the terrain is
    // (before the graph is first asked).
    BF::PointNodes* nodes = Nodes();
    TerrainRef t1 = Add(1, 0, {Port(5, {})}, nodes);
    const Vector2 p5 = At(t1, 8, 8);
    points[5] = {p5.x, p5.y, 0};
    nodes->points = points;
    Start();
    ASSERT_FALSE(router->FindTerrain(w1));
    const Vector2 off = w0 + Vector2(50, 5), foot = w0 + Vector2(50, 0);
    const Vector2 on = At(t1, 12, 8);
    struct Case {
        const char* name;
        Vector2 s, e;
        Points expected;
    };
    const Case cases[] = {
        // The start's foot on 0 - 1, waypoint 1 (0 is behind the foot), the
        // port's waypoint, then the grid leg from it.
        {"point to terrain", off, on, {off, foot, w1, p5, p5, on}},
        {"terrain to point", on, off, {on, p5, p5, w1, foot, off}},
    };
    for (const Case& c : cases) {
        Result r;
        Request(c.s, c.e, r);
        ASSERT_TRUE(Pump(r)) << c.name;
        ASSERT_EQ(r.points.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(r.points[i].x, c.expected[i].x, 1e-3) << c.name << " " << i;
            EXPECT_NEAR(r.points[i].y, c.expected[i].y, 1e-3) << c.name << " " << i;
        }
        EXPECT_EQ(r.terrainIds, (std::vector<int32_t>{1})) << c.name;
    }
}

TEST_F(Router, GetRandomWalkerDrawsATerrainThenAWalkableCellOnIt) {
    TerrainRef t1 = Add(1, 0);
    TerrainRef t2 = Add(2, 12);
    // Terrain 1 draws cell (8, 8); terrain 2 draws (2, 3), which is blocked.
    Task(t1).SetRandom([](int32_t, int32_t) { return 8; });
    Task(t2).SetRandom([n = 0](int32_t, int32_t) mutable { return n++ % 2 == 0 ? 2 : 3; });
    walks[1]->Set(2, 3, false);
    Start();
    engine::Random::InitState(51);
    int32_t seen[3] = {0, 0, 0};
    for (int i = 0; i < 64; ++i) {
        const Vector2 p = router->GetRandomWalker();
        TerrainRef t = router->FindTerrain(p);
        ASSERT_TRUE(t) << i;
        ++seen[t->id];
        EXPECT_TRUE(router->isCanWalker(p)) << i;
        engine::Vector2Int cell;
        ASSERT_TRUE(Task(t).ToPathFindPoint(p, cell));
        if (t == t1) {
            EXPECT_EQ(p, At(t1, 8, 8));
        } else {
            EXPECT_LE(std::abs(cell.x - 2) + std::abs(cell.y - 3), 1) << cell.x << "," << cell.y;
            EXPECT_NE(p, At(t2, 2, 3));  // the blocked cell itself is never answered
        }
    }
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
    // With no terrain: the origin, with a line.
    rt::Ref<STLFindPathTask> empty = rt::New<STLFindPathTask>();
    EXPECT_EQ(empty->GetRandomWalker(), (Vector2{0, 0}));
    EXPECT_TRUE(log.Contains("GetRandomWalker: no terrain"));
}

TEST_F(Router, NavigateRecordsTerrainsAtTheirVersionsAndCallsOnceOnTheFirstChange) {
    TerrainRef t1 = Add(1, 0);
    TerrainRef t2 = Add(2, 12);
    BF::SceneDiamond* sd1 = Diamond(t1);
    BF::SceneDiamond* sd2 = Diamond(t2);
    Task(t2).UpdateData();  // terrain 2 is at version 1 when recorded
    BF::Navigate* nav = BF::Navigate::GetOrCreate();
    nav->Add(t1);
    nav->Add(t2);
    nav->Add(TerrainRef());  // nothing to record
    ASSERT_EQ(nav->terrains.size(), 2u);
    EXPECT_EQ(nav->terrains[0]->version, Task(t1).version.load());
    EXPECT_EQ(nav->terrains[1]->version, 1);
    EXPECT_FALSE(nav->isDirty());
    Task(t1).UpdateData();  // a grid copy after the record
    EXPECT_TRUE(nav->terrains[0]->isDirty());
    EXPECT_FALSE(nav->terrains[1]->isDirty());
    EXPECT_TRUE(nav->isDirty());

    int calls = 0;
    nav->Add([&calls] { ++calls; });
    nav->Add(std::function<void()>());  // no callback: nothing subscribed
    EXPECT_EQ(nav->eventLinks.size(), 2u);
    sd2->onWalkerChange.Invoke(sd2);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(nav->eventLinks.empty());  // the first change drops every subscription
    sd1->onWalkerChange.Invoke(sd1);
    sd2->onWalkerChange.Invoke(sd2);
    EXPECT_EQ(calls, 1);

    BF::Navigate* none = BF::Navigate::GetOrCreate();
    none->Add([&calls] { ++calls; });  // no terrain recorded: nothing to listen to
    EXPECT_TRUE(none->eventLinks.empty());
    BF::Navigate::Recycle(none);
    BF::Navigate::Recycle(nav);  // the terrain records go back to their pool (checked at teardown)
}

// ---- walkers re-path through the router that made their path

class RouterAndMover : public Router {
protected:
    using Item = BF::TargetMoveTask::Item;
    rt::Ref<BF::TargetMoveTask> mover = rt::New<BF::TargetMoveTask>();
    BF::PathMoveData* order = nullptr;
    Item* walker = nullptr;
    Parent parent;
    BF::ZoneObjects::Data* stamp = nullptr;  // the walker's, with a reference of the test's
    int32_t ordersBefore = BF::PathMoveData::LiveCount(), itemsBefore = Item::LiveCount();

    void TearDown() override {
        if (walker != nullptr) walker->SubRef();
        if (order != nullptr) order->SubRef();
        mover->Release();
        Router::TearDown();  // releases the terrains' tasks and their occupancy sets
        EXPECT_EQ(BF::PathMoveData::LiveCount(), ordersBefore);
        EXPECT_EQ(Item::LiveCount(), itemsBefore);
        if (stamp != nullptr) {
            EXPECT_EQ(stamp->refCount(), 1);  // the walker and the set let go
            stamp->SubRef();
        }
    }
    // A walker on the router's path from s to e.
    void Walk(Vector2 s, Vector2 e) {
        mover->BeginThread();
        Result r;
        ASSERT_TRUE(router->FindPath(s, e, [this, &r](BF::PointPath* pp) {
            order = BF::PathMoveData::GetOrCreate();
            order->SetPP(pp);
            walker = mover->Add(order, &parent, nullptr, 1);
            r.called = true;
        }));
        ASSERT_TRUE(Pump(r));
        ASSERT_NE(walker, nullptr);
    }
    // One step of dt; pumps until it answered.
    bool Step(float dt) {
        std::atomic<bool> stepped{false};
        walker->NormalUpdate(dt, [&stepped](Item* i) {
            stepped = true;
            i->SubRef();
        });
        for (int i = 0; i < 4000 && !stepped; ++i) {
            main->Update();
            std::this_thread::sleep_for(1ms);
        }
        return stepped;
    }
    // Asks for a new path at the next step and pumps until the walker moves again.
    bool Repath() {
        walker->state = Item::WantsPath;
        std::atomic<bool> stepped{false};
        walker->NormalUpdate(0, [&stepped](Item* i) {
            stepped = true;
            i->SubRef();
        });
        for (int i = 0; i < 4000 && (!stepped || walker->state != Item::Moving); ++i) {
            main->Update();
            std::this_thread::sleep_for(1ms);
        }
        return stepped && walker->state == Item::Moving;
    }
};

TEST_F(RouterAndMover, ABlockedWalkerGetsTheRoutersNewPathRoundAWall) {
    testsupport::Watchdog dog(20s, "walker re-path");
    TerrainRef t1 = Add(1, 0);
    Start();
    parent.router = router;
    const Vector2 s = At(t1, 2, 8), e = At(t1, 14, 8);
    Walk(s, e);
    BF::PointPath* first = walker->moveTo->path();
    EXPECT_EQ(first->points, (Points{s, e}));
    // The first step stamps the walker on the terrain's occupancy set.
    ASSERT_TRUE(Step(0));
    stamp = walker->zo();
    ASSERT_NE(stamp, nullptr);
    stamp->AddRef();
    EXPECT_EQ(stamp->objs(), Task(t1).zoneObjects().get());
    // A wall across the row, copied into the search task.
    Task(t1).currentAStar->Set(8, 0, 1, 15, false);
    Task(t1).UpdateData();
    ASSERT_TRUE(Repath());
    BF::PointPath* now = walker->moveTo->path();
    ASSERT_NE(now, first);
    ASSERT_GT(now->points.size(), 2u);  // round the wall
    EXPECT_EQ(now->points.front(), s);
    EXPECT_EQ(now->points.back(), e);
    ASSERT_NE(now->navigate, nullptr);
    EXPECT_EQ(now->navigate->task, router);  // the next re-path asks the same router
    EXPECT_EQ(walker->refCount(), 1);        // the request's count came back
    EXPECT_EQ(now->refCount(), 1);           // the order's alone: the request let go
}

TEST_F(RouterAndMover, ARequestTheReleasedRouterNeverAnswersLeavesTheWalkerOnItsPath) {
    testsupport::Watchdog dog(20s, "unanswered re-path");
    TerrainRef t1 = Add(1, 0);
    Start();
    const Vector2 s = At(t1, 2, 8), e = At(t1, 14, 8);
    Walk(s, e);
    BF::PointPath* first = walker->moveTo->path();
    walker->state = Item::WantsPath;
    std::atomic<bool> stepped{false};
    walker->NormalUpdate(0, [&stepped](Item* i) {
        stepped = true;
        i->SubRef();
    });
    // The step posts its request and then its answer; both run in one batch,
    // so the router's answer comes in a later one ...
    for (int i = 0; i < 4000 && main->Count() < 2; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(main->Count(), 2);
    main->Update();
    ASSERT_TRUE(stepped.load());
    ASSERT_EQ(walker->state, Item::WaitingPath);
    ASSERT_TRUE(WaitPosted());
    router->Release();  // ... and is never delivered
    for (int i = 0; i < 5; ++i) main->Update();
    EXPECT_EQ(walker->state, Item::Moving);
    EXPECT_EQ(walker->moveTo->path(), first);
    EXPECT_EQ(walker->refCount(), 1);
    // Later requests are refused by the router; the walker goes on.
    ASSERT_TRUE(Repath());
    EXPECT_TRUE(log.Contains("is refused"));
    EXPECT_TRUE(log.Contains("no search task took the walker's path request"));
    EXPECT_EQ(walker->refCount(), 1);
}

}  // namespace
