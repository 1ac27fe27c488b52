/*
 * Runs the texture, sprite, shader and camera helpers against real engine objects and checks
 * pixels, files, logged errors and leftovers. Known pixels are written straight into a render
 * texture, pass through a helper, and are read back from a texture or a decoded PNG. The fixture
 * keeps another render target active around the calls, so a helper that fails to restore it is
 * noticed. Textures have a CPU side and a drawn side, and several tests depend on which of the two
 * a helper fills.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/geometry/UtilityGeometry.h"
#include "core/geometry/xRect.h"
#include "core/util/GraphicTextureInfo.h"
#include "core/util/UtilityTexture.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"

namespace {

namespace fs = std::filesystem;
using engine::Color32;
using engine::RenderTexture;
using engine::Texture2D;
using testsupport::LogCapture;

// Red follows the column, green the row, and alpha falls with the column, so flipped or swapped
// pixels do not go unnoticed. The casts wrap past 255, so x must stay below 5 and y below 3, as
// the sizes used here do.
Color32 Pattern(int x, int y) { return {uint8_t(x * 60), uint8_t(y * 100), 7, uint8_t(255 - x)}; }

// A render texture of w x h holding Pattern; the marker is pixel (0, 0).
RenderTexture* Patterned(int w, int h) {
    RenderTexture* rt = RenderTexture::Create(w, h, 0, engine::RenderTextureFormat::ARGB32, "patterned");
    std::vector<uint8_t>& c = rt->surface().color;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Color32 p = Pattern(x, y);
            // Four bytes per pixel, row 0 first. In a texture 4 wide, pixel (2, 1) starts at (1 *
            // 4 + 2) * 4 = 24.
            uint8_t* d = &c[(size_t(y) * w + x) * 4];
            d[0] = p.r, d[1] = p.g, d[2] = p.b, d[3] = p.a;
        }
    return rt;
}

Texture2D* Decode(const std::vector<uint8_t>& png) {
    // The 1 x 1 size is a placeholder that LoadImage replaces with the size of the image. The
    // caller gets the texture and may destroy it.
    Texture2D* t = Texture2D::Create(1, 1);
    EXPECT_TRUE(t->LoadImage(png));
    return t;
}

std::vector<uint8_t> ReadFile(const fs::path& p) {
    // Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that
    // cannot be opened gives an empty vector.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class UtilityTexture : public enginetest::EngineTest {
protected:
    UtilityTexture() {
        // The process id keeps parallel runs apart, and the removal clears what an earlier process
        // with the same id may have left.
        folder = fs::temp_directory_path() / ("rcore-tex-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        other = RenderTexture::Create(2, 2);
        RenderTexture::active(other);
    }
    ~UtilityTexture() override {
        RenderTexture::active(nullptr);
        std::error_code ec;
        // The overload with an error code reports failure without throwing, since an exception
        // leaving a destructor would end the program.
        fs::remove_all(folder, ec);
    }
    // Runs `fn` with object ids counted from a free range; returns how many
    // objects it made, after checking that none of them is still alive.
    template <class Fn>
    static int Made(Fn&& fn, const std::string& what) {
        constexpr int32_t base = 0x6000000;
        engine::testing::SetNextInstanceId(base);
        fn();
        // The probe takes the next free id, so its distance from `base` is the number of objects
        // `fn` created: an id of base + 2 means two.
        Texture2D* probe = Texture2D::Create(1, 1);
        const int made = probe->GetInstanceID() - base;
        engine::Object::DestroyImmediate(probe);
        // The ids below the probe belong to the objects `fn` made; finding one means that a
        // temporary copy was not destroyed.
        for (int i = 0; i < made; ++i)
            EXPECT_EQ(engine::Object::FindByInstanceID(base + i), nullptr) << what << ": copy " << i << " kept";
        engine::testing::SetNextInstanceId(1);  // back below the range
        return made;
    }
    // Lives as long as the fixture, so counts add up over a whole test unless log.Clear() is
    // called.
    LogCapture log;
    fs::path folder;
    RenderTexture* other;  // the target active around each call
};

TEST_F(UtilityTexture, ReadBackLandsOnTheCpuSideAndTheTargetComesBack) {
    RenderTexture* rt = Patterned(4, 2);
    // The render texture has to be read through the active target, so the helper must put `other`
    // back afterwards.
    Texture2D* tex = Utility::ToTexture2D(rt);
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(RenderTexture::active(), other);
    EXPECT_EQ(tex->width(), 4);
    EXPECT_EQ(tex->height(), 2);
    EXPECT_EQ(tex->format(), engine::TextureFormat::ARGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(tex->GetPixel32(x, y), Pattern(x, y)) << x << "," << y;
    // Not applied: the drawn copy is still the new texture's clear pixels.
    EXPECT_EQ(tex->drawPixels()[3], 0);

    std::vector<uint8_t> png;
    // The one object is the read-back copy, which must be gone again when the bytes are returned.
    EXPECT_EQ(Made([&] { png = Utility::EncodeToPNG(rt); }, "EncodeToPNG"), 1);
    EXPECT_EQ(RenderTexture::active(), other);
    Texture2D* back = Decode(png);
    ASSERT_EQ(back->width(), 4);
    ASSERT_EQ(back->height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(back->GetPixel32(x, y), Pattern(x, y)) << x << "," << y;
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(UtilityTexture, ScaledEncodingDestroysItsCopies) {
    RenderTexture* rt = Patterned(4, 2);
    // The read-back copy is always made first, and a second texture only when the scale is not 1
    // and gives a usable size. At 0.1 the 4 x 2 source shrinks to 0.4 x 0.2, cut to nothing, so
    // only the first copy exists and no bytes come out.
    struct Case {
        float scale;
        int w, h;    // 0: no bytes
        int copies;  // textures made along the way
    } cases[] = {{1, 4, 2, 1}, {0.5f, 2, 1, 2}, {2, 8, 4, 2}, {0.1f, 0, 0, 1}, {-1, 0, 0, 1},
                 {std::numeric_limits<float>::quiet_NaN(), 0, 0, 1}};
    for (auto& c : cases) {
        // Cleared per case, so that the single expected error belongs to this scale.
        log.Clear();
        std::vector<uint8_t> png;
        EXPECT_EQ(Made([&] { png = Utility::EncodeToPNG(rt, c.scale); }, std::to_string(c.scale)), c.copies) << c.scale;
        EXPECT_EQ(RenderTexture::active(), other) << c.scale;
        if (c.w == 0) {
            EXPECT_TRUE(png.empty()) << c.scale;
            EXPECT_EQ(log.Errors("Texture2DScale"), 1u) << c.scale;
            continue;
        }
        Texture2D* back = Decode(png);
        EXPECT_EQ(back->width(), c.w) << c.scale;
        EXPECT_EQ(back->height(), c.h) << c.scale;
        engine::Object::DestroyImmediate(back);
    }
}

TEST_F(UtilityTexture, NoRenderTextureGivesNoneAndKeepsTheTarget) {
    RenderTexture* gone = RenderTexture::Create(2, 2);
    engine::Object::DestroyImmediate(gone);
    // A destroyed texture has to behave like a null one although its pointer is not null. The cast
    // gives both list elements the same type, which the list needs. Three calls for each of the
    // two make the six logged exceptions below.
    for (RenderTexture* rt : {static_cast<RenderTexture*>(nullptr), gone}) {
        EXPECT_TRUE(Utility::EncodeToPNG(rt).empty());
        EXPECT_TRUE(Utility::EncodeToPNG(rt, 0.5f).empty());
        EXPECT_EQ(Utility::ToTexture2D(rt), nullptr);
        EXPECT_EQ(RenderTexture::active(), other);
    }
    EXPECT_EQ(log.Count(engine::LogType::Exception), 6u);
}

TEST_F(UtilityTexture, ScaleSamplesTheSourceBilinearly) {
    Texture2D* src = Texture2D::Create(5, 3, engine::TextureFormat::RGB24);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) src->SetPixel(x, y, Pattern(x, y));  // CPU side only
    // Sizes are cut, not rounded: 5 * 0.5 is 2.5 and becomes 2, 3 * 0.5 is 1.5 and becomes 1.
    Texture2D* half = Utility::Texture2DScale(src, 0.5f);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->width(), 2);
    EXPECT_EQ(half->height(), 1);
    EXPECT_EQ(half->format(), engine::TextureFormat::RGB24);
    // The sample position is the pixel index divided by the new size, without a half-pixel shift:
    // column 1 of 2 samples at 0.5, column 0 at 0.
    EXPECT_EQ(half->GetPixel32(1, 0), Color32(src->GetPixelBilinear(0.5f, 0)));
    EXPECT_EQ(half->GetPixel32(0, 0), Color32(src->GetPixelBilinear(0, 0)));
    EXPECT_EQ(half->GetPixel32(1, 0).a, 255) << "no alpha channel in RGB24";

    Texture2D* wide = Utility::Texture2DScale(src, 7, 4);
    ASSERT_NE(wide, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(wide->GetPixel32(x, y), Color32(src->GetPixelBilinear(x / 7.0f, y / 4.0f))) << x << "," << y;
    EXPECT_EQ(wide->drawPixels()[0], 0) << "filled on the CPU side only";

    struct Bad {
        int w, h;
    } bad[] = {{0, 1}, {1, 0}, {-3, 2}, {16385, 1}, {1, INT32_MAX}};
    // A refused size returns null and logs one error. With the infinite scale, the null source and
    // the unreadable source, the five sizes here make the eight counted at the end.
    for (auto b : bad) EXPECT_EQ(Utility::Texture2DScale(src, b.w, b.h), nullptr) << b.w << "x" << b.h;
    EXPECT_EQ(Utility::Texture2DScale(src, std::numeric_limits<float>::infinity()), nullptr);
    EXPECT_EQ(Utility::Texture2DScale(nullptr, 2, 2), nullptr);
    src->Apply(false, true);  // no longer readable
    EXPECT_EQ(Utility::Texture2DScale(src, 2, 2), nullptr);
    EXPECT_EQ(log.Errors("Texture2DScale"), 8u);
}

TEST_F(UtilityTexture, FilesAreWrittenWholeOrNotAtAll) {
    RenderTexture* rt = Patterned(3, 2);
    const fs::path file = folder / "a" / "b" / "shot.png";
    // The folders a and b do not exist yet, so saving has to create them.
    ASSERT_TRUE(Utility::SaveToFile(rt, file.string()));
    Texture2D* back = Decode(ReadFile(file));
    EXPECT_EQ(back->GetPixel32(2, 1), Pattern(2, 1));
    // Nothing but the file is left in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

    const std::vector<uint8_t> before = ReadFile(file);
    RenderTexture* gone = RenderTexture::Create(2, 2);
    engine::Object::DestroyImmediate(gone);
    Texture2D* locked = Texture2D::Create(2, 2);
    locked->Apply(false, true);
    // The three saves run while this array is initialised, in the order written, before the loop
    // looks at any result. The cast on the null pointer picks the Texture2D overload.
    struct Failing {
        const char* what;
        bool ok;
    } failing[] = {
        {"dead render texture", Utility::SaveToFile(gone, file.string())},
        {"unreadable texture", Utility::SaveToFile(locked, file.string())},
        {"no texture", Utility::SaveToFile(static_cast<Texture2D*>(nullptr), file.string())},
    };
    for (auto& f : failing) EXPECT_FALSE(f.ok) << f.what;
    // The bytes are obtained before the target file is touched, so a failed save leaves the
    // earlier picture in place.
    EXPECT_EQ(ReadFile(file), before) << "the earlier file is kept";
    EXPECT_EQ(log.Errors("SaveToFile: no PNG bytes"), 3u);

    // A path that is a folder cannot be written.
    log.Clear();
    EXPECT_FALSE(Utility::SaveToFile(rt, file.parent_path().string()));
    EXPECT_GE(log.Errors("Writer Error"), 1u);

    Texture2D* t2d = Texture2D::Create(2, 1);
    // There is no Apply after this, so the saved PNG must come from the CPU side. The save also
    // replaces the file already there.
    t2d->SetPixel(1, 0, Color32(9, 8, 7, 6));
    ASSERT_TRUE(Utility::SaveToFile(t2d, file.string()));
    EXPECT_EQ(Decode(ReadFile(file))->GetPixel32(1, 0), Color32(9, 8, 7, 6));
}

TEST_F(UtilityTexture, NamesPlaceholderAndShaderVariants) {
    RenderTexture* rt = RenderTexture::Create(16, 8, 0, engine::RenderTextureFormat::Default);
    Utility::SetDebugName(rt, "cam");
    EXPECT_EQ(rt->name(), "cam [16,8] Default");
    Utility::SaveToPng();

    engine::Sprite* empty = Utility::GetEmptySprite();
    ASSERT_NE(empty, nullptr);
    // The sprite is created once and shared, so callers must not change or destroy it.
    EXPECT_EQ(Utility::GetEmptySprite(), empty);
    EXPECT_EQ(empty->rect(), engine::Rect(0, 0, 8, 8));
    EXPECT_EQ(empty->normalizedPivot(), (engine::Vector2{0.5f, 0.5f}));
    ASSERT_EQ(empty->texture()->width(), 8);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(empty->texture()->GetPixel32(i % 8, i / 8), Color32(1, 1, 1, 0));
    EXPECT_EQ(empty->texture()->drawPixels()[0], 1) << "applied";

    // Variants outside the built-in set come from the shader table's slot.
    engine::Shader* grey = engine::Shader::FromSource("Shader \"Unlit/Texture_Grey\" { Program \"grey\" }", "grey");
    // The lambda refers to the local `grey`, so the finder is cleared at the end of the test.
    Utility::shaderFinder = [&](std::string_view name) { return name == "Unlit/Texture_Grey" ? grey : nullptr; };
    engine::Shader* plain = engine::Shader::Find("Unlit/Texture");
    engine::Shader* sprites = engine::Shader::Find("Sprites/Default");
    engine::Material* a = engine::Material::Create(plain);
    engine::Material* b = engine::Material::Create(sprites);  // has no variant
    engine::Material* c = engine::Material::Create(grey);     // already one
    engine::Material* gone = engine::Material::Create(plain);
    engine::Object::DestroyImmediate(gone);
    // The destroyed material and the null must be skipped without disturbing the others.
    std::vector<engine::Material*> mats{a, b, c, gone, nullptr};

    // A variant is looked up as the current shader name plus the suffix. Nothing is found for
    // "_Missing", so the material keeps its shader.
    Utility::RelpaceShader(mats, "_Missing");
    EXPECT_EQ(a->shader(), plain);
    Utility::RelpaceShader(mats, "_Grey");
    EXPECT_EQ(a->shader(), grey);
    EXPECT_EQ(b->shader(), sprites);
    EXPECT_EQ(c->shader(), grey);
    // Restoring removes the suffix from the shader name and looks up the rest; it does not
    // remember earlier shaders. That is why `c`, which began with the grey shader, ends with the
    // plain one.
    Utility::RestoreShader(mats, "_Grey");
    EXPECT_EQ(a->shader(), plain);
    EXPECT_EQ(b->shader(), sprites);
    EXPECT_EQ(c->shader(), plain);
    Utility::shaderFinder = nullptr;
}

// A UI graphic as the inspector sees it.
struct FakeGraphic : engine::Behaviour, engine::IGraphicTexture {
    engine::Handle<engine::Texture> main;
    // Decides whether `assigned` is taken into account; for a graphic that is not an image, the
    // sprite recorded earlier stays.
    bool image = false;
    engine::Handle<engine::Sprite> assigned;
    engine::Texture* mainTexture() const override { return main.get(); }
    bool isImage() const override { return image; }
    engine::Sprite* assignedSprite() const override { return assigned.get(); }
};

TEST_F(UtilityTexture, GraphicTextureInfoFollowsTheShownTexture) {
    Texture2D* tex = Texture2D::Create(32, 16, engine::TextureFormat::RGB24, "atlas");
    engine::Sprite* sprite = engine::Sprite::Create(tex, {0, 0, 8, 8});

    // A sprite renderer's sprite and its texture.
    engine::SceneObject* a = engine::SceneObject::Create("a");
    a->AddComponent<engine::SpriteRenderer>()->sprite(sprite);
    auto* infoA = a->AddComponent<BF::GraphicTextureInfo>();
    // The fields are refreshed as frames run, so each change below needs a Frame() before it can
    // be checked.
    Frame();
    EXPECT_EQ(infoA->texture.get(), tex);
    EXPECT_EQ(infoA->sprite.get(), sprite);
    EXPECT_EQ(infoA->spriteInstance, sprite->GetInstanceID());
    EXPECT_EQ(infoA->assetName, "atlas");
    EXPECT_EQ(infoA->textureType, "Texture2D");
    EXPECT_EQ(infoA->width, 32);
    EXPECT_EQ(infoA->height, 16);
    EXPECT_EQ(infoA->format, engine::TextureFormat::RGB24);
    EXPECT_EQ(infoA->graphicsFormat, engine::GraphicsFormat::R8G8B8A8_UNorm);

    // A graphic wins over a sprite renderer; a render texture keeps the last plain format.
    RenderTexture* rt = RenderTexture::Create(4, 4, 0, engine::RenderTextureFormat::RGB565, "view");
    auto* g = a->AddComponent<FakeGraphic>();
    g->main = rt;
    Frame();
    EXPECT_EQ(infoA->texture.get(), rt);
    EXPECT_EQ(infoA->textureType, "RenderTexture");
    EXPECT_EQ(infoA->graphicsFormat, engine::GraphicsFormat::R5G6B5_UNormPack16);
    EXPECT_EQ(infoA->format, engine::TextureFormat::RGB24);
    EXPECT_EQ(infoA->sprite.get(), sprite) << "not an image: the sprite is kept";

    // An image records its sprite, none when it has none.
    g->image = true;
    g->main = tex;
    Frame();
    // The image has no sprite yet, so the one left from the sprite renderer is cleared along with
    // its id, although the texture is the same as at the start.
    EXPECT_EQ(infoA->sprite.get(), nullptr);
    EXPECT_EQ(infoA->spriteInstance, 0);
    g->assigned = sprite;
    Frame();
    EXPECT_EQ(infoA->spriteInstance, sprite->GetInstanceID());

    // Nothing shown: every field keeps its value.
    engine::SceneObject* b = engine::SceneObject::Create("b");
    auto* infoB = b->AddComponent<BF::GraphicTextureInfo>();
    // A marker value: if an update with nothing to show wrote the width, 77 would be lost.
    infoB->width = 77;
    Frame();
    EXPECT_EQ(infoB->texture.get(), nullptr);
    EXPECT_EQ(infoB->width, 77);
}

// ---- the visible rectangle of a real orthographic camera ---------------------

TEST_F(UtilityTexture, CameraRectFollowsSizeAspectAndPosition) {
    RenderTexture* target = RenderTexture::Create(200, 100);
    engine::SceneObject* go = engine::SceneObject::Create("cam");
    go->transform()->position({10, 20, -10});
    auto* cam = go->AddComponent<engine::Camera>();
    cam->orthographic(true);
    cam->orthographicSize(5);
    cam->targetTexture(target);
    // The orthographic size is half the height, and the width follows from the aspect. The 200 x
    // 100 target gives half extents of 10 and 5 around (10, 20), so x runs from 0 to 20 and y from
    // 15 to 25. Scale 2 doubles both extents about the same centre. The half-wide viewport is 100
    // x 100, so its half width is 5.
    struct Case {
        float scale;
        engine::Rect viewport;
        const char* rect;  // (xMin,yMin,xMax,yMax)
    } cases[] = {
        {1, {0, 0, 1, 1}, "(0,15,20,25)"},
        {2, {0, 0, 1, 1}, "(-10,10,30,30)"},
        {1, {0.5f, 0, 0.5f, 1}, "(5,15,15,25)"},  // half as wide
    };
    for (auto& c : cases) {
        cam->rect(c.viewport);
        BF::xRect r;
        Utility::UpdateCameraRect(cam, r, c.scale);
        EXPECT_EQ(r.ToString(), c.rect) << c.scale;
    }
    // Built from position and size but printed as corners, so (1, 2, 3, 4) reads (1,2,4,6).
    BF::xRect kept(1, 2, 3, 4);
    // A viewport without height has no usable aspect. Neither this call nor the one with a null
    // camera may touch the rectangle, and together they log a single error.
    cam->rect({0, 0, 1, 0});
    Utility::UpdateCameraRect(cam, kept, 1);
    Utility::UpdateCameraRect(nullptr, kept, 1);
    EXPECT_EQ(kept.ToString(), "(1,2,4,6)");
    EXPECT_EQ(log.Errors("UpdateCameraRect"), 1u);
}

}  // namespace
