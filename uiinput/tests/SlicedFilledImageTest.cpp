// The sliced-fill image: its mesh by fill amount and direction, its scale
// and layout values, its hit test, the atlas tracking of sprites that wait
// for their atlas, and a picture of a bar filled to 5%.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "LogCapture.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/tests/UiFixture.h"
#include "uiinput/SlicedFilledImage.h"

namespace {

using namespace engine;
using BF::SlicedFilledImage;
using Dir = SlicedFilledImage::FillDirection;
using uitest::UiTest;

class SlicedFill : public UiTest {
protected:
    SlicedFill() { SpriteAtlasManager::Reset(); }
    ~SlicedFill() override { SpriteAtlasManager::Reset(); }

    // A sprite of w x h opaque texels (column x red = 6 x), with borders.
    static Sprite* Bordered(int w, int h, Vector4 border, float ppu = 100) {
        auto* t = Texture2D::Create(w, h);
        std::vector<Color32> px(size_t(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[size_t(y * w + x)] = Color32(uint8_t(6 * x), 0, 255, 255);
        t->SetPixels32(px);
        t->Apply();
        t->filterMode(FilterMode::Point);
        Sprite* s = Sprite::Create(t, {0, 0, float(w), float(h)}, {0.5f, 0.5f}, ppu);
        EXPECT_TRUE(s->SetBorder(border));
        return s;
    }
    SlicedFilledImage* Make(Vector2 size, Sprite* sprite) {
        if (!canvas) canvas = MakeCanvas();
        auto* img = Child(canvas, "fill", size)->sceneObject()->AddComponent<SlicedFilledImage>();
        img->sprite(sprite);
        return img;
    }
    static VertexHelper Mesh(Graphic* g) {
        VertexHelper vh;
        g->BuildMesh(vh);
        return vh;
    }
    // The largest of: 0 x, 1 y, 2 u, 3 v, 4 -x, 5 -y.
    static float Max(const VertexHelper& vh, int what) {
        float m = -1e30f;
        for (const UIVertex& v : vh.vertices()) {
            const float values[] = {v.position.x, v.position.y,  v.uv0.x,
                                    v.uv0.y,      -v.position.x, -v.position.y};
            m = std::max(m, values[what]);
        }
        return m;
    }
    Canvas* canvas = nullptr;
    testsupport::LogCapture log;
};

TEST_F(SlicedFill, CellsAreCutWhereTheFillEnds) {
    SlicedFilledImage* img = Make({100, 100}, Bordered(40, 40, {10, 10, 10, 10}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Dir dir;
        float fill;
        bool centre;
        int quads;
        int what;  // 0 max x, 1 max y, 4 max -x, 5 max -y: where the fill reaches
        float reach;
        float uvReach;  // the same end's texture coordinate (max u or v; -1: not checked)
    } cases[] = {
        {"below 0.001", Dir::Right, 0.0005f, true, 0, 0, 0, -1},
        {"whole", Dir::Right, 1, true, 9, 0, 50, 1},
        {"whole, no centre", Dir::Right, 1, false, 8, 0, 50, 1},
        {"not a number", Dir::Right, nan, true, 0, 0, 0, -1},
        {"right half", Dir::Right, 0.5f, true, 6, 0, 0, 0.5f},
        {"left half", Dir::Left, 0.5f, true, 6, 4, 0, -1},
        {"up half", Dir::Up, 0.5f, true, 6, 1, 0, 0.5f},
        {"down half", Dir::Down, 0.5f, true, 6, 5, 0, -1},
        {"right into the first border", Dir::Right, 0.05f, true, 3, 0, -45, 0.125f},
    };
    for (const Case& c : cases) {
        img->fillDirection(c.dir);
        img->fillAmount(c.fill);
        img->fillCenter(c.centre);
        VertexHelper vh = Mesh(img);
        ASSERT_EQ(vh.currentVertCount(), 4 * c.quads) << c.name;
        EXPECT_EQ(vh.currentIndexCount(), 6 * c.quads) << c.name;
        if (c.quads == 0) continue;
        EXPECT_NEAR(Max(vh, c.what), c.reach, 1e-4) << c.name;
        if (c.uvReach >= 0) {
            EXPECT_NEAR(Max(vh, c.what + 2), c.uvReach, 1e-6) << c.name;
        }
    }
    EXPECT_EQ(img->fillAmount(), 0.05f);
    img->fillAmount(7);
    EXPECT_EQ(img->fillAmount(), 1);
    img->fillAmount(-std::numeric_limits<float>::infinity());
    EXPECT_EQ(img->fillAmount(), 0);
}

TEST_F(SlicedFill, ABarAtFivePercentKeepsHalfItsLeftBorderCell) {
    SlicedFilledImage* img = Make({200, 10}, Bordered(40, 10, {20, 0, 20, 0}));
    img->fillAmount(0.05f);
    VertexHelper vh = Mesh(img);
    // The first column only: its three rows (two of them without height).
    ASSERT_EQ(vh.currentVertCount(), 12);
    std::vector<Vector2> pos, uv;
    for (int i = 4; i < 8; ++i) pos.emplace_back(vh.vertices()[i].position.x, vh.vertices()[i].position.y);
    for (int i = 4; i < 8; ++i) uv.push_back(vh.vertices()[i].uv0);
    EXPECT_EQ(pos, (std::vector<Vector2>{{-100, -5}, {-100, 5}, {-90, 5}, {-90, -5}}));
    EXPECT_EQ(uv, (std::vector<Vector2>{{0, 0}, {0, 1}, {0.25f, 1}, {0.25f, 0}}));
}

TEST_F(SlicedFill, TheBarPictureShowsTheFirstTenTexelColumns) {
    Screen::SetResolution(256, 64);
    canvas = MakeCanvas();
    Image* back = Child(canvas, "back", {256, 64})->sceneObject()->AddComponent<Image>();
    back->color(Color(0, 0, 0, 1));
    SlicedFilledImage* img = Make({200, 8}, Bordered(40, 8, {20, 0, 20, 0}));
    img->fillAmount(0.05f);
    Frame();
    // The bar spans screen x 28..227 and y 28..35.
    for (int y = 27; y <= 36; ++y)
        for (int x = 26; x <= 40; ++x) {
            const bool inside = x >= 28 && x < 38 && y >= 28 && y < 36;
            const Color32 expected =
                inside ? Color32(uint8_t(6 * (x - 28)), 0, 255, 255) : Color32(0, 0, 0, 255);
            ASSERT_EQ(ScreenPixel(x, y), expected) << x << "," << y;
        }
}

TEST_F(SlicedFill, ScaleLayoutValuesAndRestore) {
    Sprite* s = Bordered(40, 40, {10, 5, 15, 5}, 200);
    // Without a canvas: the sprite's 200 over 100.
    auto* loose = SceneObject::CreateUI("loose")->AddComponent<SlicedFilledImage>();
    EXPECT_EQ(loose->pixelsPerUnit(), 1);  // no sprite: 100 over 100
    EXPECT_EQ(loose->preferredWidth(), 0);
    loose->sprite(s);
    EXPECT_EQ(loose->pixelsPerUnit(), 2);
    EXPECT_EQ(loose->preferredWidth(), 12.5f);  // (10 + 15) / 2
    EXPECT_EQ(loose->preferredHeight(), 5);
    EXPECT_EQ(loose->minWidth(), 0);
    EXPECT_EQ(loose->flexibleWidth(), -1);
    EXPECT_EQ(loose->layoutPriority(), 0);
    EXPECT_TRUE(loose->hasBorder());
    for (auto [given, kept] : {std::pair{0.5f, 0.5f},
                               {0.001f, 0.01f},
                               {-3.0f, 0.01f},
                               {std::numeric_limits<float>::quiet_NaN(), 0.01f}}) {
        loose->pixelsPerUnitMultiplier(given);
        EXPECT_EQ(loose->pixelsPerUnitMultiplier(), kept) << given;
    }
    loose->pixelsPerUnitMultiplier(0.5f);
    EXPECT_EQ(loose->pixelsPerUnit(), 1);
    // Under a canvas of 50 reference pixels a unit.
    SlicedFilledImage* under = Make({10, 10}, s);
    canvas->referencePixelsPerUnit(50);
    EXPECT_EQ(under->pixelsPerUnit(), 4);

    // Stored values are clamped after a restore.
    for (auto [stored, kept] :
         {std::pair{5.0f, 1.0f}, {-1.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}}) {
        under->m_FillAmount = stored;
        under->OnAfterRestore();
        EXPECT_EQ(under->fillAmount(), kept) << stored;
    }
    // No sprite: a plain rectangle; a material's texture before the white one.
    under->sprite(nullptr);
    EXPECT_EQ(Mesh(under).currentVertCount(), 4);
    EXPECT_EQ(under->mainTexture(), Texture2D::whiteTexture());
    EXPECT_EQ(under->material(), Graphic::defaultGraphicMaterial());
    // A split-alpha sprite: the split-alpha material and the canvas renderer's alpha texture.
    Texture2D* alpha = Texture2D::Create(40, 40);
    s->alphaSplitTexture(alpha);
    under->sprite(s);
    Frame();
    EXPECT_EQ(under->material(), Graphic::defaultSplitAlphaMaterial());
    EXPECT_EQ(under->canvasRenderer()->alphaTexture(), alpha);
}

TEST_F(SlicedFill, HitsFollowTheThresholdTheFillAndTheTexture) {
    // 40 x 40 texels, transparent in the top half; the image 40 x 40 at the screen centre (12..52).
    auto* t = Texture2D::Create(40, 40);
    std::vector<Color32> px(1600, Color32(255, 255, 255, 255));
    for (int y = 20; y < 40; ++y)
        for (int x = 0; x < 40; ++x) px[size_t(y * 40 + x)].a = 0;
    t->SetPixels32(px);
    t->Apply();
    Sprite* s = Sprite::Create(t, {0, 0, 40, 40});
    SlicedFilledImage* img = Make({40, 40}, s);
    img->fillAmount(0.5f);
    Frame();
    struct Case {
        const char* name;
        float threshold;
        bool sprite;
        Vector2 at;
        bool hit;
    } cases[] = {
        {"threshold 0", 0, true, {45, 20}, true},
        {"threshold above 1", 1.5f, true, {20, 20}, false},
        {"no sprite", 0.5f, false, {45, 45}, true},
        {"outside", 0.5f, true, {5, 5}, false},
        {"filled and opaque", 0.5f, true, {20, 20}, true},
        {"filled, transparent", 0.5f, true, {20, 45}, false},
        {"unfilled but opaque", 0.5f, true, {45, 20}, false},
    };
    for (const Case& c : cases) {
        img->alphaHitTestMinimumThreshold = c.threshold;
        img->sprite(c.sprite ? s : nullptr);
        EXPECT_EQ(img->IsRaycastLocationValid(c.at, nullptr), c.hit) << c.name;
    }
    // Through the graphic's own raycast, as the engine raycaster asks.
    img->sprite(s);
    img->alphaHitTestMinimumThreshold = 0.5f;
    EXPECT_FALSE(img->Raycast({45, 20}, nullptr));
    EXPECT_TRUE(img->Raycast({20, 20}, nullptr));

    // A texture that cannot be read: the message, and a hit.
    t->Apply(true, true);
    EXPECT_TRUE(img->IsRaycastLocationValid({20, 45}, nullptr));
    EXPECT_TRUE(img->IsRaycastLocationValid({20, 45}, nullptr));
    EXPECT_EQ(log.Errors(
                  "Using alphaHitTestMinimumThreshold greater than 0 on Image whose sprite texture cannot be "
                  "read. "),
              1u);
    EXPECT_EQ(log.Errors(" Also make sure to disable sprite packing for this sprite."), 1u);
}

// The fill is judged where the mesh cuts it: along the rectangle, not in the
// texture, whose sliced mapping runs at another pace.
TEST_F(SlicedFill, WhatABarDrawsIsWhatItHits) {
    Screen::SetResolution(256, 64);
    SlicedFilledImage* bar = Make({200, 10}, Bordered(40, 10, {20, 0, 20, 0}));
    bar->fillAmount(0.05f);
    bar->alphaHitTestMinimumThreshold = 0.5f;
    Frame();
    // Screen x 28..227: drawn up to 38.
    EXPECT_TRUE(bar->IsRaycastLocationValid({33, 32}, nullptr));
    EXPECT_TRUE(bar->IsRaycastLocationValid({37.5f, 32}, nullptr));
    EXPECT_FALSE(bar->IsRaycastLocationValid({38.5f, 32}, nullptr));
    EXPECT_FALSE(bar->IsRaycastLocationValid({120, 32}, nullptr));
}

TEST_F(SlicedFill, ImagesWaitingForTheirAtlasAreDrawnWholeOnceItRegisters) {
    Sprite* late = Sprite::CreateLateBound("bar", "ui", {40, 40});
    Sprite* other = Sprite::CreateLateBound("knob", "hud", {40, 40});
    SlicedFilledImage* img = Make({40, 40}, late);
    SlicedFilledImage* waiting = Make({40, 40}, other);
    Frame();
    EXPECT_EQ(SlicedFilledImage::trackedCount(), 2u);
    EXPECT_TRUE(img->canvasRenderer()->vertices().empty());

    // Disabling leaves the list; enabling again rejoins it.
    waiting->enabled(false);
    EXPECT_EQ(SlicedFilledImage::trackedCount(), 1u);
    waiting->enabled(true);
    EXPECT_EQ(SlicedFilledImage::trackedCount(), 2u);

    Texture2D* tex = Solid(64, 64, {255, 255, 255, 255});
    ASSERT_TRUE(
        SpriteAtlasManager::Register(SpriteAtlas::Create("ui", "ui", tex, {{"bar", {0, 0, 40, 40}}})));
    EXPECT_EQ(SlicedFilledImage::trackedCount(), 1u);  // the hud image still waits
    EXPECT_TRUE(img->verticesDirty());
    Frame();
    EXPECT_EQ(img->canvasRenderer()->vertices().size(), 4u);
    EXPECT_EQ(img->canvasRenderer()->texture(), tex);

    // Destroyed while waiting: dropped, and a later atlas finds nothing to redraw.
    Object::DestroyImmediate(waiting->sceneObject());
    EXPECT_EQ(SlicedFilledImage::trackedCount(), 0u);
    EXPECT_TRUE(
        SpriteAtlasManager::Register(SpriteAtlas::Create("hud", "hud", tex, {{"knob", {0, 0, 40, 40}}})));
}

}  // namespace
