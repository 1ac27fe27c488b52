// Soft masks, grey switches and mask renderers as drawn by the software
// rasteriser: an overlay canvas at scale 1, so world units are pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "SoftMaskFixture.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "uiinput/NoSoftMask.h"
#include "uiinput/SoftMaskModle.h"

namespace {

using namespace softmasktest;
using BF::GreyObject;
using BF::RectSoftAlphaMask;

// Builds small scenes on a 64 x 64 screen, runs Frame() to draw them and compares the pixels read
// back with exact colours or worked-out fades. Shapes are plain white or red over black, so a
// pixel's colour tells directly whether it was clipped, faded or turned grey. Changes to a scene
// are checked only after another Frame(). Tests that draw several scenes in turn destroy the last
// one first, since its pixels would otherwise be counted with the next.
constexpr Color32 kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};

// The opaque black backdrop is made before anything else, which makes it the canvas's child 0 and
// puts it behind whatever a test adds. Clipped pixels therefore read as exactly kBlack.
class SoftMaskDraw : public SoftMaskTest {
protected:
    SoftMaskDraw() { Box(canvas, "backdrop", {64, 64}, Color(0, 0, 0, 1)); }
    // Matches all four channels exactly, so a half-faded pixel counts as neither white nor black.
    static int Count(Color32 c) {
        int n = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) n += ScreenPixel(x, y) == c ? 1 : 0;
        return n;
    }
    // Alpha (i + 0.5) / band over black, as a byte.
    static int Ramp(int i, float band) { return int(std::lround((float(i) + 0.5f) / band * 255.0f)); }
};

TEST_F(SoftMaskDraw, SoftEdgesFadeAcrossTheBandAroundAWhiteCore) {
    RectSoftAlphaMask* mask = Mask(canvas, {32, 32});  // 16..48, edges 8
    Box(mask, "white", {64, 64}, Color::white());
    Frame();
    // The fade lies inside the rect: 8 pixels go on each side, leaving 32 - 2 * 8 = 16 fully
    // white.
    EXPECT_EQ(Count(kWhite), 16 * 16);
    for (int i = 0; i < 8; ++i) {
        // Pixel centres sit at half units, hence i + 0.5: the outermost pixel is 0.5 / 8 * 255,
        // about 16, and the innermost 7.5 / 8 * 255, about 239. The tolerance of 1 allows for
        // rounding.
        EXPECT_NEAR(ScreenPixel(16 + i, 32).r, Ramp(i, 8), 1) << i;
        EXPECT_NEAR(ScreenPixel(47 - i, 32).r, Ramp(i, 8), 1) << i;
        EXPECT_NEAR(ScreenPixel(32, 16 + i).r, Ramp(i, 8), 1) << i;
        EXPECT_NEAR(ScreenPixel(32, 47 - i).r, Ramp(i, 8), 1) << i;
    }
    EXPECT_EQ(ScreenPixel(15, 32), kBlack);
    EXPECT_EQ(ScreenPixel(48, 32), kBlack);

    // Scaled by 2: world 0..64 and a band of 16.
    mask->transform()->localScale({2, 2, 1});
    Frame();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(ScreenPixel(i, 32).r, Ramp(i, 16), 1) << i;
    EXPECT_EQ(Count(kWhite), 32 * 32);
}

// The nested case has an outer mask over x 16..48 and an inner one over 32..64, so 16 columns by
// 32 rows stay white.
TEST_F(SoftMaskDraw, HardNestedAndMissingVariants) {
    struct Case {
        const char* name;
        bool soft, nested, noVariant;
        int white;  // white pixels on the screen
    } cases[] = {
        {"hard without _OpenSoft", false, false, false, 32 * 32},
        {"nested: the intersection", false, true, false, 16 * 32},
        {"no variant: unclipped", true, false, true, 64 * 64},
    };
    for (const Case& c : cases) {
        // Nothing refills the table inside the loop, so this case has to stay last.
        if (c.noVariant) BF::ShaderLoad::Shaders.clear();
        RectSoftAlphaMask* mask = Mask(canvas, {32, 32}, {0, 0}, c.soft);
        Component* parent = c.nested ? static_cast<Component*>(Mask(mask, {32, 32}, {16, 0}, c.soft)) : mask;
        Box(parent, "white", {64, 64}, Color::white());
        Frame();
        EXPECT_EQ(Count(kWhite), c.white) << c.name;
        Object::DestroyImmediate(mask->sceneObject());
    }
}

TEST_F(SoftMaskDraw, GreyAloneAndGreyUnderAMask) {
    const Color32 grey(76, 76, 76, 255);  // 0.299 of full red
    auto* g = Child(canvas, "grey", {64, 64})->sceneObject()->AddComponent<GreyObject>();
    Box(g, "red", {64, 64}, Color::red());
    Frame();
    EXPECT_EQ(Count(grey), 64 * 64);
    Object::DestroyImmediate(g->sceneObject());

    g = Child(canvas, "grey", {64, 64})->sceneObject()->AddComponent<GreyObject>();
    // A hard mask leaves no faded pixels, so the grey and black counts together cover the whole
    // screen and no red can be left.
    RectSoftAlphaMask* mask = Mask(g, {32, 32}, {0, 0}, false);
    Box(mask, "red", {64, 64}, Color::red());
    Frame();
    EXPECT_EQ(Count(grey), 32 * 32);
    EXPECT_EQ(Count(kBlack), 64 * 64 - 32 * 32);
}

TEST_F(SoftMaskDraw, MeshRenderersUnderAMaskAreClippedExceptUnderNoSoftMask) {
    AddShader("Unlit/Transparent Soft Mask", "UI Soft Mask");
    auto* camGo = SceneObject::Create("camera");
    // Centred on the screen with a half height of 32, the camera sees world 0..64, which lines its
    // picture up with the canvas's pixels.
    camGo->transform()->position({32, 32, -10});
    auto* cam = camGo->AddComponent<Camera>();
    cam->orthographic(true);
    cam->orthographicSize(32);
    cam->clearFlags(CameraClearFlags::SolidColor);
    cam->backgroundColor(Color(0, 0, 0, 1));
    // No backdrop image over the camera's picture.
    Object::DestroyImmediate(canvas->transform()->GetChild(0)->sceneObject());

    RectSoftAlphaMask* mask = Mask(canvas, {32, 32}, {0, 0}, false);  // 16..48
    Material* shared = Material::Create(Shader::Find("Unlit/Transparent"), "shared");
    // A quad from world x0 to x1 over the full height, under `parent`.
    auto quad = [&](Transform* parent, float x0, float x1) {
        SceneObject* q = SceneObject::Create("quad");
        q->transform()->SetParent(parent, false);
        // Set in world space after parenting, to cancel the parent's offset: the vertices below
        // are then world coordinates.
        q->transform()->position({0, 0, 0});
        Mesh* m = Mesh::Create("quad");
        const Vector3 points[] = {{x0, 0, 0}, {x1, 0, 0}, {x1, 64, 0}, {x0, 64, 0}};
        const Vector2 uvs[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const int32_t indices[] = {0, 1, 2, 3};
        m->SetVertices(points);
        m->SetUVs(0, uvs);
        m->SetIndices(indices, MeshTopology::Quads, 0);
        q->AddComponent<MeshFilter>()->sharedMesh(m);
        auto* r = q->AddComponent<MeshRenderer>();
        r->sharedMaterial(shared);
        return r;
    };
    MeshRenderer* clipped = quad(mask->transform(), 0, 32);
    SceneObject* keep = SceneObject::Create("keep");
    keep->transform()->SetParent(mask->transform(), false);
    keep->AddComponent<BF::NoSoftMask>();
    MeshRenderer* untouched = quad(keep->transform(), 32, 64);
    auto* modle = mask->sceneObject()->AddComponent<BF::SoftMaskModle>();
    Frame();
    Frame();
    // One entry for two quads: the one under NoSoftMask is not collected.
    ASSERT_EQ(modle->mDatas.size(), 1u);
    EXPECT_EQ(clipped->material()->shader()->name(), "Unlit/Transparent Soft Mask");
    EXPECT_EQ(untouched->sharedMaterial()->shader()->name(), "Unlit/Transparent");
    EXPECT_EQ(shared->shader()->name(), "Unlit/Transparent") << "the shared material never changes";
    EXPECT_EQ(ScreenPixel(10, 32), kBlack);  // left of the mask
    EXPECT_EQ(ScreenPixel(20, 32), kWhite);  // inside
    EXPECT_EQ(ScreenPixel(20, 10), kBlack);  // below the mask
    EXPECT_EQ(ScreenPixel(56, 32), kWhite);  // the NoSoftMask quad, outside the mask
    // Within the mask's x range but above its top edge at 48, so the exempt quad is not clipped
    // vertically either.
    EXPECT_EQ(ScreenPixel(40, 60), kWhite);
}

TEST_F(SoftMaskDraw, AVariantWithoutItsProgramIsMagentaAndReportedOnce) {
    AddShader("UI/Default Soft Mask", "No Such Program");
    RectSoftAlphaMask* mask = Mask(canvas, {32, 32});
    Box(mask, "white", {64, 64}, Color::white());
    // Several frames draw the broken variant repeatedly, which is what gives the single-error
    // check below its meaning.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(ScreenPixel(32, 32), Color32(255, 0, 255, 255));
    EXPECT_EQ(Errors("No Such Program"), 1u);
}

}  // namespace
