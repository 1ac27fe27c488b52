// The first and second wall grids with their adapters, the wall blocks
// (pulse, highlight, corner piece) and the wall cell selection with its
// spreading build-in.
#include <gtest/gtest.h>

#include <string>

#include "WallFixture.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/ui/layout/Text.h"
#include "resources/assets/IAsset.h"
#include "tilerender/WDChild.h"
#include "tilerender/Wall2BlockDiamond.h"
#include "tilerender/WallBlockDiamond.h"
#include "tilerender/WallGridAdapters.h"

namespace {

using walltest::Vector2;
using walltest::Vector3;
using walltest::WallTest;

BF::CellKeySet Keys(std::initializer_list<std::pair<int32_t, int32_t>> cells) {
    BF::CellKeySet s;
    for (auto [x, y] : cells) s.insert(BF::CellKey(x, y));
    return s;
}
// Gives one entry per placed wall asset, at the cell where it starts, so a 2 x 2 block counts once
// and not four times.
std::set<std::pair<int, int>> Origins(BF::WallRenderer* r) {
    std::set<std::pair<int, int>> out;
    r->currents.ForEach([&](BF::WallRenderer::AssetType* at) { out.insert({at->x, at->y}); });
    return out;
}

// ---- wall grids and adapters -----------------------------------------------------

class WallGrids : public WallTest {
protected:
    // A wall grid of the kind on a new object, its base layer w x h, all set.
    template <class G>
    G* Grid(const char* name, int32_t w, int32_t h) {
        auto* g = engine::SceneObject::Create(name)->AddComponent<G>();
        // The layer has to exist before it can be sized and filled.
        g->CheckGridData();
        g->gridData->grids[0]->Reset(w, h);
        g->gridData->grids[0]->Set(0, 0, w, h, true);
        return g;
    }
};

TEST_F(WallGrids, TheFirstFormTakesFullBlocksOnly) {
    struct Case {
        const char* what;
        int32_t w, h;
        std::vector<std::pair<int, int>> clear;
        std::set<std::pair<int, int>> origins;
    };
    // Blocks of 2 x 2 on 4 x 3 fit at x = 0 and x = 2; the third row is left bare, as no full
    // block fits there. Clearing (1, 1) drops the whole block at (0, 0) and leaves its neighbour.
    const Case cases[] = {
        {"2 x 2 on a full 4 x 3", 2, 2, {}, {{0, 0}, {2, 0}}},
        {"cell (1, 1) clear", 2, 2, {{1, 1}}, {{2, 0}}},
        {"1 x 1 steps", 1, 1, {{0, 0}, {3, 2}}, {}},
    };
    for (const Case& c : cases) {
        // Each case makes its own grid object, so no pieces or cleared cells carry over.
        auto* g = Grid<BF::WallDiamondScene>("wall grid", 4, 3);
        EXPECT_EQ(g->gridData->grids.size(), 1u) << "one layer";
        g->asset = Set("blocks", c.w, c.h);
        for (auto [x, y] : c.clear) g->gridData->grids[0]->Set(x, y, false);
        auto* r = g->sceneObject()->AddComponent<BF::WallRenderer>();
        auto* a = g->sceneObject()->AddComponent<BF::DiamondWallRender>();
        a->UpdateMesh();
        // The renderer was given neither grid nor set; the adapter takes both from its wall grid.
        EXPECT_EQ(r->parent.get(), g) << c.what;
        EXPECT_EQ(r->asset.get(), g->asset.get()) << c.what;
        // The 1 x 1 case leaves its origins empty in the table and is checked by number: 12 cells
        // less the 2 cleared ones make 10.
        if (c.w == 1) {
            EXPECT_EQ(Origins(r).size(), 10u) << c.what;
        } else {
            EXPECT_EQ(Origins(r), c.origins) << c.what;
        }
    }
}

TEST_F(WallGrids, TheSecondFormShowsEverySetCellWithoutBoxes) {
    auto* g = Grid<BF::Wall2DiamondScene>("wall2 grid", 3, 2);
    g->asset = set;
    g->gridData->grids[0]->Set(1, 1, false);
    auto* r = g->sceneObject()->AddComponent<BF::WallRenderer2>();
    auto* a = g->sceneObject()->AddComponent<BF::DiamondWall2Render>();
    // The flag starts on, so finding it off afterwards is the adapter's doing.
    ASSERT_TRUE(r->openCollider);
    a->UpdateMesh();
    EXPECT_FALSE(r->openCollider);
    // Of 3 x 2 cells one is clear, which leaves 5 pieces.
    EXPECT_EQ(r->currents.size(), 5u);
    EXPECT_FALSE(r->Has(1, 1));
    EXPECT_EQ(boxes.Held(), 0u) << "no piece took a box";
    // The grid's own layer for new pieces, through its onCreate shape.
    g->sceneObject()->layer(6);
    // The handler is set before the cell is added, so the new piece passes through it and takes
    // layer 6 from the grid object.
    r->onCreate = [g](BF::Wall2ObjectZ* zo) { g->OnCreateSR(zo); };
    r->Add(1, 1);
    EXPECT_EQ(r->Get(1, 1)->sceneObject()->layer(), 6);
    a->Clear();
    EXPECT_FALSE(g->sceneObject()->activeSelf());
}

TEST_F(WallGrids, AdaptersUnderAnotherGridOrWithoutARendererCannotRun) {
    auto* plain = engine::SceneObject::Create("plain")->AddComponent<BF::RectDiamond>();
    plain->CheckGridData();
    auto* go = engine::SceneObject::Create("under plain");
    go->transform()->SetParent(plain->transform(), false);
    go->AddComponent<BF::WallRenderer>();
    auto* r2 = go->AddComponent<BF::WallRenderer2>();
    // Both adapters find only the plain grid above them, so each writes its own line: two in all.
    go->AddComponent<BF::DiamondWallRender>()->UpdateMesh();
    go->AddComponent<BF::DiamondWall2Render>()->UpdateMesh();
    EXPECT_EQ(log.Errors("cannot run"), 2u);
    EXPECT_EQ(r2->currents.size(), 0u);
    // This grid is of the right kind, but its object has no renderer. It has no set either, yet
    // the count of one "no wall set" line further down shows that the missing renderer ends the
    // update first.
    auto* bare = Grid<BF::WallDiamondScene>("bare", 2, 2);
    bare->sceneObject()->AddComponent<BF::DiamondWallRender>()->UpdateMesh();
    EXPECT_EQ(log.Errors("no wall renderer on the object"), 1u);
    auto* noSet = Grid<BF::WallDiamondScene>("no set", 2, 2);
    auto* r = noSet->sceneObject()->AddComponent<BF::WallRenderer>();
    noSet->sceneObject()->AddComponent<BF::DiamondWallRender>()->UpdateMesh();
    EXPECT_EQ(log.Errors("no wall set"), 1u);
    EXPECT_EQ(Origins(r).size(), 0u);
}

// ---- wall blocks ---------------------------------------------------------------

// A loaded template held by a block.
class HeldTemplate final : public BF::IAsset {
public:
    // Only a handle to the template is kept, so this object does not own it. The reference calls
    // do nothing; the fixture's list decides how long the request lives.
    explicit HeldTemplate(engine::SceneObject* go) : go_(go) {}
    // The request counts as loaded from the start, so the tests can call LoadEnd directly without
    // waiting for a load.
    bool isDone() const override { return true; }
    const std::string& assetPath() const override { return path_; }
    engine::Object* asset() const override { return go_.get(); }
    void AddRef() override {}
    void SubRef() override {}
    void SubRef(int) override {}
    engine::SceneObject* Instantiate() override { return nullptr; }
    void AddEnd(BF::AssetEnd) override {}
    engine::AssetBundle* assetBundle() const override { return nullptr; }

private:
    engine::Handle<engine::SceneObject> go_;
    std::string path_ = "walls/block";
};

template <class B, class R>
struct BlockParts {
    // The pointers are plain and own nothing; the engine objects belong to the test's world.
    engine::SceneObject* go;
    R* renderer;
    B* block;
    engine::Material* material;
};

class WallBlocks : public WallTest {
protected:
    // The base layer has 3 x 2 cells, which is where the 6 pieces expected below come from.
    WallBlocks() { grid->gridData->grids[0]->Reset(3, 2); }
    // A block on its own object with its renderer (fields set before it wakes).
    template <class B, class R>
    BlockParts<B, R> Make(const char* name) {
        auto* go = engine::SceneObject::Create(name);
        // The object stays inactive until the grid, material and renderer are set, so its
        // components do not wake with empty fields.
        go->SetActive(false);
        auto* r = go->AddComponent<R>();
        r->parent = grid;
        // Every block gets a new material, so a colour change or a comparison of materials
        // concerns this block alone.
        engine::Material* m = engine::Material::Create(
            engine::Shader::FromSource("Shader \"Unlit/Transparent\" { Program \"Transparent\" }",
                                       "t.shader"),
            "walls");
        r->material = m;
        auto* b = go->AddComponent<B>();
        b->parent = grid;
        b->wallRenderer = r;
        go->SetActive(true);
        return {go, r, b, m};
    }
    // Plays the end of a load: the template carries a renderer of type R that holds the wall set,
    // and LoadEnd lets the block take the set from it. Until then Refresh shows nothing.
    template <class B, class R>
    void Load(BlockParts<B, R>& p) {
        auto* source = engine::SceneObject::Create("template");
        source->AddComponent<R>()->asset = set;
        // The list holds unique_ptrs, so the request's address stays valid for the block when
        // later entries make the list grow.
        templates.push_back(std::make_unique<HeldTemplate>(source));
        p.block->assetRequest = templates.back().get();
        p.block->LoadEnd(templates.back().get());
    }
    // The blocks give their template back when the world ends, after the fixture.
    static inline std::vector<std::unique_ptr<HeldTemplate>> templates;
};

TEST_F(WallBlocks, TheFirstFormShowsTheGridWithTheGivenCornerPier) {
    auto p = Make<BF::WallBlockDiamond, BF::WallRenderer>("block");
    p.block->Refresh();
    EXPECT_EQ(p.renderer->currents.Count(), 0u) << "nothing before a load";
    Load(p);
    // Width 1 comes from the wall set of the template, not from the 3 x 2 grid.
    EXPECT_EQ(p.block->width(), 1);
    // The corner's own pier would be bigPier1; a given piece's description replaces it.
    walls->Refresh(Keys({{10, 0}, {11, 0}, {12, 0}}));
    p.block->SetParam(PieceAt(11, 0, 0));
    p.block->Refresh();
    EXPECT_EQ(Origins(p.renderer).size(), 6u);
    // Piece 0 of cell (0, 0) is the corner that takes the given description.
    BF::WallObjectZ* corner = p.renderer->Get(0, 0)->srs[0].get();
    EXPECT_EQ(corner->sr->sprite()->name(), "xSmallPier");
    EXPECT_FALSE(corner->enabled()) << "out of the depth sort";
    // Depth by rows: (0, 0) first at 0, (1, 0) next at 0.001.
    EXPECT_FLOAT_EQ(corner->transform()->localPosition().z, 0.0f);
    // Depth grows by 0.001 from one piece to the next in row order.
    EXPECT_FLOAT_EQ(p.renderer->Get(1, 0)->srs[0]->transform()->localPosition().z, 0.001f);
    p.block->SetParam(p.go);  // not a piece: forgotten
    EXPECT_FALSE(p.block->woz);
}

TEST_F(WallBlocks, TheSecondFormKeepsTheGivenPieceUnshownAndPlacesDepthFromItsZ) {
    auto p = Make<TQ::Wall2BlockDiamond, BF::WallRenderer2>("block2");
    // The block's own z has to be set before Refresh, because the depths are worked out from it.
    p.go->transform()->position({0, 0, 5});
    Load(p);
    // The object is no wall piece, so nothing is kept from it.
    p.block->SetParam(p.go);
    EXPECT_FALSE(p.block->woz);
    p.block->Refresh();
    EXPECT_EQ(p.renderer->currents.size(), 6u);
    // It starts above any depth that occurs here, so the first piece replaces it. The smallest z
    // must be the block's own 5, with the other pieces counting up from there.
    float lowest = 1e9f;
    p.renderer->currents.ForEach([&](int32_t, BF::WallRenderer2::Piece& w) {
        lowest = std::min(lowest, w->worldPosition.z);
        EXPECT_FALSE(w->enabled());
    });
    EXPECT_FLOAT_EQ(lowest, 5.0f);
}

TEST_F(WallBlocks, TheMaterialPulsesUntilHidden) {
    auto p = Make<BF::WallBlockDiamond, BF::WallRenderer>("block");
    // Half a second is the time of one way, so the red goes from 1 to 0.5 and back again in one
    // second.
    p.block->time = 0.5f;
    Load(p);
    p.block->Refresh();
    struct Row {
        double step;
        float r;  // red of the material after the step (the tweens' default ease)
    };
    // The ease covers three quarters of the way in half the time: 1 - 0.75 * 0.5 = 0.625. The way
    // back runs the same curve in reverse, so its middle is 0.625 again and not 0.875. The last
    // row is already in the second round.
    const Row rows[] = {{0.25, 0.625f}, {0.25, 0.5f}, {0.25, 0.625f}, {0.25, 1.0f}, {0.25, 0.625f}};
    EXPECT_FLOAT_EQ(p.material->color().r, 1.0f);
    for (const Row& r : rows) {
        Step(r.step);
        EXPECT_NEAR(p.material->color().r, r.r, 1e-4) << "after " << r.step;
    }
    // Hiding comes in the middle of a move, so a pulse that went on would change the colour in the
    // next quarter second. The colour stays where it stopped and does not go back to 1.
    p.block->Hide();
    const float kept = p.material->color().r;
    Step(0.25);
    EXPECT_FLOAT_EQ(p.material->color().r, kept);
}

TEST_F(WallBlocks, TheHighlightMovesAndIsUndoneWhenHidden) {
    auto p = Make<BF::WallBlockDiamond, BF::WallRenderer>("block");
    Load(p);
    ASSERT_TRUE(p.block->selectMat);
    EXPECT_EQ(p.block->selectMat->color(), engine::Color(0, 1, 0, 1));
    // Setting singleIndex changes nothing by itself; the highlight moves with the next Refresh.
    p.block->singleIndex = BF::CellKey(1, 0);
    p.block->Refresh();
    engine::SpriteRenderer* first = p.renderer->Get(1, 0)->srs[0]->sr.get();
    EXPECT_EQ(first->sharedMaterial(), p.block->selectMat.get());
    p.block->singleIndex = BF::CellKey(2, 1);
    p.block->Refresh();
    engine::SpriteRenderer* second = p.renderer->Get(2, 1)->srs[0]->sr.get();
    EXPECT_EQ(second->sharedMaterial(), p.block->selectMat.get());
    // Refresh may reuse the same pooled sprite renderer for the new cell. It is then the
    // highlighted one, so the old material can be expected only when the two differ.
    if (first != second) {
        EXPECT_EQ(first->sharedMaterial(), p.material);
    }
    p.block->singleIndex = BF::CellKey(9, 9);  // no block there: nothing highlighted
    p.block->Refresh();
    EXPECT_EQ(second->sharedMaterial(), p.material);
    p.block->singleIndex = BF::CellKey(0, 0);
    p.block->Refresh();
    // Hide gives the sprite its wall material back and forgets it, so a pooled piece does not stay
    // green for its next use.
    p.block->Hide();
    EXPECT_EQ(p.renderer->Get(0, 0)->srs[0]->sr->sharedMaterial(), p.material);
    EXPECT_FALSE(p.block->selectSR);
}

TEST_F(WallBlocks, TheWallsTakeTheSortingOrderOfTheirBuilding) {
    auto* building = engine::SceneObject::Create("building")->AddComponent<BF::DiamondBuilding>();
    building->rendererSortingOrder().sortingOrder(42);
    auto p = Make<TQ::Wall2BlockDiamond, BF::WallRenderer2>("block2");
    // The block must be below the building before it loads and refreshes, since it finds the
    // building by going up the hierarchy.
    p.go->transform()->SetParent(building->transform(), false);
    Load(p);
    p.block->Refresh();
    ASSERT_EQ(p.block->db.get(), building);
    // The order is set on the building alone, so every piece must have got its 42 from there.
    p.renderer->currents.ForEach(
        [&](int32_t, BF::WallRenderer2::Piece& w) { EXPECT_EQ(w->sr->sortingOrder(), 42); });
}

TEST_F(WallBlocks, ATemplateWithoutARendererShowsNothing) {
    auto p = Make<BF::WallBlockDiamond, BF::WallRenderer>("block");
    // Load would add a renderer to the template, so the request is put together by hand here.
    templates.push_back(std::make_unique<HeldTemplate>(engine::SceneObject::Create("empty template")));
    p.block->assetRequest = templates.back().get();
    p.block->LoadEnd(templates.back().get());
    EXPECT_EQ(log.Errors("has no wall renderer"), 1u);
    // The block got no set from the failed load, so a later Refresh is allowed and shows nothing.
    p.block->Refresh();
    EXPECT_EQ(p.renderer->currents.Count(), 0u);
}

// ---- wall cell selection ------------------------------------------------------------

class Selection : public WallTest {
protected:
    Selection() {
        wallGrid = engine::SceneObject::Create("wall grid")->AddComponent<BF::WallDiamondScene>();
        wallGrid->CheckGridData();
        wallGrid->gridData->grids[0]->Reset(8, 8);
        wallGrid->asset = set;
        // The walls and the selection object are both children of the wall grid, so their local
        // positions share one space and can be compared directly.
        walls->transform()->SetParent(wallGrid->transform(), false);
        // The fixture's renderer has to use the new 8 x 8 grid for its cells too, not only sit
        // below it.
        walls->parent = wallGrid;
        auto* go = engine::SceneObject::Create("selection");
        go->transform()->SetParent(wallGrid->transform(), false);
        child = go->AddComponent<BF::WDChild>();
    }
    // Collects the text and place of the visible labels, sorted by text, so the order of the
    // pooled children does not matter.
    std::vector<std::pair<std::string, Vector2>> Labels() {
        std::vector<std::pair<std::string, Vector2>> out;
        engine::Transform* t = child->label3DShow->transform();
        for (int i = 0; i < t->childCount(); ++i) {
            engine::SceneObject* c = t->GetChild(i)->sceneObject();
            if (!c->activeSelf()) continue;
            const Vector3 p = c->transform()->localPosition();
            out.push_back({c->GetComponent<engine::Text>()->GetText(), {p.x, p.y}});
        }
        std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.first < b.first; });
        return out;
    }
    // Computes the expected place from the grid itself: the position of the cell plus the offset
    // the diamond gives for (1, 1, 2), without z.
    Vector2 LabelAt(int x, int y) {
        const Vector3 p = wallGrid->toLocalPos(x, y, 0) + wallGrid->Diamond()->GetPosition(1, 1, 2);
        return {p.x, p.y};
    }
    // Looks at the first piece of the block only, and needs a block at that cell.
    bool Shown(int x, int y) {
        BF::WallObjectZ* pier = walls->Get(x, y)->srs[0].get();
        return pier->sceneObject()->activeSelf();
    }
    BF::WallDiamondScene* wallGrid;
    BF::WDChild* child;
};

TEST_F(Selection, LabelsAndDiamondsFollowTheSelection) {
    child->Add(3, 4);
    child->Add(1, 1);
    // Add only changes the selection; the labels and diamonds are built with the next frame.
    Step();
    ASSERT_TRUE(child->label3DShow);
    EXPECT_EQ(child->label3DShow->sceneObject()->name(), "_索引显示_");
    EXPECT_FLOAT_EQ(child->label3DShow->transform()->localPosition().z, -0.1f);
    using L = std::vector<std::pair<std::string, Vector2>>;
    // The numbers follow the order of selection and not of the cells: (3, 4) was added first and
    // is "0".
    EXPECT_EQ(Labels(), (L{{"0", LabelAt(3, 4)}, {"1", LabelAt(1, 1)}}));
    ASSERT_TRUE(child->diamondMesh);
    EXPECT_EQ(child->diamondMesh->sceneObject()->name(), "_颜色_");
    EXPECT_EQ(child->diamondMesh->mainColor, engine::Color(1, 0.92156863f, 0.015686275f, 0.5f));
    EXPECT_EQ(child->diamondMesh->positions,
              (std::vector<Vector3>{wallGrid->toLocalPos(3, 4, 0), wallGrid->toLocalPos(1, 1, 0)}));
    // The result tells whether the cell was selected, so removing it again gives false.
    EXPECT_TRUE(child->Remove(3, 4));
    EXPECT_FALSE(child->Remove(3, 4));
    Step();
    // The labels are numbered anew: (1, 1) moves up from "1" to "0".
    EXPECT_EQ(Labels(), (L{{"0", LabelAt(1, 1)}}));
    // The cell is already selected; adding it again keeps both entries, one label and one diamond
    // for each.
    child->Add(1, 1);
    // Refresh rebuilds at once, so no Step is needed before the checks.
    child->Refresh();
    EXPECT_TRUE(child->Has(1, 1));
    EXPECT_EQ(Labels(), (L{{"0", LabelAt(1, 1)}, {"1", LabelAt(1, 1)}})) << "a cell twice, two labels";
    EXPECT_EQ(child->diamondMesh->positions.size(), 2u);
}

TEST_F(Selection, TheBuildInSpreadsAlongConnectedBlocksAndEndsOnce) {
    // The first five cells form a chain in which each block touches the next; (5, 5) touches none
    // of them.
    walls->Refresh(Keys({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {5, 5}}));
    // The selected cell is where the spread starts.
    child->Add(0, 0);
    int ended = 0;
    child->BeginAnim([&] { ++ended; });
    // Each step is longer than waitTime: the spread goes one block a step.
    const std::pair<int, int> order[] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}};
    for (size_t i = 0; i < std::size(order); ++i) {
        // The first block is visible straight after BeginAnim, before any step. After i steps
        // blocks 0 to i are shown and the later ones are still hidden.
        for (size_t j = 0; j < std::size(order); ++j)
            EXPECT_EQ(Shown(order[j].first, order[j].second), j <= i) << "step " << i << ", block " << j;
        EXPECT_EQ(ended, 0) << i;
        Step(0.025);
    }
    // The end is not reported while the blocks are still appearing; it has come after this further
    // step.
    Step(0.025);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(Shown(5, 5)) << "not connected";
    // More frames pass to show that the callback does not run a second time.
    for (int i = 0; i < 5; ++i) Step(0.025);
    EXPECT_EQ(ended, 1) << "once";
    // The pieces dropped back onto their places.
    EXPECT_FLOAT_EQ(walls->Get(2, 2)->srs[0]->transform()->localPosition().y,
                    PieceAt(2, 2, 0)->worldPosition.y);
}

// With no cell selected there is nowhere to start, so BeginAnim hides the blocks and calls the end
// before it returns; no frame has to pass.
TEST_F(Selection, WithoutASelectionEveryBlockStaysHiddenAndTheEndComesAtOnce) {
    walls->Refresh(Keys({{0, 0}, {1, 0}}));
    int ended = 0;
    child->BeginAnim([&] { ++ended; });
    EXPECT_EQ(ended, 1);
    Step();
    EXPECT_FALSE(Shown(0, 0));
    EXPECT_FALSE(Shown(1, 0));
    EXPECT_EQ(ended, 1);
}

TEST_F(Selection, WithoutAWallRendererTheEndStillComes) {
    // With the whole walls object gone, the selection finds no renderer in the grid's hierarchy.
    engine::Object::DestroyImmediate(walls->sceneObject());
    child->Add(0, 0);
    int ended = 0;
    child->BeginAnim([&] { ++ended; });
    // The callback still runs, inside the call, so a caller that waits for the end is not left
    // waiting.
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(log.Errors("no wall renderer"), 1u);
}

}  // namespace
