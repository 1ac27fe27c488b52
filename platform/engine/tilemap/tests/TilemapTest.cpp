// Tile maps: the isometric layout's cell-to-local round trip, cell bounds,
// drawing (and not drawing) through the render pass, and the stored form.
#include <cmath>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/content/AssetResolver.h"
#include "engine/content/ScriptableObject.h"
#include "engine/content/Template.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/tilemap/Tilemap.h"

namespace {

using namespace engine;

// Raster and RenderPass hold state outside any one test, so the fixture resets it around each test
// to keep draws from leaking into the next.
class TilemapTest : public enginetest::EngineTest {
protected:
    TilemapTest() { Raster::Reset(); }
    ~TilemapTest() override {
        // The base fixture's destructor runs only after this body, so the player is let go here to
        // be gone before the render state is reset.
        player.reset();
        RenderPass::Reset();
        Raster::Reset();
    }

    // The diamond cell of opening 70° and edge 1.14: 2·edge·cos 35° wide, 2·edge·sin 35° high.
    static Vector3 DiamondCell() {
        // Half the opening angle, in radians. The cell comes to about 1.868 wide and 1.308 high.
        const double h = 35.0 * 3.14159265358979 / 180.0;
        return {float(2 * 1.14 * std::cos(h)), float(2 * 1.14 * std::sin(h)), 1};
    }
    // An isometric grid with a tile map (and its renderer) under it.
    Tilemap* MakeMap(Vector3 cell = DiamondCell()) {
        auto* gridObject = SceneObject::Create("Grid");
        auto* grid = gridObject->AddComponent<Grid>();
        grid->cellLayout(GridCellLayout::Isometric);
        grid->cellSize(cell);
        auto* mapObject = SceneObject::Create("Ground");
        // The map's own object has no Grid; its layout comes from this parent, which layoutGrid()
        // returns.
        mapObject->transform()->SetParent(gridObject->transform(), false);
        auto* map = mapObject->AddComponent<Tilemap>();
        mapObject->AddComponent<TilemapRenderer>();
        return map;
    }
    // The sprite's edge in units is side / ppu, so the defaults give 4 / 4 = 1 unit, with the
    // pivot in the middle.
    static Sprite* SolidSprite(Color32 c, int side = 4, float ppu = 4) {
        auto* t = Texture2D::Create(side, side);
        t->SetPixels32(std::vector<Color32>(size_t(side * side), c));
        t->Apply();
        return Sprite::Create(t, Rect(0, 0, float(side), float(side)), {0.5f, 0.5f}, ppu);
    }
    // An orthographic camera showing 8 × 8 units around the origin in 32 × 32 pixels.
    static Camera* MakeCamera() {
        auto* go = SceneObject::Create("Camera");
        go->transform()->position(Vector3(0, 0, -10));
        auto* cam = go->AddComponent<Camera>();
        cam->orthographic(true);
        // This is half the visible height: 8 units over 32 rows make 4 pixels per unit, so a unit
        // tile covers 16 pixels.
        cam->orthographicSize(4);
        cam->clearFlags(CameraClearFlags::SolidColor);
        // Black, so that LitPixels counts only what was drawn over the background.
        cam->backgroundColor(Color(0, 0, 0, 1));
        cam->targetTexture(RenderTexture::Create(32, 32, 24));
        return cam;
    }
    // Counts pixels with any non-zero colour channel. Each pixel takes four entries, and the
    // fourth, alpha, is left out because the background is opaque and would count everywhere.
    static size_t LitPixels(Camera* cam) {
        const auto& px = cam->targetTexture()->surface().color;
        size_t n = 0;
        for (size_t i = 0; i < px.size(); i += 4)
            if (px[i] | px[i + 1] | px[i + 2]) ++n;
        return n;
    }
};

// Expected corners follow x = (cx - cy) · width / 2 and y = (cx + cy) · height / 2. Cell (-3, 1)
// gives x = -4 · width / 2 = -2 · width and y = -2 · height / 2 = -height.
TEST_F(TilemapTest, IsometricCellsRoundTripThroughLocalPoints) {
    Tilemap* map = MakeMap();
    const Vector3 cs = DiamondCell();
    // The cell axes are the diamond's upper edges.
    struct Case {
        Vector3Int cell;
        Vector3 local;
    } known[] = {{{0, 0, 0}, {0, 0, 0}},
                 {{1, 0, 0}, {cs.x / 2, cs.y / 2, 0}},
                 {{0, 1, 0}, {-cs.x / 2, cs.y / 2, 0}},
                 {{2, 2, 0}, {0, 2 * cs.y, 0}},
                 {{-3, 1, 0}, {-2 * cs.x, -cs.y, 0}}};
    for (const Case& c : known) {
        const Vector3 p = map->CellToLocal(c.cell);
        EXPECT_NEAR(p.x, c.local.x, 1e-5f) << c.cell.x << "," << c.cell.y;
        EXPECT_NEAR(p.y, c.local.y, 1e-5f) << c.cell.x << "," << c.cell.y;
    }
    // Negative cells matter because truncating toward zero instead of flooring would move a centre
    // such as -0.5 into cell 0.
    for (int y = -40; y <= 40; y += 3)
        for (int x = -40; x <= 40; x += 3) {
            const Vector3Int c(x, y, 0);
            // A cell's corner is a point where four diamonds meet, so this check is sensitive to
            // rounding in either conversion; the centre check below has half a cell of slack.
            EXPECT_EQ(map->LocalToCell(map->CellToLocal(c)), c) << x << "," << y;
            EXPECT_EQ(map->LocalToCell(map->GetCellCenterLocal(c)), c) << x << "," << y;
            // The centre is half a cell above the corner.
            const Vector3 centre = map->GetCellCenterLocal(c), corner = map->CellToLocal(c);
            EXPECT_NEAR(centre.y - corner.y, cs.y / 2, 1e-4f);
            EXPECT_NEAR(centre.x, corner.x, 1e-4f);
        }
    // Points just inside a diamond's four corners belong to it.
    const Vector3 c = map->GetCellCenterLocal({5, -2, 0});
    // A diamond's corners lie 0.5 of the cell size from its centre, and 0.49 stops just short. In
    // cell coordinates the centre is (5.5, -1.5); moving right by 0.49 · width gives (5.99,
    // -1.99), which still floors to (5, -2).
    for (Vector3 d : {Vector3(0.49f * cs.x, 0, 0), Vector3(-0.49f * cs.x, 0, 0), Vector3(0, 0.49f * cs.y, 0),
                      Vector3(0, -0.49f * cs.y, 0)})
        EXPECT_EQ(map->LocalToCell(c + d), Vector3Int(5, -2, 0));
    // World points go through the objects' transforms.
    map->layoutGrid()->transform()->position(Vector3(10, 20, 0));
    EXPECT_EQ(map->WorldToCell(map->CellToWorld({7, 3, 0})), Vector3Int(7, 3, 0));
}

// Painting only ever widens the box in these steps, and CompressBounds is what brings it back to
// the tiles that remain. Later steps push boxes to the limits of int32_t.
TEST_F(TilemapTest, BoundsGrowWithTilesAndCompressToThem) {
    Tilemap* map = MakeMap();
    Tile* tile = Tile::Create(SolidSprite({255, 0, 0, 255}), "red");
    EXPECT_TRUE(map->cellBounds().empty());
    map->SetTile({2, 3, 0}, tile);
    // The first tile makes a box of its own cell, not one stretched from the origin.
    EXPECT_EQ(map->cellBounds(), BoundsInt({2, 3, 0}, {1, 1, 1}));
    map->SetTile({-1, 5, 0}, tile);
    // The union of x 2 and -1 is -1 to 2, four cells; y 3 to 5 is three. The maximum is exclusive,
    // so xMax is -1 + 4 = 3, and the box lists 4 · 3 · 1 = 12 positions, painted or not.
    EXPECT_EQ(map->cellBounds(), BoundsInt({-1, 3, 0}, {4, 3, 1}));
    EXPECT_EQ(map->cellBounds().xMax(), 3);
    EXPECT_EQ(map->GetTile({-1, 5, 0}), tile);
    EXPECT_EQ(map->GetSprite({2, 3, 0}), tile->sprite());
    EXPECT_EQ(map->GetTile({0, 4, 0}), nullptr);
    EXPECT_EQ(map->GetSprite({0, 4, 0}), nullptr);
    EXPECT_EQ(map->cellBounds().allPositionsWithin().size(), 12u);
    // Setting null erases the cell.
    map->SetTile({-1, 5, 0}, nullptr);
    EXPECT_EQ(map->GetUsedTilesCount(), 1);
    map->CompressBounds();
    EXPECT_EQ(map->cellBounds(), BoundsInt({2, 3, 0}, {1, 1, 1}));
    // Empty and inverted boxes hold no cell.
    for (BoundsInt b : {BoundsInt({0, 0, 0}, {0, 5, 1}), BoundsInt({0, 0, 0}, {3, -2, 1}),
                        BoundsInt({4, 4, 0}, {2, 2, 0})}) {
        // One axis of zero or negative size is enough: the three boxes fail on x, y and z in turn.
        // Even the box's own position is then outside it.
        EXPECT_TRUE(b.empty());
        EXPECT_TRUE(b.allPositionsWithin().empty());
        EXPECT_FALSE(b.Contains(b.position));
    }
    map->ClearAllTiles();
    EXPECT_EQ(map->GetUsedTilesCount(), 0);
    EXPECT_TRUE(map->cellBounds().empty());

    // Stored boxes of any values: ends saturate, huge boxes list nothing.
    const BoundsInt far({INT32_MAX - 1, 0, 0}, {INT32_MAX, 1, 1});
    // The true end, position plus size, does not fit in int32_t, so xMax clamps.
    EXPECT_EQ(far.xMax(), INT32_MAX);
    // Contains cannot rely on the clamped, exclusive xMax: INT32_MAX equals it, yet lies just 1
    // past the position and so is inside the box.
    EXPECT_TRUE(far.Contains({INT32_MAX, 0, 0}));
    EXPECT_FALSE(far.Contains({INT32_MIN, 0, 0}));
    // This box would hold 2^39 cells; listing is refused with one report instead of trying to
    // allocate them.
    EXPECT_TRUE(BoundsInt({0, 0, 0}, {1 << 13, 1 << 13, 1 << 13}).allPositionsWithin().empty());
    EXPECT_EQ(Errors("none listed"), 1u);
    // From INT32_MIN to INT32_MAX - 1 there are 2^32 - 1 cells, more than a size can hold. The
    // position stays exact and the size clamps, so the box's last cell on x is -2 and the second
    // tile falls outside it.
    map->SetTile({INT32_MIN, 0, 0}, tile);
    map->SetTile({INT32_MAX - 1, 0, 0}, tile);
    EXPECT_EQ(map->cellBounds().position.x, INT32_MIN);
    EXPECT_EQ(map->cellBounds().size.x, INT32_MAX);  // saturated, not wrapped
    EXPECT_TRUE(map->cellBounds().Contains({INT32_MIN, 0, 0}));
    EXPECT_FALSE(map->cellBounds().Contains({INT32_MAX - 1, 0, 0}));  // beyond what one box spans
}

TEST_F(TilemapTest, TheRendererDrawsTilesInsideTheBoundsWhileOn) {
    Camera* cam = MakeCamera();
    // Unit square cells so that pixels are easy to count: a 1 × 1 sprite per cell.
    Tilemap* map = MakeMap({1, 1, 1});
    // MakeMap sets the isometric layout, so it is switched back for cells that line up with
    // pixels.
    map->layoutGrid()->cellLayout(GridCellLayout::Rectangle);
    Tile* tile = Tile::Create(SolidSprite({0, 255, 0, 255}), "green");
    map->SetTile({0, 0, 0}, tile);
    map->SetTile({-2, 1, 0}, tile);
    Frame();
    EXPECT_EQ(LitPixels(cam), 2u * 16u);  // two cells of 4 × 4 pixels
    ASSERT_FALSE(RenderPass::drawList().empty());
    EXPECT_EQ(RenderPass::drawList().front().owner, "Ground");
    auto* renderer = map->GetComponent<TilemapRenderer>();
    // The tiles at (0, 0) and (-2, 1) span x from -2 to 1 and y from 0 to 2.
    EXPECT_NEAR(renderer->bounds().min().x, -2, 1e-5f);
    EXPECT_NEAR(renderer->bounds().max().y, 2, 1e-5f);

    // Each case sets both the renderer's switch and the map's bounds, so none depends on the one
    // before. The inverted box would cover both tiles if its negative sizes were turned round: 1 -
    // 3 = -2 and 2 - 2 = 0.
    struct Case {
        const char* what;
        bool rendererOn;
        BoundsInt bounds;
        size_t lit;
    } cases[] = {
        {"renderer off", false, BoundsInt({-2, 0, 0}, {3, 2, 1}), 0},
        {"bounds around one tile", true, BoundsInt({0, 0, 0}, {1, 1, 1}), 16},
        {"empty bounds", true, BoundsInt({-2, 0, 0}, {0, 2, 1}), 0},
        {"inverted bounds", true, BoundsInt({1, 2, 0}, {-3, -2, 1}), 0},
        {"both again", true, BoundsInt({-2, 0, 0}, {3, 2, 1}), 32},
    };
    // Narrowing the bounds hides tiles without erasing them, which is why the last case gets all
    // 32 pixels back with no new SetTile.
    for (const Case& c : cases) {
        renderer->enabled(c.rendererOn);
        map->cellBounds(c.bounds);
        Frame();
        EXPECT_EQ(LitPixels(cam), c.lit) << c.what;
    }
    // Empty and inverted bounds draw nothing and are not reported as errors.
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(TilemapTest, CopiesAndTemplatesCarryTheMap) {
    Tilemap* map = MakeMap();
    Tile* a = Tile::Create(SolidSprite({255, 0, 0, 255}), "a");
    Tile* b = Tile::Create(SolidSprite({0, 0, 255, 255}), "b");
    map->SetTile({1, 2, 0}, a);
    map->SetTile({-4, 0, 0}, b);
    map->tileAnchor = Vector3(0.5f, 0, 0);
    // The grid's object is copied, not the map's, so the map comes along as its child.
    auto* gridCopy = static_cast<SceneObject*>(InstantiateObject(map->layoutGrid()->sceneObject()));
    ASSERT_NE(gridCopy, nullptr);
    auto* grid = gridCopy->GetComponent<Grid>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->cellLayout(), GridCellLayout::Isometric);
    EXPECT_EQ(grid->cellSize(), DiamondCell());
    auto* copy = gridCopy->transform()->GetChild(0)->GetComponent<Tilemap>();
    ASSERT_NE(copy, nullptr);
    // Tiles are shared assets: the copy refers to the same Tile objects.
    EXPECT_EQ(copy->GetTile({1, 2, 0}), a);
    EXPECT_EQ(copy->GetTile({-4, 0, 0}), b);
    EXPECT_EQ(copy->GetUsedTilesCount(), 2);
    EXPECT_EQ(copy->cellBounds(), map->cellBounds());
    EXPECT_EQ(copy->tileAnchor, Vector3(0.5f, 0, 0));
    // The copied map must use the copied grid; a link to the original would tie the two layouts
    // together.
    EXPECT_EQ(copy->layoutGrid(), grid);
    EXPECT_NE(copy->GetComponent<TilemapRenderer>(), nullptr);

    // A document names the layout; a cell list longer than its tiles is reported.
    const char* doc =
        R"({"objects": [{"id": 1, "name": "G", "components": [{"id": 2, "type": "OrrinEngine.Grid",
        "fields": {"m_CellLayout": 2, "m_CellSize": {"x": 2, "y": 1, "z": 1}}},
        {"id": 3, "type": "OrrinEngine.Tilemaps.Tilemap", "fields": {"m_Cells": [{"x": 1, "y": 1, "z": 0}], "m_Tiles": []}}]}]})";
    Template* t = Template::Load(doc, "map.prefab");
    ASSERT_NE(t, nullptr);
    SceneObject* go = Instantiate(t);
    ASSERT_NE(go, nullptr);
    auto* loaded = go->GetComponent<Tilemap>();
    ASSERT_NE(loaded, nullptr);
    // The unpaired cell is dropped, and loading and instantiating together report it once.
    EXPECT_EQ(loaded->GetUsedTilesCount(), 0);
    EXPECT_EQ(Errors("1 cells but 0 tiles"), 1u);
    // Isometric with a 2 × 1 cell: one step along x moves by half of each, (1, 0.5). The grid is
    // on the map's own object here, so the layout is found there as well as on a parent.
    EXPECT_EQ(loaded->CellToLocal({1, 0, 0}), Vector3(1, 0.5f, 0));
}

// A tile is a data asset: its sprite and tint are stored, and a document's
// painted cells refer to it by path and come back painted.
TEST_F(TilemapTest, DocumentsRestorePaintedTilesFromTileAssets) {
    Sprite* red = SolidSprite({255, 0, 0, 255});
    // Declared before the resolver because the lambda captures it by reference: the tile's path
    // resolves to null until FromJson below has filled it in.
    Tile* tile = nullptr;
    auto previous = SetAssetResolver([&](std::string_view path, const rt::Type*) -> Object* {
        if (path == "Assets/Art/red.png") return red;
        if (path == "Assets/Tiles/red.asset") return tile;
        return nullptr;
    });
    tile = dynamic_cast<Tile*>(ScriptableObject::FromJson(
        R"({"type": "OrrinEngine.Tilemaps.Tile", "fields": {"m_Sprite": {"asset": "Assets/Art/red.png"},
        "m_Color": {"r": 1, "g": 0.5, "b": 0.25, "a": 1}}})",
        "red.asset", "red"));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->sprite(), red);
    EXPECT_EQ(tile->color, Color(1, 0.5f, 0.25f, 1));
    const char* doc =
        R"({"objects": [{"id": 1, "name": "G", "components": [{"id": 2, "type": "OrrinEngine.Grid"},
        {"id": 3, "type": "OrrinEngine.Tilemaps.Tilemap", "fields": {"m_Cells": [{"x": 1, "y": 2, "z": 0}, {"x": -3, "y": 0, "z": 0}],
        "m_Tiles": [{"asset": "Assets/Tiles/red.asset"}, {"asset": "Assets/Tiles/red.asset"}]}}]}]})";
    Template* t = Template::Load(doc, "painted.prefab");
    // Put back before the checks that follow, since a failed ASSERT returns at once and the lambda
    // refers to this test's locals. Instantiate runs after this, so the tile paths must already be
    // resolved by Load.
    SetAssetResolver(std::move(previous));
    ASSERT_NE(t, nullptr);
    SceneObject* go = Instantiate(t);
    ASSERT_NE(go, nullptr);
    auto* loaded = go->GetComponent<Tilemap>();
    ASSERT_NE(loaded, nullptr);
    // Both cells use one tile, so the count is of painted cells, not of distinct tiles.
    EXPECT_EQ(loaded->GetUsedTilesCount(), 2);
    EXPECT_EQ(loaded->GetTile({1, 2, 0}), tile);
    EXPECT_EQ(loaded->GetSprite({-3, 0, 0}), red);
    EXPECT_EQ(Errors(), 0u);
}

}  // namespace
