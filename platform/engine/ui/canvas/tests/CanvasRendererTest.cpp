// Canvas renderers on objects without a graphic: drawn by their canvas in
// hierarchy order with the mesh, material, texture, colour and alpha they
// were given, inside the group alpha and clipping above them. One worker
// mesh refilled for several renderers leaves each with its own copy.
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/VertexHelper.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/RectMask2D.h"

namespace {

using namespace engine;
using uitest::UiTest;

constexpr Color32 kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

class LoneRenderer : public UiTest {
protected:
    Image* Box(Component* parent, const std::string& name, Vector2 size, Color color, Vector2 pos = {0, 0}) {
        Image* img = Child(parent, name, size, pos)->sceneObject()->AddComponent<Image>();
        img->color(color);
        return img;
    }
    // A renderer-only object under `parent`.
    CanvasRenderer* Lone(Component* parent, const std::string& name) {
        return Child(parent, name, {0, 0})->sceneObject()->AddComponent<CanvasRenderer>();
    }
    // A square of side s at (x, y) in the object's local space (y up).
    static void Square(VertexHelper& vh, float x, float y, float s, Color32 c) {
        vh.Clear();
        vh.AddVert({x, y, 0}, c, {0, 0});
        vh.AddVert({x, y + s, 0}, c, {0, 1});
        vh.AddVert({x + s, y + s, 0}, c, {1, 1});
        vh.AddVert({x + s, y, 0}, c, {1, 0});
        vh.AddTriangle(0, 1, 2);
        vh.AddTriangle(2, 3, 0);
    }
    static int Count(Color32 c, int x0 = 0, int y0 = 0, int x1 = 64, int y1 = 64) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (ScreenPixel(x, y) == c) ++n;
        return n;
    }
};

TEST_F(LoneRenderer, DrawsInHierarchyOrderWithItsOwnAlpha) {
    Canvas* canvas = MakeCanvas();
    Box(canvas, "back", {64, 64}, Color(0, 0, 0, 1));
    CanvasRenderer* lone = Lone(canvas, "lone");
    // Drawn after the renderer: covers its right half.
    Box(canvas, "front", {16, 64}, Color(0, 0, 1, 1), {8, 0});
    VertexHelper worker;
    Square(worker, -16, -16, 32, Color32(255, 0, 0, 255));
    lone->SetMesh(worker);
    lone->SetMaterial(Graphic::defaultGraphicMaterial(), nullptr);
    Frame();
    EXPECT_EQ(lone->absoluteDepth(), 1);
    EXPECT_EQ(Count(kRed), 32 * 16);   // the left half of the square
    EXPECT_EQ(Count(kBlue), 16 * 64);  // the front box over its right half
    EXPECT_EQ(Count(kRed, 16, 16, 32, 48), 16 * 32);

    // Its own alpha and the groups' above it.
    lone->SetAlpha(0.5f);
    Frame();
    const Color32 half = ScreenPixel(20, 32);
    EXPECT_NEAR(half.r, 128, 1);
    EXPECT_EQ(half.g, 0);
    canvas->sceneObject()->AddComponent<CanvasGroup>()->alpha(0.5f);
    Frame();
    // Everything halves: the backdrop shows the screen's clear colour through.
    const Color32 quarter = ScreenPixel(20, 32);
    EXPECT_LT(quarter.r, half.r);

    // Cleared: nothing more is drawn.
    lone->Clear();
    Frame();
    EXPECT_EQ(Count(kRed), 0);
}

TEST_F(LoneRenderer, OneWorkerMeshRefilledForEveryRendererKeepsEachOwn) {
    Canvas* canvas = MakeCanvas();
    Box(canvas, "back", {64, 64}, Color(0, 0, 0, 1));
    CanvasRenderer* a = Lone(canvas, "a");
    CanvasRenderer* b = Lone(canvas, "b");
    VertexHelper worker;
    Square(worker, -32, -32, 8, Color32(255, 0, 0, 255));
    a->SetMesh(worker);
    Square(worker, 24, 24, 8, Color32(0, 0, 255, 255));
    b->SetMesh(worker);
    worker.Clear();
    Frame();
    EXPECT_EQ(Count(kRed), 64);
    EXPECT_EQ(Count(kBlue), 64);
    // A new mesh on one of them shows at the next frame without a new walk.
    const uint64_t walks = canvas->orderBuilds();
    Square(worker, -4, -4, 8, Color32(255, 0, 0, 255));
    a->SetMesh(worker);
    Frame();
    EXPECT_EQ(canvas->orderBuilds(), walks);
    EXPECT_EQ(Count(kRed), 64);
    EXPECT_EQ(Count(kRed, 28, 28, 36, 36), 64);
}

TEST_F(LoneRenderer, ARendererAddedUnderADrawnCanvasIsFound) {
    Canvas* canvas = MakeCanvas();
    Box(canvas, "back", {64, 64}, Color(0, 0, 0, 1));
    RectTransform* holder = Child(canvas, "holder", {0, 0});
    Frame();
    EXPECT_EQ(Count(kBlack), 64 * 64);
    auto* cr = holder->sceneObject()->AddComponent<CanvasRenderer>();
    VertexHelper worker;
    Square(worker, -8, -8, 16, Color32(255, 0, 0, 255));
    cr->SetMesh(worker);
    Frame();
    EXPECT_EQ(Count(kRed), 16 * 16);
}

TEST_F(LoneRenderer, RectClippingAboveCutsIt) {
    Canvas* canvas = MakeCanvas();
    Box(canvas, "back", {64, 64}, Color(0, 0, 0, 1));
    RectTransform* clip = Child(canvas, "clip", {16, 16});
    clip->sceneObject()->AddComponent<RectMask2D>();
    CanvasRenderer* cr = Lone(clip, "lone");
    VertexHelper worker;
    Square(worker, -32, -32, 64, Color32(255, 0, 0, 255));
    cr->SetMesh(worker);
    Frame();
    EXPECT_EQ(Count(kRed), 16 * 16);
}

TEST_F(LoneRenderer, TheTextDetailShaderDrawsTextureTimesVertexColour) {
    Shader* shader = Shader::Find("UI/Text Detail");
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->renderQueue(), 3000);
    Canvas* canvas = MakeCanvas();
    Box(canvas, "back", {64, 64}, Color(0, 0, 0, 1));
    CanvasRenderer* cr = Lone(canvas, "glyphs");
    // An atlas: white where a glyph is, clear elsewhere (left half white).
    Texture2D* atlas = Texture2D::Create(2, 1);
    const std::vector<Color32> texels = {Color32(255, 255, 255, 255), Color32(255, 255, 255, 0)};
    atlas->SetPixels32(texels);
    atlas->filterMode(FilterMode::Point);
    atlas->Apply();
    Material* m = Material::Create(shader, "text");
    m->mainTexture(atlas);
    VertexHelper worker;
    Square(worker, -16, -16, 32, Color32(255, 0, 0, 255));
    cr->SetMesh(worker);
    cr->SetMaterial(m, atlas);
    Frame();
    EXPECT_EQ(Count(kRed), 16 * 32);
    EXPECT_EQ(Count(kRed, 16, 16, 32, 48), 16 * 32);
    EXPECT_EQ(Count(kBlack), 64 * 64 - 16 * 32);
}

}  // namespace
