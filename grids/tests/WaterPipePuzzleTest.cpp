// The water-pipe generator and water check: reproducible puzzles, corridors
// that leave one network, end placement and the cells ends keep free, the
// scramble, the flood and the bounds that stop open-ended loops.
#include <gtest/gtest.h>

#include <initializer_list>
#include <tuple>
#include <vector>

#include "OverlayFixture.h"
#include "core/containers/CombineKey.h"
#include "engine/log/EngineLog.h"
#include "engine/math/Random.h"
#include "engine/objects/SceneObject.h"
#include "engine/physics/Physics.h"
#include "engine/ui/canvas/Image.h"
#include "grids/waterpipe/HexagonLayout.h"
#include "grids/waterpipe/WaterPipeAsset.h"
#include "grids/waterpipe/WaterPipeRoot.h"

namespace {

using BF::WaterPipeAsset;
using BF::WaterPipeRoot;
using engine::Vector2Int;

rt::Ref<WaterPipeAsset::Type> Type(std::initializer_list<uint8_t> enters, bool canRot = true) {
    auto t = rt::New<WaterPipeAsset::Type>();
    t->enters = rt::ArrayOf<uint8_t>::New(enters.size());
    size_t i = 0;
    for (uint8_t e : enters) t->enters.Set(i++, e);
    t->canRot = canRot;
    return t;
}

class WaterPipePuzzle : public overlaytest::OverlayTest {
protected:
    WaterPipePuzzle() { engine::Random::InitState(7); }

    // Pipes (straight, bend, wide bend, two junctions), then one end per
    // opening (ends from index 5).
    static std::vector<rt::Ref<WaterPipeAsset::Type>> Pipes(bool canRot = true) {
        return {Type({0, 3}, canRot), Type({0, 1}, canRot), Type({0, 2}, canRot), Type({0, 2, 4}, canRot),
                Type({0, 1, 3}, canRot)};
    }
    WaterPipeAsset* Catalogue(std::vector<rt::Ref<WaterPipeAsset::Type>> types, int32_t endStart) {
        auto* a = engine::ScriptableObject::CreateInstance<WaterPipeAsset>();
        a->types = rt::ArrayOf<rt::Ref<WaterPipeAsset::Type>>::New(types.size());
        for (size_t i = 0; i < types.size(); ++i) a->types.Set(i, types[i]);
        a->endStart = endStart;
        return a;
    }
    WaterPipeAsset* FullCatalogue(bool canRot = true) {
        auto types = Pipes(canRot);
        for (uint8_t d = 0; d < 6; ++d) types.push_back(Type({d}, canRot));
        return Catalogue(types, 5);
    }
    WaterPipeRoot* Puzzle(int32_t w, int32_t h, Vector2Int start, uint8_t startDir, WaterPipeAsset* asset,
                          std::vector<Vector2Int> notSets = {}) {
        auto* layout = engine::SceneObject::Create("layout")->AddComponent<BF::HexagonLayout>();
        layout->InitGridData();
        layout->gridData->Reset(w, h);
        engine::SceneObject* tmpl = engine::SceneObject::CreateUI("pipe");
        auto* piece = tmpl->AddComponent<BF::HexagonObject>();
        piece->image = tmpl->AddComponent<engine::Image>();
        piece->asset = asset;
        auto* root = engine::SceneObject::Create("root")->AddComponent<WaterPipeRoot>();
        root->layout = layout;
        root->template_ = piece;
        root->startPosition = start;
        root->startDir = startDir;
        root->notSets = rt::ArrayOf<Vector2Int>::New(notSets.size());
        for (size_t i = 0; i < notSets.size(); ++i) root->notSets.Set(i, notSets[i]);
        return root;
    }
    // Every cell of a w x h layout but the listed ones.
    static std::vector<Vector2Int> AllBut(int32_t w, int32_t h, std::vector<Vector2Int> keep) {
        std::vector<Vector2Int> out;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (std::find(keep.begin(), keep.end(), Vector2Int(x, y)) == keep.end())
                    out.emplace_back(x, y);
        return out;
    }
    // (cell key, end, decoy, openings at the solved direction or decoy type, direction now).
    using Entry = std::tuple<int32_t, bool, bool, int32_t, int32_t>;
    static std::vector<Entry> Snapshot(const WaterPipeRoot* r) {
        std::vector<Entry> out;
        for (const auto& [key, d] : r->currents()) {
            const BF::HexagonObject* o = d->obj.get();
            const bool decoy = d->tureDir == 255;
            out.emplace_back(key, d->isEnd, decoy,
                             decoy ? o->typeIndex() : int32_t(o->currentType()->GetDirFlag(d->tureDir)),
                             o->GetDirection());
        }
        return out;
    }
    static int32_t Mask(WaterPipeRoot* r, int32_t x, int32_t y) {
        const WaterPipeRoot::Data* d = r->CurrentAt(x, y);
        return d ? d->obj->currentType()->GetDirFlag(d->tureDir) : -1;
    }

    // The corridor of a 3 x 6 layout: start (1, 5) opening down, then
    // (1, 4), (1, 3), (1, 2), lower left to (0, 2), down to (0, 1) and (0, 0).
    const std::vector<Vector2Int> corridor{{1, 5}, {1, 4}, {1, 3}, {1, 2}, {0, 2}, {0, 1}, {0, 0}};
};

TEST_F(WaterPipePuzzle, TheSameSeedGivesTheSamePuzzleAndAnotherSeedAnother) {
    WaterPipeAsset* asset = FullCatalogue();
    WaterPipeRoot* r = Puzzle(7, 7, {3, 6}, 3, asset);
    ASSERT_TRUE(r->GenRandom(2, 6, 12345));
    EXPECT_EQ(
        log.Count(engine::LogType::Warning, "水管随机生成参数 targetIndex:2 linkerCount:6 randSend:12345"),
        1u);
    const auto first = Snapshot(r);
    EXPECT_GE(r->endPoints.size(), 1u);
    ASSERT_TRUE(r->GenRandom(2, 6, 12345));  // again on the kept working cells
    EXPECT_EQ(Snapshot(r), first);
    WaterPipeRoot* other = Puzzle(7, 7, {3, 6}, 3, asset);
    ASSERT_TRUE(other->GenRandom(2, 6, 12345));
    EXPECT_EQ(Snapshot(other), first);
    ASSERT_TRUE(other->GenRandom(2, 6, 54321));
    EXPECT_NE(Snapshot(other), first);
    // The pieces are the layout's set's, one per recorded cell.
    EXPECT_EQ(r->layout->Editor_set()->objs.size(), r->currents().size());
}

TEST_F(WaterPipePuzzle, ACorridorGivesExactlyThatNetworkWithTheEndAtItsTip) {
    WaterPipeRoot* r = Puzzle(3, 6, {1, 5}, 3, FullCatalogue(), AllBut(3, 6, corridor));
    ASSERT_TRUE(r->GenRandom(1, 6, 99));
    ASSERT_EQ(r->currents().size(), 6u);  // no free cell: no decoy
    EXPECT_EQ(Mask(r, 1, 4), 0b001001);
    EXPECT_EQ(Mask(r, 1, 3), 0b001001);
    EXPECT_EQ(Mask(r, 1, 2), 0b000101);
    EXPECT_EQ(Mask(r, 0, 2), 0b101000);
    EXPECT_EQ(Mask(r, 0, 1), 0b001001);
    ASSERT_EQ(r->endPoints.size(), 1u);
    EXPECT_EQ(r->endPoints[0]->obj->x, 0);
    EXPECT_EQ(r->endPoints[0]->obj->y, 0);
    EXPECT_EQ(Mask(r, 0, 0), 0b000001);
    EXPECT_EQ(r->CurrentAt(1, 5), nullptr);  // the start has no piece

    // Scrambled: not solved. Solved directions: water reaches every piece.
    EXPECT_FALSE(r->CheckEnd());
    r->TrueNow();
    EXPECT_TRUE(r->CheckEnd());
    EXPECT_TRUE(r->isStartLinker);
    for (const auto& [key, d] : r->currents()) {
        EXPECT_TRUE(d->isArrive);
        EXPECT_TRUE(d->obj->isHighlight());
    }
    // One piece turned away: water stops before it; highlights follow.
    BF::HexagonObject* mid = r->CurrentAt(1, 2)->obj.get();
    mid->SetDirection(uint8_t((mid->GetDirection() + 1) % 6));
    EXPECT_FALSE(r->CheckEnd());
    EXPECT_TRUE(r->CurrentAt(1, 3)->obj->isHighlight());
    EXPECT_FALSE(r->CurrentAt(0, 1)->obj->isHighlight());
    EXPECT_FALSE(r->CurrentAt(0, 0)->obj->isHighlight());
    // The first pipe cell turned away from the start: nothing is reached.
    BF::HexagonObject* top = r->CurrentAt(1, 4)->obj.get();
    top->SetDirection(uint8_t((top->GetDirection() + 1) % 6));
    EXPECT_FALSE(r->CheckEnd());
    EXPECT_FALSE(r->isStartLinker);
    EXPECT_FALSE(r->CurrentAt(1, 3)->obj->isHighlight());
}

TEST_F(WaterPipePuzzle, AnEndWhoseMaskIsNotItsPieceIsReportedAndPlaced) {
    WaterPipeAsset* asset = FullCatalogue();
    WaterPipeRoot* r = Puzzle(3, 6, {1, 5}, 3, asset, AllBut(3, 6, corridor));
    ASSERT_TRUE(r->GenRandom(1, 6, 99));
    r->PointAt(0, 0)->linker = 0b000011;
    std::vector<std::string> lines;
    const auto token =
        engine::EngineLog::Subscribe([&](const std::string& text, const std::string&, engine::LogType t) {
            if (t == engine::LogType::Error) lines.push_back(text);
        });
    rt::Random generator(1);
    r->BeginSetObject(generator, *asset->dirDatas());
    engine::EngineLog::Unsubscribe(token);
    EXPECT_EQ(lines, std::vector<std::string>{"ll != linker"});
    ASSERT_EQ(r->endPoints.size(), 1u);
    EXPECT_EQ(r->CurrentAt(0, 0), r->endPoints[0].get());
}

TEST_F(WaterPipePuzzle, EndsKeepTheirFreeCellsAndNeedThemFree) {
    // Only the end opening up (0); from an even column it keeps the upper
    // right neighbour free.
    auto types = Pipes();
    auto end = Type({0});
    end->end_neighbours1 = rt::ArrayOf<uint8_t>::New(1);
    end->end_neighbours1.Set(0, 5);
    types.push_back(end);
    WaterPipeAsset* asset = Catalogue(types, 5);
    std::vector<Vector2Int> keep = corridor;
    keep.emplace_back(1, 0);  // the cell the end at (0, 0) keeps free
    WaterPipeRoot* r = Puzzle(3, 6, {1, 5}, 3, asset, AllBut(3, 6, keep));
    ASSERT_TRUE(r->GenRandom(1, 6, 3));
    ASSERT_EQ(r->endPoints.size(), 1u);
    EXPECT_EQ(r->endPoints[0]->obj->y, 0);
    EXPECT_FALSE(r->PointAt(1, 0)->isVaild);
    EXPECT_EQ(r->CurrentAt(1, 0), nullptr);

    // With that cell taken (not usable) the end does not fit anywhere.
    WaterPipeRoot* blocked = Puzzle(3, 6, {1, 5}, 3, asset, AllBut(3, 6, corridor));
    EXPECT_FALSE(blocked->GenRandom(1, 6, 3));
    EXPECT_EQ(log.Errors("水管随机生成参数 targetIndex:1 linkerCount:6 randSend:3 生成失败!"), 1u);
    EXPECT_TRUE(blocked->currents().empty());
}

TEST_F(WaterPipePuzzle, DeadEndsRestartUntilAnEndAndAreUsedAsTheyAreAfterIt) {
    // (2, 5) is a dead end beside the first pipe cell.
    std::vector<Vector2Int> keep = corridor;
    keep.emplace_back(2, 5);
    WaterPipeAsset* asset = FullCatalogue();
    int32_t restarted = 0;
    for (int32_t seed = 1; seed <= 12; ++seed) {
        WaterPipeRoot* r = Puzzle(3, 6, {1, 5}, 3, asset, AllBut(3, 6, keep));
        ASSERT_TRUE(r->GenRandom(1, 6, seed)) << seed;
        restarted += r->restartCount > 0;
        EXPECT_EQ(r->PointAt(2, 5)->linker, 0) << seed;  // the dead end left no link
        EXPECT_EQ(Mask(r, 1, 4), 0b001001) << seed;
        EXPECT_EQ(r->endPoints.size(), 1u);
    }
    EXPECT_GT(restarted, 0);

    // Two ends asked for, room for one: the later runs dead-end and are used
    // as they are; the generation ends with the one end.
    WaterPipeRoot* r = Puzzle(3, 6, {1, 5}, 3, asset, AllBut(3, 6, corridor));
    ASSERT_TRUE(r->GenRandom(2, 6, 5));
    EXPECT_EQ(r->endPoints.size(), 1u);
    EXPECT_EQ(r->restartCount, 0);
}

TEST_F(WaterPipePuzzle, PiecesThatCannotTurnStayAtZeroAndStillDraw) {
    // The same corridor with straight pipes that turn and that do not: every
    // other piece gets the same rotation, so a draw was made for each.
    auto turning = FullCatalogue();
    auto types = Pipes();
    types[0] = Type({0, 3}, false);
    for (uint8_t d = 0; d < 6; ++d) types.push_back(Type({d}));
    auto fixed = Catalogue(types, 5);
    WaterPipeRoot* a = Puzzle(3, 6, {1, 5}, 3, turning, AllBut(3, 6, corridor));
    WaterPipeRoot* b = Puzzle(3, 6, {1, 5}, 3, fixed, AllBut(3, 6, corridor));
    ASSERT_TRUE(a->GenRandom(1, 6, 41));
    ASSERT_TRUE(b->GenRandom(1, 6, 41));
    for (Vector2Int c : {Vector2Int(1, 4), Vector2Int(1, 3), Vector2Int(0, 1)})
        EXPECT_EQ(b->CurrentAt(c.x, c.y)->obj->GetDirection(), 0);
    for (Vector2Int c : {Vector2Int(1, 2), Vector2Int(0, 2), Vector2Int(0, 0)})
        EXPECT_EQ(a->CurrentAt(c.x, c.y)->obj->GetDirection(), b->CurrentAt(c.x, c.y)->obj->GetDirection());
}

TEST_F(WaterPipePuzzle, BoundsStopOpenLoops) {
    // Runs of 10 cells cannot grow in a 7-cell corridor: restarts without end.
    WaterPipeRoot* r = Puzzle(3, 6, {1, 5}, 3, FullCatalogue(), AllBut(3, 6, corridor));
    EXPECT_FALSE(r->GenRandom(1, 10, 8));
    EXPECT_EQ(r->restartCount, WaterPipeRoot::kMaxRestarts);
    EXPECT_EQ(log.Errors("restarts from the first pipe cell"), 1u);
    EXPECT_EQ(log.Errors("生成失败!"), 1u);

    // Nothing turns: solved in every rotation; the scramble gives up.
    auto types = Pipes(false);
    types.push_back(Type({3, 5}, false));  // the corridor's lower-left turn, as it lies
    for (uint8_t d = 0; d < 6; ++d) types.push_back(Type({d}, false));
    WaterPipeRoot* still = Puzzle(3, 6, {1, 5}, 3, Catalogue(types, 6), AllBut(3, 6, corridor));
    ASSERT_TRUE(still->GenRandom(1, 6, 8));
    EXPECT_EQ(log.Count(engine::LogType::Warning, "still solved after 100 scrambles"), 1u);
    EXPECT_TRUE(still->CheckEnd());
}

TEST_F(WaterPipePuzzle, MoreEndsThanCellsAreNotSoughtForEver) {
    // One end fits the corridor; ten attempts per asked end would be 10^6.
    WaterPipeRoot* r = Puzzle(3, 6, {1, 5}, 3, FullCatalogue(), AllBut(3, 6, corridor));
    ASSERT_TRUE(r->GenRandom(100000, 6, 99));
    EXPECT_EQ(log.Count(engine::LogType::Warning, "ends asked of a layout of 18 cells"), 1u);
    const auto many = Snapshot(r);
    WaterPipeRoot* same = Puzzle(3, 6, {1, 5}, 3, FullCatalogue(), AllBut(3, 6, corridor));
    ASSERT_TRUE(same->GenRandom(18, 6, 99));
    EXPECT_EQ(Snapshot(same), many);
}

TEST_F(WaterPipePuzzle, BadStartsAndCataloguesFailWithTheirLine) {
    struct Case {
        const char* what;
        Vector2Int start;
        uint8_t dir;
        int32_t endStart;  // -2: the full catalogue
    } cases[] = {
        {"start outside", {9, 9}, 3, -2}, {"neighbour outside", {1, 5}, 0, -2},
        {"no end types", {1, 5}, 3, 5},   {"endStart below", {1, 5}, 3, -1},
        {"endStart past", {1, 5}, 3, 40},
    };
    for (const Case& c : cases) {
        log.Clear();
        WaterPipeAsset* asset = c.endStart == -2 ? FullCatalogue() : Catalogue(Pipes(), c.endStart);
        WaterPipeRoot* r = Puzzle(3, 6, c.start, c.dir, asset);
        EXPECT_FALSE(r->GenRandom(1, 6, 1)) << c.what;
        EXPECT_EQ(log.Errors("生成失败!"), 1u) << c.what;
        EXPECT_EQ(log.Errors(), 2u) << c.what;  // the cause, then the failure line
    }
    // Counts written without storage, too many cells: refused before any cell is made.
    log.Clear();
    WaterPipeRoot* huge = Puzzle(3, 6, {1, 5}, 3, FullCatalogue());
    huge->layout->gridData->xCount = 5000;
    huge->layout->gridData->yCount = 5000;
    EXPECT_FALSE(huge->GenRandom(1, 6, 1));
    EXPECT_EQ(log.Errors("is more than"), 1u);
    EXPECT_TRUE(huge->allPoints.empty());
    // A negative count written by hand: no cell, the start is outside.
    log.Clear();
    WaterPipeRoot* negative = Puzzle(3, 6, {1, 5}, 3, FullCatalogue());
    negative->layout->gridData->yCount = -1;
    EXPECT_FALSE(negative->GenRandom(1, 6, 1));
    EXPECT_EQ(log.Errors("is outside the 3 x -1 layout"), 1u);
    // Cells of notSets outside the layout are ignored.
    std::vector<Vector2Int> notSets = AllBut(3, 6, corridor);
    notSets.insert(notSets.end(), {{-1, 2}, {3, 0}, {0, 6}, {100000, -5}});
    WaterPipeRoot* r = Puzzle(3, 6, {1, 5}, 3, FullCatalogue(), notSets);
    EXPECT_TRUE(r->GenRandom(1, 6, 99));
    EXPECT_EQ(r->currents().size(), 6u);
}

TEST_F(WaterPipePuzzle, StartSwitchesTwoDimensionalPhysicsBackWithoutAnApp) {
    engine::Physics2D::autoSimulation = false;
    Puzzle(3, 6, {1, 5}, 3, FullCatalogue());
    Step();
    EXPECT_TRUE(engine::Physics2D::autoSimulation);
}

}  // namespace
