// The first wall form: piece choice from the four block neighbours, edits
// that re-pick what they touch, depth by rows, the covering-block search,
// pooled pieces with their sorter membership and click boxes, and the
// build-in drop.
#include <gtest/gtest.h>

#include <cmath>

#include "WallFixture.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Registry.h"

namespace {

using walltest::Vector2;
using walltest::Vector3;
using walltest::WallTest;

BF::CellKeySet Keys(std::initializer_list<std::pair<int32_t, int32_t>> cells) {
    BF::CellKeySet s;
    for (auto [x, y] : cells) s.insert(BF::CellKey(x, y));
    return s;
}

// Neighbours of a block at (4, 6) with steps w = 2, h = 3, as flags.
enum : int { L = 1, R = 2, D = 4, U = 8 };

TEST_F(WallTest, PiecesFollowTheFourBlockNeighbours) {
    walls->asset = Set("steps", 2, 3);
    struct Case {
        const char* what;
        int around;
        const char* pieces;
    } cases[] = {
        {"lone", 0, "bigPier1 - -"},
        {"left only", L, "bigPier2 - -"},
        {"right only", R, "bigPier1 xWall -"},
        {"both x", L | R, "xSmallPier xWall -"},
        {"both y", D | U, "ySmallPier - yWall"},
        {"all four", L | R | D | U, "xSmallPier xWall yWall"},
        {"left and up", L | U, "bigPier1 - yWall"},
        {"down only", D, "bigPier1 - -"},
        {"up only", U, "bigPier1 - yWall"},
        {"both x and up", L | R | U, "xSmallPier xWall yWall"},
        // One cell away is no neighbour when the step is larger.
        {"near but no neighbour", 0, "bigPier1 - -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<int32_t, int32_t>> cells{{4, 6}};
        if (c.around & L) cells.push_back({2, 6});
        if (c.around & R) cells.push_back({6, 6});
        if (c.around & D) cells.push_back({4, 3});
        if (c.around & U) cells.push_back({4, 9});
        if (std::string(c.what) == "near but no neighbour")
            cells.insert(cells.end(), {{3, 6}, {5, 6}, {4, 7}});
        // The same picks through a full resync and through single adds with
        // the block added last (its neighbours then re-picked by Add).
        BF::CellKeySet all;
        for (auto [x, y] : cells) all.insert(BF::CellKey(x, y));
        walls->Refresh(all);
        EXPECT_EQ(Pieces(4, 6), c.pieces) << "resync";
        walls->RecycleAll();
        for (size_t i = cells.size(); i-- > 0;) walls->Add(cells[i].first, cells[i].second);
        EXPECT_EQ(Pieces(4, 6), c.pieces) << "adds";
        walls->RecycleAll();
    }
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(WallTest, EditsRepickTheTouchedNeighbours) {
    walls->Add(0, 0);
    walls->Add(1, 0);
    EXPECT_EQ(Pieces(0, 0), "bigPier1 xWall -");
    EXPECT_EQ(Pieces(1, 0), "bigPier2 - -");
    walls->Add(2, 0);
    EXPECT_EQ(Pieces(1, 0), "xSmallPier xWall -");
    // Removal: the run's ends are re-picked.
    walls->Remove(1, 0);
    EXPECT_EQ(Pieces(0, 0), "bigPier1 - -");
    EXPECT_EQ(Pieces(2, 0), "bigPier1 - -");
    walls->Add(1, 0);
    walls->Remove(0, 0);
    EXPECT_EQ(Pieces(1, 0), "bigPier1 xWall -") << "the former right neighbour loses its left";

    // Lists: added blocks and their neighbours once each; removed blocks' neighbours.
    walls->RecycleAll();
    walls->Adds({BF::CellKey(0, 0), BF::CellKey(0, 1), BF::CellKey(0, 2), BF::CellKey(1, 1)});
    EXPECT_EQ(Pieces(0, 1), "ySmallPier xWall yWall");
    EXPECT_EQ(Pieces(1, 1), "bigPier2 - -");
    walls->Removes({BF::CellKey(0, 2), BF::CellKey(1, 1), BF::CellKey(9, 9)});
    EXPECT_EQ(Pieces(0, 1), "bigPier1 - -");
    EXPECT_EQ(Pieces(0, 0), "bigPier1 - yWall");
    EXPECT_EQ(walls->currents.Count(), 2u);

    // Move: the source's neighbours and the destination's.
    walls->Move(0, 1, 1, 0);
    EXPECT_EQ(Pieces(0, 0), "bigPier1 xWall -");
    EXPECT_EQ(Pieces(1, 0), "bigPier2 - -");
    EXPECT_EQ(Pieces(0, 1), "none");
    // From an empty source the destination is still added.
    walls->Move(7, 7, 2, 0);
    EXPECT_EQ(Pieces(2, 0), "bigPier2 - -");
    EXPECT_EQ(Pieces(1, 0), "xSmallPier xWall -");
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(WallTest, RectanglesCountCellsForTheResyncAndBlocksForEdits) {
    walls->asset = Set("wide", 2, 1);
    walls->Refresh(0, 0, 4, 2);  // cells: origins x 0, 2 and y 0, 1
    EXPECT_EQ(walls->currents.Count(), 4u);
    for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {0, 1}, {2, 1}})
        EXPECT_TRUE(walls->Has(x, y)) << x << "," << y;
    EXPECT_FALSE(walls->Has(1, 0));
    // Blocks: 2 x 1 blocks from (0, 0) are (0, 0) and (2, 0).
    walls->SetEmpty(0, 0, 2, 1);
    for (size_t i = 0; i < 3; ++i) {
        if (BF::WallObjectZ* p = PieceAt(0, 0, i)) {
            EXPECT_FALSE(p->sceneObject()->activeSelf());
        }
        if (BF::WallObjectZ* p = PieceAt(0, 1, i)) {
            EXPECT_TRUE(p->sceneObject()->activeSelf());
        }
    }
    walls->Recover(0, 0, 2, 1);
    EXPECT_TRUE(PieceAt(2, 0, 0)->sceneObject()->activeSelf());
    walls->Remove(0, 0, 2, 1);
    EXPECT_EQ(walls->currents.Count(), 2u);
    EXPECT_EQ(Pieces(0, 1), "bigPier1 xWall -");
    EXPECT_EQ(Pieces(2, 1), "bigPier2 - -");
}

TEST_F(WallTest, SetEmptyOfOneBlockHidesOnlyThePier) {
    walls->Refresh(Keys({{0, 0}, {1, 0}, {0, 1}}));
    walls->SetEmpty(0, 0);
    EXPECT_FALSE(PieceAt(0, 0, 0)->sceneObject()->activeSelf());
    EXPECT_TRUE(PieceAt(0, 0, 1)->sceneObject()->activeSelf());
    EXPECT_TRUE(PieceAt(0, 0, 2)->sceneObject()->activeSelf());
    walls->Recover(0, 0);
    EXPECT_TRUE(PieceAt(0, 0, 0)->sceneObject()->activeSelf());
    // Cells without a block: nothing happens.
    walls->SetEmpty(5, 5);
    walls->Recover(5, 5);
    walls->Remove(5, 5);
    EXPECT_EQ(walls->currents.Count(), 3u);
}

TEST_F(WallTest, MoveRectTurnedFillsTheSwappedRectangle) {
    walls->asset = Set("square", 2, 2);
    walls->Adds({BF::CellKey(0, 0), BF::CellKey(2, 0), BF::CellKey(8, 8)});
    walls->MoveRect(true, 0, 0, 2, 1, 4, 4);
    EXPECT_FALSE(walls->Has(0, 0));
    EXPECT_FALSE(walls->Has(2, 0));
    EXPECT_TRUE(walls->Has(4, 4));
    EXPECT_TRUE(walls->Has(4, 6));
    EXPECT_FALSE(walls->Has(6, 4));
    EXPECT_TRUE(walls->Has(8, 8));
    EXPECT_EQ(Pieces(4, 4), "bigPier1 - yWall");
    EXPECT_EQ(Pieces(4, 6), "bigPier1 - -");
    // Unturned: the same shape at the destination.
    walls->MoveRect(false, 4, 4, 1, 2, 0, 0);
    EXPECT_TRUE(walls->Has(0, 0));
    EXPECT_TRUE(walls->Has(0, 2));
    EXPECT_EQ(walls->currents.Count(), 3u);
}

TEST_F(WallTest, RefreshPositionStepsBlocksByRowsThenColumns) {
    // Stored out of order, placed by (y, x): (0, 0) with three pieces, then
    // (1, 0) and (0, 1) with a pier each.
    walls->Refresh(Keys({{0, 1}, {1, 0}, {0, 0}}));
    walls->RefreshPosition(0, 0.001f);
    auto z = [&](int32_t x, int32_t y, size_t i) { return PieceAt(x, y, i)->transform()->localPosition().z; };
    EXPECT_EQ(Pieces(0, 0), "bigPier1 xWall yWall");
    EXPECT_FLOAT_EQ(z(0, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(z(0, 0, 1), 0.0001f);
    EXPECT_FLOAT_EQ(z(0, 0, 2), 0.0002f);
    EXPECT_FLOAT_EQ(z(1, 0, 0), 0.001f);
    EXPECT_FLOAT_EQ(z(0, 1, 0), 0.002f);
    // x and y are the block's place plus the piece offset; the cached world
    // position (the sorter's) is left alone.
    EXPECT_FLOAT_EQ(PieceAt(0, 0, 1)->transform()->localPosition().x, 0.5f);
    EXPECT_FLOAT_EQ(PieceAt(0, 0, 1)->worldPosition.z, 0.0f);
    EXPECT_FLOAT_EQ(PieceAt(0, 1, 0)->transform()->localPosition().y, 1.0f);
}

TEST_F(WallTest, CheckPositionFindsTheCoveringBlock) {
    walls->asset = Set("big", 2, 3);
    walls->Refresh(Keys({{0, 0}, {4, 0}}));
    struct Case {
        int32_t x, y;
        bool result;
        int32_t nx, ny;
    } cases[] = {
        {0, 0, false, 0, 0}, {4, 0, false, 4, 0},  {1, 2, true, 0, 0},
        {5, 1, true, 4, 0},  {2, 0, true, -1, -1}, {0, 3, true, -1, -1},
    };
    for (const Case& c : cases) {
        int32_t nx = 99, ny = 99;
        EXPECT_EQ(walls->CheckPosition(c.x, c.y, nx, ny), c.result) << c.x << "," << c.y;
        EXPECT_EQ(nx, c.nx) << c.x << "," << c.y;
        EXPECT_EQ(ny, c.ny) << c.x << "," << c.y;
    }
}

TEST_F(WallTest, PooledPiecesLeaveAndRejoinTheSorterWithTheirBoxes) {
    int made = 0;
    walls->onCreate = [&](BF::WallObjectZ*) { ++made; };
    walls->Add(0, 0);
    walls->Add(1, 0);
    ASSERT_EQ(made, 3);
    BF::WallObjectZ* segment = PieceAt(0, 0, 1);
    EXPECT_TRUE(Sorted(segment));
    ASSERT_NE(BoxOf(segment), nullptr);
    EXPECT_TRUE(BoxOf(segment)->enabled());
    // Placed: world position cached, sort point offset, box refitted there.
    EXPECT_FLOAT_EQ(segment->worldPosition.x, 0.5f);
    EXPECT_FLOAT_EQ(segment->worldPositionSort.y, 0.25f);
    EXPECT_EQ(BoxOf(segment)->target, segment->transform());

    walls->Remove(1, 0);  // (1, 0)'s pier and (0, 0)'s segment go to the pool
    EXPECT_EQ(walls->Pools.size(), 2u);
    EXPECT_FALSE(Sorted(segment));
    EXPECT_FALSE(BoxOf(segment)->enabled());
    EXPECT_FALSE(BoxOf(segment)->isFree()) << "a pooled piece keeps its box";

    walls->Add(0, 1);  // takes the oldest pooled piece again
    EXPECT_EQ(made, 3) << "reused pieces are not reported as new";
    EXPECT_EQ(walls->Pools.size(), 0u);
    EXPECT_TRUE(Sorted(segment));
    EXPECT_TRUE(BoxOf(segment)->enabled());

    // Destroyed pieces tell the sorter and give their box back.
    BF::WallObjectZ* pier = PieceAt(0, 0, 0);
    rt::Ref<walltest::FakeBox> box(BoxOf(pier));
    engine::Object::DestroyImmediate(pier->sceneObject());
    EXPECT_TRUE(box->isFree());

    // Without click boxes new pieces take none.
    auto* other = engine::SceneObject::Create("plain")->AddComponent<BF::WallRenderer>();
    other->asset = set;
    other->openCollider = false;
    const size_t before = boxes.taken.size();
    other->Add(0, 0);
    other->Add(1, 0);
    EXPECT_EQ(boxes.taken.size(), before);
    EXPECT_FALSE(other->Get(0, 0)->srs[0]->openCollider());
}

TEST_F(WallTest, SorterMovesOnlyChangedDepthAndOrder) {
    walls->Add(0, 0);
    BF::WallObjectZ* pier = PieceAt(0, 0, 0);
    EXPECT_FLOAT_EQ(pier->interval(), -0.1f);
    EXPECT_TRUE(pier->canUnite());
    pier->SetZ(2.5f, 7);
    EXPECT_FLOAT_EQ(pier->transform()->position().z, 2.5f);
    EXPECT_EQ(pier->sortingOrder(), 7);
    // Moved behind the sorter's back: the same values change nothing.
    pier->transform()->position({0, 0, 9});
    pier->sr->sortingOrder(1);
    pier->SetZ(2.5f, 7);
    EXPECT_FLOAT_EQ(pier->transform()->position().z, 9.0f);
    EXPECT_EQ(pier->sortingOrder(), 1);
    Vector3 p;
    BF::xRect inside(-1, -1, 2, 2), outside(3, 3, 1, 1);
    EXPECT_TRUE(pier->isContain(inside, p));
    EXPECT_FLOAT_EQ(p.y, 0.25f);
    EXPECT_FALSE(pier->isContain(outside, p));
}

TEST_F(WallTest, ADuplicateIsLoggedAndItsRecordGoesBackToThePool) {
    walls->Add(1, 2);
    BF::WallRenderer::AssetType* kept = walls->Get(1, 2);
    const int32_t pooled = BF::WallRenderer::AssetType::Pools.Count();
    EXPECT_EQ(walls->Add(1, 2), nullptr);
    EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
    EXPECT_EQ(log.Errors("重复添加:x:1 y:2"), 1u);
    EXPECT_EQ(walls->Get(1, 2), kept);
    EXPECT_EQ(Pieces(1, 2), "bigPier1 - -");
    EXPECT_EQ(BF::WallRenderer::AssetType::Pools.Count(), std::max(pooled, 1));
    // A list with a shown and a repeated key: each duplicate logged, the rest added.
    log.Clear();
    walls->Adds({BF::CellKey(2, 2), BF::CellKey(1, 2), BF::CellKey(2, 2)});
    EXPECT_EQ(log.Errors("重复添加"), 2u);
    EXPECT_EQ(walls->currents.Count(), 2u);
    EXPECT_EQ(Pieces(2, 2), "bigPier2 - -");
}

TEST_F(WallTest, BadSetsAreRefusedAndEmptyDescriptionsShowNothing) {
    walls->Add(0, 0);
    for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-2, 1}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        walls->asset = Set("bad", w, h);
        log.Clear();
        walls->Refresh(0, 0, 4, 4);
        walls->Add(3, 3);
        walls->MoveRect(false, 0, 0, 2, 2, 5, 5);
        EXPECT_EQ(log.Errors("a block step must be 1 or more"), 3u);
        EXPECT_EQ(walls->currents.Count(), 1u);
    }
    walls->asset = nullptr;
    log.Clear();
    walls->Add(3, 3);
    EXPECT_EQ(log.Errors("no wall set"), 1u);

    // A description without a sprite: no piece and no box for that index.
    walls->asset = Set("holes", 1, 1);
    walls->asset->xWall->sprite = nullptr;
    walls->asset->bigPier2 = nullptr;
    walls->RecycleAll();
    walls->Add(0, 0);
    walls->Add(1, 0);
    EXPECT_EQ(Pieces(0, 0), "bigPier1 - -");
    EXPECT_EQ(Pieces(1, 0), "- - -");
}

TEST_F(WallTest, BuildInDropsRowsFromTheTopDown) {
    walls->Refresh(Keys({{0, 0}, {0, 1}}));
    Step();
    int ended = 0;
    walls->BeginAnim([&] { ++ended; });
    BF::WallObjectZ* top = PieceAt(0, 1, 0);
    BF::WallObjectZ* low = PieceAt(0, 0, 0);
    // Row 1 first: lifted by distance and shown; row 0 hidden.
    EXPECT_FLOAT_EQ(top->transform()->position().y, 2.0f);
    EXPECT_TRUE(top->sr->enabled());
    EXPECT_FALSE(low->sr->enabled());
    EXPECT_FALSE(PieceAt(0, 0, 2)->sr->enabled());
    Step(0.1);
    EXPECT_NEAR(top->transform()->position().y, 1.0f, 1e-5f);
    EXPECT_TRUE(low->sr->enabled());
    EXPECT_FLOAT_EQ(low->transform()->position().y, 1.0f);
    EXPECT_EQ(ended, 0);
    Step(0.1);
    EXPECT_NEAR(low->transform()->position().y, 0.0f, 1e-5f);
    EXPECT_EQ(ended, 1) << "after the wait that follows the last row";
    for (int i = 0; i < 3; ++i) Step(0.1);
    EXPECT_EQ(ended, 1);
    // Nothing to drop: the end comes at once.
    walls->RecycleAll();
    bool at = false;
    walls->BeginAnim([&] { at = true; });
    EXPECT_TRUE(at);
}

}  // namespace

namespace {

TEST_F(WallTest, HugeRectanglesWalkOnlyTheShownBlocks) {
    walls->asset = Set("wide", 2, 1);
    walls->Adds(
        {BF::CellKey(0, 0), BF::CellKey(2, 0), BF::CellKey(1, 0), BF::CellKey(4, 7), BF::CellKey(-2, 0)});
    // Steps from (0, 0) by (2, 1): (1, 0) and (-2, 0) are off the walk.
    walls->SetEmpty(0, 0, INT32_MAX, INT32_MAX);
    EXPECT_EQ(log.Errors("reaches outside"), 1u);
    EXPECT_FALSE(PieceAt(4, 7, 0)->sceneObject()->activeSelf());
    EXPECT_TRUE(PieceAt(1, 0, 0)->sceneObject()->activeSelf());
    EXPECT_TRUE(PieceAt(-2, 0, 0)->sceneObject()->activeSelf());
    walls->Remove(0, 0, INT32_MAX, INT32_MAX);
    EXPECT_EQ(walls->currents.Count(), 2u);
    EXPECT_TRUE(walls->Has(1, 0));
    EXPECT_TRUE(walls->Has(-2, 0));
    // A rectangle reaching below the key range walks from its first step inside.
    walls->Remove(INT32_MIN, 0, INT32_MAX, 1);
    EXPECT_FALSE(walls->Has(-2, 0));
    EXPECT_TRUE(walls->Has(1, 0)) << "odd x is off a walk from an even start";
}

}  // namespace

namespace {

TEST_F(WallTest, AFullResyncKeepsTheReusedPiecesInTheSort) {
    walls->Refresh(Keys({{0, 0}, {1, 0}}));
    ASSERT_EQ(sorted.size(), 3u);
    left = 0;
    walls->Refresh(Keys({{0, 0}, {1, 0}, {5, 5}}));
    EXPECT_EQ(left, 0) << "pieces taken straight back never leave the sort";
    EXPECT_EQ(sorted.size(), 4u);
    EXPECT_TRUE(walls->Pools.empty());
    walls->Refresh(Keys({{9, 9}}));
    EXPECT_EQ(left, 3);
    EXPECT_EQ(walls->Pools.size(), 3u);
    for (auto& p : walls->Pools) EXPECT_FALSE(p->sceneObject()->activeSelf());
    EXPECT_EQ(Pieces(9, 9), "bigPier1 - -");
    EXPECT_TRUE(PieceAt(9, 9, 0)->sceneObject()->activeSelf());
    // A hidden block's pieces come back shown.
    walls->SetEmpty(9, 9, 1, 1);
    walls->Refresh(Keys({{3, 3}}));
    EXPECT_TRUE(PieceAt(3, 3, 0)->sceneObject()->activeSelf());
}

}  // namespace

namespace {

TEST_F(WallTest, HotCodeReachesTheWallsByName) {
    for (const std::string& e : rt::Registry::Instance().FrameworkErrors()) ADD_FAILURE() << e;
    for (const char* name :
         {"BF.WallAsset", "BF.WallAsset+Sprite", "BF.WallRenderer", "BF.WallRenderer+AssetType",
          "BF.WallObjectZ", "BF.DecorationRenderer", "BF.DecorationDiamond", "BF.WayDiamondScene",
          "BF.WayRandomDiamondScene", "BF.DiamondWayRender", "BF.DiamondRandomWayRender", "BF.WayDiamondBase",
          "BF.WayDiamondR", "BF.WayBlockDiamond"})
        EXPECT_NE(rt::Registry::Instance().FindType(name), nullptr) << name;
    const rt::Type* t = rt::Registry::Instance().FindType("BF.WallRenderer");
    ASSERT_NE(t, nullptr);
    const rt::Object self{engine::Handle<BF::WallRenderer>(walls)};
    t->GetMethod("Add")->Call(self, int32_t(3), int32_t(4));
    EXPECT_TRUE(walls->Has(3, 4));
    EXPECT_TRUE(t->GetMethod("Has")->Call(self, int32_t(3), int32_t(4)).As<bool>());
    const auto covering =
        t->GetMethod("CheckPosition")->Call(self, int32_t(3), int32_t(4)).As<engine::Vector2Int>();
    EXPECT_EQ(covering.x, 3);
    EXPECT_EQ(covering.y, 4);
}

}  // namespace
