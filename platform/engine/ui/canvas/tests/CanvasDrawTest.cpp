// What canvases put on the screen: stencil and rect masks, group alpha, an
// overlay over a camera canvas, the draw list; alpha-threshold hits; and bad
// input that must neither hang nor crash.
#include <cmath>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/Mask.h"
#include "engine/ui/canvas/RectMask2D.h"

namespace {

using namespace engine;
using uitest::UiTest;

constexpr Color32 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlack{0, 0, 0, 255};

class CanvasDraw : public UiTest {
protected:
    // A plain coloured image (no sprite: the white texture).
    Image* Box(Component* parent, const std::string& name, Vector2 size, Color color, Vector2 pos = {0, 0}) {
        Image* img = Child(parent, name, size, pos)->sceneObject()->AddComponent<Image>();
        img->color(color);
        return img;
    }
    // A black backdrop over the whole screen, drawn first.
    void Backdrop(Canvas* canvas) { Box(canvas, "backdrop", {64, 64}, Color(0, 0, 0, 1)); }
    // How many pixels of the screen have this colour.
    static int Count(Color32 c, int x0 = 0, int y0 = 0, int x1 = 64, int y1 = 64) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (ScreenPixel(x, y) == c) ++n;
        return n;
    }
};

TEST_F(CanvasDraw, MasksLimitChildrenToTheirPixels) {
    struct Case {
        const char* name;
        bool stencil;
        bool showMask;
        int red;    // pixels of the 40 x 40 red child left
        int green;  // pixels of the mask's own green picture left
    } cases[] = {
        {"stencil, mask shown", true, true, 20 * 20, 0},
        {"stencil, mask hidden", true, false, 20 * 20, 0},
        {"rect clip", false, true, 20 * 20, 0},
    };
    for (const Case& c : cases) {
        Canvas* canvas = MakeCanvas(c.name);
        Backdrop(canvas);
        Image* maskImage = Box(canvas, "mask", {20, 20}, Color(0, 1, 0, 1));
        if (c.stencil) maskImage->sceneObject()->AddComponent<Mask>()->showMaskGraphic(c.showMask);
        else maskImage->sceneObject()->AddComponent<RectMask2D>();
        Box(maskImage, "child", {40, 40}, Color(1, 0, 0, 1));
        Frame();
        EXPECT_EQ(Count(kRed), c.red) << c.name;
        EXPECT_EQ(Count(kRed, 22, 22, 42, 42), c.red) << c.name;  // just the mask's square
        EXPECT_EQ(Count(kGreen), c.green) << c.name;
        EXPECT_EQ(Count(kBlack), 64 * 64 - c.red) << c.name;
        Object::DestroyImmediate(canvas->sceneObject());
    }
}

// A rect clip under a canvas turned 45 degrees: the clip follows the mask's
// edges in the canvas plane, and hits agree with what is drawn.
TEST_F(CanvasDraw, RectClipUnderARotatedCanvasCutsAlongTheMasksEdges) {
    auto* camGo = SceneObject::Create("Camera");
    camGo->transform()->position(Vector3(0, 0, -10));
    auto* cam = camGo->AddComponent<Camera>();
    cam->orthographic(true);
    cam->orthographicSize(32);  // one world unit a pixel
    cam->clearFlags(CameraClearFlags::SolidColor);
    cam->backgroundColor(Color(0, 0, 0, 1));
    Canvas* canvas = MakeCanvas("turned", RenderMode::WorldSpace);
    auto* root = static_cast<RectTransform*>(canvas->transform());
    root->sizeDelta = Vector2(64, 64);
    root->position(Vector3(0, 0, 0));
    root->rotation(Quaternion::Euler(0, 0, 45));
    Image* mask = Box(canvas, "mask", {20, 20}, Color(0, 0, 1, 1));
    mask->sceneObject()->AddComponent<RectMask2D>();
    Box(mask, "wide", {40, 40}, Color(0, 1, 0, 1));   // reaches past the mask
    Box(mask, "inner", {10, 10}, Color(1, 0, 0, 1));  // wholly inside
    Frame();
    // The inner square (a diamond of 100 pixels on the screen) is drawn whole.
    const int red = Count(kRed);
    EXPECT_GE(red, 88);
    EXPECT_LE(red, 116);
    // The wide one fills the rest of the mask's diamond (400 pixels) and no more.
    const int green = Count(kGreen);
    EXPECT_GE(green + red, 376);
    EXPECT_LE(green + red, 428);
    EXPECT_EQ(ScreenPixel(43, 32), kGreen);  // inside the mask's diamond
    EXPECT_EQ(ScreenPixel(41, 41), kBlack);  // inside the wide square, outside the mask
    // Hits: through the mask where drawn, not where clipped.
    auto* filter = mask->sceneObject()->GetComponent<RectMask2D>();
    EXPECT_TRUE(filter->IsRaycastLocationValid({43.5f, 32.5f}, cam));
    EXPECT_TRUE(filter->IsRaycastLocationValid({32.5f, 32.5f}, cam));
    EXPECT_FALSE(filter->IsRaycastLocationValid({41.5f, 41.5f}, cam));
}

TEST_F(CanvasDraw, NestedStencilMasksIntersectAndClearAfterwards) {
    Canvas* canvas = MakeCanvas();
    Backdrop(canvas);
    Image* outer = Box(canvas, "outer", {20, 20}, Color(0, 0, 0, 1), {-5, 0});
    outer->sceneObject()->AddComponent<Mask>();
    Image* inner = Box(outer, "inner", {20, 20}, Color(0, 0, 0, 1), {10, 0});  // x 27..47 on screen
    inner->sceneObject()->AddComponent<Mask>();
    Box(inner, "child", {64, 64}, Color(1, 0, 0, 1), {-5, 0});
    // After the masks, a sibling is drawn unmasked.
    Box(canvas, "after", {4, 4}, Color(0, 1, 0, 1), {-25, -25});
    Frame();
    EXPECT_EQ(Count(kRed), 10 * 20);
    EXPECT_EQ(Count(kRed, 27, 22, 37, 42), 10 * 20);
    EXPECT_EQ(Count(kGreen), 16);
}

// Counts the group-changed messages its object hears.
class GroupListener : public Behaviour {
public:
    int heard = 0;
    void Heard() { ++heard; }
    const MessageTable* messageTable() const override {
        static const MessageTable table = MessageTable::Builder<GroupListener>(Behaviour::messageTable())
                                              .Add(messages::OnCanvasGroupChanged.text(), &GroupListener::Heard)
                                              .Build();
        return &table;
    }
};

TEST_F(CanvasDraw, GroupAlphaMultipliesDownNestedGroups) {
    Canvas* canvas = MakeCanvas();
    Backdrop(canvas);
    RectTransform* outer = Child(canvas, "outer", {64, 64});
    outer->sceneObject()->AddComponent<CanvasGroup>()->alpha(0.5f);
    RectTransform* inner = Child(outer, "inner", {64, 64});
    auto* group = inner->sceneObject()->AddComponent<CanvasGroup>();
    group->alpha(0.5f);
    Image* white = Box(inner, "white", {10, 10}, Color(1, 1, 1, 1));
    auto* listener = white->sceneObject()->AddComponent<GroupListener>();
    Frame();
    Color32 p = ScreenPixel(32, 32);
    EXPECT_NEAR(p.r, 64, 1);  // white at 0.25 over black
    EXPECT_NEAR(CanvasGroup::GetInheritedAlpha(inner), 0.25f, 1e-6f);
    group->ignoreParentGroups(true);
    group->alpha(0.5f);  // no change: no message
    EXPECT_EQ(listener->heard, 1);
    Frame();
    EXPECT_NEAR(ScreenPixel(32, 32).r, 128, 1);
}

TEST_F(CanvasDraw, OverlayDrawsOverCameraCanvasInScreenPixels) {
    auto* camGo = SceneObject::Create("Camera");
    camGo->transform()->position(Vector3(0, 0, -10));
    auto* cam = camGo->AddComponent<Camera>();
    cam->clearFlags(CameraClearFlags::SolidColor);
    cam->backgroundColor(Color(0, 0, 0, 1));
    Canvas* world = MakeCanvas("camera canvas", RenderMode::ScreenSpaceCamera);
    world->worldCamera(cam);
    world->planeDistance(5);
    // A red square over screen pixels 0..16 on both axes.
    Image* red = Box(world, "red", {16, 16}, Color(1, 0, 0, 1));
    red->rectTransform()->anchorMin = Vector2(0, 0);
    red->rectTransform()->anchorMax = Vector2(0, 0);
    red->rectTransform()->pivot = Vector2(0, 0);
    Canvas* overlay = MakeCanvas("overlay");
    Box(overlay, "green", {16, 16}, Color(0, 1, 0, 1), {-16, -16});  // pixels 8..24: over part of the red
    Frame();
    EXPECT_EQ(ScreenPixel(4, 4), kRed);
    EXPECT_EQ(ScreenPixel(12, 12), kGreen);
    EXPECT_EQ(ScreenPixel(20, 20), kGreen);
    EXPECT_EQ(ScreenPixel(4, 20), kBlack);
    EXPECT_EQ(Count(kRed), 16 * 16 - 8 * 8);
    // The camera drew its canvas; the overlay came after it, on the screen pass.
    const auto& list = RenderPass::drawList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].owner, "red");
    EXPECT_EQ(list[0].cameraId, cam->GetInstanceID());
    EXPECT_EQ(list[1].owner, "green");
    EXPECT_EQ(list[1].cameraId, 0);
}

TEST_F(CanvasDraw, OverlaysDrawBySortingOrder) {
    Canvas* top = MakeCanvas("top");
    top->sortingOrder(5);
    Canvas* bottom = MakeCanvas("bottom");
    Box(top, "green", {10, 10}, Color(0, 1, 0, 1));
    Box(bottom, "red", {20, 20}, Color(1, 0, 0, 1));
    Frame();
    EXPECT_EQ(ScreenPixel(32, 32), kGreen);
    EXPECT_EQ(bottom->renderOrder(), 0);
    EXPECT_EQ(top->renderOrder(), 1);
}

TEST_F(CanvasDraw, AlphaThresholdHitsFollowTheTexture) {
    // Left half clear, right half opaque.
    auto* tex = Texture2D::Create(4, 1);
    tex->SetPixels32(std::vector<Color32>{{0, 0, 0, 0}, {0, 0, 0, 0}, kRed, kRed});
    tex->Apply();
    Canvas* canvas = MakeCanvas();
    Image* img = Child(canvas, "hit", {40, 10})->sceneObject()->AddComponent<Image>();
    img->SetSprite(Sprite::Create(tex, {0, 0, 4, 1}));
    Frame();
    struct Case {
        float threshold;
        float x;
        bool hit;
    } cases[] = {{0, 14, true}, {0.5f, 14, false}, {0.5f, 50, true}, {0.5f, 32, true}, {1.5f, 50, false}};
    for (const Case& c : cases) {
        img->alphaHitTestMinimumThreshold = c.threshold;
        EXPECT_EQ(img->IsRaycastLocationValid({c.x, 32}, nullptr), c.hit) << c.threshold << " at " << c.x;
        EXPECT_EQ(img->Raycast({c.x, 32}, nullptr), c.hit) << c.threshold << " at " << c.x;
    }
    // A texture that cannot be read counts as a hit, reported once.
    tex->Apply(false, true);
    img->alphaHitTestMinimumThreshold = 0.5f;
    EXPECT_TRUE(img->IsRaycastLocationValid({14, 32}, nullptr));
    EXPECT_TRUE(img->IsRaycastLocationValid({14, 32}, nullptr));
    EXPECT_EQ(Errors("cannot be read"), 1u);
    // A canvas group that blocks no raycasts refuses hits below it.
    canvas->sceneObject()->AddComponent<CanvasGroup>()->blocksRaycasts(false);
    EXPECT_FALSE(img->Raycast({50, 32}, nullptr));
}

// A graphic that destroys another during the rebuild.
class Destroyer : public MaskableGraphic {
public:
    Handle<Component> victim;

protected:
    void OnPopulateMesh(VertexHelper& vh) override {
        if (Component* v = victim.get()) Object::DestroyImmediate(v->sceneObject());
        Graphic::OnPopulateMesh(vh);
    }
};

TEST_F(CanvasDraw, BadInputIsReportedOnceAndDrawsWhatItCan) {
    Canvas* canvas = MakeCanvas();
    // Not-finite rect values and zero scales.
    Image* nan = Box(canvas, "nan", {10, 10}, Color(1, 0, 0, 1));
    nan->rectTransform()->sizeDelta = Vector2(NAN, 10);
    Image* flat = Box(canvas, "flat", {10, 10}, Color(1, 0, 0, 1));
    flat->transform()->localScale(Vector3(0, 0, 0));
    canvas->scaleFactor(0);
    canvas->scaleFactor(INFINITY);
    // A zero-size parent, a sprite without texture, a mask without graphic.
    RectTransform* empty = Child(canvas, "empty", {0, 0});
    Box(empty, "in empty", {10, 10}, Color(0, 1, 0, 1));
    Image* unbound = Box(canvas, "unbound", {10, 10}, Color(1, 1, 1, 1));
    unbound->SetSprite(Sprite::CreateLateBound("late", "atlas", {8, 8}));
    Child(canvas, "bare mask")->sceneObject()->AddComponent<Mask>();
    // Canvases nested 64 deep, an image in each.
    Component* parent = canvas;
    std::vector<Image*> deep;
    for (int i = 0; i < 64; ++i) {
        RectTransform* rt = Child(parent, "level" + std::to_string(i), {60, 60});
        rt->sceneObject()->AddComponent<Canvas>();
        deep.push_back(rt->sceneObject()->AddComponent<Image>());
        parent = rt;
    }
    // A graphic destroyed by another's rebuild.
    auto* destroyer = Child(canvas, "destroyer")->sceneObject()->AddComponent<Destroyer>();
    Image* victim = Box(canvas, "victim", {10, 10}, Color(1, 1, 1, 1));
    destroyer->victim = Handle<Component>(victim);
    for (int i = 0; i < 3; ++i) Frame();

    EXPECT_EQ(canvas->scaleFactor(), 1.0f);
    EXPECT_EQ(Errors("scale factor"), 1u);  // refused values reported once until a good one comes
    EXPECT_EQ(Errors("must be finite"), 1u);  // the rect transform keeps its last size
    EXPECT_EQ(nan->canvasRenderer()->vertices().size(), 4u);
    EXPECT_EQ(Errors("has no texture"), 1u);
    EXPECT_TRUE(unbound->canvasRenderer()->vertices().empty());
    EXPECT_EQ(Errors("masks nothing"), 1u);
    EXPECT_EQ(deep.back()->canvas()->nestingDepth(), 64);
    EXPECT_GE(deep.back()->depth(), 0);
    EXPECT_EQ(destroyer->canvas()->graphics().size(), canvas->graphics().size());
}

}  // namespace

