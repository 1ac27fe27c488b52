// The terrain list: collecting terrains and their bounds, the nearest-fit
// search across terrains (against the reference walk), children added,
// moved and removed across terrains, arrival points, ports and the router.
#include <gtest/gtest.h>

#include <random>

#include "SceneMapFixture.h"
#include "anim/Path.h"
#include "runtime/Registry.h"
#include "scene/SceneChild.h"
#include "scene/SceneTerrainList.h"

namespace {

using BF::SceneTerrainList;
using engine::Vector2;
using engine::Vector2Int;
using engine::Vector3;

// Stands in for the path router and records instead of searching: it keeps what Reset hands over,
// counts starts and releases, and stores each request. The callback is never called, so a test
// here can check what was asked for but not a resulting path.
class FakeRouter final : public BF::ISceneRouter {
public:
    std::vector<rt::Ref<BF::SceneTerrain>> terrains;
    engine::Vector2 source;
    int started = 0, released = 0;
    std::vector<std::pair<Vector2, Vector2>> requests;
    void Reset(std::vector<rt::Ref<BF::SceneTerrain>> t, engine::Behaviour*, rt::Ref<BF::DiamondInfo>,
               Vector2 s) override {
        terrains = std::move(t);
        source = s;
    }
    void BeginThread() override { ++started; }
    void Release() override { ++released; }
    bool FindPath(Vector2 a, Vector2 b, Callback) override {
        requests.push_back({a, b});
        return true;
    }
    Vector2 GetRandomWalker() override { return {7, 7}; }
    bool isCanWalker(Vector2) override { return true; }
    // The factor of ten makes a point that came through the router easy to recognise: cell (30, 1)
    // becomes (300, 10), which the ports test relies on.
    Vector2 IndexToWorld(int32_t x, int32_t y) override { return {x * 10.0f, y * 10.0f}; }
    rt::Ref<BF::IAStartFindTask> FindTerrainTask(Vector2) override { return nullptr; }
};

// Hands out the lowest free index; refuses what is not taken.
class FakeArrive final : public BF::IArrivePointList {
public:
    std::vector<Vector2> points;
    std::vector<bool> taken;
    // The size is read from the member, not from p, because p has already been moved from at that
    // point. This holds because points is declared before taken, and members are initialised in
    // declaration order.
    explicit FakeArrive(std::vector<Vector2> p) : points(std::move(p)), taken(points.size(), false) {}
    int32_t PointCount() const override { return int32_t(points.size()); }
    // Counts the points still free, while PointCount gives the total. With three points and one
    // handed out, this is 2 and PointCount is 3.
    int32_t Count() const override { return int32_t(std::count(taken.begin(), taken.end(), false)); }
    int32_t Get(Vector2& point) override {
        for (size_t i = 0; i < points.size(); ++i)
            if (!taken[i]) {
                taken[i] = true;
                point = points[i];
                return int32_t(i);
            }
        // With nothing free the index is -1, yet the point is still filled: the first point, or
        // the origin for an empty list. Callers must therefore test the index, not the point.
        point = points.empty() ? Vector2{} : points[0];
        return -1;
    }
    bool Free(int32_t index) override {
        // The negative check has to come before the casts to size_t, which would turn -1 into a
        // huge index. Freeing the same index twice returns false the second time.
        if (index < 0 || size_t(index) >= points.size() || !taken[size_t(index)]) return false;
        taken[size_t(index)] = false;
        return true;
    }
};

class TerrainList : public scenemap::SceneMapTest {
protected:
    // One router is shared by the test and the list: the factory below returns this same object on
    // each call, so a test can read the counters and requests after Init and Release.
    rt::Ref<FakeRouter> router = rt::New<FakeRouter>();
    SceneTerrainList* list = engine::SceneObject::Create("terrains")->AddComponent<SceneTerrainList>();

    TerrainList() {
        // The lambda captures this fixture, so the destructor has to clear the factory before the
        // router member is gone.
        BF::TerrainPathSeams::newRouter = [this] { return rt::Ref<BF::ISceneRouter>(router); };
        BF::TerrainPathSeams::newArrivePoints = [](std::vector<Vector2> p) {
            return rt::Ref<BF::IArrivePointList>(rt::New<FakeArrive>(std::move(p)));
        };
        // The root is a free 64 x 64 grid at cell (0, 0). It is the fallback that FindSD returns
        // where no active terrain covers a cell.
        list->root = Grid("root", 64, 64, {}, false);
    }
    ~TerrainList() override {
        BF::TerrainPathSeams::newRouter = nullptr;
        BF::TerrainPathSeams::newArrivePoints = nullptr;
    }
    // A terrain child of the list, not yet set up (Init does that).
    BF::SceneDiamond* Terrain(const char* name, int w, int h, Vector2Int at) {
        // Passing false leaves out the path-finding set-up, so a test can tell from startFindTask
        // and source_place whether Init reached this terrain.
        BF::SceneDiamond* sd = Grid(name, w, h, at, false);
        sd->transform()->SetParent(list->transform(), false);
        return sd;
    }
    // Clears the whole placement layer, so the cells a test sets afterwards are the sole
    // candidates on this terrain.
    void Block(BF::SceneDiamond* sd) { sd->currentPlace()->SetAllFalse(); }
};

TEST_F(TerrainList, InitCollectsActiveTerrainChildrenInOrderWithTheirUnionBounds) {
    BF::SceneDiamond* a = Terrain("7", 10, 10, {0, 0});
    Terrain("skipped", 4, 4, {0, 0})->sceneObject()->SetActive(false);
    engine::SceneObject::Create("plain")->transform()->SetParent(list->transform(), false);
    // The blanks around the number are tolerated and the sign is kept: " -3 " gives id -3.
    BF::SceneDiamond* b = Terrain(" -3 ", 5, 5, {10, 0});
    list->Init();
    ASSERT_EQ(list->scenes.size(), 2u);
    EXPECT_EQ(list->scenes[0]->id, 7);
    EXPECT_EQ(list->scenes[1]->id, -3);
    EXPECT_EQ(list->scenes[1]->terrain.get(), b);
    // The maxima are exclusive: the second terrain starts at x 10 and is 5 wide, so xMax is 15.
    // Its height of 5 lies within the first one's 10, so yMax stays 10.
    EXPECT_EQ((std::array{list->xMin, list->xMax, list->yMin, list->yMax}), (std::array{0, 15, 0, 10}));
    EXPECT_EQ(list->scenes[1]->size.xMin, 10);
    EXPECT_EQ(list->scenes[1]->size.xMax, 15);
    // Each terrain's path finding is set up with the list as its parent.
    EXPECT_EQ(list->scenes[0]->startFindTask.get(), a->startFindTask.get());
    ASSERT_TRUE(a->source_place);
    EXPECT_EQ(router->terrains.size(), 2u);
    EXPECT_EQ(router->started, 1);
    EXPECT_EQ(list->findPathTask().get(), router.get());
    EXPECT_EQ(list->GetById(-3).get(), list->scenes[1].get());
    EXPECT_EQ(list->Get(-1), nullptr);
    EXPECT_EQ(list->Get(2), nullptr);
    // Release passes on to the router and also drops the list's reference to it, which is why
    // findPathTask is null afterwards.
    list->Release();
    EXPECT_EQ(router->released, 1);
    EXPECT_EQ(list->findPathTask(), nullptr);
}

TEST_F(TerrainList, ABadTerrainNameOrNoTerrainSetsNothingUp) {
    // The good name comes first on purpose: were terrains set up while names are still being read,
    // this one would already have a task when "x2" is refused.
    BF::SceneDiamond* a = Terrain("1", 4, 4, {0, 0});
    Terrain("x2", 4, 4, {4, 0});
    list->Init();
    EXPECT_EQ(log.Errors("terrain name 'x2' is not a decimal integer"), 1u);
    EXPECT_TRUE(list->scenes.empty());
    EXPECT_FALSE(a->startFindTask);  // not half set up
    EXPECT_EQ(router->started, 0);

    SceneTerrainList* empty = engine::SceneObject::Create("none")->AddComponent<SceneTerrainList>();
    empty->Init();
    EXPECT_EQ(log.Errors("no active terrain"), 1u);
    EXPECT_EQ((std::array{empty->xMin, empty->xMax, empty->yMin, empty->yMax}), (std::array{0, 0, 0, 0}));
    Vector2Int pos{-1, -1};
    EXPECT_FALSE(empty->FindCanPlace({0, 0}, {1, 1}, pos));
    // This list was never given a root, so the fallback for an uncovered cell is null here, not a
    // grid.
    EXPECT_EQ(empty->FindSD(0, 0), nullptr);
}

TEST_F(TerrainList, FindCanPlaceWalksTheRingsInOrder) {
    BF::SceneDiamond* sd = Terrain("0", 11, 11, {0, 0});
    list->Init();
    // The ring around (5, 5): first the row y = 4 from left to right, then the row y = 6, then the
    // two cells left over at the sides, (4, 5) and (6, 5).
    const Vector2Int order[] = {{4, 4}, {5, 4}, {6, 4}, {4, 6}, {5, 6}, {6, 6}, {4, 5}, {6, 5}};
    for (size_t k = 0; k < 8; ++k) {
        Block(sd);
        // Opens order[k] and everything after it, so the answer must be order[k]. For k = 3 the
        // row y = 4 stays blocked and (4, 6) has to win over (5, 6), (6, 6) and both sides. Over
        // the eight rounds this fixes the complete order.
        for (size_t j = k; j < 8; ++j) sd->currentPlace()->Set(order[j].x, order[j].y, true);
        Vector2Int fast{-1, -1}, walk{-1, -1};
        EXPECT_TRUE(list->FindCanPlace({5, 5}, {1, 1}, fast));
        EXPECT_TRUE(list->FindCanPlaceByWalk({5, 5}, {1, 1}, walk));
        EXPECT_EQ(fast, order[k]) << k;
        EXPECT_EQ(walk, order[k]) << k;
    }
    // A free start cell answers itself.
    sd->currentPlace()->SetAllTrue();
    Vector2Int pos;
    EXPECT_TRUE(list->FindCanPlace({5, 5}, {2, 2}, pos));
    EXPECT_EQ(pos, (Vector2Int{5, 5}));
    // Nothing fits: false, pos untouched.
    Block(sd);
    pos = {-9, -9};
    EXPECT_FALSE(list->FindCanPlace({5, 5}, {1, 1}, pos));
    EXPECT_EQ(pos, (Vector2Int{-9, -9}));
    EXPECT_FALSE(list->FindCanPlace({5, 5}, {0, 1}, pos));
    // The count of one also shows that the searches before it, with valid sizes but no room,
    // logged nothing of this kind.
    EXPECT_EQ(log.Errors("below one cell"), 1u);
}

TEST_F(TerrainList, FindCanPlaceAcrossTerrainsAndNegativeMinima) {
    // The two terrains touch: this one covers x -20 to -11, the other -10 to -1, and both cover y
    // -6 to 3.
    BF::SceneDiamond* left = Terrain("1", 10, 10, {-20, -6});
    BF::SceneDiamond* right = Terrain("2", 10, 10, {-10, -6});
    list->Init();
    Block(left);
    Block(right);
    // Free cells at the seam: a 2 x 1 footprint across it tests only the
    // terrain of its first cell and does not fit.
    left->currentPlace()->Set(9, 0, true);
    // Local (9, 0) on the left is list cell (-11, -6) and local (0, 0) on the right is (-10, -6),
    // so the two free cells are neighbours across the seam.
    right->currentPlace()->Set(0, 0, true);
    Vector2Int pos{-99, -99};
    EXPECT_FALSE(list->FindCanPlace({-11, -6}, {2, 1}, pos));
    EXPECT_FALSE(list->FindCanPlaceByWalk({-11, -6}, {2, 1}, pos));
    // On the left terrain far from p (the bounds lie wholly below zero).
    left->currentPlace()->Set(0, 9, 2, 1, true);
    EXPECT_TRUE(list->FindCanPlace({8, 8}, {2, 1}, pos));
    // Local (0, 9) plus the terrain's cell (-20, -6) gives (-20, 3). The start (8, 8) lies outside
    // the bounds, so the search also has to work from there.
    EXPECT_EQ(pos, (Vector2Int{-20, 3}));
    Vector2Int walk;
    EXPECT_TRUE(list->FindCanPlaceByWalk({8, 8}, {2, 1}, walk));
    EXPECT_EQ(walk, pos);
    // An inactive terrain holds no candidate.
    list->scenes[0]->active = false;
    EXPECT_FALSE(list->FindCanPlace({8, 8}, {2, 1}, pos));
}

TEST_F(TerrainList, TheFitMapsAnswerAsTheWalkOnRandomLayouts) {
    // The terrains meet without overlapping: x -5 to 31, then x 32 to 101 beside it, and the third
    // directly above the first from y 20. Footprints at the seams are thus part of the comparison.
    BF::SceneDiamond* t[] = {Terrain("1", 37, 20, {-5, 0}), Terrain("2", 70, 9, {32, 3}),
                             Terrain("3", 12, 30, {-5, 20})};
    list->Init();
    // The fixed seed gives the same layouts on each run, so a failing round number can be
    // reproduced.
    std::mt19937 rng(60);
    for (int round = 0; round < 200; ++round) {
        // Runs through 1 to 4, and a cell is free when a draw from 0 to 15 is below three times
        // that. The share of free cells goes from 3/16 to 12/16, covering both crowded and open
        // layouts.
        const int density = 1 + round % 4;
        for (BF::SceneDiamond* sd : t) {
            BF::IDiamondGrid& g = *sd->currentPlace();
            for (int y = 0; y < g.yCount; ++y)
                for (int x = 0; x < g.xCount; ++x) g.Set(x, y, int(rng() % 16) < density * 3);
        }
        // Every seventh round switches one terrain off; round 7, for example, disables index 1.
        // The end of the loop switches it on again so that rounds stay independent.
        list->scenes[round % 3]->active = round % 7 != 0;
        // The cast must come before the subtraction, as the generator's values are unsigned and
        // would wrap below zero. The start ranges over x -30 to 109 and y -15 to 54, so some
        // starts lie outside the terrains.
        const Vector2Int p{int(rng() % 140) - 30, int(rng() % 70) - 15};
        const Vector2Int size{1 + int(rng() % 4), 1 + int(rng() % 3)};
        // Both results start from the same value, so comparing them after a failed search also
        // catches one search writing its output when the other does not.
        Vector2Int fast{-1, -1}, walk{-1, -1};
        const bool a = list->FindCanPlace(p, size, fast), b = list->FindCanPlaceByWalk(p, size, walk);
        ASSERT_EQ(a, b) << round;
        ASSERT_EQ(fast, walk) << round << " p " << p.x << "," << p.y;
        list->scenes[round % 3]->active = true;
    }
}

TEST_F(TerrainList, TerrainLookupsAndPlacementTests) {
    Terrain("1", 10, 10, {0, 0});
    BF::SceneDiamond* b = Terrain("2", 10, 10, {10, 0});
    list->Init();
    list->scenes[1]->active = false;
    // The two lookups differ on inactive terrains: FindTerrain still returns the record, while
    // Find treats the cell as uncovered.
    EXPECT_EQ(list->FindTerrain(12, 3).get(), list->scenes[1].get());
    EXPECT_EQ(list->Find(12, 3), nullptr);
    // The point form: the root's cell of a world point, inactive terrains too.
    const Vector3 mid =
        (list->toWorldPos(Vector2Int{12, 3}, 0) + list->toWorldPos(Vector2Int{13, 4}, 0)) * 0.5f;
    // The point lies halfway between the world points of cells (12, 3) and (13, 4), away from the
    // borders where rounding could choose a neighbour.
    EXPECT_EQ(list->worldToIndex(mid, 0), (Vector2Int{12, 3}));
    EXPECT_EQ(list->FindTerrain(Vector2{mid.x, mid.y}).get(), list->scenes[1].get());
    const Vector3 off = list->toWorldPos(Vector2Int{-3, 40}, 0);
    EXPECT_EQ(list->FindTerrain(Vector2{off.x, off.y}), nullptr);
    EXPECT_EQ(list->FindSD(12, 3), list->Root());
    // FindSD falls back to the root here, whose cells are free, yet placement is refused: the root
    // does not stand in for an inactive terrain.
    EXPECT_FALSE(list->isCanPlace(12, 3));
    list->scenes[1]->active = true;
    EXPECT_EQ(list->FindSD(Vector2Int{12, 3}), b);
    EXPECT_TRUE(list->isCanPlace(Vector2Int{12, 3}));
    // Grid layers use the terrain's own cells: (2, 3) here is list cell (12, 3), because the
    // terrain starts at x 10.
    b->currentPlace()->Set(2, 3, false);
    EXPECT_FALSE(list->isCanPlace(12, 3));
    // A width of 3 from x 18 covers 18 to 20, and the last cell of this terrain is 19.
    EXPECT_FALSE(list->isCanPlace(18, 0, 3, 1));  // reaches out of the layer
    EXPECT_FALSE(list->isCanPlace(-1, 0));
    // A building standing on the root itself never counts as placeable.
    BF::DiamondBuilding* onRoot = Building("r", 1, 1);
    onRoot->transform()->SetParent(list->Root()->transform(), false);
    EXPECT_FALSE(list->isCanPlace(onRoot));
    BF::DiamondBuilding* onB = Building("b", 1, 1);
    onB->transform()->SetParent(b->transform(), false);
    // A building's position is relative to the terrain it is parented to, so this is list cell
    // (15, 5).
    onB->position = {5, 5};
    EXPECT_TRUE(list->isCanPlace(onB));
}

TEST_F(TerrainList, ChildrenAreAddedMovedAndRemovedAcrossTerrains) {
    BF::SceneDiamond* a = Terrain("1", 10, 10, {0, 0});
    BF::SceneDiamond* b = Terrain("2", 10, 10, {10, 0});
    list->Init();
    auto c = rt::New<BF::SceneChild>(1, Building("house", 2, 2), true, true, false, 0);
    list->AddOrMoveChild(2, 2, c);
    EXPECT_EQ(c->current(), a);
    EXPECT_EQ(scenemap::ClearOf(*a->currentPlace()), (scenemap::ClearBox{2, 2, 2, 2}));
    // Within the terrain: moved, still registered.
    list->AddOrMoveChild(5, 2, c);
    EXPECT_EQ(a->childCount(), 1u);
    // A single 2 x 2 box at the new place shows that the old stamp was taken back; with both
    // present the box would start at x 2.
    EXPECT_EQ(scenemap::ClearOf(*a->currentPlace()), (scenemap::ClearBox{5, 2, 2, 2}));
    // Across: removed (stamps back), registered and stamped on the other.
    list->AddOrMoveChild(13, 4, c);
    EXPECT_EQ(c->current(), b);
    EXPECT_EQ(a->childCount(), 0u);
    EXPECT_EQ(b->childCount(), 1u);
    EXPECT_EQ(scenemap::ClearCount(*a->currentPlace()), 0);
    EXPECT_EQ(scenemap::ClearOf(*b->currentPlace()), (scenemap::ClearBox{3, 4, 2, 2}));
    // The list cell is converted to the new terrain's own cell: 13 - 10 = 3.
    EXPECT_EQ(c->self->position, (Vector2Int{3, 4}));
    // RemoveChild leaves the stamps until the next recalculation, and the
    // child is detached: added again it stamps afresh.
    EXPECT_TRUE(list->RemoveChild(*c));
    EXPECT_EQ(c->current(), nullptr);
    EXPECT_EQ(scenemap::ClearCount(*b->currentPlace()), 4);
    EXPECT_FALSE(list->RemoveChild(*c));
    list->RecalculatePlace();
    EXPECT_EQ(scenemap::ClearCount(*b->currentPlace()), 0);
    list->AddOrMoveChild(13, 4, c);
    EXPECT_EQ(scenemap::ClearCount(*b->currentPlace()), 4);
    // One child made per terrain, at the terrain's own cell.
    std::vector<int32_t> ids;
    // The callback runs once per terrain in list order. Adding 100 to the terrain id keeps the new
    // children's ids, 101 and 102, apart from the house's id 1.
    list->AddChild([&](BF::SceneTerrain& t) -> rt::Ref<BF::ISDChild> {
        ids.push_back(t.id);
        return rt::New<BF::SceneChild>(100 + t.id, Building("edge", 1, 1), true, false, false, 0);
    });
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
    EXPECT_FALSE(a->currentPlace()->Get(0, 0));
    EXPECT_FALSE(b->currentPlace()->Get(0, 0));
}

// Recalculating a walking or wall layer changes what the searches must see
// (stamps left by RemoveChild go): each terrain's path data is marked.
TEST_F(TerrainList, RecalculatingThePathLayersMarksEveryTerrainsPathData) {
    using T = BF::IAStartFindTask;
    BF::SceneDiamond* a = Terrain("1", 10, 10, {0, 0});
    BF::SceneDiamond* b = Terrain("2", 10, 10, {10, 0});
    list->Init();
    auto c = rt::New<BF::SceneChild>(1, Building("house", 2, 2), true, true, true, 0);
    list->AddOrMoveChild(2, 2, c);
    // The removal leaves its stamps behind, which gives the recalculations below something to
    // clear.
    ASSERT_TRUE(list->RemoveChild(*c));
    // The same 2 x 2 house that clears 4 cells of the placement layer clears 16 of the walking
    // layer, so counts from the two layers can't be compared directly.
    ASSERT_EQ(scenemap::ClearCount(*a->findGrid()), 16);
    struct Case {
        const char* what;
        void (SceneTerrainList::*recalculate)();
        // The exact marks expected on each terrain's task. Recalculating placement expects none,
        // the walking layer expects AStar and the wall layer expects Wall.
        std::vector<int32_t> marks;
    } cases[] = {
        {"place", &SceneTerrainList::RecalculatePlace, {}},
        {"find", &SceneTerrainList::RecalculateFind, {T::AStar}},
        {"find2", &SceneTerrainList::RecalculateFind2, {T::Wall}},
    };
    for (const Case& k : cases) {
        // Drops the marks left by Init, by adding the child and by earlier cases, so the
        // comparison sees just this one call.
        TaskOf(a)->dirty.clear();
        TaskOf(b)->dirty.clear();
        (list->*k.recalculate)();
        EXPECT_EQ(TaskOf(a)->dirty, k.marks) << k.what;
        EXPECT_EQ(TaskOf(b)->dirty, k.marks) << k.what;
    }
    EXPECT_EQ(scenemap::ClearCount(*a->findGrid()), 0);
}

TEST_F(TerrainList, ArrivalPointsAreHandedOutFixedFirstThenRandom) {
    auto* fixed = engine::SceneObject::Create("fixed")->AddComponent<BF::TweenPath>();
    // The z of 9 must not show up in the results: arrival points keep x and y.
    fixed->path->points.Add({1, 2, 9});
    fixed->path->points.Add({3, 4, 9});
    auto* random = engine::SceneObject::Create("random")->AddComponent<BF::TweenPath>();
    random->path->points.Add({5, 6, 0});
    list->arrivePath = fixed;
    list->arriveRandomPath = random;
    Terrain("1", 4, 4, {0, 0});
    list->Init();
    Vector2 p;
    std::vector<std::pair<int32_t, Vector2>> got;
    // Four calls against three points, so the last one meets the case where everything is taken.
    for (int i = 0; i < 4; ++i) {
        const int32_t id = list->GetArrivePoint(p);
        got.push_back({id, p});
    }
    EXPECT_EQ(got[0], (std::pair<int32_t, Vector2>{0 << 4, {1, 2}}));
    EXPECT_EQ(got[1], (std::pair<int32_t, Vector2>{(1 << 4), {3, 4}}));
    // An id holds the point's index shifted left by four, with the low bit telling the lists
    // apart: 0 for fixed, 1 for random. The second fixed point is 16 and the first random one is
    // 1.
    EXPECT_EQ(got[2], (std::pair<int32_t, Vector2>{(0 << 4) | 1, {5, 6}}));
    // No point is reserved, but one of the fixed positions is still supplied. An id of -1 has
    // nothing to give back, and freeing it below is accepted without effect.
    EXPECT_EQ(got[3].first, -1);
    EXPECT_TRUE(got[3].second == Vector2(1, 2) || got[3].second == Vector2(3, 4));
    list->FreeArrivePoint(1 << 4);
    EXPECT_EQ(list->GetArrivePoint(p), 1 << 4);
    EXPECT_EQ(p, Vector2(3, 4));
    list->FreeArrivePoint(-1);
    list->FreeArrivePoint((0 << 4) | 1);
    // Both fixed points are taken again by now, so the request passes on to the random list and
    // gets the point just freed, id 1.
    EXPECT_EQ(list->GetArrivePoint(p), 1);
}

TEST_F(TerrainList, NoArrivalPointAtAllAnswersMinusOneAtTheOrigin) {
    Terrain("1", 4, 4, {0, 0});
    list->Init();
    // Starts away from the origin to show that the call overwrites the point even when it returns
    // -1.
    Vector2 p{5, 5};
    EXPECT_EQ(list->GetArrivePoint(p), -1);
    EXPECT_EQ(p, Vector2(0, 0));
}

TEST_F(TerrainList, PortsOutsideTheirListsAreLoggedAndRequestNothing) {
    Terrain("1", 4, 4, {0, 0});
    list->enterPorts = rt::ArrayOf<Vector2>::New(1);
    list->enterPorts.Set(0, {1, 1});
    list->levelPorts = rt::ArrayOf<Vector2>::New(1);
    list->levelPorts.Set(0, {2, 2});
    list->Init();
    list->GetEnterPath(0, {5, 5}, nullptr);
    list->GetLevelPath(0, {6, 6}, nullptr);
    ASSERT_EQ(router->requests.size(), 2u);
    EXPECT_EQ(router->requests[0], (std::pair<Vector2, Vector2>{{1, 1}, {5, 5}}));
    // The direction differs between the two: an enter path runs from the port to the given point,
    // a level path from the given point to the port.
    EXPECT_EQ(router->requests[1], (std::pair<Vector2, Vector2>{{6, 6}, {2, 2}}));
    list->GetEnterPath(1, {5, 5}, nullptr);
    list->GetLevelPath(-1, {5, 5}, nullptr);
    EXPECT_EQ(list->GetEnterPoint(3), Vector2(0, 0));
    EXPECT_EQ(list->GetLevelPoint(0), Vector2(2, 2));
    EXPECT_EQ(router->requests.size(), 2u);
    // Three errors for three bad indices: 1 is just past the end, -1 is below it, and 3 comes from
    // GetEnterPoint, which answers with the origin.
    EXPECT_EQ(log.Errors("outside the 1 ports"), 3u);
    // Off every terrain the walk point is the router's world point of the cell.
    EXPECT_EQ(list->FindNearWalkPoint({30, 1}), Vector2(300, 10));
    EXPECT_EQ(list->GetRandomWalker(), Vector2(7, 7));
}

}  // namespace

namespace {

// Starts at the limits of int32 must still reach the one free cell, without overflow and without
// walking billions of empty rings. A footprint wider than any terrain, or with a negative side,
// must be refused just as quickly by both searches.
TEST_F(TerrainList, FarOffStartsAndBadFootprintsEndAtOnce) {
    BF::SceneDiamond* sd = Terrain("1", 16, 16, {0, 0});
    list->Init();
    sd->currentPlace()->SetAllFalse();
    sd->currentPlace()->Set(3, 3, true);
    struct Case {
        Vector2Int p, size;
        bool found;
    } cases[] = {
        {{INT32_MAX, INT32_MIN}, {1, 1}, true},
        {{INT32_MIN, INT32_MAX}, {1, 1}, true},
        {{0, 0}, {INT32_MAX, 1}, false},
        {{0, 0}, {-4, 2}, false},
    };
    for (const Case& k : cases) {
        Vector2Int fast{-1, -1}, walk{-1, -1};
        EXPECT_EQ(list->FindCanPlace(k.p, k.size, fast), k.found) << k.p.x;
        EXPECT_EQ(list->FindCanPlaceByWalk(k.p, k.size, walk), k.found) << k.p.x;
        // Checked for failures too: both outputs then still hold (-1, -1).
        EXPECT_EQ(fast, walk);
        if (k.found) {
            EXPECT_EQ(fast, (Vector2Int{3, 3}));
        }
    }
}

// A plain TEST, as it reads the shared registry and needs no scene or fixture.
TEST(SceneMapTypes, RegisteredByName) {
    auto& reg = rt::Registry::Instance();
    EXPECT_TRUE(reg.FrameworkErrors().empty());
    // The lookup goes by exact string, with a plus sign between an outer type and its nested one.
    // Renaming or moving a registered type therefore has to be matched here.
    for (const char* name :
         {"BF.SceneChild", "BF.SceneChild+RectInt", "BF.WaySDChild", "BF.SceneTerrainList",
          "BF.SceneTerrainList+Terrain", "BF.SceneTerrainList+Size", "BF.IBuildParent", "BF.LineHeler",
          "BF.LineHeler+Handler", "BF.DrawGizmosAction", "BF.SceneBG", "OrrinEngine.LineStrip"})
        EXPECT_NE(reg.FindType(name), nullptr) << name;
}

}  // namespace
