// Placement children on a scene grid: the building's rectangle on the
// placement layer, the walking rectangle with its margin, moves, detaching
// and re-adding, overlapping neighbours, and the way child's callbacks.
#include <gtest/gtest.h>

#include <functional>

#include "SceneMapFixture.h"
#include "runtime/Stream.h"
#include "scene/SceneChild.h"
#include "scene/WaySDChild.h"

namespace {

using BF::SceneChild;
using engine::Vector2Int;
using scenemap::ClearBox;
using scenemap::ClearCount;
using scenemap::ClearOf;

class SceneChildren : public scenemap::SceneMapTest {
protected:
    BF::SceneDiamond* sd = Grid("terrain", 12, 12);

    rt::Ref<SceneChild> Child(int64_t oid, int w, int h, int addFind, bool find2 = false) {
        auto c = rt::New<SceneChild>(oid, Building("b", w, h), true, true, find2, addFind);
        sd->AddChild(c);
        return c;
    }
};

TEST_F(SceneChildren, AOneCellBuildingWithoutMarginStampsItsCellAndSwitchesItsFindStampOff) {
    auto c = Child(1, 1, 1, -1);
    c->SetSceneDiamond(sd, 4, 3);
    EXPECT_EQ(c->self->position, (Vector2Int{4, 3}));
    EXPECT_EQ(ClearOf(*sd->currentPlace()), (ClearBox{4, 3, 1, 1}));
    EXPECT_EQ(ClearCount(*sd->findGrid()), 0);
    EXPECT_FALSE(c->isUsedFind().Get(0));
    EXPECT_FALSE(c->findPart.isSet);
    EXPECT_FALSE(c->setFind);
    // The walking data is still marked dirty once; the wall stamp is vetoed.
    EXPECT_EQ(TaskOf(sd)->dirty, (std::vector<int32_t>{BF::IAStartFindTask::AStar}));
}

TEST_F(SceneChildren, TheWalkingRectangleIsTheCellTimesMultipleLessTheMargin) {
    struct Case {
        int addFind;
        ClearBox find;
    } cases[] = {{1, {9, 13, 8, 6}}, {0, {10, 14, 6, 4}}, {2, {8, 12, 10, 8}}};
    for (const Case& k : cases) {
        auto c = Child(10 + k.addFind, 3, 2, k.addFind);
        c->SetSceneDiamond(sd, 5, 7);
        ASSERT_EQ(sd->findGrid()->multiple, 2);
        EXPECT_EQ(ClearOf(*sd->findGrid()), k.find) << k.addFind;
        EXPECT_EQ(ClearCount(*sd->findGrid()), k.find.w * k.find.h) << k.addFind;
        EXPECT_EQ(ClearOf(*sd->currentPlace()), (ClearBox{5, 7, 3, 2}));
        ASSERT_TRUE(c->setFind);
        EXPECT_EQ(c->setFind->x, k.find.x);
        EXPECT_EQ(c->setFind->w, k.find.w);
        EXPECT_TRUE(c->Remove());
        EXPECT_EQ(ClearCount(*sd->findGrid()), 0);
        EXPECT_EQ(ClearCount(*sd->currentPlace()), 0);
    }
}

TEST_F(SceneChildren, MovingOverTheOldRectangleLeavesOnlyTheNewOneTaken) {
    auto c = Child(1, 3, 2, 0);
    c->SetSceneDiamond(sd, 2, 2);
    c->worldPosition(Vector2Int{3, 3});
    EXPECT_EQ(ClearOf(*sd->currentPlace()), (ClearBox{3, 3, 3, 2}));
    EXPECT_EQ(ClearCount(*sd->currentPlace()), 6);
    EXPECT_EQ(ClearOf(*sd->findGrid()), (ClearBox{6, 6, 6, 4}));
    EXPECT_EQ(ClearCount(*sd->findGrid()), 24);
    // The same cell again stamps nothing new.
    const size_t marks = TaskOf(sd)->dirty.size();
    c->worldPosition(Vector2Int{3, 3});
    EXPECT_EQ(TaskOf(sd)->dirty.size(), marks);
}

TEST_F(SceneChildren, ReAddingAfterRemoveStampsAgain) {
    auto c = Child(1, 2, 2, 0);
    c->SetSceneDiamond(sd, 1, 1);
    EXPECT_TRUE(c->Remove());
    EXPECT_EQ(c->current(), nullptr);
    EXPECT_EQ(ClearCount(*sd->currentPlace()), 0);
    sd->AddChild(c);
    c->SetSceneDiamond(sd, 6, 6);
    EXPECT_EQ(c->self->position, (Vector2Int{6, 6}));
    EXPECT_EQ(ClearOf(*sd->currentPlace()), (ClearBox{6, 6, 2, 2}));
    EXPECT_EQ(ClearOf(*sd->findGrid()), (ClearBox{12, 12, 4, 4}));
}

TEST_F(SceneChildren, OverlappingMarginsKeepTheNeighbourAndTheTerrainBlocked) {
    // A terrain cell never walkable, inside a's walking rectangle.
    sd->sourceAStar->Set(4, 4, false);
    sd->findGrid()->Set(4, 4, false);
    auto a = Child(1, 2, 2, 1);  // walking (1, 1)-(6, 6)
    auto b = Child(2, 2, 2, 1);  // walking (5, 1)-(10, 6): columns 5 and 6 shared
    a->SetSceneDiamond(sd, 1, 1);
    b->SetSceneDiamond(sd, 3, 1);
    a->worldPosition(Vector2Int{1, 7});
    const BF::IDiamondGrid& find = *sd->findGrid();
    for (int y = 1; y <= 6; ++y) {
        for (int x = 5; x <= 10; ++x) EXPECT_FALSE(find.Get(x, y)) << x << "," << y;  // b's, whole
        for (int x = 1; x <= 3; ++x) EXPECT_EQ(find.Get(x, y), true) << x << "," << y;
    }
    EXPECT_FALSE(find.Get(4, 4));
    EXPECT_TRUE(find.Get(4, 5));
    // The placement rectangles do not overlap; a's old cells are free.
    EXPECT_TRUE(sd->currentPlace()->Get(1, 1));
    EXPECT_FALSE(sd->currentPlace()->Get(3, 1));
    // b leaving too gives every cell back but the terrain's own.
    EXPECT_TRUE(b->Remove());
    EXPECT_TRUE(a->Remove());
    EXPECT_EQ(ClearOf(find), (ClearBox{4, 4, 1, 1}));
}

// Whatever takes a walking or wall stamp back without stamping again on the
// same grid marks that grid's path data dirty, so the searches stop routing
// around a building that has gone: removing it, moving it to another grid,
// or vetoing its stamps.
TEST_F(SceneChildren, TakingStampsBackMarksThePathDataDirty) {
    using T = BF::IAStartFindTask;
    BF::SceneDiamond* other = Grid("other", 12, 12, {20, 0});
    struct Case {
        const char* what;
        std::function<void(SceneChild&)> act;
        std::vector<int32_t> marks;  // on the first grid, after the stamping
        int walkingClear;            // its walking cells still taken
    } cases[] = {
        {"remove", [](SceneChild& c) { EXPECT_TRUE(c.Remove()); }, {T::AStar, T::Wall}, 0},
        {"other grid",
         [&](SceneChild& c) {
             ASSERT_TRUE(sd->RemoveChild(c));
             other->AddChild(rt::Ref<BF::ISDChild>(&c));
             c.SetSceneDiamond(other, 22, 2);
         },
         {T::AStar, T::Wall},
         0},
        {"find veto", [](SceneChild& c) { c.isUsedFind().Set(1, false); }, {T::AStar}, 0},
        {"wall veto", [](SceneChild& c) { c.isUsedFind2().Set(1, false); }, {T::Wall}, 16},
    };
    int64_t oid = 1;
    for (const Case& k : cases) {
        auto c = Child(oid++, 2, 2, 0, true);
        c->SetSceneDiamond(sd, 2, 2);
        ASSERT_EQ(ClearCount(*sd->findGrid()), 16) << k.what;
        TaskOf(sd)->dirty.clear();
        k.act(*c);
        EXPECT_EQ(ClearCount(*sd->findGrid()), k.walkingClear) << k.what;
        EXPECT_EQ(TaskOf(sd)->dirty, k.marks) << k.what;
        if (c->current()) c->Remove();
    }
}

TEST_F(SceneChildren, TheBuildingFollowsItsGridAndItsCell) {
    BF::SceneDiamond* other = Grid("other", 12, 12, {20, 0});
    auto c = Child(1, 1, 1, 0);
    c->SetSceneDiamond(sd, 2, 3);
    EXPECT_EQ(c->bindRoot->parent(), sd->transform());
    ASSERT_TRUE(sd->RemoveChild(*c));
    other->AddChild(c);
    c->SetSceneDiamond(other, 22, 3);
    EXPECT_EQ(c->bindRoot->parent(), other->transform());
    EXPECT_EQ(c->self->position, (Vector2Int{2, 3}));
    EXPECT_EQ(ClearOf(*other->currentPlace()), (ClearBox{2, 3, 1, 1}));
    // The first grid got its cell back when the child left it.
    EXPECT_EQ(ClearCount(*sd->currentPlace()), 0);
}

TEST_F(SceneChildren, AWayChildStampsThroughItsCallbacksAndCannotTakeThemBack) {
    auto w = rt::New<BF::WaySDChild>(9);
    std::vector<const BF::IDiamondGrid*> seen;
    w->onSetPlace = [&](BF::IDiamondGrid& g) { seen.push_back(&g), g.Set(0, 0, false); };
    w->onSetFind = [&](BF::IDiamondGrid& g) { seen.push_back(&g); };
    w->onSetFind2 = [&](BF::IDiamondGrid& g) { seen.push_back(&g); };
    sd->AddChild(w);
    w->SetSceneDiamond(sd, 0, 0);
    EXPECT_EQ(seen, (std::vector<const BF::IDiamondGrid*>{sd->currentPlace().get(), sd->findGrid().get(),
                                                          sd->find2Grid().get()}));
    EXPECT_THROW(w->worldPosition(Vector2Int{1, 1}), rt::NotSupportedException);
    // Only the grid's whole-layer reset brings the cell back (and stamps again).
    seen.clear();
    sd->ResetReplace();
    EXPECT_FALSE(sd->currentPlace()->Get(0, 0));
    EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
