// The launcher's screenshot: frames skip pixel work until the shot; the
// picture holds every camera and the overlay canvases at the screen's size;
// an opening dialog delays it; a path that cannot be written fails cleanly.
// Beside it, the built-in font draws Latin and Chinese text with glyphs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "EngineFixture.h"
#include "LogCapture.h"
#include "UIRootFixture.h"
#include "anim/AnimatorSet.h"
#include "anim/UpdateFactory.h"
#include "anim/ValueSteps.h"
#include "core/tasks/MainCoroutine.h"
#include "engine/objects/RectTransform.h"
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
#include "engine/text/Font.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/CanvasUpdate.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/layout/Text.h"
#include "launcher/Screenshot.h"
#include "ui/dialogs/UIDialogPanel.h"

namespace {

namespace fs = std::filesystem;
using namespace engine;
using launcher::Screenshot;

constexpr int kW = 96, kH = 64;
const Color32 kBlue(0, 0, 255, 255), kRed(255, 0, 0, 255);

class Shots : public enginetest::EngineTest {
protected:
    Shots() {
        Raster::Reset();
        Screen::SetResolution(kW, kH);
        char pattern[] = "/tmp/shot-test-XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~Shots() override {
        player.reset();
        RenderTexture::active(nullptr);
        CanvasUpdateRegistry::Reset();
        RenderPass::Reset();
        Raster::Reset();
        Screen::Reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void Step(Screenshot& shot) {
        clock.Advance(0.05);
        shot.Frame(*player);
    }

    static Texture2D* Solid(Color32 c) {
        auto* t = Texture2D::Create(2, 2);
        t->SetPixels32(std::vector<Color32>(4, c));
        t->Apply();
        return t;
    }
    // An orthographic camera drawing to the screen, with a quad of `colour` over its whole view.
    static Camera* CameraWithQuad(Color32 colour) {
        auto* camGo = SceneObject::Create("Camera");
        camGo->transform()->position(Vector3(0, 0, -10));
        auto* cam = camGo->AddComponent<Camera>();
        cam->orthographic(true);
        cam->orthographicSize(4);
        cam->clearFlags(CameraClearFlags::SolidColor);
        cam->backgroundColor(Color(0, 0, 0, 1));
        auto* mesh = Mesh::Create("quad");
        const float h = 20;
        mesh->SetVertices(std::vector<Vector3>{{-h, -h, 0}, {h, -h, 0}, {-h, h, 0}, {h, h, 0}});
        mesh->SetUVs(0, std::vector<Vector2>{{0, 0}, {1, 0}, {0, 1}, {1, 1}});
        mesh->SetIndices(std::vector<int32_t>{0, 2, 3, 0, 3, 1}, MeshTopology::Triangles);
        auto* quadGo = SceneObject::Create("quad");
        quadGo->AddComponent<MeshFilter>()->sharedMesh(mesh);
        auto* r = quadGo->AddComponent<MeshRenderer>();
        auto* mat = Material::Create(Shader::Find("Unlit/Texture"), "quad");
        mat->mainTexture(Solid(colour));
        r->sharedMaterial(mat);
        return cam;
    }
    // An overlay canvas with an image of `colour` over screen pixels [x, x+w) x [y, y+h).
    static void OverlayImage(Color colour, int x, int y, int w, int h) {
        auto* canvasGo = SceneObject::CreateUI("Overlay");
        canvasGo->AddComponent<Canvas>()->renderMode(RenderMode::ScreenSpaceOverlay);
        auto* go = SceneObject::CreateUI("image");
        go->transform()->SetParent(canvasGo->transform(), false);
        auto* rt = static_cast<RectTransform*>(go->transform());
        rt->anchorMin = Vector2(0, 0);
        rt->anchorMax = Vector2(0, 0);
        rt->pivot = Vector2(0, 0);
        rt->anchoredPosition = Vector2(float(x), float(y));
        rt->sizeDelta = Vector2(float(w), float(h));
        go->AddComponent<Image>()->color(colour);
    }
    // The PNG file decoded (libpng) into a new texture; null when it is none.
    static Texture2D* ReadPng(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Texture2D* t = Texture2D::Create(1, 1);
        return !bytes.empty() && t->LoadImage(bytes) ? t : nullptr;
    }

    fs::path dir;
};

TEST_F(Shots, OneSettledFrameDrawsEveryCameraAndOverlayOthersSkipPixels) {
    CameraWithQuad(kBlue);
    OverlayImage(Color(1, 0, 0, 1), 30, 20, 32, 16);
    const fs::path file = dir / "out" / "screen.png";
    Screenshot shot(file.string());
    EXPECT_FALSE(Raster::pixelWork());

    Step(shot);  // not armed: the frame is drawn without pixels
    const std::vector<DrawRecord> list = RenderPass::drawList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].owner, "quad");
    EXPECT_EQ(list[1].owner, "image");
    EXPECT_EQ(list[1].cameraId, 0);  // the overlay pass
    for (uint8_t b : Raster::LastScreenFrame().color) ASSERT_EQ(b, 0);
    EXPECT_FALSE(fs::exists(file));

    shot.Arm();
    Step(shot);
    ASSERT_EQ(shot.status(), Screenshot::Status::Saved) << shot.error();
    EXPECT_FALSE(Raster::pixelWork());
    EXPECT_EQ(shot.width(), kW);
    EXPECT_EQ(shot.height(), kH);
    Texture2D* png = ReadPng(file);  // its folder was made
    ASSERT_NE(png, nullptr);
    ASSERT_EQ(png->width(), kW);
    ASSERT_EQ(png->height(), kH);
    int red = 0, blue = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool inImage = x >= 30 && x < 62 && y >= 20 && y < 36;
            const Color32 c = png->GetPixel32(x, y);
            EXPECT_EQ(c, inImage ? kRed : kBlue) << x << "," << y;
            (inImage ? red : blue) += c == (inImage ? kRed : kBlue);
        }
    EXPECT_EQ(red, 32 * 16);
    EXPECT_EQ(blue, kW * kH - 32 * 16);

    // Exactly one picture: later frames neither draw nor write.
    fs::remove(file);
    Step(shot);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(Raster::pixelWork());
}

// The demo's dialog opens with a 0.2 s scale from 0.8 to 1; the shot waits for its end.
TEST_F(Shots, WaitsUntilTheNewestDialogHasOpened) {
    BF::MainCoroutine::CreateInstance();
    {
        uitest::UIRoot ui;
        dialogtest::AddDialogPanel(ui, dialogtest::AllControls(), true,
                                   [](SceneObject&, BF::GeneralDialog& g) {
                                       zel::Animator::AnimatorSet* set = nullptr;
                                       auto* scale = zel::Animator::AnimatorSet::GetOrCreate<zel::Animator::TransformLS>(
                                           &g, set);
                                       scale->froms = rt::ArrayOf<float>::New(1);
                                       scale->froms.Set(0, 0.8f);
                                       scale->tos = rt::ArrayOf<float>::New(1);
                                       scale->tos.Set(0, 1.0f);
                                       scale->duration->SetValue(0.2f);
                                       set->ResetTimeLength();
                                   });
        ui.Start();
        ui.ui->ShowPanel("UIDialogPanel", rt::Object(), false);
        BF::UIDialogPanel* panel = BF::UIDialogPanel::instance.get();
        ASSERT_NE(panel, nullptr);
        Screenshot shot((dir / "dialog.png").string());
        BF::DialogBase* d = panel->ShowSingleBtn("Welcome", "Welcome, Ann!", nullptr);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->state, BF::DialogBase::State::ShowAniming);
        EXPECT_FALSE(Screenshot::Settled());

        shot.Arm();
        int frames = 0;
        std::vector<float> scales;
        while (shot.waiting() && frames < 40) {
            Step(shot);
            ++frames;
            scales.push_back(d->sceneObject()->transform()->localScale().x);
        }
        ASSERT_EQ(shot.status(), Screenshot::Status::Saved) << shot.error();
        EXPECT_GE(frames, 4);  // 0.2 s of 0.05 s frames
        EXPECT_LT(scales.front(), 1.0f);
        EXPECT_EQ(scales.back(), 1.0f);
        EXPECT_EQ(d->state, BF::DialogBase::State::Show);
        // The camera clears to the default background, whose alpha is 0: the picture is opaque all the same.
        Texture2D* png = ReadPng(dir / "dialog.png");
        ASSERT_NE(png, nullptr);
        for (const Color32& c : png->GetPixels32()) ASSERT_EQ(c.a, 255);
    }
    BF::MainCoroutine::ReleaseInstance();
}

TEST_F(Shots, UnwritablePathFailsAndLeavesPixelWorkOff) {
    OverlayImage(Color(1, 0, 0, 1), 0, 0, 8, 8);
    std::ofstream(dir / "plain") << "x";
    fs::create_directory(dir / "folder");
    const fs::path cases[] = {dir / "plain" / "screen.png", dir / "folder"};
    for (const fs::path& file : cases) {
        testsupport::LogCapture log;
        Screenshot shot(file.string());
        shot.Arm();
        Step(shot);
        EXPECT_EQ(shot.status(), Screenshot::Status::Failed) << file;
        EXPECT_FALSE(shot.error().empty());
        EXPECT_GE(log.Errors(), 1u) << file;
        EXPECT_FALSE(Raster::pixelWork());
        Step(shot);  // a failed shot is not tried again
        EXPECT_EQ(shot.status(), Screenshot::Status::Failed);
    }
    EXPECT_TRUE(fs::is_regular_file(dir / "plain"));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

// The dialog's default button label is Chinese: the built-in font's fallback
// must give real glyphs (two different characters, not two equal boxes).
TEST_F(Shots, BuiltinFontDrawsLatinAndChineseWithGlyphs) {
    constexpr int w = 160, h = 48;
    auto* camGo = SceneObject::Create("Camera");
    camGo->transform()->position(Vector3(0, 0, -10));
    auto* cam = camGo->AddComponent<Camera>();
    cam->clearFlags(CameraClearFlags::SolidColor);
    cam->backgroundColor(Color(0, 0, 0, 1));
    RenderTexture* target = RenderTexture::Create(w, h, 24);
    cam->targetTexture(target);
    auto* canvasGo = SceneObject::CreateUI("Canvas");
    auto* canvas = canvasGo->AddComponent<Canvas>();
    canvas->renderMode(RenderMode::ScreenSpaceCamera);
    canvas->worldCamera(cam);
    canvas->planeDistance(5);
    auto* go = SceneObject::CreateUI("Label");
    go->transform()->SetParent(canvasGo->transform(), false);
    auto* rt = static_cast<RectTransform*>(go->transform());
    rt->anchorMin = Vector2(0, 0);
    rt->anchorMax = Vector2(1, 1);
    rt->sizeDelta = Vector2(0, 0);
    auto* text = go->AddComponent<Text>();
    text->SetFontSize(28);
    text->SetAlignment(TextAnchor::MiddleLeft);
    text->SetText("OK\xE7\xA1\xAE\xE5\xAE\x9A");  // "OK" and the two characters of the default label
    clock.Advance(0.05);
    player->Step();

    ASSERT_TRUE(text->activeFont()->HasCharacter(U'\u786E'));
    ASSERT_TRUE(text->activeFont()->HasCharacter(U'\u5B9A'));
    const auto& chars = text->cachedTextGenerator().characters();
    ASSERT_EQ(chars.size(), 5u);  // four code units and the end
    // Column ranges of "OK", the first and the second Chinese character, in target pixels.
    auto column = [&](size_t i) { return int(std::lround(w / 2.0f + chars[i].cursorPos.x)); };
    const int cuts[] = {column(0), column(2), column(3), column(4)};
    ASSERT_LT(cuts[0], cuts[1]);
    ASSERT_LT(cuts[1], cuts[2]);
    ASSERT_LT(cuts[2], cuts[3]);
    ASSERT_LE(cuts[3], w);
    const auto& px = target->surface().color;
    auto inked = [&](int x, int y) { return px[(size_t(y) * size_t(w) + size_t(x)) * 4] > 96; };
    auto ink = [&](int from, int to) {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = from; x < to; ++x) n += inked(x, y);
        return n;
    };
    EXPECT_GT(ink(cuts[0], cuts[1]), 20) << "Latin";
    EXPECT_GT(ink(cuts[1], cuts[2]), 20) << "first Chinese character";
    EXPECT_GT(ink(cuts[2], cuts[3]), 20) << "second Chinese character";
    // Boxes for missing glyphs would look alike; two real characters do not.
    int differ = 0;
    const int cell = std::min(cuts[2] - cuts[1], cuts[3] - cuts[2]);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < cell; ++x) differ += inked(cuts[1] + x, y) != inked(cuts[2] + x, y);
    EXPECT_GT(differ, 20);
}

}  // namespace
