// Grid components: the parent-grid lookup, positions on the parent, the
// conversions, the layer checks, placement and Find, and GetChild.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "grids/diamond/DiamondChildren.h"
#include "grids/diamond/DiamondGrids.h"
#include "runtime/TypeErrors.h"

namespace gridstest {

// A scene grid that counts its hooks.
class CountingGrid : public BF::DiamondSceneGrid {
public:
    // Each counter goes up by one per hook call and never goes down, so a test can tell a hook
    // that ran once from one that ran twice. The overrides do not call the base versions.
    int awakes = 0, setPositions = 0, addChildren = 0;
    void OnAwake() override { ++awakes; }
    void OnSetPosition() override { ++setPositions; }
    void OnAddChild() override { ++addChildren; }
};

}  // namespace gridstest

namespace {

using BF::DiamondSceneGrid;
using BF::DimaondGridData;
using BF::IDiamondGridBase;
using engine::SceneObject;
using engine::Vector2Int;
using engine::Vector3;
using gridstest::CountingGrid;

// Both helpers attach the object to its parent before adding the component, so a component already
// has its place in the tree when it is added.
class GridComponents : public enginetest::EngineTest {
protected:
    // GoogleTest builds a new fixture for each test, so the warning counted in one test cannot
    // come from another.
    testsupport::LogCapture log;

    // CheckGridData must come before Reset: it makes the gridData that Reset is called on. Passing
    // no parent leaves the grid's object at the top of the tree.
    template <class G = DiamondSceneGrid>
    G* Grid(const char* name, SceneObject* parent = nullptr, int w = 10, int h = 10) {
        SceneObject* go = SceneObject::Create(name);
        if (parent) go->transform()->SetParent(parent->transform(), false);
        G* g = go->AddComponent<G>();
        g->CheckGridData();
        g->gridData->Reset(w, h);
        return g;
    }
    // Carries the DiamondParent mark but no grid; a test that needs both adds the grid itself.
    static SceneObject* Marked(const char* name, SceneObject* parent) {
        SceneObject* go = SceneObject::Create(name);
        if (parent) go->transform()->SetParent(parent->transform(), false);
        go->AddComponent<BF::DiamondParent>();
        return go;
    }
};

TEST_F(GridComponents, TheParentLookupPassesOverMarkedTransforms) {
    DiamondSceneGrid* top = Grid("top");
    SceneObject* m1 = Marked("m1", top->sceneObject());
    SceneObject* m2 = Marked("m2", m1);
    DiamondSceneGrid* low = Grid("low", m2);
    // The climb from low goes m2 (marked, skipped), m1 (marked, skipped), then top, which has no
    // mark and holds a grid.
    EXPECT_EQ(low->parent(), top);  // two marked transforms in a row

    // A marked transform at the top yields its own grid.
    SceneObject* markedTop = Marked("markedTop", nullptr);
    // This object has both the mark and a grid. Nothing lies above it to climb to, so the lookup
    // settles for the grid found here.
    auto* own = markedTop->AddComponent<DiamondSceneGrid>();
    DiamondSceneGrid* under = Grid("under", markedTop);
    EXPECT_EQ(under->parent(), own);
    // An unmarked transform without a grid ends the lookup: no grid.
    SceneObject* plain = SceneObject::Create("plain");
    plain->transform()->SetParent(top->transform(), false);
    // The grid of top sits directly above plain, yet the answer is null: without the mark, plain
    // stops the climb before top is reached.
    EXPECT_EQ(Grid("orphan", plain)->parent(), nullptr);
    EXPECT_EQ(top->parent(), nullptr);

    // A new parent is looked up again.
    low->transform()->SetParent(under->transform(), false);
    // low has already answered top once, so a remembered result must not survive the change of
    // parent.
    EXPECT_EQ(low->parent(), under);
}

TEST_F(GridComponents, WorldPositionAddsOneLevelOnly) {
    DiamondSceneGrid* a = Grid("a");
    DiamondSceneGrid* b = Grid("b", a->sceneObject());
    DiamondSceneGrid* c = Grid("c", b->sceneObject());
    a->position = {1, 1};
    b->position = {2, 3};
    c->position = {5, 7};
    // The direct parent's position is added: 5 + 2 and 7 + 3. Adding the position of the outermost
    // grid as well would give (8, 11).
    EXPECT_EQ(c->worldPosition(), (Vector2Int{7, 10}));
    // Without a parent grid nothing is added.
    EXPECT_EQ(a->worldPosition(), (Vector2Int{1, 1}));
}

TEST_F(GridComponents, ConversionsUseTheLayerMultipleAndTheOffset) {
    DiamondSceneGrid* g = Grid("g");
    g->gridData->posOffset = {0.5f, -0.25f};
    g->transform()->localPosition({10, 20, 5});
    const auto& d = *BF::DiamondInfo::Get(0);
    for (int type : {0, 1}) {
        // Layer 0 works in single cells and layer 1 in cells of twice the size, so the same index
        // (3, 2) lies at a different point for each type.
        const int multiple = type == 0 ? 1 : 2;
        const Vector3 expect = d.GetPosition(3, 2, multiple);
        const Vector3 local = g->toLocalPos(3, 2, type);
        // The expected point is the diamond's own position for the cell plus posOffset, here +0.5
        // in x and -0.25 in y.
        EXPECT_FLOAT_EQ(local.x, expect.x + 0.5f);
        EXPECT_FLOAT_EQ(local.y, expect.y - 0.25f);
        EXPECT_EQ(local.z, 0.0f);
        const Vector3 world = g->toWorldPos(Vector2Int{3, 2}, type);
        EXPECT_FLOAT_EQ(world.x, local.x + 10);
        EXPECT_FLOAT_EQ(world.y, local.y + 20);
        EXPECT_FLOAT_EQ(world.z, 5 - 0.01f);  // z set to -0.01 locally, whatever the multiple
        // Back to the cell through the world point.
        const Vector3 centre = g->transform()->TransformPoint(
            g->toLocalPos(3, 2, type) + (d.xDir + d.yDir) * (d.GetSize(multiple) * 0.5f));
        // toLocalPos gives a corner of the cell. Half a cell along both axes moves the point to
        // the middle, where float rounding cannot tip the index into a neighbouring cell.
        EXPECT_EQ(g->worldPositionToIndex(centre, type), (Vector2Int{3, 2}));
    }
    // The vector is passed in with a depth of its own, 7, which the call has to leave alone.
    Vector3 keep{0, 0, 7};
    g->toLocal3DPos(1, 1, keep);
    EXPECT_EQ(keep.z, 7.0f);
    // On this 10 x 10 grid, cell (10, 10) is one step past the last cell (9, 9), so GetWorldPos(0)
    // names the far corner of layer 0 and not the start of its last cell.
    const Vector3 far = g->GetWorldPos(0);
    const Vector3 far10 = g->toWorldPos(10, 10, 0);
    EXPECT_EQ(far.x, far10.x);
    EXPECT_EQ(far.y, far10.y);
    // The grid has layers 0 and 1. The first index past them, a negative one and a distant one all
    // throw instead of falling back to a layer.
    EXPECT_THROW(g->toLocalPos(0, 0, 2), std::out_of_range);
    EXPECT_THROW(g->toWorldPos(0, 0, -1), std::out_of_range);
    EXPECT_THROW(g->localPositionToIndex(Vector3{}, 5), std::out_of_range);
}

TEST_F(GridComponents, SetPositionPlacesCellZeroOnTheParentCell) {
    DiamondSceneGrid* ground = Grid("ground");
    ground->gridData->posOffset = {1, 2};
    CountingGrid* b = Grid<CountingGrid>("b", ground->sceneObject(), 2, 2);
    b->gridData->posOffset = {0.25f, 0.5f};
    // A depth other than zero shows that placing the grid changes x and y but keeps z.
    b->transform()->localPosition({0, 0, 3});
    EXPECT_EQ(b->awakes, 1);
    b->SetPosition(4, 5);
    const Vector3 at = ground->toLocalPos(4, 5, 0);
    // The grid's own offset is subtracted because its cell zero lies at the transform plus that
    // offset. The ground's offset (1, 2) is already contained in at, so it must not be applied a
    // second time.
    EXPECT_FLOAT_EQ(b->transform()->localPosition().x, at.x - 0.25f);
    EXPECT_FLOAT_EQ(b->transform()->localPosition().y, at.y - 0.5f);
    EXPECT_EQ(b->transform()->localPosition().z, 3.0f);
    EXPECT_EQ(b->setPositions, 1);

    // Without a parent grid: stored, a warning, the object stays.
    CountingGrid* lone = Grid<CountingGrid>("lone");
    // Starting away from the origin makes an unwanted move visible.
    lone->transform()->localPosition({1, 1, 1});
    lone->SetPosition(Vector2Int{3, 3});
    EXPECT_EQ(lone->position, (Vector2Int{3, 3}));
    EXPECT_EQ(lone->transform()->localPosition(), (Vector3{1, 1, 1}));
    // The hook runs even though the object could not be placed, so an override cannot take a
    // parent grid for granted.
    EXPECT_EQ(lone->setPositions, 1);
    EXPECT_EQ(log.Count(engine::LogType::Warning, "has no parent grid"), 1u);
}

TEST_F(GridComponents, TheTwoLayerChecks) {
    // The generic check returns early when the count matches, even with a hole.
    auto data = rt::New<DimaondGridData>();
    // Two entries, of which the second stays null: the count is right but the data is incomplete.
    data->grids.resize(2);
    data->grids[0] = rt::New<DimaondGridData::Grid>(7, 3);
    // The result says whether a layer was made, not whether the data is complete.
    EXPECT_FALSE(IDiamondGridBase::CheckData(data, 2));
    EXPECT_FALSE(data->grids[1]);
    // The bit-data check fills the hole with the size before it.
    EXPECT_TRUE(BF::DiamondGridBase::CheckData(data, 2));
    ASSERT_TRUE(data->grids[1]);
    EXPECT_EQ(data->grids[1]->xCount, 7);
    EXPECT_EQ(data->grids[1]->yCount, 3);
    // The filled layer gets multiple 1 from this check; the 2 seen further down is set by the
    // scene grid afterwards.
    EXPECT_EQ(data->grids[1]->multiple, 1);
    // A second run finds nothing to fill, so repeating the check does no harm.
    EXPECT_FALSE(BF::DiamondGridBase::CheckData(data, 2));

    // One 7 x 3 layer grown to two: layer 1 is 7 x 3; no layers: 4 x 4.
    auto one = rt::New<DimaondGridData>();
    one->grids.push_back(rt::New<DimaondGridData::Grid>(7, 3));
    EXPECT_TRUE(IDiamondGridBase::CheckData(one, 2));
    EXPECT_EQ(one->grids[1]->size(), (Vector2Int{7, 3}));
    rt::Ref<DimaondGridData> none;
    // The reference is null on entry. CheckData creates the data in the caller's variable, which
    // is why none can be read afterwards.
    EXPECT_TRUE(IDiamondGridBase::CheckData(none, 2));
    ASSERT_EQ(none->Count(), 2);
    EXPECT_EQ(none->grids[0]->size(), (Vector2Int{4, 4}));
    EXPECT_EQ(none->grids[1]->size(), (Vector2Int{4, 4}));
    // Shrinking drops entries.
    EXPECT_FALSE(IDiamondGridBase::CheckData(none, 1));
    EXPECT_EQ(none->Count(), 1);
    // A negative count is rejected, not treated as a request to drop all layers.
    EXPECT_THROW(IDiamondGridBase::CheckData(none, -1), rt::ArgumentOutOfRangeException);

    // The scene grid sets the multiples only when the check made something.
    SceneObject* go = SceneObject::Create("sg");
    auto* sg = go->AddComponent<DiamondSceneGrid>();
    EXPECT_TRUE(sg->CheckGridData());
    EXPECT_EQ(sg->gridData->grids[1]->multiple, 2);
    // A value set by hand after the first check must survive later checks, so CheckGridData cannot
    // be used to restore the multiples.
    sg->gridData->grids[1]->multiple = 3;
    EXPECT_FALSE(sg->CheckGridData());
    EXPECT_EQ(sg->gridData->grids[1]->multiple, 3);
    auto* bytes = SceneObject::Create("bytes")->AddComponent<BF::DDByteDiamond>();
    EXPECT_TRUE(bytes->CheckGridData());
    // The number of layers depends on the component: two for the scene grid, one here.
    EXPECT_EQ(bytes->gridData->Count(), 1);
}

TEST_F(GridComponents, PlacementAndFind) {
    DiamondSceneGrid* ground = Grid("ground");
    // A cell of layer 0 must be true to be built on, so the whole ground is opened first.
    ground->gridData->grids[0]->SetAllTrue();
    DiamondSceneGrid* gb = Grid("gb", ground->sceneObject(), 2, 2);
    // The position is written directly, without SetPosition, so the transform does not move; the
    // checks below go by the position field. This grid covers cells 2..3 in both directions.
    gb->position = {2, 2};
    DiamondSceneGrid* other = Grid("other", ground->sceneObject(), 3, 1);
    other->position = {6, 6};

    // Only gb overlaps: true; another grid overlapping: false.
    EXPECT_TRUE(ground->isCanPlace(1, 1, 3, 3, gb));
    // The rectangle covers 1..3 both ways and so includes cells 2..3. The last argument names the
    // grid to ignore, and with null the overlap counts. In the next check, 5..7 runs into other at
    // (6, 6), which is not ignored.
    EXPECT_FALSE(ground->isCanPlace(1, 1, 3, 3, nullptr));
    EXPECT_FALSE(ground->isCanPlace(5, 5, 3, 3, gb));
    // A rectangle touching a cell outside layer 0.
    EXPECT_FALSE(ground->isCanPlace(8, 8, 3, 3, gb));
    // The grid supplies its own rectangle and is left out of the overlap test; otherwise a placed
    // grid would always block itself.
    EXPECT_TRUE(ground->isCanPlace(*gb));
    EXPECT_TRUE(gb->canVaildPosition());
    // Cell (3, 3) is the last of the four cells covered, and one closed cell is enough to refuse
    // the place.
    ground->gridData->grids[0]->Set(3, 3, false);
    EXPECT_FALSE(gb->canVaildPosition());

    std::vector<IDiamondGridBase*> seen;
    // Returning true keeps the search going, so seen receives all the matches in the order found.
    auto collect = [&](IDiamondGridBase* g) {
        seen.push_back(g);
        return true;
    };
    // other covers x 6..8: a rectangle ending at x = 6 only touches it.
    ground->Find(0, 0, 6, 10, collect);
    EXPECT_EQ(seen, (std::vector<IDiamondGridBase*>{gb}));
    seen.clear();
    ground->Find(0, 0, 7, 7, collect);
    // A width and height of 7 cover 0..6, which takes in cell (6, 6), the first cell of other.
    EXPECT_EQ(seen, (std::vector<IDiamondGridBase*>{gb, other}));
    // Deeper grids count, read in the ground's cells; inactive ones do not.
    DiamondSceneGrid* deep = Grid("deep", other->sceneObject(), 1, 1);
    deep->position = {0, 0};
    seen.clear();
    ground->Find(0, 0, 1, 1, collect);
    // The position (0, 0) is compared as it stands, without adding the (6, 6) of other, so a 1 x 1
    // search at the ground's first cell finds it.
    EXPECT_EQ(seen, (std::vector<IDiamondGridBase*>{deep}));
    other->sceneObject()->SetActive(false);
    seen.clear();
    ground->Find(0, 0, 10, 10, collect);
    // Switching off other also removes deep beneath it, although deep itself was not switched off.
    EXPECT_EQ(seen, (std::vector<IDiamondGridBase*>{gb}));
    // The first false ends the search.
    other->sceneObject()->SetActive(true);
    seen.clear();
    ground->Find(0, 0, 10, 10, [&](IDiamondGridBase* g) {
        seen.push_back(g);
        return false;
    });
    // Three grids lie in the rectangle, but the callback runs once.
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(GridComponents, GetChildMakesAChildOnceAndMovesItAfterwards) {
    CountingGrid* g = Grid<CountingGrid>("g");
    // Set before the child is made, because the new child takes over its parent's layer.
    g->sceneObject()->layer(5);
    auto* first = g->GetChild<BF::DiamondChildren>("kid", -0.5f);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(g->addChildren, 1);
    EXPECT_EQ(first->Parent.get(), g);
    EXPECT_EQ(first->sceneObject()->layer(), 5);
    EXPECT_EQ(first->transform()->parent(), g->transform());
    EXPECT_EQ(first->transform()->localPosition(), (Vector3{0, 0, -0.5f}));
    // Moved off the axis so that the next call has something to undo: it resets x and y to 0 as
    // well as setting the new depth.
    first->transform()->localPosition({1, 1, 1});
    auto* again = g->GetChild<BF::DiamondChildren>("kid", -0.25f);
    EXPECT_EQ(again, first);
    EXPECT_EQ(g->addChildren, 1);
    EXPECT_EQ(first->transform()->localPosition(), (Vector3{0, 0, -0.25f}));
    // A child without the component: none, and no hook.
    SceneObject* bare = SceneObject::Create("bare");
    bare->transform()->SetParent(g->transform(), false);
    // The name matches but the component is missing. The call returns null and does not add the
    // component, so callers have to check the result.
    EXPECT_EQ(g->GetChild<BF::DiamondChildren>("bare", 0), nullptr);
    EXPECT_EQ(g->addChildren, 1);
    EXPECT_EQ(first->Diamond(), BF::DiamondInfo::Get(0));
}

}  // namespace
