// Grid buildings and their placement blocks and platforms: border cells,
// containment, depth and order with the panel depths, disabling, the place
// and find stamps taken back from the source copies, and one platform
// refresh for two re-parentings in a frame.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "OverlayFixture.h"
#include "engine/content/Template.h"
#include "engine/math/Random.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Renderer.h"
#include "grids/diamond/BuildingPlatform.h"
#include "grids/diamond/DiamondBuilding.h"
#include "grids/diamond/DiamondsLineMesh.h"
#include "grids/diamond/OverlayBlock.h"
#include "grids/diamond/SceneDiamond.h"

namespace {

using BF::DiamondBuilding;
using engine::Vector2;
using engine::Vector2Int;
using engine::Vector3;

class CountingDepth : public BF::IPanelDepth {
public:
    std::vector<int32_t> depths;
    void SetDepth(int32_t depth) override { depths.push_back(depth); }
};

class Buildings : public overlaytest::OverlayTest {
protected:
    Buildings() {
        BF::VirtualZSlot::onAdd = [this](BF::IVirtualZ* o) { added.push_back(o); };
        BF::VirtualZSlot::onRemove = [this](BF::IVirtualZ* o) { removed.push_back(o); };
        sd = engine::SceneObject::Create("ground")->AddComponent<BF::SceneDiamond>();
        sd->CheckGridData();
        sd->gridData->Reset(8, 8);
        b = MakeBuilding("house", 2, 2);
    }
    ~Buildings() override {
        BF::VirtualZSlot::onAdd = nullptr;
        BF::VirtualZSlot::onRemove = nullptr;
    }
    DiamondBuilding* MakeBuilding(const char* name, int w, int h) {
        auto* go = engine::SceneObject::Create(name);
        go->transform()->SetParent(sd->transform(), false);
        auto* r = go->AddComponent<DiamondBuilding>();
        r->CheckGridData();
        r->gridData->Reset(w, h);
        r->gridData->GetBase()->SetAllTrue();
        return r;
    }
    std::vector<BF::IVirtualZ*> added, removed;
    BF::SceneDiamond* sd = nullptr;
    DiamondBuilding* b = nullptr;
};

TEST_F(Buildings, BorderCellsInOrderAndEachWithTheSameChance) {
    const Vector2Int want[8] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {0, 1}, {1, 1}, {2, 1}};
    for (int a = 0; a < 8; ++a) EXPECT_EQ(DiamondBuilding::EdgeCell(a, 0, 0, 4, 2), want[a]) << a;
    // A 4 x 3 rectangle at (10, 20): its 10 border cells, each once.
    std::set<std::pair<int, int>> seen;
    for (int a = 0; a < 10; ++a) {
        const Vector2Int c = DiamondBuilding::EdgeCell(a, 10, 20, 4, 3);
        EXPECT_TRUE(c.x == 10 || c.x == 13 || c.y == 20 || c.y == 22) << a;
        seen.insert({c.x, c.y});
    }
    EXPECT_EQ(seen.size(), 10u);
    engine::Random::InitState(7);
    for (int i = 0; i < 200; ++i) {
        const Vector2Int c = DiamondBuilding::RandomEdge(0, 0, 4, 2);
        EXPECT_TRUE(c.x >= 0 && c.x < 4 && c.y >= 0 && c.y < 2);
    }
    // Walking cells next to the footprint, as world points of the parent.
    b->SetPosition(3, 1);
    engine::Random::InitState(3);
    const Vector2 w = b->GetRandomNearbyWalk();
    bool onBorder = false;
    for (int a = 0; a < 2 * (4 + 4) - 4; ++a) {
        const Vector3 p = sd->toWorldPos(DiamondBuilding::EdgeCell(a, 6, 2, 4, 4), 1);
        onBorder |= p.x == w.x && p.y == w.y;
    }
    EXPECT_TRUE(onBorder);
}

TEST_F(Buildings, ContainmentByEitherPointReportsTheFirst) {
    b->transform()->position(Vector3(1, 1, 0));
    b->NotifyPosition();
    b->SetVirtualSize(3, 4);
    b->virualZ = 0.5f;
    Vector3 out(9, 9, 7);
    EXPECT_TRUE(b->isContain(BF::xRect(3, 4, 2, 2), out));  // only (1, 1) + (3, 4) = (4, 5) inside
    EXPECT_EQ(out, Vector3(1, 1.5f, 7));
    Vector3 untouched(9, 9, 7);
    EXPECT_FALSE(b->isContain(BF::xRect(10, 10, 1, 1), untouched));
    EXPECT_EQ(untouched, Vector3(9, 9, 7));
    EXPECT_TRUE(b->isContain(BF::xRect(1, 1, 0, 0), out));  // edges count
}

TEST_F(Buildings, DepthOrderAndPanelDepths) {
    auto* rgo = engine::SceneObject::Create("sprite");
    rgo->transform()->SetParent(b->transform(), false);
    auto* mr = rgo->AddComponent<engine::MeshRenderer>();
    auto depth = std::make_shared<CountingDepth>();
    auto list = std::make_shared<DiamondBuilding::PanelDepths>(DiamondBuilding::PanelDepths{depth});
    b->panelDepths(list);
    EXPECT_EQ(depth->depths, std::vector<int32_t>{1});  // applied at once, order 0 + 1

    b->SetZ(-2.5f, 40);
    EXPECT_EQ(b->transform()->localPosition().z, -2.5f);
    EXPECT_EQ(b->zValue(), -2.5f);
    EXPECT_EQ(b->sortingOrder(), 40);
    EXPECT_EQ(mr->sortingOrder(), 40);
    EXPECT_EQ(depth->depths.back(), 41);
    // Unchanged depth, new order: only the order and the panel depths.
    b->transform()->localPosition(Vector3(0, 0, 5));
    b->SetZ(-2.5f, 41);
    EXPECT_EQ(b->transform()->localPosition().z, 5);
    EXPECT_EQ(mr->sortingOrder(), 41);
    EXPECT_EQ(depth->depths.back(), 42);
    // Both unchanged: nothing.
    const size_t calls = depth->depths.size();
    b->SetZ(-2.5f, 41);
    EXPECT_EQ(depth->depths.size(), calls);
    // Written as none: no depths kept or applied.
    b->panelDepths(nullptr);
    b->SetZ(-2.5f, 50);
    EXPECT_EQ(depth->depths.size(), calls);

    // A child made by GetChild takes the current order; the depths follow.
    b->panelDepths(list);
    auto* wire = b->GetChild<BF::DiamondsLineMesh>("wire", 0);
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(wire->meshRenderer->sortingOrder(), 50);
    EXPECT_EQ(depth->depths.back(), 51);
}

TEST_F(Buildings, DisablingLeavesTheSorterAndPutsTheOrderBackToZero) {
    auto* mr = b->sceneObject()->AddComponent<engine::MeshRenderer>();
    ASSERT_EQ(added.size(), 1u);  // registered on enable
    EXPECT_EQ(added[0], static_cast<BF::IVirtualZ*>(b));
    b->SetZ(-1, 12);
    EXPECT_EQ(mr->sortingOrder(), 12);
    b->enabled(false);
    EXPECT_EQ(b->currentZ, 0);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], static_cast<BF::IVirtualZ*>(b));
    EXPECT_EQ(mr->sortingOrder(), 0);
    EXPECT_EQ(b->sortingOrder(), 0);
    b->enabled(true);
    EXPECT_EQ(added.size(), 2u);
    EXPECT_FALSE(b->isVZDestroy());
    EXPECT_EQ(b->interval(), -1);
    EXPECT_FALSE(b->canUnite());
}

// The cells of a building as text, row 0 first ("#" set, "." clear).
std::string CellsOf(const DiamondBuilding* d) {
    if (!d || !d->gridData || !d->gridData->GetBase()) return "<no cells>";
    auto base = d->gridData->GetBase();
    std::string out;
    for (int y = 0; y < base->yCount; ++y) {
        if (y) out += '/';
        for (int x = 0; x < base->xCount; ++x) out += base->Get(x, y) ? '#' : '.';
    }
    return out;
}

// Copies of a building, templates taken from it and templates read from a
// document keep the cell layers, their counts and the origin offset; each
// copy owns its cells.
TEST_F(Buildings, CopiesAndLoadedTemplatesKeepTheCells) {
    DiamondBuilding* src = MakeBuilding("shop", 3, 2);
    src->gridData->GetBase()->Set(1, 0, false);
    src->gridData->posOffset = Vector2(0.5f, -1.0f);
    const std::string cells = "#.#/###";
    ASSERT_EQ(CellsOf(src), cells);

    DiamondBuilding* copy = engine::Instantiate(src);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(CellsOf(copy), cells);
    ASSERT_TRUE(copy->gridData && copy->gridData != src->gridData);
    EXPECT_EQ(copy->gridData->posOffset, src->gridData->posOffset);
    EXPECT_EQ(copy->gridData->GetBase()->multiple, 1);
    copy->gridData->GetBase()->Set(0, 0, false);
    EXPECT_EQ(CellsOf(src), cells);
    // A copy of the copy, and the original copied again after a change.
    EXPECT_EQ(CellsOf(engine::Instantiate(copy)), "..#/###");
    src->gridData->GetBase()->Set(2, 1, false);
    EXPECT_EQ(CellsOf(engine::Instantiate(src)), "#.#/##.");

    // Through a template's document text and back.
    engine::Template* t = engine::Template::From(src->sceneObject());
    ASSERT_NE(t, nullptr);
    engine::Template* again = engine::Template::Load(t->ToJson(), "shop.prefab");
    ASSERT_NE(again, nullptr);
    engine::SceneObject* made = engine::Instantiate(again);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(CellsOf(made->GetComponent<DiamondBuilding>()), "#.#/##.");

    // A hand-written document: 3 x 2 cells, bits from cell (0, 0) up.
    const char* doc = R"({"objects": [{"id": 1, "name": "hut", "components": [
        {"id": 2, "type": "BF.DiamondBuilding", "fields": {"gridData": {
            "posOffset": {"x": 1, "y": 2},
            "grids": [{"xCount": 3, "yCount": 2, "multiple": 1, "bytes": [61]}]}}}]}]})";
    engine::Template* hut = engine::Template::Load(doc, "hut.prefab");
    ASSERT_NE(hut, nullptr);
    auto* loaded = engine::Instantiate(hut)->GetComponent<DiamondBuilding>();
    EXPECT_EQ(CellsOf(loaded), cells);
    EXPECT_EQ(loaded->gridData->posOffset, Vector2(1, 2));
}

// A document whose cells are fewer than its counts say loads; the cells past
// the stored bytes read as clear, with a logged error, and writes there are
// ignored.
TEST_F(Buildings, ALoadedLayerShorterThanItsCountsReadsClearPastItsCells) {
    const char* doc = R"({"objects": [{"id": 1, "name": "hut", "components": [
        {"id": 2, "type": "BF.DiamondBuilding", "fields": {"gridData": {
            "grids": [{"xCount": 4, "yCount": 4, "multiple": 1, "bytes": [255]}]}}}]}]})";
    engine::Template* hut = engine::Template::Load(doc, "short.prefab");
    ASSERT_NE(hut, nullptr);
    auto* loaded = engine::Instantiate(hut)->GetComponent<DiamondBuilding>();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(CellsOf(loaded), "####/####/..../....");
    EXPECT_TRUE(log.Contains("DimaondGridData+Grid"));
    loaded->gridData->GetBase()->Set(0, 3, true);
    EXPECT_FALSE(loaded->gridData->GetBase()->Get(0, 3));
}

class Blocks : public Buildings {
protected:
    Blocks() {
        // Source copies: placement cell (1, 0) never free; walking cells in a
        // checkerboard.
        srcPlace = sd->gridData->GetGridByType(0)->Clone();
        srcPlace->SetAllTrue();
        srcPlace->Set(1, 0, false);
        srcFind = sd->gridData->GetGridByType(1)->Clone();
        for (int y = 0; y < srcFind->yCount; ++y)
            for (int x = 0; x < srcFind->xCount; ++x) srcFind->Set(x, y, (x + y) % 2 == 0);
        sd->source_place = srcPlace;
        sd->_current_place_ = srcPlace->Clone();
        sd->_current_place_->appent = rt::Object(srcPlace);
        sd->sourceAStar = srcFind;
        sd->currentAStar = srcFind->Clone();
        sd->currentAStar->appent = rt::Object(srcFind);
        // The footprint's cell (1, 1) is clear.
        b->gridData->GetBase()->Set(1, 1, false);
        block = rt::New<BF::OverlayBlock>(7, b, true, true);
    }
    bool Same(const BF::IDiamondGrid& a, const BF::IDiamondGrid& s) const {
        for (int y = 0; y < a.yCount; ++y)
            for (int x = 0; x < a.xCount; ++x)
                if (a.Get(x, y) != s.Get(x, y)) return false;
        return true;
    }
    rt::Ref<BF::IDiamondGrid> srcPlace, srcFind;
    rt::Ref<BF::OverlayBlock> block;
};

TEST_F(Blocks, PlaceStampsAndRestoresFromTheSource) {
    EXPECT_EQ(block->bindRoot.get(), b->transform());
    block->SetSceneDiamond(sd, 0, 0);
    const BF::IDiamondGrid& place = *sd->currentPlace();
    EXPECT_EQ(b->position, Vector2Int(0, 0));
    // The set footprint cells are taken; the clear one is not.
    EXPECT_FALSE(place.Get(0, 0));
    EXPECT_FALSE(place.Get(0, 1));
    EXPECT_FALSE(place.Get(1, 0));
    EXPECT_TRUE(place.Get(1, 1));
    ASSERT_TRUE(block->setPlace);
    // Moving takes the stamp back from the source: (1, 0) was never free and stays clear.
    block->worldPosition(Vector2Int(4, 4));
    EXPECT_EQ(b->position, Vector2Int(4, 4));
    EXPECT_TRUE(place.Get(0, 0));
    EXPECT_TRUE(place.Get(0, 1));
    EXPECT_FALSE(place.Get(1, 0));
    EXPECT_FALSE(place.Get(4, 4));
    EXPECT_TRUE(place.Get(5, 5));
    // The building was placed by the block, relative to the scene grid.
    sd->position = Vector2Int(1, 1);
    block->worldPosition(Vector2Int(3, 2));
    EXPECT_EQ(b->position, Vector2Int(2, 1));
    // Without a source copy the cells are set free.
    sd->_current_place_->appent = rt::Object();
    block->placePart.isUsed.Set(0, false);
    EXPECT_TRUE(place.Get(2, 1));
    EXPECT_TRUE(place.Get(3, 1));
}

TEST_F(Blocks, FindStampsBlocksWalkingCellsAndRestoresTheWholeBlock) {
    block->SetSceneDiamond(sd, 1, 1);
    const BF::IDiamondGrid& find = *sd->findGrid();
    ASSERT_TRUE(block->setFind);
    EXPECT_EQ(block->setFind->x, 2);
    // 2 x 2 walking cells blocked under each set footprint cell.
    for (auto [x, y] : {std::pair{2, 2}, std::pair{3, 3}, std::pair{4, 2}, std::pair{5, 3}, std::pair{2, 5}})
        EXPECT_FALSE(find.Get(x, y)) << x << "," << y;
    EXPECT_EQ(find.Get(4, 4), srcFind->Get(4, 4));  // under the clear footprint cell: untouched
    block->worldPosition(Vector2Int(2, 1));
    // The old block is the source's again, whole.
    EXPECT_EQ(find.Get(2, 2), srcFind->Get(2, 2));
    EXPECT_EQ(find.Get(3, 3), srcFind->Get(3, 3));
    EXPECT_EQ(find.Get(2, 5), srcFind->Get(2, 5));
    block->Remove();
    EXPECT_TRUE(Same(find, *srcFind));
    EXPECT_TRUE(Same(*sd->currentPlace(), *srcPlace));
}

TEST_F(Blocks, HandWrittenFootprintCountsStampOnlyTheHeldCellsAndGiveThemBack) {
    // The footprint claims 2 x 1000 cells; its storage holds 8 (4 rows).
    BF::IDiamondGrid& f = *b->gridData->GetBase();
    f.SetAllTrue();
    f.yCount = 1000;
    sd->AddChild(block);
    block->SetSceneDiamond(sd, 0, 0);
    ASSERT_TRUE(block->setPlace);
    ASSERT_TRUE(block->setFind);
    EXPECT_FALSE(sd->currentPlace()->Get(0, 3));
    EXPECT_FALSE(sd->currentPlace()->Get(1, 3));
    EXPECT_TRUE(sd->currentPlace()->Get(0, 4));
    EXPECT_FALSE(sd->findGrid()->Get(3, 7));
    EXPECT_EQ(sd->findGrid()->Get(3, 8), srcFind->Get(3, 8));
    EXPECT_TRUE(block->Remove());
    EXPECT_TRUE(Same(*sd->currentPlace(), *srcPlace));
    EXPECT_TRUE(Same(*sd->findGrid(), *srcFind));
}

TEST_F(Blocks, BindRootIsTheNearestMarkedTransformAndDetachingKeepsTheBuilding) {
    auto* holder = engine::SceneObject::Create("holder");
    holder->AddComponent<BF::DiamondParent>();
    holder->transform()->SetParent(sd->transform(), false);
    b->transform()->SetParent(holder->transform(), false);
    auto marked = rt::New<BF::OverlayBlock>(8, b, false, false);
    EXPECT_EQ(marked->bindRoot.get(), holder->transform());
    auto* other = engine::SceneObject::Create("other")->AddComponent<BF::SceneDiamond>();
    other->CheckGridData();
    other->transform()->position(Vector3(10, 0, 0));
    holder->transform()->localPosition(Vector3(3, 3, -1));
    marked->SetSceneDiamond(other, 0, 0);
    EXPECT_EQ(holder->transform()->parent(), other->transform());
    EXPECT_EQ(holder->transform()->localPosition(), Vector3(0, 0, -1));
    const Vector2Int before = b->position;
    marked->SetSceneDiamond(nullptr, 5, 5);
    EXPECT_EQ(holder->transform()->parent(), nullptr);
    EXPECT_EQ(b->position, before);
}

// A batching root and a shadow owner standing in for the tile renderers.
class FakeBatch : public BF::ISpriteSRBatch {
public:
    int dirty = 0, freed = 0;
    void SetDirty() override { ++dirty; }
    void Free(BF::ISpriteSRRecord* r) override;
};
class FakeRecord : public BF::ISpriteSRRecord {
public:
    FakeBatch* batch = nullptr;
    bool shown = true;
    int* released = nullptr;
    BF::ISpriteSRBatch* custom() const override { return batch; }
    void enabled(bool v) override { shown = v; }
    void Release() override { ++*released; }
};
void FakeBatch::Free(BF::ISpriteSRRecord* r) {
    ++freed;
    static_cast<FakeRecord*>(r)->batch = nullptr;
}
class Shadow : public engine::Behaviour, public BF::IDecorationShadow, public BF::ISpriteSRRoot {
public:
    int refs = 0, adds = 0, released = 0;
    Vector3 lastAt;
    FakeBatch batch;
    std::vector<std::unique_ptr<FakeRecord>> records;
    BF::ISpriteSRRoot* root() override { return this; }
    engine::Component* component() override { return this; }
    void AddRef() override { ++refs; }
    void SubRef() override { --refs; }
    BF::ISpriteSRRecord* Add(engine::Sprite*, float, Vector3 at, float, engine::Material*) override {
        ++adds;
        lastAt = at;
        records.push_back(std::make_unique<FakeRecord>());
        records.back()->batch = &batch;
        records.back()->released = &released;
        return records.back().get();
    }
};

TEST_F(Buildings, PlatformJoinsTheShadowBatchAndRefreshesOnceForTwoMoves) {
    BF::SharedSpriteMaterial::get = [](int32_t) -> engine::Material* { return nullptr; };
    auto* area = engine::SceneObject::Create("area");
    auto* shadow = area->AddComponent<Shadow>();
    auto* area2 = engine::SceneObject::Create("area2");
    auto* shadow2 = area2->AddComponent<Shadow>();
    area->transform()->position(Vector3(1, 0, 0));
    auto* go = engine::SceneObject::Create("platform");
    go->transform()->position(Vector3(3, 4, 5));
    go->transform()->SetParent(area->transform(), true);
    Step();  // the pending refresh of the first parent
    auto* p = go->AddComponent<BF::BuildingPlatform>();
    ASSERT_NE(p->sprite_sr, nullptr);
    EXPECT_EQ(shadow->adds, 1);
    EXPECT_EQ(shadow->refs, 1);
    EXPECT_EQ(shadow->lastAt, Vector3(2, 4, 0));  // world (3, 4, 0) in the owner's space
    Step();                                       // Start: already has a root
    EXPECT_EQ(shadow->adds, 1);
    // Hidden and shown through the batch.
    p->enabled(false);
    EXPECT_FALSE(shadow->records[0]->shown);
    EXPECT_EQ(shadow->batch.dirty, 1);
    p->enabled(true);
    EXPECT_TRUE(shadow->records[0]->shown);

    // Two re-parentings in one frame: one refresh, in the late frame.
    go->transform()->SetParent(area2->transform(), true);
    go->transform()->SetParent(area->transform(), true);
    go->transform()->SetParent(area2->transform(), true);
    EXPECT_EQ(shadow2->adds, 0);
    Late();
    EXPECT_EQ(shadow->batch.freed, 1);
    EXPECT_EQ(shadow->refs, 0);
    EXPECT_EQ(shadow2->adds, 1);
    EXPECT_EQ(shadow2->refs, 1);
    Late();
    EXPECT_EQ(shadow2->adds, 1);
    engine::Object::DestroyImmediate(go);
    EXPECT_EQ(shadow2->refs, 0);
    EXPECT_EQ(shadow2->batch.freed, 1);
    BF::SharedSpriteMaterial::get = nullptr;
}

}  // namespace
