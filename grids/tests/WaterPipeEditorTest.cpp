// The water-pipe editor (ways from the start to each end, one way per end
// with pieces that fit, ends dropped from the back) and the value preview.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "OverlayFixture.h"
#include "engine/math/Random.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/Image.h"
#include "grids/hexagon/HexmapInfo2.h"
#include "grids/waterpipe/HexagonLayout.h"
#include "grids/waterpipe/WaterPipeAsset.h"
#include "grids/waterpipe/WaterPipeEditor.h"

namespace {

using BF::WaterPipeAsset;
using BF::WaterPipeEditor;
using engine::Vector2Int;
using Info = WaterPipeEditor::Info;

rt::Ref<WaterPipeAsset::Type> Type(std::initializer_list<uint8_t> enters) {
    auto t = rt::New<WaterPipeAsset::Type>();
    t->enters = rt::ArrayOf<uint8_t>::New(enters.size());
    size_t i = 0;
    for (uint8_t e : enters) t->enters.Set(i++, e);
    return t;
}

class WaterPipeEditing : public overlaytest::OverlayTest {
protected:
    WaterPipeEditing() { engine::Random::InitState(3); }

    // Pieces of two openings only (no junction): straight, bend, wide bend.
    WaterPipeAsset* TwoWay() { return Catalogue({Type({0, 3}), Type({0, 1}), Type({0, 2})}); }
    WaterPipeAsset* Catalogue(std::vector<rt::Ref<WaterPipeAsset::Type>> types) {
        auto* a = engine::ScriptableObject::CreateInstance<WaterPipeAsset>();
        a->types = rt::ArrayOf<rt::Ref<WaterPipeAsset::Type>>::New(types.size());
        for (size_t i = 0; i < types.size(); ++i) a->types.Set(i, types[i]);
        a->endStart = int32_t(types.size());
        return a;
    }
    // An editor over a w x h layout whose bytes are given as (cell, kind).
    WaterPipeEditor* Editor(int32_t w, int32_t h, std::vector<std::pair<Vector2Int, uint8_t>> cells,
                            WaterPipeAsset* asset) {
        layout = engine::SceneObject::Create("layout")->AddComponent<BF::HexagonLayout>();
        layout->InitGridData();
        layout->gridData->Reset(w, h);
        for (auto& [c, k] : cells) layout->gridData->Set(c.x, c.y, k);
        engine::SceneObject* tmpl = engine::SceneObject::CreateUI("pipe");
        auto* piece = tmpl->AddComponent<BF::HexagonObject>();
        piece->image = tmpl->AddComponent<engine::Image>();
        piece->asset = asset;
        auto* e = engine::SceneObject::Create("editor")->AddComponent<WaterPipeEditor>();
        e->hexmap = BF::HexmapInfo2::Get(0);
        e->hexmapData = layout->gridData;
        e->layout = layout;
        e->asset = piece;
        return e;
    }
    static Info* At(WaterPipeEditor* e, int32_t x, int32_t y) {
        for (auto& i : e->infos)
            if (i->cell == Vector2Int(x, y)) return i.get();
        return nullptr;
    }
    BF::HexagonLayout* layout = nullptr;
};

TEST_F(WaterPipeEditing, TextsAndBitTables) {
    EXPECT_EQ(Info::BitEnterInfos[5], "[0,2]");
    EXPECT_EQ(Info::BitEnterInfos[0], "[]");
    EXPECT_EQ(Info::BitEnterInfos[255], "[0,1,2,3,4,5,6,7]");
    EXPECT_EQ(WaterPipeEditor::LinkerToCnt(0b101101), 4);
    EXPECT_EQ(Info::bytesDesc[3], "链接");
    Info i(nullptr, 2, {4, 5});
    i.linkss.assign(2, 0);
    i.AddLink(0, 1);
    i.AddLink(1, 3);
    EXPECT_EQ(i.links(), 0b1010);
    EXPECT_EQ(i.ToString(), "结束(4,5)[1,3]");
    i.ClearOnly(1);
    EXPECT_EQ(i.links(), 0b10);
    i.Clear(0);
    EXPECT_EQ(i.links(), 0);
}

TEST_F(WaterPipeEditing, AnEndNextToTheStartIsAWayOfTwoCells) {
    WaterPipeEditor* e = Editor(3, 3, {{{1, 1}, 1}, {{1, 2}, 2}}, TwoWay());
    e->ClearAll();
    Step();
    ASSERT_EQ(e->findPaths.size(), 1u);
    ASSERT_EQ(e->findPaths[0].nodes.size(), 1u);
    EXPECT_EQ(e->findPaths[0].nodes[0].size(), 2u);
    EXPECT_EQ(e->findPaths[0].ToString(), "1[0](起始(1,1)[],结束(1,2)[])");
    EXPECT_EQ(At(e, 1, 1)->links(), 0);  // no links: it always fits
    ASSERT_TRUE(e->start);
    EXPECT_EQ(e->ends.size(), 1u);
}

TEST_F(WaterPipeEditing, ASecondLinkOnTheStartOrAnEndIsRejected) {
    // Start (1, 3), pipes (1, 2) below and (0, 3) to its left, end (1, 1)
    // with a pipe (2, 1) beside it.
    WaterPipeEditor* e =
        Editor(3, 4, {{{1, 3}, 1}, {{1, 2}, 3}, {{0, 3}, 3}, {{1, 1}, 2}, {{2, 1}, 3}}, TwoWay());
    e->CalculateInfos();
    Info* s = At(e, 1, 3);
    Info* down = At(e, 1, 2);
    Info* left = At(e, 0, 3);
    Info* end = At(e, 1, 1);
    for (auto& i : e->infos) i->linkss.assign(2, 0);
    ASSERT_TRUE(e->SetLinker({s, down, end}, 0));  // level 0: the start opens down
    EXPECT_TRUE(e->CurrentIsVaild(*e->dirDatas, e->infos, nullptr));
    EXPECT_TRUE(e->SetLinker({s, left}, 1));  // two cells: accepted without links
    EXPECT_EQ(s->Cnt(), 1);
    EXPECT_FALSE(e->SetLinker({s, left, down}, 1));  // the start would open twice
    EXPECT_EQ(s->Cnt(), 2);  // a rejected way leaves its links for the search to clear
    EXPECT_FALSE(e->CurrentIsVaild(*e->dirDatas, e->infos, nullptr));
    for (auto& i : e->infos) i->ClearOnly(1);
    EXPECT_EQ(s->Cnt(), 1);
    EXPECT_FALSE(e->SetLinker({down, end, At(e, 2, 1)}, 1));  // a way through an end opens it twice
}

TEST_F(WaterPipeEditing, AnUncoverableSharedCellDropsTheSecondEnd) {
    // Start (1, 3); pipe (1, 2) below it leads to end (1, 1) below and end (0, 2)
    // to the lower left; an unused pipe cell (2, 0).
    WaterPipeEditor* e =
        Editor(3, 4, {{{1, 3}, 1}, {{1, 2}, 3}, {{1, 1}, 2}, {{0, 2}, 2}, {{2, 0}, 3}}, TwoWay());
    e->ClearAll();
    Step();
    ASSERT_EQ(e->findPaths.size(), 2u);  // ends in row-major order: (1, 1), then (0, 2)
    Info* pipe = At(e, 1, 2);
    EXPECT_EQ(pipe->links(), 0b001001);  // up to the start, down to the first end
    EXPECT_EQ(At(e, 1, 1)->links(), 0b000001);
    EXPECT_EQ(At(e, 0, 2)->links(), 0);  // dropped
    // The pipe shows a straight piece at 0 or 3.
    BF::HexagonObject* p = pipe->obj.get();
    EXPECT_EQ(p->typeIndex(), 0);
    EXPECT_TRUE(p->GetDirection() == 0 || p->GetDirection() == 3);
    // The unused pipe cell shows what Find gives for no openings.
    const auto none = e->dirDatas->Find(0);
    EXPECT_EQ(At(e, 2, 0)->obj->typeIndex(), none->index);
    EXPECT_EQ(At(e, 2, 0)->obj->GetDirection(), none->dir);
}

TEST_F(WaterPipeEditing, RebuildsOnlyAfterAChangeOrClearData) {
    WaterPipeEditor* e = Editor(3, 3, {{{1, 1}, 1}, {{1, 2}, 2}, {{0, 0}, 3}}, TwoWay());
    e->ClearAll();
    Step();
    const rt::Ref<Info> shown = e->infos.at(0);  // held: a new one cannot take its place
    BF::HexagonObject* startPiece = e->start.get();
    ASSERT_NE(startPiece, nullptr);
    e->ClearAll();
    Step();
    EXPECT_EQ(e->infos.at(0), shown);  // nothing changed: nothing rebuilt
    EXPECT_EQ(e->Pools.size(), 0u);
    e->ClearData();
    e->ClearAll();
    Step();
    EXPECT_NE(e->infos.at(0), shown);
    EXPECT_EQ(e->objs.size(), 1u);  // the same three pieces, reused from the pool
    EXPECT_EQ(e->transform()->childCount(), 3);
    // A changed byte rebuilds too.
    layout->gridData->Set(2, 2, uint8_t(3));
    e->ClearAll();
    Step();
    EXPECT_EQ(e->objs.size(), 2u);
}

TEST_F(WaterPipeEditing, BytesOutsideTheKindsAreSkippedWithOneWarning) {
    WaterPipeEditor* e = Editor(3, 3, {{{1, 1}, 1}, {{1, 2}, 2}, {{0, 0}, 4}, {{2, 0}, 200}}, TwoWay());
    e->UpdateData();
    EXPECT_EQ(log.Count(engine::LogType::Warning, "2 cells hold bytes other than 0 to 3"), 1u);
    EXPECT_EQ(e->infos.size(), 2u);
    EXPECT_EQ(e->transform()->childCount(), 2);
}

TEST_F(WaterPipeEditing, CombinationSearchBounds) {
    // onEnd refusing advances like a rejected way; always refusing ends.
    WaterPipeEditor::FindPath one;
    one.nodes = {{}, {}};
    std::vector<rt::Ref<Info>> none;
    int ends = 0;
    EXPECT_TRUE(WaterPipeEditor::ForEach(
        {one}, none, [](const auto&, int32_t) { return true; }, [&] { return ++ends == 2; }));
    EXPECT_EQ(ends, 2);
    ends = 0;
    EXPECT_FALSE(WaterPipeEditor::ForEach(
        {one, one}, none, [](const auto&, int32_t) { return true; }, [&] { return ++ends < 0; }));
    EXPECT_EQ(ends, 4);  // every choice of the two ends, once
    // Nothing fits: ends dropped until none is left; onEnd never called.
    ends = 0;
    WaterPipeEditor::ForEachAll(
        {one, one}, none, [](const auto&, int32_t) { return false; },
        [&] {
            ++ends;
            return true;
        });
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(WaterPipeEditor::ForEach({}, none, nullptr, nullptr));
}

TEST_F(WaterPipeEditing, TheCombinationSearchStopsAtItsBudget) {
    // Two ends of 2,000 ways each where no way of the second fits beside any
    // of the first: 4 x 10^6 tries before the second end could be dropped.
    WaterPipeEditor::FindPath many;
    many.nodes.assign(2000, {});
    std::vector<rt::Ref<Info>> none;
    int64_t tries = 0;
    int ends = 0;
    WaterPipeEditor::ForEachAll(
        {many, many}, none,
        [&](const auto&, int32_t level) {
            ++tries;
            return level == 0 && tries > 5;  // the second end never fits; the first after 5 tries
        },
        [&] {
            ++ends;
            return true;
        });
    EXPECT_LE(tries, WaterPipeEditor::kMaxCombinationTries);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(log.Count(engine::LogType::Warning, "the search for one way per end stops"), 1u);
}

TEST_F(WaterPipeEditing, TheWayEnumerationStopsAtItsBound) {
    // A 6 x 6 block of pipe cells has far more than 10^5 ways to its corner end.
    std::vector<std::pair<Vector2Int, uint8_t>> cells;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) cells.push_back({{x, y}, uint8_t(3)});
    cells[0].second = 1;   // start (0, 0)
    cells[35].second = 2;  // end (5, 5)
    WaterPipeEditor* e =
        Editor(6, 6, cells, Catalogue({Type({0, 3}), Type({0, 1}), Type({0, 2}), Type({0, 2, 4})}));
    e->CalculateInfos();
    ASSERT_EQ(e->findPaths.size(), 1u);
    EXPECT_EQ(e->findPaths[0].nodes.size(), size_t(WaterPipeEditor::kMaxWaysPerEnd));
    EXPECT_EQ(log.Count(engine::LogType::Warning, "the way search stops"), 1u);
    for (size_t i = 1; i < e->findPaths[0].nodes.size(); ++i)
        ASSERT_LE(e->findPaths[0].nodes[i - 1].size(), e->findPaths[0].nodes[i].size());
}

TEST_F(WaterPipeEditing, TheWaysKeptAreBoundedInCells) {
    // A 15 x 15 block of pipe cells with ends in three corners: long ways,
    // up to 10^5 for each end, would hold over 2 x 10^7 cells.
    std::vector<std::pair<Vector2Int, uint8_t>> cells;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x) cells.push_back({{x, y}, uint8_t(3)});
    cells[0].second = 1;
    for (size_t end : {14, 210, 224}) cells[end].second = 2;
    WaterPipeEditor* e =
        Editor(15, 15, cells, Catalogue({Type({0, 3}), Type({0, 1}), Type({0, 2}), Type({0, 2, 4})}));
    e->CalculateInfos();
    int64_t held = 0;
    for (const auto& f : e->findPaths)
        for (const auto& w : f.nodes) held += int64_t(w.size());
    EXPECT_LE(held, WaterPipeEditor::kMaxWayCells + 15 * 15);
    EXPECT_EQ(log.Count(engine::LogType::Warning, "the ways found hold 16777216 cells"), 1u);
}

TEST_F(WaterPipeEditing, ValuePreviewShowsPiecesByNumber) {
    layout = engine::SceneObject::Create("layout")->AddComponent<BF::HexagonLayout>();
    layout->InitGridData();
    layout->gridData->Reset(3, 2);
    layout->gridData->Set(0, 0, uint8_t(1));
    layout->gridData->Set(2, 1, uint8_t(3));
    layout->gridData->Set(1, 1, uint8_t(4));  // past the three types
    layout->gridData->Set(1, 0, uint8_t(255));
    engine::SceneObject* tmpl = engine::SceneObject::CreateUI("pipe");
    auto* piece = tmpl->AddComponent<BF::HexagonObject>();
    piece->image = tmpl->AddComponent<engine::Image>();
    piece->asset = TwoWay();
    auto* v = engine::SceneObject::Create("values")->AddComponent<BF::WaterPipeSetValue>();
    v->layout = layout;
    v->asset = piece;
    v->ClearAll();
    Step();
    ASSERT_EQ(v->objs.size(), 2u);
    EXPECT_EQ(v->objs[0]->typeIndex(), 0);
    EXPECT_EQ(v->objs[1]->typeIndex(), 2);
    EXPECT_EQ(v->objs[1]->sceneObject()->name(), "2,1");
    EXPECT_EQ(log.Count(engine::LogType::Warning, "2 cells name pieces past the catalogue of 3"), 1u);
    v->ClearAll();
    Step();
    EXPECT_EQ(log.Count(engine::LogType::Warning, "past the catalogue"), 1u);  // no rebuild, no warning
    engine::Handle<BF::HexagonObject> first = v->objs[0];
    v->DestroyHexagon(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(v->Pools.size(), 1u);
}

}  // namespace
