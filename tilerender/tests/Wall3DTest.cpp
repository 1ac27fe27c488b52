// The linker marks of the per-cell wall forms, the 3D form and the labels.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "WallFormsFixture.h"
#include "engine/content/ScriptableObject.h"
#include "engine/content/Template.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Registry.h"
#include "tilerender/GenWall.h"
#include "tilerender/Label3DShow.h"
#include "tilerender/Wall3DAsset.h"
#include "tilerender/Wall3DRenderer.h"
#include "tilerender/WallGridAdapters.h"
#include "tilerender/WallLinkers.h"

namespace {

using namespace wallforms;
using BF::CellKey;
using BF::CellMap;

// ---- linkers ------------------------------------------------------------------

// The marks as a walk over the bounding box computes them, cell by cell.
std::map<int32_t, uint8_t> BoxWalk(const std::set<std::pair<int, int>>& cells) {
    // This is the slow reference for AssignLinkers: it visits every cell of the box, gaps
    // included, so runs end wherever a cell is missing. Values are 0 for no mark, 1 for a mark
    // along x and 2 for a mark along y.
    std::map<int32_t, uint8_t> m;
    if (cells.empty()) return m;
    // The starting bounds lie far outside the few cells used here, so the first cell replaces all
    // four.
    int minX = 1 << 20, minY = 1 << 20, maxX = -(1 << 20), maxY = -(1 << 20);
    for (auto [x, y] : cells) {
        // Every cell enters the map with 0, so unmarked cells are part of the result and a
        // comparison of two maps also compares their keys.
        m[CellKey(x, y)] = 0;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
        maxY = std::max(maxY, y);
    }
    auto shown = [&](int x, int y) { return cells.count({x, y}) > 0; };
    // The shown test has to come first: m[...] on a missing cell would insert it, and the result
    // would hold a key that is no cell.
    auto L = [&](int x, int y) { return shown(x, y) && m[CellKey(x, y)] != 0; };
    // Along each row, the cells at odd places of a run are marked, then the last cell of the run
    // is cleared so that no run ends in a mark. A run of 4 marks places 1 and 3, and clearing 3
    // leaves ".x..".
    for (int y = minY; y <= maxY; ++y) {
        int count = 0, last = 0;
        bool run = false;
        for (int x = minX; x <= maxX; ++x) {
            if (shown(x, y)) {
                if (count & 1) m[CellKey(x, y)] = 1;
                ++count, last = x, run = true;
            } else {
                if (run) m[CellKey(last, y)] = 0;
                count = 0, run = false;
            }
        }
        // A run that reaches the edge of the box meets no gap, so its last cell is cleared here.
        if (run) m[CellKey(last, y)] = 0;
    }
    // The columns come second because they read the finished row marks: a cell marked 1 breaks a
    // column run just as a gap does.
    for (int x = minX; x <= maxX; ++x) {
        int count = 0, last = 0;
        bool run = false;
        for (int y = minY; y <= maxY; ++y) {
            if (shown(x, y) && m[CellKey(x, y)] != 1) {
                // A mark along y is refused beside a marked cell. In a full 3 x 3 the row pass
                // marks the whole middle column, so (0, 1), at odd place 1 of its column, has a
                // marked neighbour at (1, 1) and stays 0. On the left, marks of both kinds count;
                // the column to the right has only its row marks so far.
                if ((count & 1) && !L(x - 1, y) && !L(x + 1, y)) m[CellKey(x, y)] = 2;
                ++count, last = y, run = true;
            } else {
                if (run && m[CellKey(x, last)] == 2) m[CellKey(x, last)] = 0;
                count = 0, run = false;
            }
        }
        // Cells marked 1 never join a column run, so its last cell holds 0 or 2, and clearing it
        // cannot lose a row mark.
        if (run) m[CellKey(x, last)] = 0;
    }
    return m;
}

// Runs the real AssignLinkers and copies its marks into an ordered map that compares directly with
// BoxWalk. Each value starts as 7, which is no mark, so a cell that was never written shows up as
// a difference.
std::map<int32_t, uint8_t> Sorted(const std::set<std::pair<int, int>>& cells) {
    CellMap<uint8_t> map;
    for (auto [x, y] : cells) map.Add(CellKey(x, y), 7);
    std::vector<int32_t> scratch;
    // The lambda tells AssignLinkers where the mark sits inside a map value; here the value is the
    // mark itself.
    BF::AssignLinkers(
        map, [](uint8_t& v) -> uint8_t& { return v; }, scratch);
    std::map<int32_t, uint8_t> m;
    map.ForEach([&](int32_t k, uint8_t v) { m[k] = v; });
    return m;
}

TEST(WallLinkers, MarksTheShapesOfTheTables) {
    struct Case {
        const char* what;
        std::set<std::pair<int, int>> cells;
        std::string marks;  // per cell in (y, x) order: '.' none, 'x', 'y'
    };
    const Case cases[] = {
        {"run of 5", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, ".x.x."},
        {"run of 4", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, ".x.."},
        {"run of 2", {{0, 0}, {1, 0}}, ".."},
        {"column of 3", {{0, 0}, {0, 1}, {0, 2}}, ".y."},
        {"3 x 3", {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}, ".x..x..x."},
        {"lone", {{5, -3}}, "."},
        {"negative run", {{-2, -1}, {-1, -1}, {0, -1}}, ".x."},
    };
    for (const Case& c : cases) {
        auto m = Sorted(c.cells);
        std::vector<std::pair<int, int>> order(c.cells.begin(), c.cells.end());
        // The set orders its cells by x first, while the expected strings read row by row, so the
        // cells are sorted by y and then x.
        std::sort(order.begin(), order.end(), [](auto a, auto b) {
            return a.second != b.second ? a.second < b.second : a.first < b.first;
        });
        std::string got;
        // The mark is used as an index: 0 gives '.', 1 gives 'x' and 2 gives 'y'.
        for (auto [x, y] : order) got += ".xy"[m[CellKey(x, y)]];
        EXPECT_EQ(got, c.marks) << c.what;
    }
}

TEST(WallLinkers, SortedRunsMarkAsTheBoxWalk) {
    // The fixed seed gives the same shapes on every run, so the round number in a failure is
    // enough to find its shape again.
    std::mt19937 rng(61);
    for (int round = 0; round < 300; ++round) {
        std::set<std::pair<int, int>> cells;
        // Boxes are 1 to 9 cells a side and start at -3 to 3, so runs also cross from negative to
        // positive coordinates.
        const int w = 1 + int(rng() % 9), h = 1 + int(rng() % 9), x0 = int(rng() % 7) - 3,
                  y0 = int(rng() % 7) - 3;
        // About two cells in three are set, which gives many short runs and gaps. A small box can
        // come out with no cells, and then both sides return an empty map.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (rng() % 3) cells.insert({x0 + x, y0 + y});
        ASSERT_EQ(Sorted(cells), BoxWalk(cells)) << "round " << round;
    }
}

// ---- the 3D form --------------------------------------------------------------

class Wall3D : public WallFormsTest {
protected:
    Wall3D() {
        set = engine::ScriptableObject::CreateInstance<BF::Wall3DAsset>("wall3d");
        // Each pair holds the address of a slot in the set, so the loop can fill the four members
        // in place.
        for (auto [e, name] : {std::pair{&set->pier, "pier"},
                               {&set->smallPier, "smallPier"},
                               {&set->xWall, "xWall"},
                               {&set->yWall, "yWall"}}) {
            *e = rt::MakeRef<BF::Wall3DAsset::Asset>();
            engine::SceneObject* t = engine::SceneObject::Create(name);
            // The template itself is inactive; the placement test checks that a clone of it comes
            // out active.
            t->SetActive(false);
            (*e)->prefab = t;
        }
        go = engine::SceneObject::Create("walls3d");
        // Layer and position differ from the defaults, so a piece that missed the layer or was
        // placed in world space would be noticed.
        go->layer(5);
        go->transform()->position({10, 0, 0});
        renderer = go->AddComponent<BF::Wall3DRenderer>();
        renderer->parent = grid;
        renderer->asset = set;
    }
    // The template the cell's piece was cloned from ("" when none is shown).
    std::string Kind(int x, int y) {
        // A piece is recognised by its pool: it records the pool it came from, and that is
        // compared with the pool of each entry. An entry may have no pool yet, hence the null
        // check.
        BF::Wall3DRenderer::Data* d = renderer->Get(x, y);
        if (!d || !d->obj) return "";
        for (auto [e, name] : {std::pair{set->pier.get(), "pier"},
                               {set->smallPier.get(), "smallPier"},
                               {set->xWall.get(), "xWall"},
                               {set->yWall.get(), "yWall"}})
            if (e->_pool && e->_pool.get() == d->pool) return name;
        // A shown piece from none of the four pools gives "?", so it cannot pass for an empty
        // cell.
        return "?";
    }
    // Cells are joined by single spaces and an empty cell adds no text, so five empty cells read
    // as four spaces, and a wall of three in a row of five ends in two.
    std::string Row(int x0, int x1, int y) {
        std::string s;
        for (int x = x0; x <= x1; ++x) s += (x == x0 ? "" : " ") + Kind(x, y);
        return s;
    }
    BF::Wall3DAsset* set;
    engine::SceneObject* go;
    BF::Wall3DRenderer* renderer;
};

TEST_F(Wall3D, PicksTemplatesByLinkers) {
    struct Case {
        BF::CellKeySet cells;
        std::string row0, row1, row2;
    };
    // A marked cell gets a wall piece. An unmarked cell gets the small pier when it has marks on
    // both sides, otherwise the full pier. A run of 5 is ".x.x.", so cell 2 is small; a run of 4
    // is ".x..", so cell 2 has a mark on its left only and stays a full pier.
    const Case cases[] = {
        {Rect(0, 0, 5, 1), "pier xWall smallPier xWall pier", "    ", "    "},
        {Rect(0, 0, 2, 1), "pier pier   ", "    ", "    "},
        {Rect(0, 0, 4, 1), "pier xWall pier pier ", "    ", "    "},
        {Rect(0, 0, 1, 3), "pier    ", "yWall    ", "pier    "},
        {Rect(0, 0, 3, 3), "pier xWall pier  ", "pier xWall pier  ", "pier xWall pier  "},
        {Cells({{2, 1}}), "    ", "  pier  ", "    "},
    };
    for (const Case& c : cases) {
        // One renderer serves all the cases, so each resync must also take away the pieces of the
        // case before; the rows expected to be empty check that.
        renderer->Refresh(c.cells);
        EXPECT_EQ(Row(0, 4, 0), c.row0);
        EXPECT_EQ(Row(0, 4, 1), c.row1);
        EXPECT_EQ(Row(0, 4, 2), c.row2);
    }
    // A column of 5 has a small pier in its middle.
    renderer->Refresh(Rect(0, 0, 1, 5));
    EXPECT_EQ(Kind(0, 2), "smallPier");
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(Wall3D, PlacesInstancesUnderTheRendererOnItsLayer) {
    // The template is changed before the first Refresh, so that the clones are made from it with
    // this scale and the child. The scale of 3 shows that an instance is set back to 1.
    set->xWall->prefab->transform()->localScale({3, 3, 3});
    engine::SceneObject* child = engine::SceneObject::Create("part");
    child->transform()->SetParent(set->xWall->prefab->transform(), false);
    // The cells are (2, 1) to (4, 1), so (3, 1) is the middle one and shows the changed xWall
    // template.
    renderer->Refresh(Rect(2, 1, 3, 1));
    BF::Wall3DRenderer::Data* d = renderer->Get(3, 1);
    ASSERT_TRUE(d && d->obj);
    engine::Transform* t = d->obj->transform();
    EXPECT_EQ(t->parent(), go->transform());
    // The position is local to the renderer, so its own offset of 10 does not appear.
    EXPECT_EQ(t->localPosition(), Vector3(3, 1, 0));
    EXPECT_EQ(t->localScale(), Vector3(1, 1, 1));
    EXPECT_TRUE(d->obj->activeSelf());
    EXPECT_EQ(d->obj->layer(), 5);
    EXPECT_EQ(t->GetChild(0)->sceneObject()->layer(), 5) << "descendants too";
}

TEST_F(Wall3D, AResyncReturnsInstancesAndTakesThemAgain) {
    renderer->Refresh(Rect(0, 0, 5, 1));
    std::set<int32_t> first;
    for (int x = 0; x < 5; ++x) first.insert(renderer->Get(x, 0)->obj->GetInstanceID());
    renderer->Refresh(Rect(0, 0, 5, 1));
    std::set<int32_t> second;
    for (int x = 0; x < 5; ++x) second.insert(renderer->Get(x, 0)->obj->GetInstanceID());
    // Sets of ids are compared because a clone may come back on another cell of its kind; what
    // counts is that no new clone was made.
    EXPECT_EQ(first, second) << "the same clones, from the pools";
    EXPECT_EQ(set->pier->_pool->useds.Count(), 2);
    // A smaller wall leaves the rest pooled and inactive.
    renderer->Refresh(Rect(0, 0, 1, 1));
    EXPECT_EQ(set->xWall->_pool->useds.Count(), 0);
    EXPECT_EQ(set->pier->_pool->useds.Count(), 1);
    renderer->RecycleAll();
    EXPECT_EQ(renderer->currents.size(), 0u);
    EXPECT_EQ(set->pier->_pool->useds.Count(), 0);
}

TEST_F(Wall3D, TwoRenderersShareOneSetWithoutTakingEachOthersPieces) {
    auto* other = engine::SceneObject::Create("other")->AddComponent<BF::Wall3DRenderer>();
    other->parent = grid;
    other->asset = set;
    // The pools belong to the entries of the set, so both renderers draw on the same ones. A
    // resync may give back only the pieces its own renderer took.
    other->Refresh(Rect(0, 5, 3, 1));
    renderer->Refresh(Rect(0, 0, 3, 1));
    renderer->Refresh(Rect(0, 0, 2, 1));
    EXPECT_TRUE(other->Get(0, 5)->obj->activeSelf());
    EXPECT_TRUE(other->Get(1, 5)->obj->activeSelf());
    // Two piers for the other renderer's run of 3, and two for this one's run of 2.
    EXPECT_EQ(set->pier->_pool->useds.Count(), 4);
}

TEST_F(Wall3D, MissingTemplatesOrSetAreLoggedAndShowNothing) {
    set->xWall->prefab = nullptr;
    renderer->Refresh(Rect(0, 0, 5, 1));
    // A run of 5 needs xWall twice, at cells 1 and 3, yet the log gets one line.
    EXPECT_EQ(log.Errors("no template for 'xWall'"), 1u) << "one line per resync";
    EXPECT_EQ(Row(0, 4, 0), "pier  smallPier  pier");
    // Here the whole entry is missing, not just its prefab, and it is reported in the same way.
    set->smallPier = nullptr;
    renderer->Refresh(Rect(0, 0, 5, 1));
    EXPECT_EQ(log.Errors("no template for 'smallPier'"), 1u);
    renderer->asset = nullptr;
    renderer->Refresh(Rect(0, 0, 2, 1));
    EXPECT_EQ(log.Errors("no wall set"), 1u);
    // Without a set the pieces of the earlier resync are gone too: two empty cells read as one
    // space.
    EXPECT_EQ(Row(0, 1, 0), " ");
}

TEST_F(Wall3D, TheSetEndsItsPoolsAndTheirClones) {
    renderer->Refresh(Rect(0, 0, 3, 1));
    // The handle turns false once its object has been destroyed, which a plain pointer could not
    // tell.
    engine::Handle<engine::SceneObject> clone = renderer->Get(0, 0)->obj;
    engine::Object::DestroyImmediate(set);
    Step();  // the set ends with the frame, its clones with the next
    Step();
    EXPECT_FALSE(clone);
    renderer->Refresh(Rect(0, 0, 3, 1));  // the set is gone: logged, nothing shown
    EXPECT_EQ(log.Errors("no wall set"), 1u);
}

// ---- labels -------------------------------------------------------------------

class Labels : public WallFormsTest {
protected:
    Labels() { show = engine::SceneObject::Create("labels")->AddComponent<BF::Label3DShow>(); }
    // Collects the text and position of the active labels in child order. Hidden ones stay
    // children of the object while they wait in the pool, so they are skipped.
    std::vector<std::pair<std::string, Vector3>> Shown() {
        std::vector<std::pair<std::string, Vector3>> out;
        engine::Transform* t = show->transform();
        for (int i = 0; i < t->childCount(); ++i) {
            engine::SceneObject* c = t->GetChild(i)->sceneObject();
            if (!c->activeSelf()) continue;
            out.push_back({c->GetComponent<engine::Text>()->GetText(), c->transform()->localPosition()});
        }
        return out;
    }
    BF::Label3DShow* show;
};

TEST_F(Labels, APassPlacesPooledLabelsAndTheNextHidesThem) {
    show->BeginUpdate();
    show->Add({1, 2}, "0");
    show->Add({3, 4}, "1");
    show->EndUpdate();
    auto shown = Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], (std::pair<std::string, Vector3>{"0", {1, 2, 0}}));
    EXPECT_EQ(shown[1], (std::pair<std::string, Vector3>{"1", {3, 4, 0}}));
    engine::Canvas* canvas = show->GetComponent<engine::Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->sortingOrder(), 10000);
    // Twice in a row: every label hidden, one canvas, one pool.
    auto* pool = show->pools.get();
    // The second call comes without an EndUpdate in between and must neither add a canvas nor
    // replace the pool.
    show->BeginUpdate();
    show->BeginUpdate();
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(show->pools.get(), pool);
    std::vector<engine::Canvas*> canvases;
    show->sceneObject()->GetComponents(canvases);
    EXPECT_EQ(canvases.size(), 1u);
    // The label is visible at once, before any EndUpdate.
    show->Add({5, 5}, "7");
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_EQ(pool->useds.Count(), 1) << "a label is reused";
}

TEST_F(Labels, AddBeforeAPassIsLogged) {
    // No pass was begun on this new object, so the label is dropped with a log line.
    show->Add({0, 0}, "x");
    EXPECT_EQ(log.Errors("before BeginUpdate"), 1u);
    EXPECT_TRUE(Shown().empty());
}

}  // namespace

// ---- the 3D wall grid and its adapter -------------------------------------------

namespace {

class Wall3DGrid : public Wall3D {
protected:
    Wall3DGrid() {
        wallGrid = go->AddComponent<BF::Wall3DDiamondScene>();
        // CheckGridData makes the layers, so it has to run before grids[0] is used.
        wallGrid->CheckGridData();
        wallGrid->gridData->grids[0]->Reset(4, 3);
        // The set is given to the grid as well, and the adapter reads it together with the set
        // cells.
        wallGrid->asset = set;
        adapter = go->AddComponent<BF::DiamondWall3DRender>();
    }
    BF::Wall3DDiamondScene* wallGrid;
    BF::DiamondWall3DRender* adapter;
};

TEST_F(Wall3DGrid, KeepsTwoLayersAndResyncsItsSetCells) {
    EXPECT_EQ(wallGrid->gridData->grids.size(), 2u);
    EXPECT_FALSE(wallGrid->CheckGridData()) << "nothing to make the second time";
    auto base = wallGrid->gridData->GetBase();
    base->Set(0, 1, 3, 1, true);
    adapter->UpdateMesh();
    // The fixture pointed the renderer at the plain grid; UpdateMesh has changed that to the wall
    // grid.
    EXPECT_EQ(renderer->parent.get(), wallGrid);
    EXPECT_EQ(Row(0, 3, 1), "pier xWall pier ");
    EXPECT_EQ(renderer->currents.size(), 3u);
    // Clear only switches the object off. The three pieces stay in currents and in use.
    adapter->Clear();
    EXPECT_FALSE(go->activeSelf());
    EXPECT_EQ(renderer->currents.size(), 3u) << "hidden, not forgotten";
}

TEST_F(Wall3DGrid, UnderAnotherKindOfGridItCannotRun) {
    // The wall grid must go first, or the adapter would still have a grid of its own kind.
    engine::Object::DestroyImmediate(wallGrid);
    go->transform()->SetParent(gridObject->transform(), false);  // a plain grid above
    adapter->UpdateMesh();
    EXPECT_EQ(log.Errors("cannot run"), 1u);
    EXPECT_EQ(renderer->currents.size(), 0u);
}

}  // namespace

// ---- GenWall ------------------------------------------------------------------------

namespace {

TEST_F(Wall3D, GenWallLooksUpStoredPositions) {
    auto* gen = engine::SceneObject::Create("gen")->AddComponent<BF::GenWall>();
    // The places given here differ from the stored ones, so each answer below shows whether it
    // came from an item or from the transform.
    auto make = [](const char* name, Vector3 at) {
        auto* sr = engine::SceneObject::Create(name)->AddComponent<engine::SpriteRenderer>();
        sr->transform()->localPosition(at);
        return sr;
    };
    engine::SpriteRenderer* a = make("a", {1, 1, 0});
    engine::SpriteRenderer* b = make("b", {2, 2, 0});
    engine::SpriteRenderer* loose = make("loose", {7, 8, 9});
    gen->items = rt::ArrayOf<rt::Ref<BF::GenWall::Item>>::New(3);
    // The renderer a is listed twice; the search ends at the first match, giving 10 and not 30.
    const std::pair<engine::SpriteRenderer*, Vector3> stored[] = {
        {a, {10, 0, 0}}, {b, {20, 0, 0}}, {a, {30, 0, 0}}};
    for (size_t i = 0; i < 3; ++i) {
        auto it = rt::MakeRef<BF::GenWall::Item>();
        it->sr = stored[i].first;
        it->localPosition = stored[i].second;
        gen->items.Set(i, it);
    }
    EXPECT_EQ(gen->GetSourcePosition(a), Vector3(10, 0, 0)) << "the first item";
    EXPECT_EQ(gen->GetSourcePosition(b), Vector3(20, 0, 0));
    EXPECT_EQ(gen->GetSourcePosition(loose), Vector3(7, 8, 9)) << "not listed: where it is";
    EXPECT_EQ(gen->GetSourcePosition(nullptr), Vector3(0, 0, 0));
}

// The items are set with the object: a copy keeps them, each pointing at the
// copy's own renderer.
TEST_F(Wall3D, GenWallCopiesKeepTheirItems) {
    auto* gen = engine::SceneObject::Create("gen")->AddComponent<BF::GenWall>();
    auto* sr = engine::SceneObject::Create("piece")->AddComponent<engine::SpriteRenderer>();
    // Instantiate copies the object with its children, so the piece has to be a child for the copy
    // to get a renderer of its own.
    sr->transform()->SetParent(gen->transform(), false);
    gen->xCount = 3;
    gen->items = rt::ArrayOf<rt::Ref<BF::GenWall::Item>>::New(1);
    auto it = rt::MakeRef<BF::GenWall::Item>();
    it->sr = sr;
    it->localPosition = {4, 5, 6};
    gen->items.Set(0, it);
    BF::GenWall* copy = engine::Instantiate(gen);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->xCount, 3);
    ASSERT_EQ(copy->items.Count(), 1u);
    ASSERT_TRUE(copy->items[0]);
    engine::SpriteRenderer* copied =
        copy->transform()->children().front()->sceneObject()->GetComponent<engine::SpriteRenderer>();
    // An item that still pointed at the original sr would fail here, and a lookup by the copied
    // renderer would then miss the stored position.
    EXPECT_EQ(copy->items[0]->sr.get(), copied);
    EXPECT_EQ(copy->GetSourcePosition(copied), Vector3(4, 5, 6));
}

}  // namespace
