// Frozen camera pictures, scene-to-texture renders, screen-pixel outlines
// and the final image pass, on real renders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "CaptureFixture.h"
#include "camera/CameraDrawLine.h"
#include "camera/GetCameraTexture.h"
#include "camera/OnCameraRenderImage.h"
#include "camera/SceneToTexture.h"
#include "resources/assets/ShaderLoad.h"
#include "scene/BigTextureSplit.h"
#include "scene/TextureRenderer.h"

namespace {

using namespace capturetest;
using BF::GetCameraTexture;
using BF::SceneToTexture;

constexpr Color32 kRed{255, 0, 0, 255};
constexpr Color32 kGreen{0, 255, 0, 255};

class CameraTextures : public SceneCameraTest {
protected:
    // The shader table is static and is filled by hand here, before a test asks for a picture. The
    // destructor empties it and also drops the static render hook, in case a test ended before
    // resetting it.
    CameraTextures() {
        BF::ShaderLoad::Shaders["Unlit/TransparentEx"] = engine::Shader::FromSource(
            "Shader \"Unlit/TransparentEx\" { Program \"Transparent\" Tags { \"Queue\"=\"Transparent\" } }",
            "test.shader");
    }
    ~CameraTextures() override {
        BF::ShaderLoad::Shaders.clear();
        engine::Camera::onPostRender = nullptr;
    }
    // Returns a copy, so a picture kept from one frame can be compared with a later one.
    static std::vector<uint8_t> Screen() { return engine::Raster::LastScreenFrame().color; }
    // Pixels are stored row by row with four bytes each: on a 160 wide screen, pixel (3, 2) starts
    // at byte (2 * 160 + 3) * 4 = 1292. The coordinates must lie within the frame, as nothing
    // checks them here.
    static Color32 ScreenPixel(int x, int y) {
        const auto& s = engine::Raster::LastScreenFrame();
        const uint8_t* p = s.color.data() + (size_t(y) * size_t(s.width) + size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // The camera's centre moved onto the plane z = 0, where a test quad can be placed in the
    // middle of the view.
    Vector3 CameraXY() const {
        Vector3 p = terrain->transform()->position();
        p.z = 0;
        return p;
    }
};

TEST_F(CameraTextures, AFrozenPictureIgnoresTheSceneUntilEnd) {
    Frame();
    SceneObject* thing = Quad("thing", CameraXY(), 2, 2, kRed);
    Frame();
    const std::vector<uint8_t> live = Screen();
    // The 90 pixel high screen shows 10 units, so one unit is 9 pixels and the 2 x 2 quad covers
    // 18 x 18.
    ASSERT_EQ(Count(live, kRed), 18 * 18);

    GetCameraTexture* g = GetCameraTexture::Begin(terrain, 1);
    ASSERT_NE(g, nullptr);
    // While frozen, the camera sees only layer 29, where the child with the picture lies. Its
    // former mask, -1 for every layer, is kept in the component for End.
    EXPECT_EQ(terrain->cullingMask(), 1 << 29);
    EXPECT_EQ(g->CullingMask(), -1);
    ASSERT_NE(g->copyTexture(), nullptr);
    EXPECT_EQ(g->copyTexture()->width(), 160);
    EXPECT_EQ(g->copyTexture()->depth(), 24);
    EXPECT_EQ(g->child()->layer(), 29);
    // The camera must draw to the screen again after the copy, otherwise the frozen picture would
    // never be shown.
    EXPECT_EQ(terrain->targetTexture(), nullptr);
    Frame();
    const std::vector<uint8_t> frozen = Screen();
    EXPECT_EQ(Count(frozen, kRed), 18 * 18);  // the picture is the scene's

    // A shift of 3 units is 27 whole pixels and keeps the quad fully in view. After End the
    // picture therefore differs while the red count stays the same.
    thing->transform()->position(thing->transform()->position() + Vector3(3, 0, 0));
    Frame();
    EXPECT_EQ(Screen(), frozen);

    // End gives the mask back and releases the texture and the mesh, but the component itself
    // stays and can be used for another Begin.
    GetCameraTexture::End(terrain);
    EXPECT_EQ(terrain->cullingMask(), -1);
    EXPECT_FALSE(g->child()->activeSelf());
    EXPECT_EQ(g->copyTexture(), nullptr);
    EXPECT_EQ(g->mesh(), nullptr);
    Frame();
    EXPECT_NE(Screen(), frozen);
    EXPECT_EQ(Count(Screen(), kRed), 18 * 18);
}

TEST_F(CameraTextures, ASecondBeginKeepsTheFirstSavedMask) {
    terrain->cullingMask(0x7);
    GetCameraTexture* g = GetCameraTexture::Begin(terrain, 0.5f);
    ASSERT_NE(g, nullptr);
    engine::RenderTexture* first = g->copyTexture();
    EXPECT_EQ(first->width(), 80);
    // By now the camera's own mask is the frozen one. Saving it again would lose 0x7, and End
    // would then leave the scene hidden.
    EXPECT_EQ(GetCameraTexture::Begin(terrain, 0.5f), g);
    EXPECT_EQ(g->copyTexture(), first);  // the first picture stays
    EXPECT_EQ(g->CullingMask(), 0x7);
    GetCameraTexture::End(terrain);
    EXPECT_EQ(terrain->cullingMask(), 0x7);
    EXPECT_EQ(g->CullingMask(), 0x7);

    // Destroyed while frozen: the mask comes back too.
    GetCameraTexture::Begin(terrain, 1);
    // Destroying the component has to undo the freeze as End does, since nobody else holds the
    // saved mask.
    engine::Object::DestroyImmediate(g);
    EXPECT_EQ(terrain->cullingMask(), 0x7);

    // Bad arguments freeze nothing.
    EXPECT_EQ(GetCameraTexture::Begin(nullptr, 1), nullptr);
    EXPECT_EQ(GetCameraTexture::Begin(terrain, 0), nullptr);
    EXPECT_EQ(terrain->cullingMask(), 0x7);
    EXPECT_EQ(log.Errors("GetCameraTexture.Begin"), 2u);
}

TEST_F(CameraTextures, SceneToTexturePictureSizes) {
    // Size times scale, shrunk in proportion when the longer side passes 8192, with fractions cut
    // off. 200 x 1 at 100 is 20000 x 100; the factor 0.4096 gives 8192 x 40.96, so 40. A side
    // below one pixel, such as 0.001 * 100 = 0.1, is refused, as are zero, negative and NaN sizes
    // and a zero scale.
    struct Case {
        float w, h, scale;
        int32_t width, height;
    } cases[] = {
        {100, 50, 100, 8192, 4096}, {50, 100, 100, 4096, 8192},
        {200, 1, 100, 8192, 40},    {2, 1, 10, 20, 10},
        {1.5f, 0.5f, 100, 150, 50}, {0, 5, 100, 0, 0},
        {5, -1, 100, 0, 0},         {0.001f, 1, 100, 0, 0},
        {NAN, 1, 100, 0, 0},        {1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that a refusal writes zeros to both outputs and does not leave
        // them untouched.
        int32_t w = -1, h = -1;
        const bool ok = SceneToTexture::PictureSize(BF::xRect(3, 4, c.w, c.h), c.scale, w, h);
        EXPECT_EQ(ok, c.width > 0) << c.w << "x" << c.h;
        EXPECT_EQ(w, c.width) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.height) << c.w << "x" << c.h;
    }
}

// A 200 x 100 tile sets the picture's area, 2 x 1 units, and a half-transparent quad under root
// fills exactly that area. The log is cleared last so that the tests count only errors from their
// own renders.
class SceneRender : public CameraTextures {
protected:
    SceneRender() {
        SceneObject* b = SceneObject::Create("big");
        big = b->AddComponent<BF::BigTextureSplit>();
        SceneObject* tile = SceneObject::Create("tile");
        tile->transform()->SetParent(b->transform(), false);
        auto* t = tile->AddComponent<BF::TextureRenderer>();
        t->width = 200;
        t->height = 100;
        big->childs.emplace_back(t);
        root = SceneObject::Create("root");
        SceneObject* q = Quad("half", {1, 0.5f, 0}, 2, 1, {255, 255, 255, 255});
        q->GetComponent<engine::MeshRenderer>()->sharedMaterial()->color(
            engine::Color(200 / 255.f, 100 / 255.f, 40 / 255.f, 0.5f));
        q->transform()->SetParent(root->transform(), true);
        log.Clear();
    }
    // Looks by name for the temporary camera and the clone of root. Neither may outlive a render,
    // whether it succeeded or failed.
    static bool Leftovers() { return SceneObject::Find("场景相机") || SceneObject::Find("root(Clone)"); }
    BF::BigTextureSplit* big = nullptr;
    SceneObject* root = nullptr;
};

TEST_F(SceneRender, AHalfTransparentObjectReconstructsAndNothingStays) {
    int32_t w = 0, h = 0;
    const std::vector<Color32> px = SceneToTexture::Renderer(big, root, w, h, 10);
    ASSERT_EQ(w, 20);
    ASSERT_EQ(h, 10);
    ASSERT_EQ(px.size(), 200u);
    // Row 5, column 10 is the middle of the picture, inside the quad. The colour comes back at
    // full strength, not halved by its alpha of 0.5; the tolerance of 2 allows for rounding.
    const Color32 c = px[5 * 20 + 10];
    EXPECT_LE(std::abs(c.r - 200), 2);
    EXPECT_LE(std::abs(c.g - 100), 2);
    EXPECT_LE(std::abs(c.b - 40), 2);
    EXPECT_LE(std::abs(c.a - 127), 2);
    EXPECT_FALSE(Leftovers());
    EXPECT_EQ(root->layer(), 0);  // the original is left alone
    EXPECT_EQ(log.Errors(), 0u);

    // The PNG form, into a folder that is made.
    const auto dir = std::filesystem::temp_directory_path() / ("s2t-" + std::to_string(::getpid()));
    const std::string file = (dir / "sub" / "big.png").string();
    // 2 x 1 units at 100 pixels a unit.
    ASSERT_TRUE(SceneToTexture::SaveToFile(big, root, file));
    // The 1 x 1 size is only a start; loading the PNG gives the texture the picture's own size.
    engine::Texture2D* decoded = engine::Texture2D::Create(1, 1);
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_TRUE(decoded->LoadImage(bytes));
    EXPECT_EQ(decoded->width(), 200);
    EXPECT_EQ(decoded->height(), 100);
    std::filesystem::remove_all(dir);
    EXPECT_FALSE(Leftovers());
}

TEST_F(SceneRender, AFailedReadBackOrAnEmptyRectangleLeavesNothingBehind) {
    // The target is dropped after the render: the read-back fails.
    engine::Camera::onPostRender = [](engine::Camera* c) {
        // The hook runs between the render and the read-back. Cameras that draw to the screen have
        // no target and are passed over.
        if (engine::RenderTexture* t = c->targetTexture()) t->Release();
    };
    // The count before the call is the baseline: the failing path must also hand back its
    // temporary target.
    const int32_t live = engine::RenderTexture::temporaryLiveCount();
    int32_t w = -1, h = -1;
    EXPECT_TRUE(SceneToTexture::Renderer(big, root, w, h, 10).empty());
    EXPECT_EQ(w, 0);
    EXPECT_EQ(log.Errors("could not be rendered"), 1u);
    EXPECT_FALSE(Leftovers());
    EXPECT_EQ(engine::RenderTexture::temporaryLiveCount(), live);
    engine::Camera::onPostRender = nullptr;

    // Without tiles the area is empty, so the call is refused for its size. The hook is already
    // gone by then and cannot be the cause.
    big->childs.clear();
    EXPECT_TRUE(SceneToTexture::Renderer(big, root, w, h).empty());
    EXPECT_EQ(log.Errors("gives no picture"), 1u);
    EXPECT_TRUE(SceneToTexture::Renderer(nullptr, root, w, h).empty());
    EXPECT_FALSE(SceneToTexture::SaveToFile(big, root, "never.png"));
    EXPECT_FALSE(std::filesystem::exists("never.png"));
    EXPECT_FALSE(Leftovers());
}

class DrawLine : public CameraTextures {
protected:
    // At this size 1080 pixels show 10.8 units, so one pixel is 0.01 units.
    DrawLine() : CameraTextures() {
        engine::Screen::SetResolution(1920, 1080);
        terrain->orthographicSize(5.4f);
    }
};

TEST_F(DrawLine, AnOutlineOfTwentyUnitsSpansTwentyScreenPixels) {
    BF::CameraDrawLine* d = BF::CameraDrawLine::GetOrCreate(terrain, "lines");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(BF::CameraDrawLine::GetOrCreate(terrain, "lines"), d);
    EXPECT_EQ(d->transform()->localPosition(), Vector3(0, 0, 0.31f));  // past the near plane of 0.3
    d->AddRect(-10, -10, 10, 10, engine::Color(1, 0, 0, 1));
    // A quarter pixel off the pixel grid, so no side lies on a pixel edge.
    d->transform()->localPosition(d->transform()->localPosition() + Vector3(0.0025f, 0.0025f, 0));
    // Outlines reach the mesh only here, so Render has to come between AddRect and the frame.
    d->Render();
    Frame();
    // The scale is 10.8 / 1080 = 0.01, which makes one local unit one screen pixel. The rectangle
    // from -10 to 10 is therefore 20 pixels wide.
    EXPECT_FLOAT_EQ(d->transform()->localScale().x, 2 * 5.4f / 1080);
    // The row through the screen centre crosses the two upright sides.
    std::vector<int> columns;
    for (int x = 0; x < 1920; ++x)
        if (ScreenPixel(x, 540).r > 200) columns.push_back(x);
    // Exactly two hits also means that each side is one pixel thick. The check must stop the test
    // before the two entries are read.
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[1] - columns[0], 20);
    std::vector<int> rows;
    for (int y = 0; y < 1080; ++y)
        if (ScreenPixel(960, y).r > 200) rows.push_back(y);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1] - rows[0], 20);

    // Release forgets the outlines; the mesh keeps them until Render.
    d->Release();
    Frame();
    EXPECT_GT(Count(Screen(), kRed), 0);
    d->Render();
    Frame();
    EXPECT_EQ(Count(Screen(), kRed), 0);
    EXPECT_EQ(BF::CameraDrawLine::GetOrCreate(nullptr, "x"), nullptr);
}

TEST_F(CameraTextures, TheFinalPassGoesToTheCallbackOrPassesUnchanged) {
    Frame();
    Quad("thing", CameraXY(), 2, 2, kRed);
    auto* hook = go->AddComponent<BF::OnCameraRenderImage>();
    // With no callback set, the image must reach the screen unchanged.
    Frame();
    EXPECT_EQ(Count(Screen(), kRed), 18 * 18);
    int calls = 0;
    // The callback alone fills the destination. Clearing it to green without copying the source
    // leaves no trace of the scene on the 160 x 90 screen.
    hook->onRenderImage = [&](engine::RenderTexture* src, engine::RenderTexture* dst) {
        ++calls;
        EXPECT_NE(src, nullptr);
        engine::Raster::Clear({dst}, false, true, engine::Color(0, 1, 0, 1));
    };
    Frame();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Count(Screen(), kGreen), 160 * 90);
    // A callback that throws costs one logged exception for the frame, and the image passes
    // through as if none were set.
    hook->onRenderImage = [](engine::RenderTexture*, engine::RenderTexture*) {
        throw std::runtime_error("hook");
    };
    Frame();
    EXPECT_EQ(Count(Screen(), kRed), 18 * 18);
    EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
}

}  // namespace

namespace {

TEST_F(SceneRender, TheCopyTakesTheRootsWorldPoseAndScale) {
    // Under a parent of half scale the 2 x 1 quad covers (0, 0)-(1, 0.5): the
    // lower left quarter of the 20 x 10 picture.
    SceneObject* parent = SceneObject::Create("parent");
    parent->transform()->localScale({0.5f, 0.5f, 1});
    // Keeping the local pose lets the parent's half scale act on root. A copy made from local
    // values alone would fill the whole picture.
    root->transform()->SetParent(parent->transform(), false);
    int32_t w = 0, h = 0;
    const std::vector<Color32> px = SceneToTexture::Renderer(big, root, w, h, 10);
    ASSERT_EQ(px.size(), 200u);
    // The quad now covers columns 0 to 9 and rows 0 to 4, counted from the bottom. Pixel (5, 2) is
    // inside; (15, 7) and (15, 2) are not, the latter showing that the width is halved too.
    EXPECT_GT(px[2 * 20 + 5].a, 100);  // inside the quarter
    EXPECT_EQ(px[7 * 20 + 15].a, 0);   // outside it
    EXPECT_EQ(px[2 * 20 + 15].a, 0);
    EXPECT_FALSE(Leftovers());
}

}  // namespace
