// Way grid adapters: the grid children that resync a renderer from a grid's
// cells, and the block displays that cover a grid rectangle from a loaded
// renderer template and pulse its colour.
#include <gtest/gtest.h>

#include "WallFixture.h"
#include "engine/objects/SceneObject.h"
#include "tilerender/DiamondRandomWayRender.h"
#include "tilerender/DiamondWayRender.h"
#include "tilerender/WayBlockDiamond.h"
#include "tilerender/WayDiamondR.h"
#include "tilerender/WayDiamondScene.h"
#include "tilerender/WayRandomDiamondScene.h"
#include "tilerender/WayRandomRenderer.h"
#include "tilerender/WayRenderer.h"

namespace {

using engine::Color;
using engine::SceneObject;
using engine::Vector3;

// Drives block displays through a load without a real asset loader: Display builds a template and
// a display under the fixture's grid, then ends the load by hand. The sprites can therefore be
// checked as soon as the helper returns.
class WayAdapters : public waytest::WayTest {
protected:
    ~WayAdapters() override {
        // The requests live in assets, and a derived fixture's members are destroyed before its
        // base class is torn down. Displays still alive at that point must not keep pointers to
        // them, so the pointers are cut here first.
        for (BF::MonoLoadAsset* d : displays)
            if (engine::IsAlive(d)) d->assetRequest = nullptr;
    }
    // A display under the test grid of xCount x yCount cells, loaded from a
    // template that carries `R`.
    template <class D, class R>
    D* Display(int32_t xCount, int32_t yCount, const std::function<void(R*)>& setUp,
               int32_t singleIndex = -1) {
        // The grid gets its size before the load ends, because the sprites are laid out from these
        // counts during LoadEnd.
        grid->gridData->Reset(xCount, yCount);
        SceneObject* tmpl = SceneObject::Create("renderer template");
        tmpl->SetActive(false);
        setUp(tmpl->AddComponent<R>());
        assets.push_back(std::make_unique<walltest::TemplateAsset>());
        assets.back()->prefab = tmpl;
        auto* go = SceneObject::Create("display");
        go->transform()->SetParent(gridObject->transform(), false);
        D* d = go->AddComponent<D>();
        d->parent = grid;
        d->beginColor = Color(1, 1, 1, 1);
        d->endColor = Color(0, 0, 0, 1);
        d->singleIndex = singleIndex;
        // The display only borrows the request; assets owns it, and unique_ptr keeps its address
        // stable when the vector grows.
        d->assetRequest = assets.back().get();
        displays.push_back(d);
        // Ending the load builds the sprites at once, so parent, colours and singleIndex must all
        // be set above this call.
        d->LoadEnd(assets.back().get());
        return d;
    }
    // With the default index of -1 no sprite is singled out; an index from 0 to 5 gives that
    // sprite its own pulse.
    BF::WayDiamondR* Ways3x2(int32_t singleIndex = -1) {
        BF::WayResources* set = Ways();
        return Display<BF::WayDiamondR, BF::WayRenderer>(
            3, 2, [&](BF::WayRenderer* r) { r->asset = set; }, singleIndex);
    }
    BF::WayRandomAsset* Ground() {
        auto* a = engine::ScriptableObject::CreateInstance<BF::WayRandomAsset>("ground");
        engine::Texture2D* t = Texture("ground");
        // Three different sprites let a test tell which one a block's origin picked.
        for (int32_t i = 0; i < 3; ++i) {
            auto info = rt::New<BF::WayRandomAsset::SpriteInfo>();
            info->sprite = Sprite(t, i, "g" + std::to_string(i));
            info->size = {2, 2};
            waytest::Append(a->sprites, info);
        }
        return a;
    }

    std::vector<std::unique_ptr<walltest::TemplateAsset>> assets;
    std::vector<BF::MonoLoadAsset*> displays;
};

TEST_F(WayAdapters, WayDisplayTilesTheWholeRectangleAsOneWay) {
    BF::WayDiamondR* d = Ways3x2();
    ASSERT_EQ(d->sprites().size(), 6u);
    // Sprites are stored row by row, so (2, 1) is 1 * 3 + 2 = 5, the last one. The factor 3 is the
    // first width: after the shrink to 2 x 2 only at(0, 0) still names the right cell.
    auto at = [&](int32_t x, int32_t y) { return d->sprites()[size_t(y * 3 + x)].get(); };
    // The mask bits mark the sides without a way: 2 above, 8 left, 16 right, 64 below. The corner
    // (0, 0) has neighbours to the right and above, so it gets 8 + 64 = 72.
    EXPECT_EQ(at(0, 0)->sprite(), TileOf("ways", 72));
    EXPECT_EQ(at(1, 0)->sprite(), TileOf("ways", 64));
    EXPECT_EQ(at(1, 1)->sprite(), TileOf("ways", 2));
    // The opposite corner is open above and to the right; (1, 1) before it is open above only.
    EXPECT_EQ(at(2, 1)->sprite(), TileOf("ways", 2 + 16));
    // Cell (2, 1) at its place plus the cell-centre offset.
    const Vector3 p = at(2, 1)->transform()->localPosition();
    // 2 + 0.5: the tile is placed by the centre of its cell.
    EXPECT_FLOAT_EQ(p.x, 2.5f);
    EXPECT_FLOAT_EQ(p.y, 1.5f);
    EXPECT_TRUE(at(0, 0)->enabled());

    // A shrunk grid destroys the surplus sprites from the end of the list.
    std::vector<engine::Handle<engine::SpriteRenderer>> before(d->sprites().begin(), d->sprites().end());
    grid->gridData->Reset(2, 2);
    d->Refresh();
    Step();
    ASSERT_EQ(d->sprites().size(), 4u);
    // The first four sprites are the same objects as before, reused and not rebuilt. The handles
    // of the two destroyed ones test false, checked after a frame so that a deferred destruction
    // has happened.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(d->sprites()[i], before[i]) << i;
    EXPECT_FALSE(before[4]);
    EXPECT_FALSE(before[5]);

    // A new load hides every sprite until it ends; Hide and Refresh switch the object.
    d->BeginLoad();
    // Loading disables the sprite renderers while Hide switches off the whole object; the one
    // Refresh below has to undo both.
    EXPECT_FALSE(at(0, 0)->enabled());
    d->Hide();
    EXPECT_FALSE(d->sceneObject()->activeSelf());
    d->Refresh();
    EXPECT_TRUE(d->sceneObject()->activeSelf());
    EXPECT_TRUE(at(0, 0)->enabled());
}

TEST_F(WayAdapters, GroundDisplayCoversWholeBlocksOnly) {
    BF::WayRandomAsset* ground = Ground();
    auto* d = Display<BF::WayBlockDiamond, BF::WayRandomRenderer>(5, 4, [&](BF::WayRandomRenderer* r) {
        r->asset = ground;
        r->sizeX = 2;
        r->sizeY = 2;
    });
    // 5 / 2 and 4 / 2 both round down to 2, which gives 2 x 2 = 4 blocks and leaves the fifth
    // column of cells bare.
    EXPECT_EQ(d->blockSizeX(), 2);
    ASSERT_EQ(d->sprites().size(), 4u);
    const std::pair<int32_t, int32_t> origins[] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
    for (size_t i = 0; i < 4; ++i) {
        engine::SpriteRenderer* sr = d->sprites()[i].get();
        const Vector3 p = sr->transform()->localPosition();
        // A block sits at its origin cell with no half-cell offset, unlike the way tiles.
        EXPECT_FLOAT_EQ(p.x, float(origins[i].first)) << i;
        EXPECT_FLOAT_EQ(p.y, float(origins[i].second)) << i;
        EXPECT_EQ(sr->sprite(), ground->GetInfo(origins[i].first, origins[i].second)->sprite.get()) << i;
        EXPECT_EQ(sr->drawMode(), engine::SpriteDrawMode::Sliced);
    }
    // Block sizes of 0 give no blocks.
    auto* none = Display<BF::WayBlockDiamond, BF::WayRandomRenderer>(5, 4, [&](BF::WayRandomRenderer* r) {
        r->asset = ground;
        // One zero axis is enough to give no blocks, although 4 / 2 = 2 rows would fit on the
        // other.
        r->sizeX = 0;
        r->sizeY = 2;
    });
    EXPECT_TRUE(none->sprites().empty());
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(WayAdapters, OneSpriteKeepsItsOwnPulse) {
    // Index 2 is the third of six sprites; the others share the common colour and pulse.
    BF::WayDiamondR* d = Ways3x2(2);
    auto c = [&](size_t i) { return d->sprites()[i]->color; };
    EXPECT_EQ(c(0).r, 1.0f);
    EXPECT_EQ(c(2).g, 1.0f) << "beginSingleColor";
    d->color(Color(1, 0, 0, 1));
    EXPECT_EQ(c(1).g, 0.0f);
    EXPECT_EQ(c(2).g, 1.0f) << "the third sprite is not coloured with the rest";
    // Five steps of 0.1 s make 0.5 s, the time from the begin colour to the end colour; the next
    // five lead back.
    for (int i = 0; i < 5; ++i) Step(0.1);  // one half of both pulses
    // The common pulse runs from white to black, so red falls to 0 here, whatever colour was set
    // by hand before.
    EXPECT_NEAR(c(0).r, 0.0f, 1e-4f);
    EXPECT_NEAR(c(2).r, 0.0f, 1e-4f);
    EXPECT_NEAR(c(2).g, 1.0f, 1e-4f) << "towards endSingleColor (green)";
    for (int i = 0; i < 5; ++i) Step(0.1);  // and back
    EXPECT_NEAR(c(0).r, 1.0f, 1e-4f);
    // Disabled: both pulses stop, and restart with the next Refresh.
    d->enabled(false);
    Step(0.1);
    // Read after one disabled frame and compared exactly: a stopped pulse writes no further value.
    const float r = c(0).r;
    Step(0.1);
    EXPECT_EQ(c(0).r, r);
}

TEST_F(WayAdapters, CallerErrorsAreLoggedAndChangeNothing) {
    // singleIndex past the sprites.
    BF::WayDiamondR* d = Ways3x2(9);
    EXPECT_EQ(log.Errors("the caller's error"), 1u);
    d->color(Color(0, 0, 1, 1));
    for (auto& sr : d->sprites()) EXPECT_EQ(sr->color.b, 1.0f);
    // A template without a way renderer shows nothing.
    log.Clear();
    auto* empty = Display<BF::WayDiamondR, engine::SpriteRenderer>(3, 2, [](engine::SpriteRenderer*) {});
    EXPECT_EQ(log.Errors("has no way renderer"), 1u);
    EXPECT_TRUE(empty->sprites().empty());
    // The ground display looks for a different renderer than the way display, so a template that
    // would suit the latter is refused here.
    auto* noGround = Display<BF::WayBlockDiamond, BF::WayRenderer>(3, 2, [](BF::WayRenderer*) {});
    EXPECT_EQ(log.Errors("has no ground renderer"), 1u);
    EXPECT_TRUE(noGround->sprites().empty());
}

// Covers the components that sit below a grid and copy its set cells into a renderer on their own
// object when UpdateMesh is called.
class GridChildren : public waytest::WayTest {
protected:
    template <class G>
    G* Scene(int32_t xCount, int32_t yCount) {
        auto* g = SceneObject::Create("scene")->AddComponent<G>();
        // Creates the grid data that Reset then sizes, so this call has to come first.
        g->CheckGridData();
        g->gridData->Reset(xCount, yCount);
        return g;
    }
    template <class C, class R>
    std::pair<C*, R*> Child(engine::Component* grid) {
        auto* go = SceneObject::Create("child");
        // The parent is set and the renderer added before the child component, so both can be
        // found at whatever moment the child looks for them.
        go->transform()->SetParent(grid->transform(), false);
        R* r = go->AddComponent<R>();
        return {go->AddComponent<C>(), r};
    }
};

TEST_F(GridChildren, WayResyncFollowsTheSetCells) {
    auto* scene = Scene<BF::WayDiamondScene>(4, 3);
    EXPECT_FALSE(scene->CheckGridData()) << "one layer already";
    EXPECT_EQ(scene->gridData->Count(), 1);
    scene->asset = Ways();
    auto [child, r] = Child<BF::DiamondWayRender, BF::WayRenderer>(scene);
    scene->gridData->Set(0, 0, 0, true);
    // The second and third arguments are the cell, so this is (1, 0), next to (0, 0); the cell (3,
    // 2) below has no neighbour.
    scene->gridData->Set(0, 1, 0, true);
    scene->gridData->Set(0, 3, 2, true);
    child->UpdateMesh();
    EXPECT_EQ(r->asset.get(), scene->asset.get());
    EXPECT_EQ(r->sprites.Keys(),
              (std::vector<int32_t>{BF::CellKey(0, 0), BF::CellKey(1, 0), BF::CellKey(3, 2)}));
    // (1, 0): way to the left only.
    EXPECT_EQ(r->sprites.find(BF::CellKey(1, 0))->get()->sprite(), TileOf("ways", 2 + 16 + 64));

    // Unchanged cells: nothing is re-tiled (a tile changed behind its back stays).
    engine::SpriteRenderer* tile = r->sprites.find(BF::CellKey(0, 0))->get();
    // Mask 0 is a tile closed in on all sides. With only a right neighbour (0, 0) needs 2 + 8 + 64
    // = 74, so a re-tile would be certain to replace this one.
    engine::Sprite* odd = TileOf("ways", 0);
    tile->sprite(odd);
    child->UpdateMesh();
    EXPECT_EQ(tile->sprite(), odd);
    EXPECT_EQ(r->sprites.size(), 3u);
    // A new neighbour re-tiles it.
    scene->gridData->Set(0, 0, 1, true);
    // (0, 1) lies above (0, 0) and clears its bit 2, so the mask changes from 74 to 72 and the
    // tile is picked afresh.
    child->UpdateMesh();
    EXPECT_NE(tile->sprite(), odd);
    EXPECT_EQ(r->sprites.size(), 4u);

    // Clear switches the renderer off and keeps the tiles.
    child->Clear();
    EXPECT_FALSE(r->sceneObject()->activeSelf());
    EXPECT_EQ(r->sprites.size(), 4u);
}

TEST_F(GridChildren, GroundResyncFollowsTheSetCells) {
    auto* scene = Scene<BF::WayRandomDiamondScene>(4, 4);
    auto* a = engine::ScriptableObject::CreateInstance<BF::WayRandomAsset>("g");
    auto info = rt::New<BF::WayRandomAsset::SpriteInfo>();
    info->sprite = Sprite(Texture("g"), 0, "g0");
    waytest::Append(a->sprites, info);
    scene->asset = a;
    auto [child, r] = Child<BF::DiamondRandomWayRender, BF::WayRandomRenderer2>(scene);
    r->sizeX = r->sizeY = 2;
    // Only the origin cell of the 2 x 2 block at (2, 2) is set, and that is enough for the block
    // to appear.
    scene->gridData->Set(0, 2, 2, true);
    child->UpdateMesh();
    EXPECT_EQ(r->asset.get(), a);
    EXPECT_TRUE(r->Has(2, 2));
    EXPECT_FALSE(r->Has(0, 0));
}

TEST_F(GridChildren, UnderAGridOfAnotherKindTheResyncCannotRun) {
    auto* rect = SceneObject::Create("rect")->AddComponent<BF::RectDiamond>();
    rect->CheckGridData();
    // With a cell set, a resync that did run would leave a sprite, so the zero count below shows
    // that it stopped early.
    rect->gridData->Set(0, 0, 0, true);
    auto [ways, wr] = Child<BF::DiamondWayRender, BF::WayRenderer>(rect);
    ways->UpdateMesh();
    EXPECT_EQ(log.Errors("cannot run"), 1u);
    EXPECT_EQ(wr->sprites.size(), 0u);
    auto* wayScene = Scene<BF::WayDiamondScene>(2, 2);
    wayScene->gridData->Set(0, 0, 0, true);
    auto [ground, gr] = Child<BF::DiamondRandomWayRender, BF::WayRandomRenderer2>(wayScene);
    ground->UpdateMesh();
    // The log is not cleared in between, so this counts the way child's error as well.
    EXPECT_EQ(log.Errors("cannot run"), 2u);
    EXPECT_FALSE(gr->Has(0, 0));
    // No renderer on the child's object.
    auto* bare = SceneObject::Create("bare");
    bare->transform()->SetParent(wayScene->transform(), false);
    bare->AddComponent<BF::DiamondWayRender>()->UpdateMesh();
    // This grid is of the right kind, so the missing renderer is the sole cause, and the longer
    // text singles out its message from the two earlier ones.
    EXPECT_EQ(log.Errors("cannot run: no WayRenderer"), 1u);
}

}  // namespace
