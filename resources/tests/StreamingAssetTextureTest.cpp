// The built-in image graphic: its file (and language variant), its quad
// through the software rasteriser, its native size and bad files.
#include "resources/assets/StreamingAssetTexture.h"

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "PackFixture.h"
#include "core/lang/LangFactory.h"
#include "core/lang/SystemLanguageConfig.h"
#include "engine/files/AppFolders.h"
#include "engine/files/BuiltinFiles.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/canvas/Canvas.h"
#include "resources/packs/ResourcesPath.h"
#include "resources/packs/StreamingAssetLoad.h"

namespace {

// The bytes of a literal, NULs inside included (not the one that ends it).
template <size_t N>
std::string Literal(const char (&s)[N]) {
    return std::string(s, N - 1);
}

using BF::StreamingAssetTexture;
using engine::Color32;

// 4 x 2 texels, each its own colour; row 0 is the bottom row.
const Color32 kTexels[8] = {{255, 0, 0, 255},     {0, 255, 0, 255},    {0, 0, 255, 255},
                            {255, 255, 0, 255},   {255, 0, 255, 255},  {0, 255, 255, 255},
                            {128, 128, 128, 255}, {255, 255, 255, 255}};

// Texel (x, y) takes kTexels[(y * w + x) % 8], so a 4 x 2 picture is the table itself, while a 5 x
// 3 one starts over after eight texels. `tint` is XORed into red alone: 0x0F turns the 255 of the
// first texel into 240, which is enough to tell two otherwise equal files apart by one channel.
std::string Png(int w, int h, uint8_t tint = 0) {
    engine::PixelImage img{w, h, std::vector<uint8_t>(size_t(w * h * 4))};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Color32 c = kTexels[(y * w + x) % 8];
            uint8_t* p = &img.rgba[size_t((y * w + x) * 4)];
            p[0] = uint8_t(c.r ^ tint), p[1] = c.g, p[2] = c.b, p[3] = 255;
        }
    std::string error;
    auto bytes = engine::EncodePng(img, error);
    return std::string(bytes.begin(), bytes.end());
}

// Every test writes its pictures with File, builds the scene with Make, steps a Frame and reads
// pixels back with At. The folders, the language and the render target are process-wide, so the
// constructor and destructor set them up and put them back around each test.
class SATTest : public enginetest::EngineTest {
protected:
    // `dir` is a member and so already exists when this body runs. The language is saved here
    // because a test may change the static.
    SATTest() {
        engine::AppFolders::SetRoot(dir.path());
        engine::BuiltinFiles::UseFolder(dir / "package");
        ResourcesPath::Reset();
        BF::StreamingAssetLoad::Release();
        savedLang = BF::SystemLanguageConfig::lang;
    }
    // The static language outlives the fixture; without this line the choice made by one test
    // would decide which files the next one loads.
    ~SATTest() override {
        BF::SystemLanguageConfig::lang = savedLang;
        engine::RenderTexture::active(nullptr);
        packtest::ResetResourceWorld();
    }
    // `name` is relative to package/assets, the same form that Make and AssetPath take, so one
    // string serves for writing a file and for showing it.
    void File(const std::string& name, const std::string& bytes) {
        packtest::WriteFile(dir / ("package/assets/" + name), bytes);
    }
    // A camera-space canvas over an 8 x 4 texture, and the graphic stretched over it.
    StreamingAssetTexture* Make(const std::string& path, bool language = false) {
        auto* camGo = engine::SceneObject::Create("Camera");
        cam = camGo->AddComponent<engine::Camera>();
        cam->clearFlags(engine::CameraClearFlags::SolidColor);
        // Clearing to alpha 0 makes an undrawn pixel differ from every texel, since all of those
        // have alpha 255.
        cam->backgroundColor(engine::Color(0, 0, 0, 0));
        // The target is twice the 4 x 2 picture each way, so a texel covers exactly 2 x 2 pixels.
        cam->targetTexture(engine::RenderTexture::Create(8, 4, 24));
        auto* root = engine::SceneObject::CreateUI("Canvas");
        auto* canvas = root->AddComponent<engine::Canvas>();
        canvas->renderMode(engine::RenderMode::ScreenSpaceCamera);
        canvas->worldCamera(cam);
        auto* go = engine::SceneObject::CreateUI("SAT");
        go->SetActive(false);
        go->transform()->SetParent(root->transform(), false);
        auto* sat = go->AddComponent<StreamingAssetTexture>();
        sat->assetPath = path;
        sat->isLanguage = language;
        // With native size off, the rectangle set below stays as it is instead of taking the
        // picture's size.
        sat->isNativeSize = false;
        auto* rt = sat->rectTransform();
        // Anchors on opposite corners and a zero sizeDelta make the rectangle equal to its
        // parent's.
        rt->anchorMin = engine::Vector2(0, 0);
        rt->anchorMax = engine::Vector2(1, 1);
        rt->sizeDelta = engine::Vector2(0, 0);
        go->SetActive(true);
        // Point filtering keeps neighbouring texels from blending, which the exact colour
        // comparisons need. The texture is null when the file could not be loaded.
        if (auto* t = sat->cacheTexture.get()) t->filterMode(engine::FilterMode::Point);
        return sat;
    }
    // Needs Make first, as `cam` is null until then. The 8 is the width of the target Make
    // creates, and both must change together; y counts from the bottom, as in kTexels.
    Color32 At(int x, int y) const {
        const auto& s = cam->targetTexture()->surface();
        const uint8_t* p = &s.color[(size_t(y) * 8 + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    packtest::TempDir dir;
    testsupport::LogCapture log;
    engine::Camera* cam = nullptr;
    engine::SystemLanguage savedLang{};
};

TEST_F(SATTest, TexelsFillTheRectAndAHalfUvRectShowsHalf) {
    File("ui/pic.png", Png(4, 2));
    StreamingAssetTexture* sat = Make("ui/pic.png");
    ASSERT_NE(sat->cacheTexture.get(), nullptr);
    EXPECT_EQ(sat->mainTexture(), sat->cacheTexture.get());
    Frame();
    // Pixel (5, 3) falls on column 2 of row 1, which is kTexels[6], the grey one.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(At(x, y), kTexels[(y / 2) * 4 + x / 2]) << x << "," << y;

    sat->uvRect(engine::Rect(0, 0, 0.5f, 1));  // the left half, stretched
    Frame();
    // Only columns 0 and 1 remain, each four pixels wide: pixel (5, 3) now shows column 1 of row
    // 1, kTexels[5].
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(At(x, y), kTexels[(y / 2) * 4 + x / 4]) << x << "," << y;
}

TEST_F(SATTest, LanguageFilesAndTheirFallback) {
    File("ui_0.png", Png(4, 2));
    File("ui_1.png", Png(4, 2, 0x0F));
    const int second = 1;
    // The language's place in Alls is the number put into the file name, so entry 1 turns ui_0.png
    // into ui_1.png.
    BF::SystemLanguageConfig::lang = BF::LangFactory::Alls.at(second);
    StreamingAssetTexture* sat = Make("ui_0.png", true);
    Frame();
    EXPECT_EQ(At(0, 0).r, 255 ^ 0x0F);  // ui_1.png

    std::filesystem::remove(dir / "package/assets/ui_1.png");
    BF::StreamingAssetLoad::Release();
    // No ui_5.png was ever written: the 5 gives way to 1, that file has just been removed, and
    // index 0 is tried next. Red 255 instead of 240 proves which picture came.
    sat->AssetPath("ui_5.png");  // the language's file is missing: the first language's
    Frame();
    EXPECT_EQ(At(0, 0).r, 255);

    // The whole index is replaced, also from two digits on.
    struct Case {
        std::string path;
        int index;
        std::string file, fallback;
    } cases[] = {
        {"ui_0.png", 1, "ui_1.png", "ui_0.png"},
        {"ui_12.png", 10, "ui_10.png", "ui_0.png"},
        {"a_b/ui_3.jpg", 12, "a_b/ui_12.jpg", "a_b/ui_0.jpg"},
        {"ui.png", 1, "", ""},
        {"ui_x", 1, "", ""},
        {"u.i_0", 1, "", ""},
    };
    // The last three paths have no index between an underscore and the extension: one lacks the
    // underscore, one the dot, and one has its underscore after the dot. They give an empty name
    // and an empty fallback.
    for (const auto& c : cases) {
        std::string fallback;
        EXPECT_EQ(StreamingAssetTexture::LanguageFile(c.path, c.index, &fallback), c.file) << c.path;
        EXPECT_EQ(fallback, c.fallback) << c.path;
    }
}

TEST_F(SATTest, NativeSizeRoundsHalvesToEvenAndBadFilesShowNothing) {
    File("odd.png", Png(5, 3));
    StreamingAssetTexture* sat = Make("odd.png");
    sat->uvRect(engine::Rect(0, 0, 0.5f, 0.5f));  // 2.5 x 1.5
    sat->SetNativeSize();
    // 2.5 and 1.5 both go to 2. Rounding halves up would give a width of 3, and cutting them off a
    // height of 1, so the pair rules out both.
    EXPECT_EQ(sat->rectTransform()->sizeDelta(), engine::Vector2(2, 2));
    // Make set the anchors to opposite corners; they must coincide for sizeDelta to be the size
    // itself.
    EXPECT_EQ(sat->rectTransform()->anchorMax(), sat->rectTransform()->anchorMin());

    std::string png = Png(4, 2);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut.png", png.substr(0, png.size() / 2)},
        {"noise.jpg", Literal("\xFF\xD8\xFF\xE0 not a jpeg at all")},
        {"huge.png",
         png.substr(0, 16) + Literal("\0\0\0\x0DIHDR\x00\x01\x00\x00\x00\x01\x00\x00\x08\x06\0\0\0") +
             std::string(4, '\0')},  // 65536 x 65536, its CRC left 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the one error expected below belongs to this file.
        log.Clear();
        File(c.name, c.bytes);
        sat->AssetPath(c.name);
        EXPECT_EQ(sat->cacheTexture.get(), nullptr);
        // Without a loaded texture the graphic still answers with the white one, so callers get no
        // null here.
        EXPECT_EQ(sat->mainTexture(), engine::Texture2D::whiteTexture());
        EXPECT_EQ(log.Errors("is no readable PNG or JPEG image"), 1u);
        Frame();
        EXPECT_EQ(At(3, 2).a, 0);  // an empty mesh draws nothing
    }
    sat->AssetPath("missing.png");
    EXPECT_EQ(sat->cacheTexture.get(), nullptr);
}

}  // namespace
