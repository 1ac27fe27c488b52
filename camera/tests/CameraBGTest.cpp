// Camera backgrounds, the camera events, the frozen picture and the order of
// texture and screen cameras, with pictures from the software rasteriser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "camera/CameraBG.h"
#include "camera/CameraEvent.h"
#include "camera/CameraMotionEffect.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/system/Screen.h"
#include "grids/QuadRenderer.h"

namespace {

using namespace BF;
using engine::Color32;
using engine::SceneObject;
using engine::Vector3;

// Steps the frame-callback manager from the engine's frame.
class FrameDriver : public engine::Behaviour {
protected:
    void Update() override {
        // The manager may be missing: the fixture's destructor removes it while the driver object
        // still exists.
        if (auto& m = TimerMgrObj::Instance()) m->Update();
    }
    void LateUpdate() override {
        if (auto& m = TimerMgrObj::Instance()) m->LateUpdate();
    }
};

constexpr Color32 kRed{255, 0, 0, 255};
constexpr Color32 kBlue{0, 0, 255, 255};
constexpr Color32 kGreen{0, 255, 0, 255};
// The camera's background colour, used by no sprite or stripe here, so a pixel left uncovered can
// be told apart.
constexpr Color32 kClear{49, 77, 121, 255};

// A 64x36 screen with an orthographic camera of size 5 at z -10. The view is 10 units high and 10
// * 64 / 36 = 17.78 wide, which makes 3.6 pixels per unit with the world origin at pixel (32, 18).
class CameraBGFixture : public enginetest::EngineTest {
protected:
    CameraBGFixture() {
        engine::Screen::SetResolution(64, 36);
        TimerMgrObj::CreateInstance();
        SceneObject::Create("driver")->AddComponent<FrameDriver>();
        camGo = SceneObject::Create("cam");
        camGo->transform()->position({0, 0, -10});
        cam = camGo->AddComponent<engine::Camera>();
        cam->orthographic(true);
        cam->orthographicSize(5);
        cam->clearFlags(engine::CameraClearFlags::SolidColor);
        cam->backgroundColor(engine::Color(kClear));
    }
    // The manager and the screen size are global state and would otherwise leak into the next
    // test.
    ~CameraBGFixture() override {
        TimerMgrObj::Instance()->DestroySelf();
        engine::Screen::Reset();
    }

    // A texture of one colour per column block: colours[i] fills column i.
    static engine::Texture2D* Stripes(std::vector<Color32> colours, int32_t w, int32_t h,
                                      engine::TextureFormat format = engine::TextureFormat::RGB24,
                                      std::string name = "stripes") {
        auto* t = engine::Texture2D::Create(w, h, format, std::move(name));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                t->SetPixel(x, y, colours[size_t(x) * colours.size() / size_t(w)]);
        // Point filtering keeps neighbouring stripes from blending, so the tests can compare exact
        // colours.
        t->filterMode(engine::FilterMode::Point);
        t->Apply();
        return t;
    }
    // A `size` square of one colour centred at `at`, on `layer`.
    SceneObject* Sprite(const char* name, Vector3 at, float size, Color32 colour, int32_t layer = 0) {
        SceneObject* go = SceneObject::Create(name);
        go->layer(layer);
        // The quad's mesh starts at its corner, so the object is moved back by half the size to
        // centre it.
        go->transform()->position({at.x - size / 2, at.y - size / 2, at.z});
        go->AddComponent<engine::MeshFilter>()->sharedMesh(QuadRenderer::CreateMesh(size, size));
        auto* mat = engine::Material::Create(engine::Shader::Find("Unlit/Texture"), name);
        mat->mainTexture(Stripes({colour}, 1, 1));
        go->AddComponent<engine::MeshRenderer>()->sharedMaterial(mat);
        return go;
    }
    // A null target reads the screen. Rows count from the bottom, so a larger y lies higher in the
    // view.
    static Color32 Pixel(engine::RenderTexture* target, int32_t x, int32_t y) {
        const engine::RasterSurface& s = engine::Raster::Surface(target);
        const uint8_t* p = &s.color[(size_t(y) * size_t(s.width) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    static rt::ListOf<CameraBG::TextureSize> Sizes(const std::vector<CameraBG::TextureSize>& sizes) {
        auto list = rt::ListOf<CameraBG::TextureSize>::New();
        for (const auto& s : sizes) list.Add(s);
        return list;
    }
    // Returns a copy of the pixels, so a picture taken before a frame can be compared with a later
    // one.
    static std::vector<uint8_t> Screen() { return engine::Raster::Surface(nullptr).color; }
    // The quad's corners in local space: min and max.
    static std::pair<Vector3, Vector3> Extent(const engine::Mesh* m) {
        // The bounds start inverted and close in on the vertices. z is set to 0 throughout, so
        // depth plays no part in comparisons.
        Vector3 lo{1e9f, 1e9f, 0}, hi{-1e9f, -1e9f, 0};
        for (const Vector3& v : m->vertices()) {
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), 0};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), 0};
        }
        return {lo, hi};
    }

    testsupport::LogCapture log;
    SceneObject* camGo = nullptr;
    engine::Camera* cam = nullptr;
};

// [SECTION] CameraBG ----------------------------------------------------------------

TEST_F(CameraBGFixture, BackgroundCoversTheViewKeepingThePictureShape) {
    // The view is 10 high and, at 1920x1080, 17.778 wide. A 2:1 picture at full height is 20 wide
    // and covers it. At 2520x1080 the view is 23.333 wide, so the width decides and the height
    // grows to 11.667. A square entry must be 17.778 on both sides.
    struct Case {
        int32_t screenW, screenH;
        const char* texName;
        std::vector<CameraBG::TextureSize> sizes;
        int32_t srcW, srcH;
        float w, h;
    } cases[] = {
        {1920, 1080, "bg", {}, 2048, 1024, 20.f, 10.f},        // the picture is wider than the view
        {2520, 1080, "bg", {}, 2048, 1024, 23.333f, 11.667f},  // 21:9: the view is wider
        {1920, 1080, "bg", {}, 1337, 750, 17.827f, 10.f},      // defaults: 1337 x 750
        {1920, 1080, "bg", {{"bg", 100, 100}}, 2048, 1024, 17.778f, 17.778f},  // the entry by name wins
        {1920, 1080, "bg", {{"other", 100, 100}}, 2048, 1024, 20.f, 10.f},     // another name's entry: none
        {1920, 1080, "bg", {{"bg", 0, 100}}, 2048, 1024, 20.f, 10.f},          // a side of 0: src sizes
        {1920, 1080, "bg", {}, 0, -1, 20.f, 10.f},                             // no src sizes: the texture's
    };
    // The texture's name matters: the size entries are matched against "bg".
    engine::Texture2D* tex = Stripes({kRed}, 2048, 1024, engine::TextureFormat::RGB24, "bg");
    for (const Case& c : cases) {
        engine::Screen::SetResolution(c.screenW, c.screenH);
        SceneObject* go = SceneObject::Create("bgq");
        auto* bg = go->AddComponent<CameraBG>();
        bg->camera = cam;
        bg->tsSize = Sizes(c.sizes);
        bg->src_width = c.srcW;
        bg->src_height = c.srcH;
        // Assigning the texture builds the mesh, so the camera and the sizes have to be set before
        // it.
        bg->mainTexture(tex);
        ASSERT_NE(bg->mesh(), nullptr);
        auto [lo, hi] = Extent(bg->mesh());
        EXPECT_NEAR(hi.x - lo.x, c.w, 1e-3f) << c.screenW << " " << c.srcW;
        EXPECT_NEAR(hi.y - lo.y, c.h, 1e-3f) << c.screenW << " " << c.srcW;
        // The quad is centred horizontally on its object.
        EXPECT_NEAR(lo.x, -hi.x, 1e-4f);
        EXPECT_EQ(bg->material()->renderQueue(), 1000);
        EXPECT_EQ(bg->material()->shader()->name(), "Unlit/Texture");
        EXPECT_TRUE(go->GetComponent<engine::MeshRenderer>()->enabled());
        EXPECT_TRUE(bg->mesh()->isDynamic());
        // Each case starts with a new object, so nothing carries over from the one before.
        engine::Object::DestroyImmediate(go);
    }
}

TEST_F(CameraBGFixture, BackgroundWithoutTextureCameraOrSizeIsHidden) {
    SceneObject* go = SceneObject::Create("bgq");
    auto* bg = go->AddComponent<CameraBG>();
    bg->Refresh();  // no texture: hidden
    auto* r = go->GetComponent<engine::MeshRenderer>();
    // The renderer exists even though there was nothing to show; hiding means disabling it, not
    // leaving it out.
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->enabled());
    bg->mainTexture(Stripes({kRed}, 4, 4));  // no camera
    EXPECT_FALSE(r->enabled());
    bg->camera = cam;
    // The camera is a plain field, so setting it alone rebuilds nothing; Refresh has to follow.
    bg->Refresh();
    EXPECT_TRUE(r->enabled());
    // No positive size anywhere: hidden, logged.
    engine::Texture2D* empty = Stripes({kRed}, 4, 4);
    bg->src_width = 0;
    // The entry matches the texture's default name "stripes", but its side of -3 rules it out.
    // With src_width at 0 as well, the texture's own size is what remains.
    bg->tsSize = Sizes({{"stripes", -3, 5}});
    bg->mainTexture(empty);
    EXPECT_TRUE(r->enabled());  // the texture's own 4 x 4
    // None of these gives a view with a positive height. NaN belongs here because a plain "<= 0"
    // test would let it through.
    for (float size : {0.f, -2.f, std::nanf("")}) {
        cam->orthographicSize(size);
        bg->Refresh();
        EXPECT_FALSE(r->enabled()) << size;
    }
    EXPECT_GE(log.Errors("the camera's view is empty"), 3u);
    cam->orthographicSize(5);

    // The same texture again changes nothing, even when the view changed.
    bg->Refresh();
    auto before = Extent(bg->mesh());
    // The view's height goes from 10 to 16, so a rebuild would show up as a different extent.
    cam->orthographicSize(8);
    bg->mainTexture(empty);
    EXPECT_EQ(Extent(bg->mesh()), before);
    bg->Refresh();
    EXPECT_NE(Extent(bg->mesh()), before);

    // What it made goes with it.
    engine::Handle<engine::Material> mat(bg->material());
    engine::Handle<engine::Mesh> mesh(bg->mesh());
    engine::Object::DestroyImmediate(go);
    // A frame passes so that destruction put off to the end of the frame has happened too.
    Frame();
    EXPECT_FALSE(mat);
    EXPECT_FALSE(mesh);
}

// [SECTION] CameraBGEx --------------------------------------------------------------

TEST_F(CameraBGFixture, TiledBackgroundModesAndMirroredTiles) {
    engine::Screen::SetResolution(1920, 1080);
    SceneObject* go = SceneObject::Create("bgx");
    auto* bg = go->AddComponent<CameraBGEx>();
    bg->camera = cam;
    // The 2:1 texture at the view's height of 10 gives tiles 20 wide, and with offsetX at 1 their
    // centres lie one tile width apart: 0, 20 and 40.
    bg->count = 3;
    bg->offsetX = 1;
    bg->tileType = CameraBGEx::TileType::Height;
    bg->mainTexture(Stripes({kRed, kBlue}, 200, 100));  // 2:1
    const engine::Mesh* m = bg->mesh();
    ASSERT_EQ(m->vertexCount(), 12);
    const auto& v = m->vertices();
    const auto& uv = m->uv(0);
    for (int tile = 0; tile < 3; ++tile) {
        const float cx = (v[size_t(tile) * 4].x + v[size_t(tile) * 4 + 1].x) / 2;
        EXPECT_NEAR(cx, 20.f * float(tile), 1e-4f) << tile;
        EXPECT_NEAR(v[size_t(tile) * 4 + 1].x - v[size_t(tile) * 4].x, 20.f, 1e-4f);
        // The middle tile runs its u backwards, so neighbours meet at the same edge of the
        // picture: tile 0 ends at u = 1 and tile 1 begins at u = 1. This hides the seam even when
        // the picture's two edges differ.
        const bool mirrored = tile == 1;
        EXPECT_EQ(uv[size_t(tile) * 4].x, mirrored ? 1.f : 0.f) << tile;
        EXPECT_EQ(uv[size_t(tile) * 4 + 1].x, mirrored ? 0.f : 1.f) << tile;
    }
    // Each tile has 4 vertices and 6 indices, and tile t repeats the first tile's pattern shifted
    // by 4t: 0, 3, 1 becomes 4, 7, 5 and then 8, 11, 9.
    EXPECT_EQ(m->GetIndices(0),
              (std::vector<int32_t>{0, 3, 1, 1, 3, 2, 4, 7, 5, 5, 7, 6, 8, 11, 9, 9, 11, 10}));
    // These lists are static and shared by all tiled backgrounds, so a build must not leave its
    // entries behind for the next one.
    EXPECT_TRUE(CameraBGEx::Vertexs.empty() && CameraBGEx::Uvs.empty() && CameraBGEx::Indexs.empty());
    // No alpha in the texture: the opaque shader, queue 1000.
    EXPECT_EQ(bg->material()->shader()->name(), "Unlit/Texture");
    EXPECT_EQ(bg->material()->renderQueue(), 1000);

    // Width spans the view exactly on any screen; Full covers it.
    bg->count = 1;
    // U is the view's width. On the upright 1080x1920 screen it is 5.625, so Width gives a strip
    // 5.625 by 2.8125 in a view 10 high, while Full has to reach both sides of the view.
    for (auto [w, h] : {std::pair{1920, 1080}, {2520, 1080}, {1080, 1920}, {1000, 1000}}) {
        engine::Screen::SetResolution(w, h);
        const float U = 10.f * float(w) / float(h);
        bg->tileType = CameraBGEx::TileType::Width;
        bg->Refresh();
        auto [lo, hi] = Extent(bg->mesh());
        EXPECT_NEAR(hi.x - lo.x, U, 1e-3f) << w;
        EXPECT_NEAR(hi.y - lo.y, U / 2, 1e-3f) << w;
        bg->tileType = CameraBGEx::TileType::Full;
        bg->Refresh();
        std::tie(lo, hi) = Extent(bg->mesh());
        EXPECT_GE(hi.x - lo.x, U - 1e-3f) << w;
        EXPECT_GE(hi.y - lo.y, 10.f - 1e-3f) << w;
    }

    // A texture with alpha takes the transparent shader.
    bg->mainTexture(Stripes({kRed}, 4, 4, engine::TextureFormat::RGBA32));
    // The pixels all have alpha 255, so it is the texture's format and not its content that
    // selects the shader.
    EXPECT_EQ(bg->material()->shader()->name(), "Unlit/Transparent");
    // No camera hides it; so does no texture.
    bg->camera = nullptr;
    bg->Refresh();
    EXPECT_FALSE(go->GetComponent<engine::MeshRenderer>()->enabled());
    bg->camera = cam;
    bg->Refresh();
    EXPECT_TRUE(go->GetComponent<engine::MeshRenderer>()->enabled());
    bg->mainTexture(nullptr);
    EXPECT_FALSE(go->GetComponent<engine::MeshRenderer>()->enabled());
    // Counts of 0 or less build no tile; a huge count is cut (logged).
    bg->mainTexture(Stripes({kRed}, 4, 4));
    bg->count = -5;
    bg->Refresh();
    EXPECT_EQ(bg->mesh()->vertexCount(), 0);
    // Four vertices for each of 2^30 tiles would make 2^32, more than a 32-bit count can hold, so
    // the limit has to apply before the mesh is sized.
    bg->count = 1 << 30;
    bg->Refresh();
    EXPECT_EQ(bg->mesh()->vertexCount(), CameraBGEx::kMaxTiles * 4);
    // Exactly one error: the count of -5 was accepted without a log line.
    EXPECT_EQ(log.Errors("tiles asked"), 1u);
}

// [SECTION] pictures ----------------------------------------------------------------

TEST_F(CameraBGFixture, TwoColourBackgroundFillsEveryPixelUnderASceneSprite) {
    SceneObject* go = SceneObject::Create("bg");
    // Behind the sprite at z 0, as seen from the camera at z -10.
    go->transform()->position({0, 0, 5});
    auto* bg = go->AddComponent<CameraBG>();
    bg->camera = cam;
    // With no source sizes the texture's own 32x16 applies, giving a quad of 20x10 over a view of
    // 17.78x10.
    bg->src_width = 0;
    bg->src_height = 0;
    bg->mainTexture(Stripes({kRed, kBlue}, 32, 16));
    Sprite("sprite", {0, 0, 0}, 2, kGreen);
    Frame();
    std::set<uint32_t> seen;
    const std::vector<uint8_t> px = Screen();
    int green = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        Color32 c{px[i], px[i + 1], px[i + 2], px[i + 3]};
        // The clear colour is not in the list, so a single uncovered pixel fails the test, as
        // would a blended one at the stripes' border.
        EXPECT_TRUE(c == kRed || c == kBlue || c == kGreen) << i / 4;
        green += c == kGreen;
    }
    // Shows that the background did not cover the sprite.
    EXPECT_GT(green, 0);
    // Both samples lie on the middle row but well outside the sprite, which spans about pixels 28
    // to 35; the stripes meet at the centre, x = 32.
    EXPECT_EQ(Pixel(nullptr, 2, 18), kRed);
    EXPECT_EQ(Pixel(nullptr, 61, 18), kBlue);
}

TEST_F(CameraBGFixture, CameraEventsAroundTheRender) {
    auto* ev = camGo->AddComponent<CameraEvent>();
    std::vector<std::string> calls;
    ev->onPreRender = [&] { calls.push_back("pre"); };
    ev->onPostRender = [&] { calls.push_back("post"); };
    Frame();
    // One frame gives exactly one call of each, with the render between them.
    EXPECT_EQ(calls, (std::vector<std::string>{"pre", "post"}));
    ev->onPreRender = nullptr;  // either may be none
    Frame();
    EXPECT_EQ(calls.back(), "post");
}

// [SECTION] the frozen picture --------------------------------------------------------

TEST_F(CameraBGFixture, FreezeShowsTheCapturedFrameUntilEnd) {
    // Layers 0 to 3 only: a mask easy to recognise when it is given back, and without layer 29,
    // which the frozen quad uses.
    cam->cullingMask(0x0F);
    SceneObject* sprite = Sprite("sprite", {-3, 0, 0}, 2, kGreen);
    Frame();
    const std::vector<uint8_t> before = Screen();
    int ended = 0;
    // Begin only arms the effect; the picture is taken while the next frame renders.
    auto* fx = CameraMotionEffect::Begin(cam, [&] { ++ended; });
    ASSERT_NE(fx, nullptr);
    Frame();  // the capture: the scene passes on to the screen unchanged
    EXPECT_EQ(Screen(), before);
    // From here the camera sees nothing but the quad's layer, and its former mask is kept in the
    // effect.
    EXPECT_EQ(cam->cullingMask(), 1 << 29);
    EXPECT_EQ(fx->cullingMask, 0x0F);
    // One capture is enough, so the component has switched itself off while the picture stays up.
    EXPECT_FALSE(fx->enabled());
    ASSERT_NE(fx->copyTexture(), nullptr);
    EXPECT_EQ(fx->copyTexture()->format(), engine::RenderTextureFormat::ARGB32);
    EXPECT_EQ(fx->copyTexture()->depth(), 0);
    // The callback has not run in the capturing frame itself.
    EXPECT_EQ(ended, 0);
    ASSERT_NE(fx->child(), nullptr);
    EXPECT_EQ(fx->child()->layer(), 29);
    const Vector3 at = fx->child()->transform()->localPosition();
    // The quad's origin is the lower left corner of the view: half of the 17.78 width to the left
    // and 5 down.
    EXPECT_NEAR(at.x, -10.f * 64 / 36 / 2, 1e-4f);
    EXPECT_NEAR(at.y, -5.f, 1e-5f);
    EXPECT_NEAR(at.z, 0.31f, 1e-6f);  // just past the default near plane (0.3)

    // Moving the sprite changes no pixel; only the layer-29 quad draws.
    sprite->transform()->position({1, 1, 0});
    Frame();
    EXPECT_EQ(ended, 1);  // once, on the next update
    EXPECT_EQ(Screen(), before);
    const auto& list = engine::RenderPass::drawList();
    // A single draw proves that the scene is left out, not merely hidden behind the picture.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].owner, "CameraMotionEffect");
    Frame();
    // A further frame must not call the callback again.
    EXPECT_EQ(ended, 1);

    // End: the scene and the mask come back.
    const int32_t live = engine::RenderTexture::temporaryLiveCount();
    CameraMotionEffect::End(cam);
    EXPECT_EQ(cam->cullingMask(), 0x0F);
    EXPECT_FALSE(fx->cullingMask.has_value());
    EXPECT_EQ(fx->copyTexture(), nullptr);
    // The captured picture went back to the temporary pool.
    EXPECT_EQ(engine::RenderTexture::temporaryLiveCount(), live - 1);
    // The quad's object is kept, only switched off.
    EXPECT_FALSE(fx->child()->activeSelf());
    Frame();
    EXPECT_NE(Screen(), before);
    // The moved sprite covers 0 to 2 units on both axes, about pixels 32 to 39 and rows 18 to 25,
    // so (36, 22) lies inside it.
    EXPECT_EQ(Pixel(nullptr, 32 + 4, 18 + 4), kGreen);
}

TEST_F(CameraBGFixture, FreezeEdgeCases) {
    cam->cullingMask(0x0F);
    Sprite("sprite", {0, 0, 0}, 2, kGreen);
    // Begin then End before a render: nothing captured, the mask untouched.
    CameraMotionEffect::Begin(cam, nullptr);
    CameraMotionEffect::End(cam);
    // Were the effect still armed after End, this frame would take the capture.
    Frame();
    // End leaves the component on the camera, so it can still be inspected here.
    auto* fx = camGo->GetComponent<CameraMotionEffect>();
    EXPECT_EQ(fx->copyTexture(), nullptr);
    EXPECT_EQ(fx->child(), nullptr);
    EXPECT_EQ(cam->cullingMask(), 0x0F);

    // A second Begin while frozen keeps the first saved mask.
    CameraMotionEffect::Begin(cam, nullptr);
    Frame();
    CameraMotionEffect::Begin(cam, nullptr);
    Frame();
    EXPECT_EQ(cam->cullingMask(), 1 << 29);
    // At the second Begin the camera's mask was already 1 << 29. Saving that one would make End
    // restore a camera that sees only the quad's layer.
    EXPECT_EQ(fx->cullingMask, 0x0F);
    CameraMotionEffect::End(cam);
    EXPECT_EQ(cam->cullingMask(), 0x0F);

    // End on a camera without the component, or none, does nothing.
    SceneObject* other = SceneObject::Create("other");
    auto* cam2 = other->AddComponent<engine::Camera>();
    CameraMotionEffect::End(cam2);
    CameraMotionEffect::End(nullptr);
    EXPECT_EQ(CameraMotionEffect::Begin(nullptr, nullptr), nullptr);
    // End must not add the component to a camera that lacks it.
    EXPECT_EQ(other->GetComponent<CameraMotionEffect>(), nullptr);

    // Destroyed while frozen: the camera gets its mask back, the texture is released.
    CameraMotionEffect::Begin(cam, nullptr);
    Frame();
    EXPECT_EQ(cam->cullingMask(), 1 << 29);
    const int32_t live = engine::RenderTexture::temporaryLiveCount();
    // Destroying the component without calling End must undo the freeze in the same way.
    engine::Object::DestroyImmediate(fx);
    EXPECT_EQ(cam->cullingMask(), 0x0F);
    EXPECT_EQ(engine::RenderTexture::temporaryLiveCount(), live - 1);
    Frame();

    // The camera destroyed while armed: the next frame has nothing to do.
    CameraMotionEffect::Begin(cam2, nullptr);
    // This takes the camera and the armed effect together, before the capture could happen.
    engine::Object::DestroyImmediate(other);
    Frame();
}

// [SECTION] camera order ------------------------------------------------------------

TEST_F(CameraBGFixture, TextureCamerasDrawBeforeScreenCamerasSoTheScreenShowsThisFrame) {
    // The texture camera looks at a quad on layer 3 whose colour changes;
    // the screen camera (depth -5) shows the texture on a quad on layer 4.
    cam->depth(-5);
    // The screen camera sees only the quad that shows the texture, never the coloured quad on
    // layer 3.
    cam->cullingMask(1 << 4);
    SceneObject* texGo = SceneObject::Create("texcam");
    texGo->transform()->position({100, 0, -10});
    auto* texCam = texGo->AddComponent<engine::Camera>();
    texCam->orthographic(true);
    texCam->orthographicSize(1);
    // By depth alone the screen camera at -5 would draw first and show the texture from the frame
    // before. The texture camera has to go first in spite of its higher depth.
    texCam->depth(10);
    texCam->cullingMask(1 << 3);
    auto* rt = engine::RenderTexture::Create(8, 8, 24);
    texCam->targetTexture(rt);
    // Four units wide, so it fills the texture camera's 2x2 view completely.
    SceneObject* seen = Sprite("seen", {100, 0, 0}, 4, kRed, 3);
    // Twenty units cover the whole view, so the centre pixel is certain to come from the texture.
    SceneObject* shown = Sprite("shown", {0, 0, 0}, 20, kRed, 4);
    shown->GetComponent<engine::MeshRenderer>()->sharedMaterial()->mainTexture(rt);
    std::vector<std::string> order;
    // This hook is static and captures a local by reference, so it is cleared right after the
    // frame, before the vector goes out of scope.
    engine::Camera::onPreCull = [&](engine::Camera* c) { order.push_back(c->name()); };
    Frame();
    engine::Camera::onPreCull = nullptr;
    EXPECT_EQ(order, (std::vector<std::string>{"texcam", "cam"}));
    EXPECT_EQ(Pixel(nullptr, 32, 18), kRed);
    // Only the source quad changes colour; blue can reach the screen only through a texture
    // redrawn in this same frame.
    seen->GetComponent<engine::MeshRenderer>()->sharedMaterial()->mainTexture(Stripes({kBlue}, 1, 1));
    Frame();
    EXPECT_EQ(Pixel(nullptr, 32, 18), kBlue);  // this frame's picture
}

}  // namespace
