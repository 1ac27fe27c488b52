// The tile-map cell map: cells shown at once or faded, hidden, freed while a
// fade runs, bounced when clicked, distributed around the player, and maps
// whose bounds hold no cell.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/tilemap/Tilemap.h"
#include "engine/tween/Tween.h"
#include "grids/diamond/CoordinateUtils.h"
#include "grids/diamond/DiamondInfo.h"
#include "grids/terrain/BloodDiamond.h"
#include "grids/terrain/BloodMapCell.h"
#include "grids/terrain/BloodTileMap.h"
#include "runtime/Registry.h"

namespace {

using BF::BloodCellPool;
using BF::BloodMapCell;
using BF::BloodTileAniType;
using BF::BloodTileMap;
using engine::Vector2Int;

// Gives each test a fully painted map with no cell shown yet. The cell pool is static and outlives
// a single map, so the destructor has to clean up for the next test.
class BloodMap : public enginetest::EngineTest {
protected:
    // A 40 × 40 painted tile map on the tile-map preset's isometric cells.
    BloodMap() {
        const BF::DiamondInfo& d = *BF::DiamondInfo::tile_info();
        auto* gridObject = engine::SceneObject::Create("Grid");
        auto* grid = gridObject->AddComponent<engine::Grid>();
        grid->cellLayout(engine::GridCellLayout::Isometric);
        // The two diagonals of a diamond with side d.size, taken from the preset so that the cells
        // keep its shape.
        grid->cellSize({2 * d.size * d.cosA, 2 * d.size * d.sinA, 1});
        auto* mapObject = engine::SceneObject::Create("ground");
        mapObject->transform()->SetParent(gridObject->transform(), false);
        tilemap = mapObject->AddComponent<engine::Tilemap>();
        renderer = mapObject->AddComponent<engine::TilemapRenderer>();
        sprite = engine::Sprite::Create(engine::Texture2D::Create(8, 8), engine::Rect(0, 0, 8, 8));
        tile = engine::Tile::Create(sprite);
        // Paints the 1600 cells from (0, 0) to (39, 39). Tests use cells beyond them, such as (45,
        // 45), as unpainted ones.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) tilemap->SetTile({x, y, 0}, tile);
        map = rt::New<BloodTileMap>();
        map->Init("ground", tilemap);
    }
    ~BloodMap() override {
        // The map lets go of its cells before the pool is released; tweens are killed last so that
        // no fade started here runs on into another test.
        map->OnFree();
        BloodCellPool::OnRelease();
        engine::TweenDriver::KillAll();
    }
    // _position is the resting place, while the transform in Y() below moves during a fade or
    // bounce. These helpers dereference GetCell unchecked, so they may be used only for a cell
    // that is shown.
    float RestY(Vector2Int p) const { return map->GetCell(p)->_position.y; }
    float Y(Vector2Int p) const { return map->GetCell(p)->transform()->localPosition().y; }
    float Alpha(Vector2Int p) const { return map->GetCell(p)->sprite->color.a; }
    void Frames(int n) {
        // The frame counts in the tests build on this step: a fade takes five of them, 5 × 0.1 =
        // 0.5.
        for (int i = 0; i < n; ++i) Frame(0.1);
    }

    engine::Tilemap* tilemap = nullptr;
    engine::TilemapRenderer* renderer = nullptr;
    engine::Sprite* sprite = nullptr;
    engine::Tile* tile = nullptr;
    rt::Ref<BloodTileMap> map;
};

// None puts a cell in place, opaque, at once; FadeInOut starts it low and clear and brings it to
// rest over five steps.
TEST_F(BloodMap, ShowAtOnceAndFadedIn) {
    const Vector2Int a{3, 2}, b{5, 7};
    map->ShowTile(a, BloodTileAniType::None);
    BloodMapCell* ca = map->GetCell(a);
    ASSERT_NE(ca, nullptr);
    EXPECT_TRUE(ca->IsVisible());
    EXPECT_EQ(ca->sceneObject()->name(), "cell");
    EXPECT_EQ(ca->transform()->parent(), tilemap->transform());
    EXPECT_EQ(ca->sprite->sprite(), sprite);
    EXPECT_EQ(ca->sprite->sceneObject(), ca->sceneObject());  // its own renderer, not the template's
    EXPECT_EQ(ca->CellIndex(), a);
    // The last argument is 1 for this map named "ground" and 0 for the decoration map in a later
    // test; it affects the depth.
    const engine::Vector3 rest = BF::CoordinateUtils::GridToLocal({3, 2, 0}, tilemap, map->bounds, 1);
    EXPECT_EQ(ca->transform()->localPosition(), rest);
    EXPECT_FLOAT_EQ(Alpha(a), 1);

    map->ShowTile(b, BloodTileAniType::FadeInOut);
    ASSERT_NE(map->GetCell(b), nullptr);
    EXPECT_TRUE(map->GetCell(b)->IsVisible());
    // Checked before any step has run: the cell must already be at the start of its fade, or it
    // would flash up in its final place for a frame.
    EXPECT_FLOAT_EQ(Y(b), RestY(b) - 1);
    EXPECT_FLOAT_EQ(Alpha(b), 0);
    Frames(2);
    // After two of five steps only the range is checked, so the test does not depend on the easing
    // curve.
    EXPECT_GT(Y(b), RestY(b) - 1);
    EXPECT_LT(Y(b), RestY(b));
    // A second show finds the cell visible: the one fade goes on.
    const float mid = Y(b);
    map->ShowTile(b, BloodTileAniType::FadeInOut);
    EXPECT_FLOAT_EQ(Y(b), mid);
    // Two steps before the second call and three after it make five. Had that call restarted the
    // fade, the cell would still be below its resting place here.
    Frames(3);
    EXPECT_FLOAT_EQ(Y(b), RestY(b));
    EXPECT_FLOAT_EQ(Alpha(b), 1);
    EXPECT_EQ(map->ShownCount(), 2);
}

// Shows and hides at once in a random order over the whole map: the shown
// cells are exactly those of a plain set, each at its own cell, through the
// table's growth and every removal (clusters of neighbours included).
TEST_F(BloodMap, ShownCellsFollowEveryShowAndHide) {
    // The fixed seed repeats the same sequence on every run, so a failing step number can be
    // reached again.
    std::mt19937 rng(50);
    std::set<std::pair<int32_t, int32_t>> shown;
    for (int step = 0; step < 6000; ++step) {
        // From step 3000 on only rows 0 to 5 are drawn, so 240 cells are shown and hidden over and
        // over while the higher rows keep what they had. The braces fix the order of the two
        // draws, x first.
        const Vector2Int p{int32_t(rng() % 40), int32_t(rng() % (step < 3000 ? 40 : 6))};
        // Shows about two times in three, so the map fills up although cells are removed all the
        // time.
        const bool show = rng() % 3 != 0;
        if (show) {
            map->ShowTile(p, BloodTileAniType::None);
            shown.insert({p.x, p.y});
        } else {
            map->HideTile(p, BloodTileAniType::None);
            shown.erase({p.x, p.y});
        }
        // A full comparison looks up 1600 cells, so it runs at steps 499, 999 and so on, and then
        // after each step from 5901 to the end.
        if (step % 500 == 499 || step > 5900) {
            ASSERT_EQ(map->ShownCount(), int32_t(shown.size())) << "step " << step;
            for (int32_t y = 0; y < 40; ++y)
                for (int32_t x = 0; x < 40; ++x) {
                    BloodMapCell* c = map->GetCell({x, y});
                    // Checks both directions: a shown cell must be found, and a hidden one must
                    // give null.
                    ASSERT_EQ(c != nullptr, shown.count({x, y}) == 1) << x << "," << y << " step " << step;
                    if (c) {
                        // Catches a lookup that finds a cell but returns the one of another
                        // position.
                        ASSERT_EQ(c->CellIndex(), (Vector2Int{x, y}));
                    }
                }
        }
    }
}

TEST_F(BloodMap, DecorationLayersSitAtTheirOwnDepth) {
    auto deco = rt::New<BloodTileMap>();
    deco->Init("decoration_1", tilemap);
    deco->ShowTile({4, 4}, BloodTileAniType::None);
    EXPECT_FLOAT_EQ(deco->GetCell({4, 4})->_position.z,
                    BF::CoordinateUtils::GridToLocal({4, 4, 0}, tilemap, deco->bounds, 0).z);
    // The fixture frees only its own map, so this one has to give up its cell here, before the
    // pool is released.
    deco->OnFree();
}

TEST_F(BloodMap, HidingFadesOutThenFreesTheCell) {
    const Vector2Int p{6, 6};
    map->ShowTile(p, BloodTileAniType::None);
    BloodMapCell* c = map->GetCell(p);
    // Counted while the cell is in use, so that its return shows up as exactly one more.
    const int32_t pooled = BloodCellPool::Count();
    map->HideTile(p, BloodTileAniType::FadeInOut);
    // The call only starts the fade; nothing changes before the next step.
    EXPECT_FLOAT_EQ(c->sprite->color.a, 1);
    Frames(4);
    // After four of five steps the cell is still visible and still found: the map gives it up only
    // when the fade has ended.
    EXPECT_TRUE(c->IsVisible());
    EXPECT_EQ(map->GetCell(p), c);
    Frames(1);
    EXPECT_FALSE(c->IsVisible());
    EXPECT_EQ(map->GetCell(p), nullptr);
    EXPECT_EQ(BloodCellPool::Count(), pooled + 1);
    // A cell in the pool holds no sprite. Reading c is still possible because the pool keeps the
    // object.
    EXPECT_EQ(c->sprite->sprite(), nullptr);

    // The faded-out cell comes back from the pool shown at once: opaque.
    map->ShowTile(p, BloodTileAniType::None);
    EXPECT_EQ(map->GetCell(p), c);
    EXPECT_FLOAT_EQ(Alpha(p), 1);
    map->HideTile(p, BloodTileAniType::None);

    // Hiding at once frees at once.
    map->ShowTile(p, BloodTileAniType::None);
    map->HideTile(p, BloodTileAniType::None);
    EXPECT_EQ(map->GetCell(p), nullptr);
    // Still one more and not two: the same cell went out of the pool and back in each time.
    EXPECT_EQ(BloodCellPool::Count(), pooled + 1);
}

// For a dynamic map InitDynamicGrid only stores the cells. HideTile must strike a cell from that
// set even when it is not shown, or the window around the player could bring it up later.
TEST_F(BloodMap, HidingACellNotShownStillLeavesTheDynamicSet) {
    map->isDynamic = true;
    const std::vector<Vector2Int> set{{1, 1}, {2, 2}};
    map->InitDynamicGrid(&set);
    EXPECT_EQ(map->ShownCount(), 0);
    ASSERT_TRUE(map->InDynamicSet({1, 1}));
    map->HideTile({1, 1}, BloodTileAniType::FadeInOut);
    EXPECT_FALSE(map->InDynamicSet({1, 1}));
    EXPECT_TRUE(map->InDynamicSet({2, 2}));
    EXPECT_EQ(map->ShownCount(), 0);
}

// Frees a cell at points where a fade still has steps left, and checks that the old fade neither
// moves, clears nor frees the cell after it is shown again.
TEST_F(BloodMap, ACellFreedMidFadeIsNewWhenShownAgain) {
    const Vector2Int p{8, 3};
    // Freed by the map while its fade-out runs.
    map->ShowTile(p, BloodTileAniType::None);
    map->HideTile(p, BloodTileAniType::FadeInOut);
    Frames(2);
    map->OnFree();
    EXPECT_EQ(map->GetCell(p), nullptr);
    // Taken after the map gave its cell back, so the show that follows lowers the count by one.
    const int32_t pooled = BloodCellPool::Count();
    map->ShowTile(p, BloodTileAniType::FadeInOut);
    BloodMapCell* again = map->GetCell(p);
    ASSERT_NE(again, nullptr);
    EXPECT_FLOAT_EQ(Alpha(p), 0);
    EXPECT_FLOAT_EQ(Y(p), RestY(p) - 1);
    Frames(8);  // well past where the old fade would have ended
    EXPECT_EQ(map->GetCell(p), again);
    EXPECT_TRUE(again->IsVisible());
    EXPECT_FLOAT_EQ(Alpha(p), 1);
    // Still one less: had the old fade run to its end, it could have put the cell into the pool
    // while the map was using it.
    EXPECT_EQ(BloodCellPool::Count(), pooled - 1);

    // Freed mid-fade and shown again at once: the old fade never reaches it.
    map->HideTile(p, BloodTileAniType::FadeInOut);
    Frames(2);
    map->OnFree();
    map->ShowTile(p, BloodTileAniType::None);
    BloodMapCell* now = map->GetCell(p);
    // The old fade had three steps left; eight leave ample time for it to do damage if it were
    // still running.
    Frames(8);
    EXPECT_EQ(map->GetCell(p), now);
    EXPECT_TRUE(now->IsVisible());
    EXPECT_FLOAT_EQ(Alpha(p), 1);
    EXPECT_FLOAT_EQ(Y(p), RestY(p));

    // Shown while fading out: nothing, the fade ends and frees it; a later
    // show makes a new cell that fades in.
    map->HideTile(p, BloodTileAniType::FadeInOut);
    Frames(2);
    map->ShowTile(p, BloodTileAniType::FadeInOut);
    // Two steps before the ignored show and three after it complete the five of the fade-out, so
    // that show neither stopped nor prolonged it.
    Frames(3);
    EXPECT_EQ(map->GetCell(p), nullptr);
    map->ShowTile(p, BloodTileAniType::FadeInOut);
    ASSERT_NE(map->GetCell(p), nullptr);
    EXPECT_FLOAT_EQ(Alpha(p), 0);
}

// The bounce rises 0.2 in two steps and falls back in the next two. The last two steps check that
// the cell then stays at rest.
TEST_F(BloodMap, AClickBouncesBackToTheRestingY) {
    const Vector2Int p{10, 10};
    map->ShowTile(p, BloodTileAniType::None);
    map->GetCell(p)->AnimateClick();
    Frames(2);
    EXPECT_FLOAT_EQ(Y(p), RestY(p) + 0.2f);
    Frames(1);
    EXPECT_LT(Y(p), RestY(p) + 0.2f);
    Frames(1);
    EXPECT_FLOAT_EQ(Y(p), RestY(p));
    Frames(2);
    EXPECT_FLOAT_EQ(Y(p), RestY(p));
}

// The window reaches 8 columns and 7 rows from the player. For (20, 20) that is x from 12 to 28
// and y from 13 to 27, so (28, 27) is its corner and (29, 20) lies one column outside.
TEST_F(BloodMap, TheDynamicWindowAroundThePlayer) {
    map->isDynamic = true;
    std::vector<Vector2Int> all;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) all.push_back({x, y});
    map->InitDynamicGrid(&all);
    // Shown earlier: two cells far from the player, one at the window's edge.
    for (Vector2Int p : {Vector2Int{0, 0}, Vector2Int{29, 20}, Vector2Int{28, 27}})
        map->ShowTile(p, BloodTileAniType::None);
    // Hiding strikes (0, 0) from the set, so finding it there further down proves that the
    // distribution itself put it back.
    map->HideTile({0, 0}, BloodTileAniType::None);
    map->ShowTile({0, 0}, BloodTileAniType::None);  // shown but out of the set

    // Every window cell inside the rectangle: nothing new; the far ones go back to the set.
    map->DynamicDistributeGrid({20, 20}, 0, 40, 0, 40);
    EXPECT_EQ(map->ShownCount(), 1);
    // This cell stays although it lies inside the rectangle: the rectangle keeps new cells from
    // being shown but does not remove one already there.
    EXPECT_NE(map->GetCell({28, 27}), nullptr);
    EXPECT_EQ(map->GetCell({29, 20}), nullptr);
    EXPECT_EQ(map->GetCell({0, 0}), nullptr);
    EXPECT_TRUE(map->InDynamicSet({0, 0}));

    // A small rectangle: the 17 × 15 window less its 9 inner cells.
    map->DynamicDistributeGrid({20, 20}, 18, 22, 18, 22);
    // The rectangle's edges count as outside it: between 18 and 22 lie 19, 20 and 21 on each axis,
    // 9 cells, which leaves 255 - 9 = 246.
    EXPECT_EQ(map->ShownCount(), 17 * 15 - 9);
    for (int y = 13; y <= 27; ++y)
        for (int x = 12; x <= 28; ++x) {
            const bool inner = 18 < x && x < 22 && 18 < y && y < 22;
            EXPECT_EQ(map->GetCell({x, y}) == nullptr, inner) << x << "," << y;
        }
    for (BloodMapCell* c : {map->GetCell({12, 13}), map->GetCell({28, 27})}) EXPECT_TRUE(c->IsVisible());

    // One step right: the left column goes, the new right column comes.
    map->DynamicDistributeGrid({21, 20}, 18, 22, 18, 22);
    // For the player at x = 21 the window runs from 13 to 29, so column 12 drops out and returns
    // to the set while column 29 comes in.
    EXPECT_EQ(map->GetCell({12, 20}), nullptr);
    EXPECT_TRUE(map->InDynamicSet({12, 20}));
    EXPECT_NE(map->GetCell({29, 20}), nullptr);

    // A map that is not dynamic ignores it.
    auto still = rt::New<BloodTileMap>();
    // isDynamic keeps its default here, unlike on the fixture's map above.
    still->Init("still", tilemap);
    still->DynamicDistributeGrid({20, 20}, 18, 22, 18, 22);
    EXPECT_EQ(still->ShownCount(), 0);
}

TEST_F(BloodMap, AMapNotDynamicShowsItsSetAtOnce) {
    const std::vector<Vector2Int> set{{1, 1}, {2, 3}, {45, 45}};  // the last has no tile
    // A null set is accepted and stands for no cells.
    map->InitDynamicGrid(nullptr);
    EXPECT_EQ(map->ShownCount(), 0);
    map->InitDynamicGrid(&set);
    EXPECT_EQ(map->ShownCount(), 2);
    // These cells skip the fade: opaque and at rest without a single step.
    EXPECT_FLOAT_EQ(Alpha({2, 3}), 1);
    EXPECT_FLOAT_EQ(Y({2, 3}), RestY({2, 3}));
}

TEST_F(BloodMap, EmptyOrInvertedBoundsShowNothing) {
    // Each entry is a position and a size, with 0 or a negative number on one axis. The cells
    // tried below are all painted, so only the bounds can keep them from being shown.
    const engine::BoundsInt cases[] = {{{0, 0, 0}, {0, 40, 1}},
                                       {{0, 0, 0}, {40, 0, 1}},
                                       {{10, 10, 0}, {-5, 20, 1}},
                                       {{10, 10, 0}, {20, -5, 1}}};
    for (const auto& b : cases) {
        auto m = rt::New<BloodTileMap>();
        m->Init("ground", tilemap);
        // Set after Init, so that nothing Init does can replace the value under test.
        m->bounds = b;
        for (Vector2Int p : {Vector2Int{0, 0}, Vector2Int{5, 5}, Vector2Int{10, 10}, Vector2Int{12, 12}}) {
            m->ShowTile(p, BloodTileAniType::None);
            m->ShowTile(p, BloodTileAniType::FadeInOut);
        }
        EXPECT_EQ(m->ShownCount(), 0);
    }
    // Unpainted cells and unknown animation types show nothing either.
    testsupport::LogCapture log;
    map->ShowTile({50, 50}, BloodTileAniType::None);
    // Cell (1, 1) is painted and within the bounds, so only the animation type can be the reason
    // it is refused.
    map->ShowTile({1, 1}, BloodTileAniType(7));
    EXPECT_EQ(map->ShownCount(), 0);
    EXPECT_TRUE(log.Contains("unknown animation type 7"));
}

TEST_F(BloodMap, RenderersLayersAndThePool) {
    map->HidenTileMapRender();
    EXPECT_FALSE(renderer->enabled());

    auto* go = engine::SceneObject::Create("map");
    auto* d = go->AddComponent<BF::BloodDiamond>();
    d->HidenTileMapRender();  // no array: nothing
    // Switched on again, so that the check below proves the diamond's call and not the earlier one
    // on the map.
    renderer->enabled(true);
    // Slot 0 is left unset: the loop over the maps has to pass over it and still reach slot 1.
    d->allTilemap = rt::ArrayOf<rt::Ref<BloodTileMap>>::New(2);
    d->allTilemap.Set(1, map);
    d->HidenTileMapRender();
    EXPECT_FALSE(renderer->enabled());
    auto* walk = engine::SceneObject::Create("walk")->AddComponent<engine::Tilemap>();
    d->WalkLayer = walk;
    d->BindLayer = engine::SceneObject::Create("bind");
    d->HidenWalkbleFlag();
    EXPECT_FALSE(walk->sceneObject()->activeSelf());
    EXPECT_FALSE(d->BindLayer->activeSelf());

    BloodMapCell* t = BloodCellPool::mapCellTmlp();
    EXPECT_EQ(t->sceneObject()->name(), "cellTmlp");
    EXPECT_EQ(t->sprite.get(), t->sceneObject()->GetComponent<engine::SpriteRenderer>());
    // A second request gives the same template, not a new one.
    EXPECT_EQ(BloodCellPool::mapCellTmlp(), t);
    testsupport::LogCapture log;
    BloodMapCell* c = BloodCellPool::GetMapCell();
    const int32_t n = BloodCellPool::Count();
    BloodCellPool::OnFree(c);
    // Two entries for one cell would let the pool hand it to two owners, so the second return must
    // change nothing but the log.
    BloodCellPool::OnFree(c);  // refused
    EXPECT_EQ(BloodCellPool::Count(), n + 1);
    EXPECT_TRUE(log.Contains("already in the pool"));
    EXPECT_EQ(BloodCellPool::GetMapCell(), c);

    // Looks the types up by their registered names, the way data refers to them, so a missing or
    // misspelt registration fails here.
    for (const char* name : {"BF.BloodTileMap", "BF.BloodMapCell", "BF.BloodCellPool", "BF.BloodDiamond",
                             "BF.BloodDiamondEventData", "BF.BloodMachineObstacleData",
                             "BF.BloodDiamondMagnet", "BF.BloodTileAniType"})
        EXPECT_NE(rt::Registry::Instance().FindType(name), nullptr) << name;
}

}  // namespace
