// The scene grid: the child registry, the nearest-fit search, the
// path-finding set-up through the task slot, the layer resets and the
// queries before set-up; and the placement child base with its three stamps.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "engine/content/Template.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "grids/diamond/ByteBool.h"
#include "grids/diamond/DiamondEdges.h"
#include "grids/diamond/SDChildBase.h"
#include "grids/diamond/SceneDiamond.h"
#include "runtime/Collections.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"
#include "runtime/TypeErrors.h"

namespace {

using BF::AStartFindTaskArgs;
using BF::AStartFindTaskFactory;
using BF::IDiamondGrid;
using BF::SceneDiamond;
using engine::Vector2;
using engine::Vector2Int;

// The source copy attached to a layer, or none.
IDiamondGrid* Src(const IDiamondGrid& g) {
    // The slot can hold something other than a grid, so the type is tested before the cast. An
    // empty or foreign value gives null instead of a failed cast.
    return g.appent.Is<rt::Ref<IDiamondGrid>>() ? g.appent.As<rt::Ref<IDiamondGrid>>().get() : nullptr;
}

// A path task that records what it was made with and asked.
class FakeTask final : public BF::IAStartFindTask {
public:
    // The arguments hold a pointer to the ports, so the tests read them from the copy below and
    // use this record for the other values.
    AStartFindTaskArgs args;
    std::vector<BF::SceneDiamondPort> ports;  // copied while made, as the real task does
    // The flags in the order they arrive. The placement tests show 1 for a change of the find
    // layer and 2 for one of the find2 layer.
    std::vector<int32_t> dirty;
    int releases = 0;
    void CheckModelGrid() override {}
    // Shifting by (1, 1) makes the answer differ from the input. A grid without a task gives the
    // point back unchanged, so the two cases can be told apart.
    Vector2 FindNearWalkPoint(Vector2 start) override { return start + Vector2{1, 1}; }
    bool isCanWalker(Vector2) override { return true; }
    Vector2 RandomWalker() override { return {9, 9}; }
    void Release() override { ++releases; }
    void SetDataDirty(int32_t flags) override { dirty.push_back(flags); }
    bool ToPathFindPoint(Vector2, Vector2Int& cell) override {
        cell = {1, 2};
        return true;
    }
};

// Installs a factory that keeps the last task; empties the slot afterwards.
struct FakeFactory {
    // A counted reference, so a task stays readable after the grid has released it or been
    // destroyed. The tests read its release count at that point.
    rt::Ref<FakeTask> last;
    FakeFactory() {
        // The closure keeps this object's address in a static slot. The factory must stay where it
        // was built, and the destructor has to empty the slot before the address goes stale.
        AStartFindTaskFactory::create = [this](const AStartFindTaskArgs& a) {
            last = rt::New<FakeTask>();
            last->args = a;
            // The ports pointer may be null. In that case the task keeps its empty vector.
            if (a.ports) last->ports = *a.ports;
            return rt::Ref<BF::IAStartFindTask>(last);
        };
    }
    ~FakeFactory() { AStartFindTaskFactory::create = nullptr; }
};

// A placement child that stamps a w x h rectangle at its cell (relative to
// the grid's own position) and logs every hook.
class RectChild final : public BF::SDChildBase {
public:
    // The journal is borrowed and must outlive the child. Tests that don't look at the hooks pass
    // null, and Note then does nothing.
    RectChild(int64_t oid, std::vector<std::string>* journal, int w = 1, int h = 1)
        : SDChildBase(oid), journal_(journal), w_(w), h_(h) {}
    std::string tag() const { return std::to_string(oid()); }

protected:
    void Note(const std::string& what) {
        if (journal_) journal_->push_back(tag() + ":" + what);
    }
    // Turns the child's world cell into a cell of the layer. With the grid at (2, 3), a child at
    // (5, 7) stamps at (3, 4); without a grid the world cell is used as it is.
    Vector2Int Cell() const {
        SceneDiamond* sd = current();
        return worldPosition() - (sd ? sd->position : Vector2Int{});
    }
    void OnSetSceneDiamond() override { Note("scene"); }
    void OnWorldPositionChange() override { Note("move"); }
    void OnSetPlace(IDiamondGrid& g) override {
        Note("setPlace");
        // The cell is remembered because a move changes worldPosition before the restore hook
        // runs. Working it out again there would free the new cell and leave the old one blocked.
        at_ = Cell();
        g.Set(at_.x, at_.y, w_, h_, false);
    }
    void OnRestorePlace(IDiamondGrid& g) override {
        Note("restorePlace");
        // Cells are given back by copying them from the attached source, so one that was blocked
        // in the source stays blocked. A layer without a source is left alone.
        IDiamondGrid* src = Src(g);
        if (src) g.Set(at_.x, at_.y, w_, h_, *src);
    }
    void OnSetFind(IDiamondGrid& g) override {
        Note("setFind");
        atFind_ = Cell();
        // The find layer has two cells per placement cell in both directions. A 2 x 1 child at (3,
        // 4) clears the 4 x 2 block starting at (6, 8).
        g.Set(atFind_.x * 2, atFind_.y * 2, w_ * 2, h_ * 2, false);
    }
    void OnRestoreFind(IDiamondGrid& g) override {
        Note("restoreFind");
        // This writes true instead of copying from the source. It gives the right result where the
        // find layer was all true under the footprint, as in the grids these placement tests
        // build.
        g.Set(atFind_.x * 2, atFind_.y * 2, w_ * 2, h_ * 2, true);
    }
    void OnSetFind2(IDiamondGrid& g) override {
        Note("setFind2");
        atFind2_ = Cell();
        // The find2 layer has the opposite sense: true marks an occupied cell. One cell is stamped
        // whatever the child's width and height are.
        g.Set(atFind2_.x, atFind2_.y, true);
    }
    void OnRestoreFind2(IDiamondGrid& g) override {
        Note("restoreFind2");
        g.Set(atFind2_.x, atFind2_.y, false);
    }

private:
    std::vector<std::string>* journal_;
    int w_, h_;
    // One cell per layer, since the stamps are made and taken back separately. A veto on the find
    // layer, for example, restores that stamp while the other two stay.
    Vector2Int at_, atFind_, atFind2_;  // where each stamp went
};

// Base for the grid tests. The log capture lets them count messages, so a test can check that a
// refusal was reported as often as expected.
class SceneGrid : public enginetest::EngineTest {
protected:
    testsupport::LogCapture log;

    // Builds a grid on a scene object of its own. Layer 0 is w x h and layer 1 is twice that both
    // ways. With allSet false the cells stay clear as Reset leaves them, and a test sets just the
    // ones it needs.
    SceneDiamond* Make(int w = 10, int h = 10, bool allSet = true) {
        auto* sd = engine::SceneObject::Create("terrain")->AddComponent<SceneDiamond>();
        // Must come first, since the next line already goes through gridData.
        sd->CheckGridData();
        sd->gridData->Reset(w, h);
        if (allSet) {
            sd->gridData->grids[0]->SetAllTrue();
            sd->gridData->grids[1]->SetAllTrue();
        }
        return sd;
    }
};

// ---- stored with the scene

std::string PortsOf(const SceneDiamond* sd) {
    std::string out;
    for (size_t i = 0; i < sd->ports.Count(); ++i) {
        const SceneDiamond::Port p = sd->ports[i];
        // ToString gives the link index and the scene ids but not the cell, so the position is
        // added here. Otherwise a lost position would pass unnoticed.
        out +=
            p.ToString() + " at " + std::to_string(p.position.x) + "," + std::to_string(p.position.y) + ";";
    }
    return out;
}

// Appends one port, making the grid's list on first use. Each port gets a new id list, so no two
// ports added here share their ids.
void AddPort(SceneDiamond* sd, int32_t link, Vector2Int at, std::initializer_list<int32_t> ids) {
    if (!sd->ports) sd->ports = rt::ListOf<SceneDiamond::Port>::New();
    auto list = rt::ListOf<int32_t>::New(ids.size());
    for (int32_t id : ids) list.Add(id);
    sd->ports.Add({link, at, list});
}

// The ports travel with copies, with templates through their document text
// and from hand-written documents; each copy owns its list.
TEST_F(SceneGrid, PortsAreStoredWithTheScene) {
    SceneDiamond* sd = Make(6, 6, false);
    AddPort(sd, 3, {1, 2}, {7, 8});
    AddPort(sd, 4, {5, 0}, {});
    // The second port has no ids, which leaves nothing between its colon and the space. An empty
    // list has to survive the copies as well as a filled one.
    const std::string ports = "linkIndex:3 linkSceneId:7,8 at 1,2;linkIndex:4 linkSceneId: at 5,0;";
    ASSERT_EQ(PortsOf(sd), ports);

    SceneDiamond* copy = engine::Instantiate(sd);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(PortsOf(copy), ports);
    // Changes the ids inside the copy's port. If the copy shared its inner list with the original,
    // the 9 would turn up in sd too.
    copy->ports[0].linkSceneIds.Add(9);
    EXPECT_EQ(PortsOf(sd), ports);
    // Copying the changed copy must carry the 9 along, so a copy is made from the live ports and
    // not from what the first grid once stored.
    EXPECT_EQ(PortsOf(engine::Instantiate(copy)),
              "linkIndex:3 linkSceneId:7,8,9 at 1,2;linkIndex:4 linkSceneId: at 5,0;");

    engine::Template* t = engine::Template::From(sd->sceneObject());
    ASSERT_NE(t, nullptr);
    // The template goes to text and is read back before it is instantiated, so the ports have to
    // come through the document and not through shared memory.
    engine::Template* again = engine::Template::Load(t->ToJson(), "terrain.prefab");
    ASSERT_NE(again, nullptr);
    engine::SceneObject* made = engine::Instantiate(again);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(PortsOf(made->GetComponent<SceneDiamond>()), ports);

    // The second port leaves out linkSceneIds. It must load as a port without ids and must not be
    // dropped.
    const char* doc = R"({"objects": [{"id": 1, "name": "terrain", "components": [
        {"id": 2, "type": "BF.SceneDiamond", "fields": {"ports": [
            {"linkIndex": 2, "position": {"x": 3, "y": 4}, "linkSceneIds": [5, 6]},
            {"linkIndex": 1, "position": {"x": 0, "y": 0}}]}}]}]})";
    engine::Template* hand = engine::Template::Load(doc, "hand.prefab");
    ASSERT_NE(hand, nullptr);
    auto* loaded = engine::Instantiate(hand)->GetComponent<SceneDiamond>();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(PortsOf(loaded), "linkIndex:2 linkSceneId:5,6 at 3,4;linkIndex:1 linkSceneId: at 0,0;");

    // No ports in the document: none.
    const char* bare = R"({"objects": [{"id": 1, "name": "terrain", "components": [
        {"id": 2, "type": "BF.SceneDiamond", "fields": {}}]}]})";
    engine::Template* none = engine::Template::Load(bare, "bare.prefab");
    ASSERT_NE(none, nullptr);
    auto* empty = engine::Instantiate(none)->GetComponent<SceneDiamond>();
    ASSERT_NE(empty, nullptr);
    // The list itself must exist even though the document names none, so that callers can count or
    // add without a null test first.
    ASSERT_TRUE(empty->ports);
    EXPECT_EQ(empty->ports.Count(), 0u);
}

// ---- the registry

TEST_F(SceneGrid, ADuplicateIdKeepsTheFirstChildAndAStrangerIsNotRemoved) {
    SceneDiamond* sd = Make();
    auto first = rt::New<RectChild>(42, nullptr);
    auto second = rt::New<RectChild>(42, nullptr);
    int oks = 0;
    // The callback runs when the child is accepted. Two adds under id 42 therefore leave the
    // counter at 1.
    sd->AddChild(first, [&] { ++oks; });
    sd->AddChild(second, [&] { ++oks; });
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(log.Errors("SceneDiamond Child AddChild:42重复!"), 1u);
    std::vector<BF::ISDChild*> kids;
    sd->ForEachChild([&](BF::ISDChild& c) { kids.push_back(&c); });
    // Compares addresses, because both children carry the same id and the id alone wouldn't show
    // which one was kept.
    EXPECT_EQ(kids, (std::vector<BF::ISDChild*>{first.get()}));

    auto stranger = rt::New<RectChild>(7, nullptr);
    // A child that was never added is refused with an error and a false result, and the registered
    // child stays in place.
    EXPECT_FALSE(sd->RemoveChild(*stranger));
    EXPECT_EQ(log.Errors("SceneDiamond Child RemoveChild 移除失败!"), 1u);
    EXPECT_EQ(sd->childCount(), 1u);
    EXPECT_TRUE(sd->RemoveChild(*first));
    EXPECT_EQ(sd->childCount(), 0u);
}

// ---- FindCanPlace

TEST_F(SceneGrid, FindCanPlaceFollowsTheRingOrder) {
    // The eight cells around (5, 5) in the order the search tries them: the row y = 4 from left to
    // right, then the row y = 6, then the two sides at y = 5.
    const Vector2Int order[] = {{4, 4}, {5, 4}, {6, 4}, {4, 6}, {5, 6}, {6, 6}, {4, 5}, {6, 5}};
    for (size_t k = 0; k < 8; ++k) {
        SceneDiamond* sd = Make(11, 11, false);
        // Round k opens the cells from k to the end of the order, so the answer must be order[k].
        // With k = 3 the row y = 4 is shut and (4, 6) comes first; with k = 7 just (6, 5) is left.
        for (size_t j = k; j < 8; ++j) sd->gridData->grids[0]->Set(order[j].x, order[j].y, true);
        // Starts at a cell that can't be an answer, so a search that returns true without writing
        // its result is caught.
        Vector2Int fast{-1, -1}, walk{-1, -1};
        EXPECT_TRUE(sd->FindCanPlace({5, 5}, {1, 1}, fast));
        EXPECT_TRUE(sd->FindCanPlaceByWalk({5, 5}, {1, 1}, walk));
        EXPECT_EQ(fast, order[k]) << k;
        EXPECT_EQ(walk, order[k]) << k;
    }
    // p itself fits: p without a search.
    SceneDiamond* sd = Make(11, 11);
    Vector2Int pos;
    EXPECT_TRUE(sd->FindCanPlace({5, 5}, {2, 2}, pos));
    EXPECT_EQ(pos, (Vector2Int{5, 5}));
}

TEST_F(SceneGrid, FindCanPlaceOutsideTheLayerAndTooLarge) {
    SceneDiamond* sd = Make(10, 10, false);
    // The single place where a 2 x 2 footprint fits. The start lies left of the layer and beyond
    // its last row, so the search has to reach in from outside and go on until it gets here.
    sd->gridData->grids[0]->Set(7, 1, 2, 2, true);
    Vector2Int pos{-9, -9};
    EXPECT_TRUE(sd->FindCanPlace({-3, 20}, {2, 2}, pos));
    EXPECT_EQ(pos, (Vector2Int{7, 1}));
    Vector2Int walk;
    EXPECT_TRUE(sd->FindCanPlaceByWalk({-3, 20}, {2, 2}, walk));
    EXPECT_EQ(walk, pos);
    // A footprint larger than the layer never fits; pos untouched.
    sd->gridData->grids[0]->SetAllTrue();
    // The earlier search wrote its answer here, so the marker is put back to show that a failed
    // search leaves the output alone.
    pos = {-9, -9};
    EXPECT_FALSE(sd->FindCanPlace({0, 0}, {11, 2}, pos));
    EXPECT_FALSE(sd->FindCanPlaceByWalk({0, 0}, {11, 2}, pos));
    EXPECT_EQ(pos, (Vector2Int{-9, -9}));
}

TEST_F(SceneGrid, FindCanPlaceRefusesAFootprintBelowOneCell) {
    SceneDiamond* sd = Make(10, 10);
    const Vector2Int sizes[] = {{0, 1}, {1, 0}, {0, 0}, {-2, 3}};
    for (Vector2Int size : sizes) {
        // Each size is tried from inside the layer and from far outside it, so the size check must
        // hold on the far start too.
        for (Vector2Int p : {Vector2Int{3, 3}, Vector2Int{-20000, 0}}) {
            Vector2Int pos{-9, -9};
            EXPECT_FALSE(sd->FindCanPlace(p, size, pos)) << size.x << "x" << size.y;
            EXPECT_FALSE(sd->FindCanPlaceByWalk(p, size, pos)) << size.x << "x" << size.y;
            EXPECT_EQ(pos, (Vector2Int{-9, -9}));
        }
    }
    // Four sizes, two start points and two searches make 4 x 2 x 2 = 16 refusals, with one error
    // for each.
    EXPECT_EQ(log.Errors("below one cell"), 16u);
}

TEST_F(SceneGrid, TheWalkFromFarOffStartsAtTheFirstRingTouchingTheLayer) {
    // Started 20000 cells off a 10 x 10 layer, the walk skips the empty
    // rings and stops past the last one touching the layer.
    SceneDiamond* sd = Make(10, 10, false);
    // Two candidates at different distances. From (-20000, 3) the cell (0, 8) lies on ring 20000
    // and (9, 2) on ring 20009, so skipping too many rings would change the answer.
    sd->gridData->grids[0]->Set(9, 2, true);
    sd->gridData->grids[0]->Set(0, 8, true);
    Vector2Int fast, walk;
    // The last point is 2^30 cells off on both axes. Visiting each empty ring from there would
    // take far too long, and the distances must still fit in an int.
    for (Vector2Int p : {Vector2Int{-20000, 3}, Vector2Int{3, 30000}, Vector2Int{-1 << 30, 1 << 30}}) {
        ASSERT_TRUE(sd->FindCanPlace(p, {1, 1}, fast));
        ASSERT_TRUE(sd->FindCanPlaceByWalk(p, {1, 1}, walk));
        EXPECT_EQ(fast, walk) << p.x << "," << p.y;
    }
    sd->gridData->grids[0]->SetAllFalse();
    // With no cell set there is nothing to find, so this returns only if the walk has an upper
    // bound on its rings.
    EXPECT_FALSE(sd->FindCanPlaceByWalk({-1 << 30, 1 << 30}, {2, 2}, walk));
}

TEST_F(SceneGrid, TheWordWiseSearchAgreesWithTheWalk) {
    // The fixed seed repeats the same 300 layouts on each run, so a failing round number can be
    // reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        // Widths from 1 to 140 give rows shorter than one 64-bit word as well as rows longer than
        // two, so footprints also fall across word borders.
        const int w = 1 + int(rng() % 140), h = 1 + int(rng() % 40);
        SceneDiamond* sd = Make(w, h, false);
        IDiamondGrid& g = *sd->gridData->grids[0];
        // From 0 to 99 percent of the cells set. Nearly empty layers exercise long or failing
        // searches, dense ones the order within the near rings.
        const int density = int(rng() % 100);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) g.Set(x, y, int(rng() % 100) < density);
        // The start may lie up to 10 cells outside on each side, from -10 to w + 9. With sizes
        // from 1 to 6, some footprints are also larger than a small layer.
        const Vector2Int p{int(rng() % (w + 20)) - 10, int(rng() % (h + 20)) - 10};
        const Vector2Int size{1 + int(rng() % 6), 1 + int(rng() % 6)};
        // Both start from the same marker, so the comparison holds in a failing round too, where
        // neither search writes.
        Vector2Int fast{-100, -100}, walk{-100, -100};
        const bool a = sd->FindCanPlace(p, size, fast);
        const bool b = sd->FindCanPlaceByWalk(p, size, walk);
        ASSERT_EQ(a, b) << round;
        ASSERT_EQ(fast, walk) << round << " " << w << "x" << h << " p " << p.x << "," << p.y;
    }
}

TEST_F(SceneGrid, NextPowerOfTwo) {
    // Zero and negative input give 1, and an exact power gives itself. The largest input here,
    // 2^30, is the last power of two an int can hold.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 8}, {8, 8}, {-4, 1}, {1 << 30, 1 << 30}};
    for (auto [a, r] : cases) EXPECT_EQ(SceneDiamond::next_p2(a), r) << a;
    // One above 2^30 would need 2^31, which doesn't fit in an int, so it throws instead of
    // wrapping to a negative size.
    EXPECT_THROW(SceneDiamond::next_p2((1 << 30) + 1), rt::ArgumentOutOfRangeException);
}

// ---- InitAStar and the queries

TEST_F(SceneGrid, InitAStarHandsCopiesToTheTaskAndAttachesTheSources) {
    FakeFactory factory;
    SceneDiamond* sd = Make(6, 4);
    // Position and offset are chosen to add up without rounding: (3, 4) + (0.5, 0.25) gives the
    // (3.5, 4.25) checked below. The z of the transform plays no part.
    sd->gridData->posOffset = {0.5f, 0.25f};
    sd->transform()->position({3, 4, 1});
    AddPort(sd, 1, {2, 2}, {5, 6});
    // One cleared cell in the find layer shows that the task's grid takes over the contents and
    // not just the size.
    sd->gridData->grids[1]->Set(0, 0, false);
    auto* fakeParent = reinterpret_cast<BF::IBuildParent*>(sd);  // an opaque address to compare
    SceneDiamond* nodes = Make(1, 1);  // any behaviour stands in for the waypoint graph
    sd->pnodes = nodes;
    sd->InitAStar(fakeParent);

    ASSERT_TRUE(factory.last);
    const AStartFindTaskArgs& a = factory.last->args;
    EXPECT_EQ(a.parent, fakeParent);
    EXPECT_EQ(a.sceneDiamond, sd);
    EXPECT_EQ(a.pnodes.get(), nodes);
    ASSERT_TRUE(a.walkGrid);
    // The task must get a grid of its own. Sharing the live layer would let later stamps change
    // its data without a dirty mark.
    EXPECT_NE(a.walkGrid.get(), sd->gridData->grids[1].get());
    // The walk grid comes from the find layer, so a 6 x 4 grid gives 12 x 8.
    EXPECT_EQ(a.walkGrid->size(), (Vector2Int{12, 8}));
    EXPECT_FALSE(a.walkGrid->Get(0, 0));
    EXPECT_TRUE(a.walkGrid->Get(1, 0));
    EXPECT_EQ(a.sourcePosition, (Vector2{3.5f, 4.25f}));
    EXPECT_EQ(a.diamond, BF::DiamondInfo::Get(0));
    ASSERT_EQ(factory.last->ports.size(), 1u);
    EXPECT_EQ(factory.last->ports.front().ToString(), "linkIndex:1 linkSceneId:5,6");
    EXPECT_EQ(factory.last->ports.front().position, (Vector2Int{2, 2}));
    EXPECT_EQ(sd->startFindTask.get(), factory.last.get());

    // The live layers are still the ones in gridData. The set-up keeps them and attaches a source
    // copy to each, which the resets and restores read from.
    EXPECT_EQ(sd->findGrid().get(), sd->gridData->grids[1].get());
    EXPECT_EQ(sd->currentPlace().get(), sd->gridData->grids[0].get());
    EXPECT_EQ(Src(*sd->findGrid()), sd->sourceAStar.get());
    EXPECT_EQ(Src(*sd->currentPlace()), sd->source_place.get());
    // The source and the task's grid are two separate copies, so work on the task's grid can't
    // spoil what the resets bring back.
    EXPECT_NE(sd->sourceAStar.get(), a.walkGrid.get());
    EXPECT_TRUE(sd->source_place->isAll1(0, 0, 6, 4));

    const auto& d = *BF::DiamondInfo::Get(0);
    // Half the diagonal of one cell of size GetSize(2), which is the step from a cell's corner to
    // its middle.
    const Vector2 half = (d.xDir2 + d.yDir2) * d.GetSize(2) * 0.5f;
    EXPECT_EQ(sd->center_offset, half);
    ASSERT_TRUE(sd->find2Grid());
    EXPECT_EQ(sd->find2Grid()->size(), (Vector2Int{6, 4}));
    EXPECT_EQ(sd->find2Grid()->multiple, 1);
    // Starts all false because true means occupied here, and no child has been stamped yet.
    EXPECT_TRUE(sd->find2Grid()->isAll0(0, 0, 6, 4));

    // The queries go to the task.
    EXPECT_EQ(sd->FindNearWalkPoint({1, 1}), (Vector2{2, 2}));
    EXPECT_TRUE(sd->IsScope({0, 0}));
    EXPECT_EQ(sd->RandomWalker(), (Vector2{9, 9}));
    EXPECT_EQ(log.count(), 0u);

    // A second set-up releases the task it replaces.
    rt::Ref<FakeTask> replaced = factory.last;
    sd->InitAStar(nullptr);
    EXPECT_EQ(replaced->releases, 1);
    EXPECT_NE(factory.last.get(), replaced.get());

    // Destroyed: the task released, the registry emptied.
    rt::Ref<FakeTask> task = factory.last;
    sd->AddChild(rt::New<RectChild>(1, nullptr));
    engine::Object::DestroyImmediate(sd->sceneObject());
    EXPECT_EQ(task->releases, 1);
}

TEST_F(SceneGrid, BeforeInitAStarTheQueriesAnswerAsOffTheGrid) {
    SceneDiamond* sd = Make();
    // Without a task each query has a neutral answer: the point itself, false or the zero vector.
    // Each one also logs a warning, which makes the four counted below.
    EXPECT_EQ(sd->FindNearWalkPoint({3, 4}), (Vector2{3, 4}));
    EXPECT_FALSE(sd->isCanWalker({3, 4}));
    EXPECT_EQ(sd->RandomWalker(), (Vector2{}));
    EXPECT_FALSE(sd->IsScope({3, 4}));
    EXPECT_EQ(log.Count(engine::LogType::Warning, "before InitAStar"), 4u);
    // With the task slot empty, InitAStar logs one error and still takes the copies.
    auto installed = std::exchange(AStartFindTaskFactory::create, nullptr);
    sd->InitAStar(nullptr);
    AStartFindTaskFactory::create = std::move(installed);
    EXPECT_EQ(log.Errors("no path-finding task maker"), 1u);
    EXPECT_FALSE(sd->startFindTask);
    EXPECT_TRUE(sd->source_place);
    EXPECT_TRUE(sd->find2Grid());
}

TEST_F(SceneGrid, InitAStarWithALayerMissingChangesNothing) {
    FakeFactory factory;
    for (int missing : {0, 1}) {
        SceneDiamond* sd = Make(4, 4);
        sd->sceneObject()->name("damaged");
        // The two passes cover both ways a layer can be missing: the list is too short for layer
        // 1, or the entry for layer 0 is null.
        if (missing == 1)
            sd->gridData->grids.resize(1);
        else
            sd->gridData->grids[0] = nullptr;
        sd->InitAStar(nullptr);
        EXPECT_EQ(log.Errors("no layer " + std::to_string(missing) + " in grid 'damaged'"), 1u);
        // The factory is shared by both passes and was never called, so the layers are checked
        // before a task is made or a copy attached.
        EXPECT_FALSE(factory.last);
        EXPECT_FALSE(sd->startFindTask);
        EXPECT_FALSE(sd->currentAStar);
        EXPECT_FALSE(sd->currentPlace());
        EXPECT_FALSE(sd->find2Grid());
    }
}

// ---- by name, for hot code

// The registered method, or a failing test (thrown, so nothing runs on).
const rt::MethodInfo* Named(const rt::Type* t, const char* name) {
    // A missing name throws instead of returning null, because the callers use the result in the
    // same expression.
    const rt::MethodInfo* m = t->GetMethod(name);
    if (!m) throw std::runtime_error(std::string("no method ") + name);
    return m;
}

TEST_F(SceneGrid, HotCodeReachesTheSceneGridByName) {
    FakeFactory factory;
    auto& reg = rt::Registry::Instance();
    const rt::Type* scene = reg.FindType("BF.SceneDiamond");
    const rt::Type* base = reg.FindType("BF.IDiamondGridBase");
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(reg.FindType("BF.OverlayBlock"), nullptr);
    ASSERT_NE(reg.FindType("BF.SceneDiamond+Port"), nullptr);
    SceneDiamond* sd = Make(10, 10, false);
    // The single free cell is the last one tried around (5, 5), so the answer comes from a search
    // over the whole first ring.
    sd->gridData->grids[0]->Set(6, 5, true);
    const rt::Object self = engine::Box(sd);

    // FindCanPlace answers the cell, or null.
    const rt::MethodInfo* find = Named(scene, "FindCanPlace");
    ASSERT_NE(find, nullptr);
    // By name the cell is the return value instead of an output argument, which is why a failed
    // search on the next line answers null.
    EXPECT_EQ(find->Call(self, Vector2Int{5, 5}, Vector2Int{1, 1}).As<Vector2Int>(), (Vector2Int{6, 5}));
    EXPECT_TRUE(find->Call(self, Vector2Int{5, 5}, Vector2Int{2, 2}).IsNull());

    // onWalkerChange: hot code adds a listener and raises it.
    std::vector<SceneDiamond*> heard;
    sd->onWalkerChange.Add([&](SceneDiamond* g) { heard.push_back(g); });
    auto listener = rt::Delegate::FromFunction(
        [&](std::span<const rt::Object> args) {
            // Hot code gets the grid as a boxed handle and not as a plain pointer, so it is
            // unwrapped before the comparison.
            heard.push_back(args[0].As<engine::Handle<SceneDiamond>>().get());
            return rt::Object();
        },
        "Test", "OnWalker");
    Named(scene, "add_onWalkerChange")->Call(self, listener);
    Named(scene, "onWalkerChange")->Call(self);
    // The native listener and the delegate each hear the single raise once, and both receive the
    // grid itself.
    EXPECT_EQ(heard, (std::vector<SceneDiamond*>{sd, sd}));

    // The ports, a copy out and a replacement in.
    AddPort(sd, 3, {1, 2}, {7, 8});
    auto ports = Named(scene, "GetPorts")->Call(self).As<rt::ListOf<SceneDiamond::Port>>();
    ASSERT_EQ(ports.Count(), 1u);
    EXPECT_EQ(ports[0].ToString(), "linkIndex:3 linkSceneId:7,8");
    // Adds to the list GetPorts returned. The new port counts for the grid once SetPorts has
    // handed the list back.
    ports.Add({4, {0, 0}, {}});
    Named(scene, "SetPorts")->Call(self, ports);
    ASSERT_EQ(sd->ports.Count(), 2u);
    EXPECT_EQ(sd->ports[1].linkIndex, 4);

    sd->InitAStar(nullptr);
    ASSERT_NE(scene->GetField("center_offset"), nullptr);
    ASSERT_NE(scene->GetField("startFindTask"), nullptr);
    EXPECT_EQ(scene->GetField("center_offset")->GetValue(self).As<Vector2>(), sd->center_offset);
    EXPECT_FALSE(scene->GetField("startFindTask")->GetValue(self).IsNull());

    // The grid base: its cell, Find with a delegate, GetChild by kind name.
    sd->position = {2, 3};
    EXPECT_EQ(Named(base, "worldPosition")->Call(self).As<Vector2Int>(), (Vector2Int{2, 3}));
    EXPECT_FALSE(Named(base, "canVaildPosition")->Call(self).As<bool>());
    SceneDiamond* inner = Make(2, 2);
    inner->transform()->SetParent(sd->transform(), false);
    // The inner grid covers columns and rows 4 and 5. The search at (5, 5) overlaps it; the 4 x 4
    // one from (0, 0) ends at 3 and meets it at a corner only.
    inner->position = {4, 4};
    int found = 0;
    auto visit = rt::Delegate::FromFunction(
        [&](std::span<const rt::Object> args) {
            EXPECT_EQ(args[0].As<engine::Handle<BF::IDiamondGridBase>>().get(), inner);
            ++found;
            return rt::Object(false);
        },
        "Test", "Visit");
    Named(base, "Find")->Call(self, 5, 5, 1, 1, visit);
    Named(base, "Find")->Call(self, 0, 0, 4, 4, visit);  // touching: no overlap
    EXPECT_EQ(found, 1);
    const rt::MethodInfo* getChild = Named(base, "GetChild");
    // The first call makes the child. The second asks with 0.0 instead of -0.01 and gets the same
    // one back, so the name and kind decide and not the number.
    const rt::Object wire =
        getChild->Call(self, std::string("edges"), -0.01f, std::string("BF.DiamondEdges"));
    ASSERT_FALSE(wire.IsNull());
    EXPECT_EQ(getChild->Call(self, std::string("edges"), 0.0f, std::string("BF.DiamondEdges"))
                  .As<engine::Handle<BF::DiamondEdges>>()
                  .get(),
              wire.As<engine::Handle<BF::DiamondEdges>>().get());
    EXPECT_TRUE(getChild->Call(self, std::string("x"), 0.0f, std::string("BF.Nothing")).IsNull());
    EXPECT_EQ(log.Errors("'BF.Nothing' is not a grid child kind"), 1u);
}

// Hot code's view of the ports, through the registry only: the field "ports"
// is the live list (it reads what SetPorts set and what a copy or a load
// brought, and writing it changes the ports), and a port's field
// "linkSceneIds" is its own ids, kept through SetPorts, copies and the
// path-finding task.
TEST_F(SceneGrid, ThePortFieldsAreTheLivePorts) {
    FakeFactory factory;
    auto& reg = rt::Registry::Instance();
    const rt::Type* scene = reg.FindType("BF.SceneDiamond");
    const rt::Type* portType = reg.FindType("BF.SceneDiamond+Port");
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(portType, nullptr);
    const rt::FieldInfo* portsField = scene->GetField("ports");
    const rt::FieldInfo* indexField = portType->GetField("linkIndex");
    const rt::FieldInfo* idsField = portType->GetField("linkSceneIds");
    ASSERT_NE(portsField, nullptr);
    ASSERT_NE(indexField, nullptr);
    ASSERT_NE(idsField, nullptr);
    ASSERT_NE(portType->GetDefaultConstructor(), nullptr);

    // A port made as hot code makes one: a new value, its fields set.
    auto port = [&](int32_t link, std::initializer_list<int32_t> ids) {
        // The constructor gives a boxed port, and the field writes change the value in that box.
        // The same box is returned, so the settings stay with it.
        rt::Object p = portType->GetDefaultConstructor()->Invoke({});
        indexField->SetValue(p, rt::Object(link));
        auto list = rt::ListOf<int32_t>::New(ids.size());
        for (int32_t id : ids) list.Add(id);
        idsField->SetValue(p, rt::Object(list.Raw()));
        return p;
    };
    auto listOf = [&](std::initializer_list<rt::Object> items) {
        // Hot code has no C++ element type to name, so the list is built from the registered port
        // type at run time.
        rt::Ref<rt::List> list = rt::List::New(portType, items.size());
        for (const rt::Object& p : items) list->Add(p);
        return rt::Object(list);
    };
    auto text = [&](const rt::Object& ports) {
        std::string out;
        // A null value gives no list, and the loop condition then ends at once. A missing list
        // therefore reads as an empty text.
        rt::IList* list = rt::AsIList(ports);
        for (size_t i = 0; list && i < list->Count(); ++i)
            out += Named(portType, "ToString")->Call(list->Get(i)).As<std::string>() + ";";
        return out;
    };
    // Two ways to read the same ports: the field directly, and GetPorts. They are compared after
    // each kind of write to show that neither lags behind.
    auto field = [&](SceneDiamond* g) { return text(portsField->GetValue(engine::Box(g))); };
    auto got = [&](SceneDiamond* g) { return text(Named(scene, "GetPorts")->Call(engine::Box(g))); };

    SceneDiamond* sd = Make(6, 6, false);
    const rt::Object self = engine::Box(sd);

    // SetPorts: the field reads the new ports, with their ids, every time.
    Named(scene, "SetPorts")->Call(self, listOf({port(3, {7, 8})}));
    EXPECT_EQ(field(sd), "linkIndex:3 linkSceneId:7,8;");
    EXPECT_EQ(got(sd), "linkIndex:3 linkSceneId:7,8;");
    // A copy is taken between the two SetPorts calls. If the field kept a value from the first
    // call or from the copying, it would still show port 3 afterwards.
    ASSERT_NE(engine::Instantiate(sd), nullptr);
    Named(scene, "SetPorts")->Call(self, listOf({port(4, {1})}));
    EXPECT_EQ(field(sd), "linkIndex:4 linkSceneId:1;");

    // Writing the field replaces the ports.
    const std::string written = "linkIndex:5 linkSceneId:2,3;linkIndex:6 linkSceneId:;";
    // Written through the field and read back through GetPorts first, so the write must reach the
    // live ports and not just the field's own view.
    portsField->SetValue(self, listOf({port(5, {2, 3}), port(6, {})}));
    EXPECT_EQ(got(sd), written);
    EXPECT_EQ(field(sd), written);

    // Copies and a loaded template show the same through the field.
    SceneDiamond* copy = engine::Instantiate(sd);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(field(copy), written);
    EXPECT_EQ(got(copy), written);
    engine::Template* t = engine::Template::From(sd->sceneObject());
    ASSERT_NE(t, nullptr);
    engine::Template* again = engine::Template::Load(t->ToJson(), "terrain.prefab");
    ASSERT_NE(again, nullptr);
    engine::SceneObject* made = engine::Instantiate(again);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(field(made->GetComponent<SceneDiamond>()), written);

    // The path finding is handed what the field holds.
    sd->InitAStar(nullptr);
    ASSERT_TRUE(factory.last);
    ASSERT_EQ(factory.last->ports.size(), 2u);
    EXPECT_EQ(factory.last->ports[0].ToString(), "linkIndex:5 linkSceneId:2,3");

    // A null list written holds no ports; a copy of it gets an empty list.
    portsField->SetValue(self, rt::Object());
    EXPECT_EQ(got(sd), "");
    sd->InitAStar(nullptr);
    EXPECT_TRUE(factory.last->ports.empty());
    SceneDiamond* bare = engine::Instantiate(sd);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(field(bare), "");
    // The text is empty for a null list and for an empty one alike, so this separate check shows
    // that the copy has a real list.
    EXPECT_FALSE(portsField->GetValue(engine::Box(bare)).IsNull());
}

// ---- the placement child base

TEST(ByteBoolTest, VetoBits) {
    std::vector<bool> calls;
    // Starts with all eight bits set, which reads as true. Each cleared bit is one veto, and the
    // value is true again when the last veto has been lifted.
    BF::ByteBool b([&](bool v) { calls.push_back(v); });
    EXPECT_TRUE(b.boolValue());
    struct Step {
        int pos;
        bool value;
        std::vector<bool> calls;  // after the step
        uint8_t byte;
    };
    // The callback follows changes of the byte, not of the result. Clearing bit 1 takes 0xF7 to
    // 0xF5 and calls with false again. Position 35 wraps at 32 to bit 3 and gives 0xFD, still
    // false because bit 1 is clear; setting bit 1 gives 0xFF and true.
    const Step steps[] = {
        {3, false, {false}, 0xF7},
        {3, false, {false}, 0xF7},  // unchanged: no call
        {1, false, {false, false}, 0xF5},
        {9, false, {false, false}, 0xF5},         // bits 8 to 31 change nothing
        {35, true, {false, false, false}, 0xFD},  // 35 is bit 3
        {1, true, {false, false, false, true}, 0xFF},
    };
    for (const Step& s : steps) {
        b.Set(s.pos, s.value);
        EXPECT_EQ(calls, s.calls) << s.pos;
        EXPECT_EQ(b.value, s.byte) << s.pos;
    }
    // 39 wraps at 32 to bit 7, which is set. Position 12 lies above the byte and reads false even
    // when all eight bits are set.
    EXPECT_TRUE(b.Get(39));
    EXPECT_FALSE(BF::ByteBool{}.Get(12));
}

class PlacementChild : public SceneGrid {
protected:
    FakeFactory factory;
    std::vector<std::string> journal;

    // The set-up runs before a child is stamped, so the source copies hold the all-true layers.
    // Resets and restores then bring back free cells.
    SceneDiamond* Ready() {
        SceneDiamond* sd = Make(10, 10);
        sd->InitAStar(nullptr);
        return sd;
    }
};

TEST_F(PlacementChild, AttachingStampsPlaceFindAndFind2InOrderAndMarksThePathData) {
    SceneDiamond* sd = Ready();
    auto c = rt::New<RectChild>(5, &journal, 2, 1);
    // Registering alone calls no hook. The stamps come from SetSceneDiamond, as the journal shows
    // by starting with the scene hook.
    sd->AddChild(c);
    c->SetSceneDiamond(sd, 3, 4);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"5:scene", "5:move", "5:setPlace", "5:setFind", "5:setFind2"}));
    // The find stamp marks 1 and the find2 stamp marks 2. The place stamp adds no mark of its own.
    EXPECT_EQ(factory.last->dirty, (std::vector<int32_t>{1, 2}));
    EXPECT_FALSE(sd->currentPlace()->Get(3, 4));
    EXPECT_FALSE(sd->currentPlace()->Get(4, 4));
    EXPECT_TRUE(sd->currentPlace()->Get(5, 4));
    EXPECT_TRUE(sd->find2Grid()->Get(3, 4));

    // The same grid again: nothing.
    journal.clear();
    // A call with the grid the child is already on is ignored as a whole, including the new cell
    // (0, 0) it passes.
    c->SetSceneDiamond(sd, 0, 0);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(c->worldPosition(), (Vector2Int{3, 4}));
    // The same cell: nothing; a new cell: restored first, then stamped.
    c->worldPosition({3, 4});
    EXPECT_TRUE(journal.empty());
    // The old footprint covers x = 3 and 4, the new one 4 and 5. Restoring after stamping would
    // free the shared cell x = 4, so the order matters.
    c->worldPosition({4, 4});
    EXPECT_EQ(journal, (std::vector<std::string>{"5:move", "5:restorePlace", "5:setPlace", "5:restoreFind",
                                                 "5:setFind", "5:restoreFind2", "5:setFind2"}));
    EXPECT_TRUE(sd->currentPlace()->Get(3, 4));  // copied back from the source
    EXPECT_FALSE(sd->currentPlace()->Get(4, 4));
    EXPECT_FALSE(sd->currentPlace()->Get(5, 4));
    EXPECT_FALSE(sd->find2Grid()->Get(3, 4));
    // A restore followed by a stamp on the same layer marks it once, so the move adds one 1 and
    // one 2.
    EXPECT_EQ(factory.last->dirty, (std::vector<int32_t>{1, 2, 1, 2}));
}

TEST_F(PlacementChild, AVetoTakesTheStampBackAndALiftPutsItAgain) {
    SceneDiamond* sd = Ready();
    auto c = rt::New<RectChild>(5, &journal);
    sd->AddChild(c);
    c->SetSceneDiamond(sd, 2, 2);
    journal.clear();
    // A single cleared bit is enough to withdraw the find stamp. The place and find2 stamps have
    // switches of their own and stay.
    c->isUsedFind().Set(4, false);
    EXPECT_EQ(journal, (std::vector<std::string>{"5:restoreFind"}));
    // Placement cell (2, 2) is the 2 x 2 block from (4, 4) on the find layer.
    EXPECT_TRUE(sd->findGrid()->isAll1(4, 4, 2, 2));
    // The cells given back are marked for the searches too.
    EXPECT_EQ(factory.last->dirty, (std::vector<int32_t>{1, 2, 1}));
    c->isUsedFind().Set(4, true);
    EXPECT_EQ(journal, (std::vector<std::string>{"5:restoreFind", "5:setFind"}));
    EXPECT_FALSE(sd->findGrid()->Get(4, 4));
    EXPECT_EQ(factory.last->dirty, (std::vector<int32_t>{1, 2, 1, 1}));
}

TEST_F(PlacementChild, ResetsReStampInRegistryOrderWithoutDirtyMarks) {
    SceneDiamond* sd = Ready();
    std::vector<rt::Ref<RectChild>> kids;
    for (int64_t id : {10, 20, 30}) {
        // The three children stand side by side at (1, 0), (2, 0) and (3, 0), so each one's cell
        // can be checked separately.
        kids.push_back(rt::New<RectChild>(id, &journal));
        sd->AddChild(kids.back());
        kids.back()->SetSceneDiamond(sd, int(id / 10), 0);
    }
    // 20 leaves; 40 takes its place in the registry.
    EXPECT_TRUE(kids[1]->Remove());
    kids.push_back(rt::New<RectChild>(40, &journal));
    sd->AddChild(kids.back());
    kids.back()->SetSceneDiamond(sd, 4, 0);
    // Drops the marks left by the attaching, so whatever is in the list later can only come from
    // the resets.
    factory.last->dirty.clear();

    // Someone scribbled on the live layers; each reset brings the source back.
    sd->currentPlace()->SetAllFalse();
    journal.clear();
    // The source is copied over the layer first and the children are stamped on top. No restore
    // hook runs, since the copy has already wiped the old stamps.
    sd->ResetReplace();
    EXPECT_EQ(journal, (std::vector<std::string>{"10:setPlace", "40:setPlace", "30:setPlace"}));
    EXPECT_TRUE(sd->currentPlace()->Get(2, 0));   // 20's cell is free again
    EXPECT_FALSE(sd->currentPlace()->Get(1, 0));  // stamped again
    journal.clear();
    sd->ResetFind();
    sd->ResetFind2();
    EXPECT_EQ(journal, (std::vector<std::string>{"10:setFind", "40:setFind", "30:setFind", "10:setFind2",
                                                 "40:setFind2", "30:setFind2"}));
    EXPECT_TRUE(factory.last->dirty.empty());
    EXPECT_TRUE(sd->find2Grid()->Get(4, 0));
    EXPECT_FALSE(sd->find2Grid()->Get(2, 0));
}

TEST_F(PlacementChild, ASecondInitAStarKeepsTheSourceCopies) {
    SceneDiamond* sd = Ready();
    // Holding both copies keeps their addresses in use, so a new copy can't be given the same
    // address and pass for the old one.
    rt::Ref<IDiamondGrid> place = sd->source_place, find = sd->sourceAStar;
    auto c = rt::New<RectChild>(5, &journal, 2, 2);
    sd->AddChild(c);
    c->SetSceneDiamond(sd, 1, 1);
    // The live layers carry a stamp at this point. Taking the sources again would store the
    // child's cells as blocked for good.
    sd->InitAStar(nullptr);
    EXPECT_EQ(sd->source_place.get(), place.get());
    EXPECT_EQ(sd->sourceAStar.get(), find.get());
    EXPECT_TRUE(sd->source_place->isAll1(0, 0, 10, 10));
    EXPECT_TRUE(sd->sourceAStar->isAll1(0, 0, 20, 20));
    EXPECT_EQ(Src(*sd->currentPlace()), place.get());
    // The new task sees the stamps; leaving frees the cells for good.
    EXPECT_FALSE(factory.last->args.walkGrid->Get(2, 2));
    EXPECT_TRUE(c->Remove());
    sd->ResetReplace();
    sd->ResetFind();
    EXPECT_TRUE(sd->currentPlace()->isAll1(0, 0, 10, 10));
    EXPECT_TRUE(sd->findGrid()->isAll1(0, 0, 20, 20));
    // New layers (another size) take new copies.
    sd->gridData->Reset(6, 6);
    sd->InitAStar(nullptr);
    EXPECT_NE(sd->source_place.get(), place.get());
    EXPECT_EQ(sd->source_place->size(), (Vector2Int{6, 6}));
}

TEST_F(PlacementChild, RemoveRestoresAndDetaches) {
    SceneDiamond* sd = Ready();
    auto c = rt::New<RectChild>(5, &journal);
    EXPECT_FALSE(c->Remove());  // no grid
    sd->AddChild(c);
    c->SetSceneDiamond(sd, 1, 1);
    EXPECT_TRUE(c->Remove());
    EXPECT_TRUE(sd->currentPlace()->Get(1, 1));
    EXPECT_EQ(c->current(), nullptr);
    // Remove also takes the child out of the registry, so it has to be added again before it can
    // return.
    EXPECT_EQ(sd->childCount(), 0u);
    // Added again to the same grid: attached, placed and stamped again.
    sd->AddChild(c);
    journal.clear();
    // Same grid and same cell as before, but not ignored this time: Remove cleared the child's
    // grid, so the full sequence runs.
    c->SetSceneDiamond(sd, 1, 1);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"5:scene", "5:move", "5:setPlace", "5:setFind", "5:setFind2"}));
    EXPECT_FALSE(sd->currentPlace()->Get(1, 1));
    EXPECT_TRUE(c->Remove());
    EXPECT_TRUE(sd->currentPlace()->Get(1, 1));
    // Detached, a second Remove has no grid to leave.
    EXPECT_FALSE(c->Remove());
    // A Remove without a grid returns false before it reaches the registry, so the registry's own
    // error is never logged.
    EXPECT_EQ(log.Errors("RemoveChild 移除失败"), 0u);
}

}  // namespace
