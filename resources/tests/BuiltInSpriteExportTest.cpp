// The editing export: blocks of one camera picture written as PNG files
// named after the images' sprites.
#include "resources/assets/BuiltInSpriteExport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "PackFixture.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/Image.h"

namespace {

using BF::BuiltInSpriteExport;
using engine::Color32;

// Builds small UI scenes in front of one camera, runs the exporter and reads the PNG files back to
// compare their pixels. Add places a tinted 4 x 4 image at a given corner, Frame runs once the
// scene is complete, and OnButton then writes the files and returns how many it wrote. The
// exporter's projectRoot is static, so the fixture points it at a temporary folder and clears it
// again afterwards. Refused images are checked through the captured log.
class SpriteExport : public enginetest::EngineTest {
protected:
    SpriteExport() { BuiltInSpriteExport::projectRoot = dir.path(); }
    ~SpriteExport() override {
        BuiltInSpriteExport::projectRoot.clear();
        // The active render target is shared state too; it is set back to none so that the next
        // test does not start with one from this scene.
        engine::RenderTexture::active(nullptr);
    }
    engine::Image* Add(engine::SceneObject* parent, const std::string& sprite, engine::Vector2 at,
                       engine::Color c) {
        // The object is called "red-image" while its sprite is "red", so a file named red.png
        // proves that the sprite's name is used and not the object's.
        auto* go = engine::SceneObject::CreateUI(sprite + "-image");
        go->transform()->SetParent(parent->transform(), false);
        auto* image = go->AddComponent<engine::Image>();
        engine::Texture2D* white = engine::Texture2D::Create(2, 2);
        // An all-white texture leaves the image's tint as the only colour, so the exported pixels
        // can be compared exactly.
        std::vector<Color32> px(4, Color32{255, 255, 255, 255});
        white->SetPixels32(px);
        white->Apply();
        image->SetSprite(
            engine::Sprite::Create(white, engine::Rect(0, 0, 2, 2), {0.5f, 0.5f}, 100.0f, sprite));
        image->color(c);
        auto* rt = image->rectTransform();
        // With anchors and pivot at zero, the position is the image's lower-left corner measured
        // from the parent's. An image at {8, 2} thus covers x 8 to 12 and y 2 to 6.
        rt->anchorMin = engine::Vector2(0, 0);
        rt->anchorMax = engine::Vector2(0, 0);
        rt->pivot = engine::Vector2(0, 0);
        rt->anchoredPosition = at;
        rt->sizeDelta = engine::Vector2(4, 4);
        return image;
    }
    // Returns null for a file that is absent, empty or not decodable: a stream that failed to open
    // simply yields no bytes. Tests use that null to show that no file was written.
    engine::Texture2D* Read(const std::string& name) {
        std::ifstream f(std::filesystem::path(dir.path()) / BuiltInSpriteExport::folder / name,
                        std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
        engine::Texture2D* t = engine::Texture2D::Create(1, 1);
        if (bytes.empty() || !t->LoadImage(bytes)) return nullptr;
        return t;
    }
    packtest::TempDir dir;
    testsupport::LogCapture log;
};

TEST_F(SpriteExport, TwoColouredImagesBecomeFilesWithTheirPixels) {
    auto* camGo = engine::SceneObject::Create("Camera");
    auto* cam = camGo->AddComponent<engine::Camera>();
    cam->clearFlags(engine::CameraClearFlags::SolidColor);
    cam->backgroundColor(engine::Color(0, 0, 0, 1));
    // One picture of 16 x 8 pixels for all images. The visible ones lie apart from each other, so
    // no block holds a neighbour's colour.
    cam->targetTexture(engine::RenderTexture::Create(16, 8, 24));
    auto* root = engine::SceneObject::CreateUI("Canvas");
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->renderMode(engine::RenderMode::ScreenSpaceCamera);
    canvas->worldCamera(cam);
    Add(root, "red", {0, 0}, engine::Color(1, 0, 0, 1));
    Add(root, "green", {8, 2}, engine::Color(0, 1, 0, 1));
    // This block covers x 4 to 8 and y 4 to 8, inside the picture, so only its name can be the
    // reason for refusing it.
    Add(root, "../escape", {4, 4}, engine::Color(0, 0, 1, 1));
    Add(root, "far", {14, 6}, engine::Color(0, 0, 1, 1));  // runs over the picture's edge
    // The name is usable and the block lies inside the picture; being inactive is the only thing
    // that keeps this image out.
    auto* off = Add(root, "hidden", {0, 4}, engine::Color(1, 1, 1, 1));
    off->sceneObject()->SetActive(false);
    auto* exporter = root->AddComponent<BuiltInSpriteExport>();
    exporter->mainCamera = engine::Handle<engine::Camera>(cam);
    Frame();

    // Two of the five images: one is refused for its name, one because 14 + 4 = 18 passes the
    // width of 16, and one is inactive.
    EXPECT_EQ(exporter->OnButton(), 2);
    struct Case {
        const char* file;
        Color32 colour;
    } cases[] = {{"red.png", {255, 0, 0, 255}}, {"green.png", {0, 255, 0, 255}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        engine::Texture2D* t = Read(c.file);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width(), 4);
        EXPECT_EQ(t->height(), 4);
        for (const Color32& p : t->GetPixels32()) EXPECT_EQ(p, c.colour);
    }
    EXPECT_EQ(log.Errors("no usable sprite name \"../escape\""), 1u);
    EXPECT_EQ(log.Errors("is outside the 16 x 8 picture"), 1u);
    EXPECT_EQ(Read("hidden.png"), nullptr);
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(dir.path()) / "Assets/Arts/UIData/Images/escape.png"));
    for (auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(dir.path()) / BuiltInSpriteExport::folder))
        EXPECT_EQ(e.path().extension(), ".png") << e.path();  // no temporaries left

    // An exporter with no camera set has to log one error and return 0.
    auto* lone = engine::SceneObject::Create("Lone")->AddComponent<BuiltInSpriteExport>();
    EXPECT_EQ(lone->OnButton(), 0);
    EXPECT_EQ(log.Errors("no camera"), 1u);
}

// A write that fails only when the file is closed (a full disk, a size
// limit) leaves neither a cut file in place nor its temporary.
TEST_F(SpriteExport, AFailedWriteLeavesNoFile) {
    auto* camGo = engine::SceneObject::Create("Camera");
    auto* cam = camGo->AddComponent<engine::Camera>();
    cam->targetTexture(engine::RenderTexture::Create(8, 8, 24));
    auto* root = engine::SceneObject::CreateUI("Canvas");
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->renderMode(engine::RenderMode::ScreenSpaceCamera);
    canvas->worldCamera(cam);
    Add(root, "red", {0, 0}, engine::Color(1, 0, 0, 1));
    auto* exporter = root->AddComponent<BuiltInSpriteExport>();
    exporter->mainCamera = engine::Handle<engine::Camera>(cam);
    Frame();

    // The file-size limit holds for the whole process, so the old value is kept to be put back
    // after the export.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    // Only the soft limit is lowered, since a process may raise that again up to its hard limit. A
    // PNG's signature and header chunk alone take 33 bytes, so 16 cannot hold one.
    small.rlim_cur = 16;  // shorter than any PNG
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the write fails
    // with an error instead, which is what the exporter has to handle.
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and the limit and signal are restored before any check, so that nothing
    // else in the test run writes under the small limit.
    const int written = exporter->OnButton();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldSignal);

    EXPECT_EQ(written, 0);
    EXPECT_EQ(log.Errors("cannot write"), 1u);
    const auto folder = std::filesystem::path(dir.path()) / BuiltInSpriteExport::folder;
    // is_empty throws when the folder does not exist, so this also needs the exporter to have
    // created it. Neither a cut PNG nor a temporary may be in it.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
