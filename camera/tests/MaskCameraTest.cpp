// The mask camera: its texture and camera, the mask objects, the rectangle
// handed to the renderers, real mask pixels, and the slots it fills for the
// layers below.
#include <gtest/gtest.h>

#include "CaptureFixture.h"
#include "camera/CameraMaskTexture.h"
#include "grids/hexagon/HexagonGridMesh.h"
#include "scene/IMaskCamera.h"
#include "scene/TextureRenderer.h"

namespace {

using namespace capturetest;
using BF::CameraMaskTexture;

// Checks a component that draws one layer through its own camera into a half-size texture and
// tells renderers which part of them that texture covers. Make builds the component on an inactive
// object, so its root is set before it wakes; the camera and texture exist only after the first
// Frame. The tests then go through AddMask, the static rectangle and camera helpers, and the two
// slots by which other code reaches the same functions. MaskPixels at the end uses the smaller
// default screen of the base fixture, where coloured pixels can be counted.
class MaskCamera : public SceneCameraTest {
protected:
    MaskCamera() : SceneCameraTest(1920, 1080) {}
    CameraMaskTexture* Make() {
        SceneObject* holder = SceneObject::Create("mask");
        // The holder stays inactive until maskRoot is assigned, so the component does not wake
        // without its root. Each call replaces the fixture's root, which then belongs to the
        // newest component.
        holder->SetActive(false);
        auto* m = holder->AddComponent<CameraMaskTexture>();
        root = SceneObject::Create("maskRoot");
        m->maskRoot = root->transform();
        holder->SetActive(true);
        return m;
    }
    // A template object with a 200 x 100 quad.
    SceneObject* Template(Vector3 scale = {1, 1, 1}) {
        SceneObject* t = SceneObject::Create("maskTemplate");
        t->transform()->localScale(scale);
        auto* q = t->AddComponent<BF::TextureRenderer>();
        // At scale 1 the tests expect a half size of 1 x 0.5 for this quad, so 100 of its units
        // make one world unit.
        q->width = 200;
        q->height = 100;
        // The template itself is inactive, so AddMask has to switch its copy on; the placement
        // test checks that.
        t->SetActive(false);
        return t;
    }
    SceneObject* root = nullptr;
};

TEST_F(MaskCamera, MakesAHalfSizeOneLayerCameraAtItsFirstLateFrame) {
    CameraMaskTexture* m = Make();
    EXPECT_FALSE(m->mask_mainCamera);
    Frame();
    engine::Camera* cam = m->mask_mainCamera.get();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->sceneObject()->name(), "mask_mainCamera");
    EXPECT_EQ(cam->transform()->parent(), go->transform());
    EXPECT_EQ(cam->cullingMask(), 1 << 21);
    EXPECT_EQ(cam->backgroundColor(), engine::Color(0, 0, 0, 0));
    // The same orthographic size as the scene camera makes both show the same stretch of world, so
    // a mask pixel stands for 2 x 2 screen pixels.
    EXPECT_EQ(cam->orthographicSize(), terrain->orthographicSize());
    engine::RenderTexture* t = m->mask_main_texture.get();
    ASSERT_NE(t, nullptr);
    // Half of the 1920 x 1080 screen set in the fixture's constructor.
    EXPECT_EQ(t->width(), 960);
    EXPECT_EQ(t->height(), 540);
    EXPECT_EQ(t->depth(), 0);
    EXPECT_EQ(cam->targetTexture(), t);
    Frame();
    EXPECT_EQ(m->mask_mainCamera.get(), cam);  // made once

    // Destroyed with the component, texture given back.
    const int32_t live = engine::RenderTexture::temporaryLiveCount();
    // The live count is read just before this, so a drop of exactly one proves that the texture
    // went back to the pool once.
    engine::Object::DestroyImmediate(m->sceneObject());
    Frame();
    EXPECT_EQ(go->transform()->Find("mask_mainCamera"), nullptr);
    EXPECT_EQ(engine::RenderTexture::temporaryLiveCount(), live - 1);
}

TEST_F(MaskCamera, MaskObjectsArePlacedByTheirHalfSizeAndKeptPerPoint) {
    struct Case {
        Vector3 scale;
        Vector2 off;
    } cases[] = {{{1, 1, 1}, {1, 0.5f}}, {{2, 0.5f, 1}, {2, 0.25f}}};
    for (const Case& c : cases) {
        CameraMaskTexture* m = Make();
        m->maskTemplate = Template(c.scale);
        m->AddMask(7, {10, 10});
        // Half size times template scale: for scale {2, 0.5}, 1 x 2 = 2 and 0.5 x 0.5 = 0.25.
        EXPECT_EQ(m->OffSize(), c.off);
        ASSERT_EQ(m->masks.size(), 1u);
        SceneObject* obj = m->masks[7].get();
        ASSERT_NE(obj, nullptr);
        EXPECT_TRUE(obj->activeSelf());
        EXPECT_EQ(obj->layer(), 21);
        EXPECT_EQ(obj->transform()->parent(), root->transform());
        // The offset is subtracted so that the point becomes the quad's middle: with offset {1,
        // 0.5}, point (10, 10) puts the object at (9, 9.5).
        EXPECT_EQ(obj->transform()->position(), Vector3(10 - c.off.x, 10 - c.off.y, 0));
        // The same point moves the same object; another point makes another.
        m->AddMask(7, {-3, 4});
        EXPECT_EQ(m->masks.size(), 1u);
        EXPECT_EQ(m->masks[7].get(), obj);
        EXPECT_EQ(obj->transform()->position(), Vector3(-3 - c.off.x, 4 - c.off.y, 0));
        m->AddMask(8, {0, 0});
        EXPECT_EQ(m->masks.size(), 2u);
        EXPECT_EQ(root->transform()->childCount(), 2);
    }
}

TEST_F(MaskCamera, AMissingTemplateOrRootMakesNoMask) {
    CameraMaskTexture* m = Make();
    // The root is set here and only the template is missing; further down it is the other way
    // round, so each error is seen alone.
    m->AddMask(1, {0, 0});
    EXPECT_TRUE(m->masks.empty());
    EXPECT_EQ(log.Errors("no mask template for point 1"), 1u);
    m->maskTemplate = Template();
    m->maskRoot = nullptr;
    m->AddMask(2, {0, 0});
    EXPECT_TRUE(m->masks.empty());
    EXPECT_EQ(log.Errors("no mask root for point 2"), 1u);
}

// Each edge becomes (edge - start) / scale + 0.5, with start as the quad's centre. In the first
// case xMin is -5 / 20 + 0.5 = 0.25; in the second (0 - 10) / 20 + 0.5 = 0. The third case gives
// -4 / 4 + 0.5 = -0.5, which shows that the result is not clamped to 0..1.
TEST_F(MaskCamera, RendererRectangleIsTheShownPartInTheQuadsOwnUnits) {
    struct Case {
        Vector3 scale, start;
        float xMin, yMin, xMax, yMax;
        engine::Vector4 want;
    } cases[] = {
        {{20, 10, 1}, {0, 0, 0}, -5, -2.5f, 5, 2.5f, {0.25f, 0.25f, 0.75f, 0.75f}},
        {{20, 10, 1}, {10, 5, 0}, 0, 0, 20, 10, {0, 0, 1, 1}},
        {{4, 4, 1}, {0, 0, 0}, -4, -4, 0, 0, {-0.5f, -0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        SceneObject* q = Quad("quad", {0, 0, 0}, 1, 1, {255, 255, 255, 255});
        q->transform()->localScale(c.scale);
        std::vector<engine::Handle<engine::MeshRenderer>> rs{q->GetComponent<engine::MeshRenderer>(),
                                                             nullptr};
        // The list ends in a null handle, which has to be skipped without a fault.
        CameraMaskTexture::RefreshRenderer(rs, c.start, c.xMin, c.yMin, c.xMax, c.yMax);
        EXPECT_EQ(rs[0]->propertyBlock().GetVector("_MaskRect"), c.want);
    }
}

TEST_F(MaskCamera, RenderersBelowReadTheTextureAndTheShownRectangle) {
    CameraMaskTexture* m = Make();
    SceneObject* q = Quad("ground", {0, 0, 0}, 1, 1, {255, 255, 255, 255});
    // Parenting the quad under the component before the first frame is all it takes to get it into
    // meshRenderers; the test does not add it by hand.
    q->transform()->SetParent(m->transform(), false);
    q->transform()->localScale({20, 10, 1});
    Frame();
    ASSERT_EQ(m->meshRenderers.size(), 1u);
    auto* r = q->GetComponent<engine::MeshRenderer>();
    EXPECT_EQ(r->sharedMaterial()->GetTexture("_MaskTexture"), m->mask_main_texture.get());
    // The camera's view (about 17.8 x 10 at (x, y)) in the quad's 0..1 units.
    const Vector3 p = terrain->transform()->position();
    const float w = 10 * 1920.f / 1080.f;
    const engine::Vector4 rect = r->propertyBlock().GetVector("_MaskRect");
    // The quad is 20 wide and centred on 0, so adding 10 and dividing by 20 maps its left edge to
    // 0 and its right edge to 1. A camera at x 0 would give (-8.89 + 10) / 20, about 0.056.
    EXPECT_NEAR(rect.x, (p.x - w / 2 + 10) / 20, 1e-5f);
    EXPECT_NEAR(rect.y, (p.y - 5 + 5) / 10, 1e-5f);
    EXPECT_NEAR(rect.z, (p.x + w / 2 + 10) / 20, 1e-5f);
    EXPECT_NEAR(rect.w, (p.y + 5 + 5) / 10, 1e-5f);
}

TEST_F(MaskCamera, ShownRectangleThroughTheGridSlotAndTheSceneSlot) {
    Frame();
    const Vector3 p = terrain->transform()->position();
    const float h = 10, w = h * 1920.f / 1080.f;
    ASSERT_TRUE(BF::CameraShowRect::GetMainCameraAndShowRect);
    BF::xRect r;
    EXPECT_EQ(BF::CameraShowRect::GetMainCameraAndShowRect(r, 2), terrain);
    // Factor 2 doubles the view about its centre, so each side lies a whole view width from the
    // camera instead of half of one.
    EXPECT_NEAR(r.xMin, p.x - w, 1e-4f);
    EXPECT_NEAR(r.xMax, p.x + w, 1e-4f);
    EXPECT_NEAR(r.yMin, p.y - h, 1e-4f);
    EXPECT_NEAR(r.yMax, p.y + h, 1e-4f);

    BF::IMaskCamera* service = BF::MaskCameraSlot::Current();
    ASSERT_NE(service, nullptr);
    BF::xRect r1;
    EXPECT_EQ(service->GetMainCameraAndShowRect(r1, 1), terrain);
    EXPECT_NEAR(r1.xMax - r1.xMin, w, 1e-4f);
    engine::Handle<engine::Camera> cam;
    engine::Handle<engine::RenderTexture> tex;
    ASSERT_TRUE(service->CreateCamera(terrain, "fogCamera", 0.25f, cam, tex, 22));
    EXPECT_EQ(tex->width(), 480);
    EXPECT_EQ(cam->cullingMask(), 1 << 22);
    // The release also empties the caller's two handles, so they cannot be used by mistake
    // afterwards.
    service->ReleaseCamera(cam, tex);
    EXPECT_FALSE(cam);
    EXPECT_FALSE(tex);

    // The raw-value form of the shown rectangle.
    BF::xRect r2;
    // The rectangle reaches 5 to each side of x 1 and 5 x 0.5 = 2.5 to each side of y 2, so the
    // last argument is height over width.
    CameraMaskTexture::GetCameraShow({1, 2}, 5, 2, r2, 0.5f);
    EXPECT_EQ(r2.xMin, -4);
    EXPECT_EQ(r2.xMax, 6);
    EXPECT_EQ(r2.yMin, -0.5f);
    EXPECT_EQ(r2.yMax, 4.5f);

    // No scene camera: no camera, rectangle untouched.
    app.currentCamera(nullptr);
    BF::xRect r3(1, 1, 1, 1);
    EXPECT_EQ(BF::CameraShowRect::GetMainCameraAndShowRect(r3, 2), nullptr);
    // The constructor takes a corner and a size, so an untouched rectangle still ends at 1 + 1 =
    // 2.
    EXPECT_EQ(r3.xMax, 2);
}

TEST_F(MaskCamera, BadSizesAndLayersMakeNoCamera) {
    // A scale of 0.0001 leaves 1920 x 0.0001 = 0.19 pixels, less than one. Layers 32 and -1 have
    // no bit in a 32-bit culling mask.
    struct Case {
        float scale;
        int32_t layer;
        const char* error;
    } cases[] = {{0, 21, "cannot be made"},
                 {0.0001f, 21, "cannot be made"},
                 {0.5f, 32, "outside 0..31"},
                 {0.5f, -1, "outside 0..31"}};
    for (const Case& c : cases) {
        engine::Handle<engine::Camera> cam;
        engine::Handle<engine::RenderTexture> tex;
        log.Clear();
        EXPECT_FALSE(CameraMaskTexture::CreateCamera(terrain, "m", c.scale, cam, tex, c.layer));
        EXPECT_FALSE(cam);
        EXPECT_FALSE(tex);
        EXPECT_EQ(log.Errors(c.error), 1u) << c.scale << " " << c.layer;
    }
    // A refused call must not leave a camera object behind under the scene camera.
    EXPECT_FALSE(go->transform()->Find("m"));

    // A component with a scale of 0 logs once and keeps running.
    CameraMaskTexture* m = Make();
    m->scale = 0;
    log.Clear();
    Frame();
    Frame();
    EXPECT_FALSE(m->mask_mainCamera);
    EXPECT_EQ(log.Errors("cannot be made"), 1u);

    // Without a scene camera: logged once by each component, nothing made.
    app.currentCamera(nullptr);
    CameraMaskTexture* m2 = Make();
    Frame();
    Frame();
    EXPECT_FALSE(m2->mask_mainCamera);
    // The first component is still alive and has no camera either, so two components over two
    // frames try four times but log twice.
    EXPECT_EQ(log.Errors("no scene camera"), 2u);
}

class MaskPixels : public SceneCameraTest {};

TEST_F(MaskPixels, AMaskLayerQuadShowsInTheMaskAtHalfScaleAndNotOnScreen) {
    // The scene camera drops layer 21; otherwise the red quad would reach the screen as well.
    terrain->cullingMask(~(1 << 21));
    SceneObject* holder = SceneObject::Create("mask");
    auto* m = holder->AddComponent<CameraMaskTexture>();
    Frame();
    const Vector3 p = terrain->transform()->position();
    const Color32 red{255, 0, 0, 255}, green{0, 255, 0, 255};
    // 2 x 2 units: 18 x 18 screen pixels at 9 per unit, 9 x 9 in the mask.
    Quad("mask", {p.x, p.y, 0}, 2, 2, red, 21);
    // It covers 3 to 5 units right of the camera, inside the view, so its absence from the mask is
    // due to its layer and not to its place.
    Quad("scene", {p.x + 4, p.y, 0}, 2, 2, green, 0);
    Frame();
    engine::RenderTexture* t = m->mask_main_texture.get();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->width(), 80);
    EXPECT_EQ(Count(t->surface().color, red), 81);
    EXPECT_EQ(Count(t->surface().color, green), 0);
    EXPECT_EQ(Pixel(t, 0, 0), Color32(0, 0, 0, 0));  // cleared transparent
    const auto& screen = engine::Raster::LastScreenFrame();
    EXPECT_EQ(Count(screen.color, red), 0);
    EXPECT_EQ(Count(screen.color, green), 18 * 18);
}

}  // namespace
