// Pictures: PNG and JPEG decoding into textures, bottom row first, the
// size guard for outside bytes, readable and unreadable textures, sprites.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

#include <jpeglib.h>

#include "EngineFixture.h"
#include "engine/bundles/BundleFormat.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"

namespace {

using engine::Color32;
using engine::PixelImage;
using engine::Texture2D;

// 3 x 2: bottom row red, green, blue; top row white, black, half-clear grey.
PixelImage Sample() {
    PixelImage image{3, 2, {}};
    const uint8_t px[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 128};
    image.rgba.assign(px, px + sizeof px);
    return image;
}

uint32_t BigEndian(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }

// Sets the PNG's width and height and its header chunk's CRC.
std::vector<uint8_t> Resized(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
    uint32_t w = BigEndian(width), h = BigEndian(height);
    std::memcpy(&png[16], &w, 4);
    std::memcpy(&png[20], &h, 4);
    uint32_t crc = BigEndian(engine::bundle::Crc32(std::span(png).subspan(12, 17)));
    std::memcpy(&png[29], &crc, 4);
    return png;
}

// A progressive JPEG of a grey w x h picture whose last scan is repeated `extra` times.
std::vector<uint8_t> ProgressiveJpeg(int w, int h, int extra) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(w) * 3, 128);
    while (info.next_scanline < info.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    // The last scan runs from its start-of-scan marker to the end-of-image marker.
    size_t sos = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) sos = i;
    std::vector<uint8_t> scan(bytes.begin() + ptrdiff_t(sos), bytes.end() - 2);
    for (int i = 0; i < extra; ++i) bytes.insert(bytes.end() - 2, scan.begin(), scan.end());
    return bytes;
}

using Images = enginetest::EngineTest;

TEST_F(Images, PngAndJpegDecodeIntoTexturesBottomRowFirst) {
    std::string error;
    std::vector<uint8_t> png = engine::EncodePng(Sample(), error);
    ASSERT_FALSE(png.empty()) << error;
    EXPECT_EQ(engine::SniffImage(png), engine::ImageFormat::Png);

    Texture2D* t = Texture2D::Create(1, 1);
    ASSERT_TRUE(t->LoadImage(png));
    EXPECT_EQ(t->width(), 3);
    EXPECT_EQ(t->height(), 2);
    EXPECT_EQ(t->GetPixel32(0, 0), Color32(255, 0, 0, 255));
    EXPECT_EQ(t->GetPixel32(2, 1), Color32(128, 128, 128, 128));
    EXPECT_EQ(t->EncodeToPNG(), png);

    // JPEG keeps colours approximately and drops alpha.
    PixelImage flat{16, 16, std::vector<uint8_t>(16 * 16 * 4)};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = &flat.rgba[size_t(y * 16 + x) * 4];
            p[0] = y < 8 ? 240 : 10, p[1] = 40, p[2] = 40, p[3] = 255;
        }
    std::vector<uint8_t> jpg = engine::EncodeJpeg(flat, 95, error);
    ASSERT_FALSE(jpg.empty()) << error;
    EXPECT_EQ(engine::SniffImage(jpg), engine::ImageFormat::Jpeg);
    ASSERT_TRUE(t->LoadImage(jpg));
    EXPECT_EQ(t->width(), 16);
    EXPECT_NEAR(t->GetPixel32(3, 2).r, 240, 12);   // bottom half is the bright one
    EXPECT_NEAR(t->GetPixel32(3, 13).r, 10, 12);
    EXPECT_EQ(t->GetPixel32(3, 13).a, 255);
}

// Encoding keeps every pixel exactly, whichever way the picture is coded:
// empty, white and flat frames, runs over band and row ends, rows wider than the
// coder's window, a single pixel or column, and noise that the run coder gives
// up on (all of it, or only its last rows). Pictures of runs come out small,
// coded for speed (the stream's level bits say fastest).
TEST_F(Images, PngEncodingKeepsEveryPixelOfFlatAndNoisyPictures) {
    uint32_t seed = 7;
    const auto noise = [&seed] { return uint8_t((seed = seed * 1664525u + 1013904223u) >> 24); };
    struct Case {
        const char* what;
        int32_t width, height;
        std::function<Color32(int32_t x, int32_t y)> pixel;
        bool runs;  // shrinks to a small share of its bytes
    };
    const Case cases[] = {
        {"empty frame", 640, 360, [](int32_t, int32_t) { return Color32(0, 0, 0, 0); }, true},
        {"opaque white", 300, 200, [](int32_t, int32_t) { return Color32(255, 255, 255, 255); }, true},
        {"half-clear disc over nothing", 640, 360,
         [](int32_t x, int32_t y) {
             const int32_t dx = x - 320, dy = y - 180, r = dx * dx + dy * dy;
             if (r > 150 * 150) return Color32(0, 0, 0, 0);
             return Color32(uint8_t(x * 255 / 640), 100, 40, r < 60 * 60 ? 255 : 127);
         },
         true},
        {"bands of one colour each", 300, 131,
         [](int32_t, int32_t y) { return Color32(uint8_t(y / 7 * 9), 3, uint8_t(y % 2), 255); }, true},
        {"rows wider than the window", 9000, 3,
         [](int32_t x, int32_t) { return Color32(uint8_t(x / 500), 0, 0, 255); }, true},
        {"one pixel", 1, 1, [](int32_t, int32_t) { return Color32(1, 2, 3, 4); }, false},
        {"one column", 1, 300, [](int32_t, int32_t y) { return Color32(uint8_t(y), uint8_t(y / 3), 9, 200); },
         false},
        {"noise", 200, 100, [&](int32_t, int32_t) { return Color32(noise(), noise(), noise(), noise()); },
         false},
        {"noise in the last rows", 256, 200,
         [&](int32_t, int32_t y) {
             return y > 0 ? Color32(0, 0, 0, 0) : Color32(noise(), noise(), noise(), noise());
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PixelImage image{c.width, c.height, std::vector<uint8_t>(size_t(c.width) * size_t(c.height) * 4)};
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                const Color32 p = c.pixel(x, y);
                uint8_t* to = &image.rgba[(size_t(y) * size_t(c.width) + size_t(x)) * 4];
                to[0] = p.r, to[1] = p.g, to[2] = p.b, to[3] = p.a;
            }
        std::string error;
        const std::vector<uint8_t> png = engine::EncodePng(image, error);
        ASSERT_FALSE(png.empty()) << error;
        PixelImage back;
        ASSERT_TRUE(engine::DecodeImage(png, back, error)) << error;
        EXPECT_EQ(back.width, c.width);
        EXPECT_EQ(back.height, c.height);
        EXPECT_TRUE(back.rgba == image.rgba);
        if (c.runs) {
            EXPECT_LT(png.size(), image.rgba.size() / 16 + 2048);
            ASSERT_GT(png.size(), 43u);
            // The stream's header follows the signature, the header chunk and
            // the data chunk's length and type.
            EXPECT_EQ(png[42] >> 6, 0) << "the stream's level bits";
        }
    }
}

TEST_F(Images, BytesThatAreNoImageOrClaimTooMuchAreRefusedAndTheTextureKept) {
    std::string error;
    // Repeated scans are refused; a real progressive file decodes.
    engine::PixelImage progressive;
    ASSERT_TRUE(engine::DecodeImage(ProgressiveJpeg(16, 16, 20), progressive, error)) << error;
    EXPECT_EQ(progressive.width, 16);
    std::vector<uint8_t> png = engine::EncodePng(Sample(), error);
    // A header claiming 16000 x 16000 pixels over a few bytes of data.
    std::vector<uint8_t> huge = Resized(png, 16000, 16000);
    std::vector<uint8_t> tooWide = Resized(png, uint32_t(engine::kMaxImageSide + 1), 2);
    std::vector<uint8_t> jpegHead = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    const Case cases[] = {
        {"no image", {1, 2, 3, 4}, "neither PNG nor JPEG"},
        {"cut-short PNG", {png.begin(), png.begin() + 30}, "PNG"},
        {"more pixels than bytes", huge, "more than its"},
        {"a side above the limit", tooWide, "on a side"},
        {"cut-short JPEG", jpegHead, "JPEG"},
        {"a JPEG of endless scans", ProgressiveJpeg(16, 16, 200), "scans"},
    };
    Texture2D* t = Texture2D::Create(2, 2);
    t->SetPixel(1, 1, Color32(1, 2, 3, 4));
    for (const Case& c : cases) {
        engine::PixelImage out;
        EXPECT_FALSE(engine::DecodeImage(c.bytes, out, error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        reports.clear();
        EXPECT_FALSE(t->LoadImage(c.bytes)) << c.what;
        EXPECT_EQ(Errors("LoadImage"), 1u) << c.what;
        EXPECT_EQ(t->width(), 2) << c.what;
        EXPECT_EQ(t->GetPixel32(1, 1), Color32(1, 2, 3, 4)) << c.what;
    }
}

TEST_F(Images, TheWhiteTextureIsOneObjectMadeAgainOnceDestroyed) {
    Texture2D* white = Texture2D::whiteTexture();
    EXPECT_EQ(white, Texture2D::whiteTexture());
    EXPECT_EQ(white->width(), 4);
    EXPECT_EQ(white->GetPixel32(3, 3), Color32(255, 255, 255, 255));
    EXPECT_EQ(Texture2D::blackTexture()->GetPixel32(0, 0), Color32(0, 0, 0, 255));
    engine::Handle<Texture2D> old = white;
    engine::Object::DestroyImmediate(white);
    EXPECT_FALSE(old);
    EXPECT_NE(Texture2D::whiteTexture(), nullptr);
}

TEST_F(Images, AnUnreadableTextureKeepsItsSizeAndRefusesReads) {
    std::string error;
    Texture2D* t = Texture2D::Create(1, 1);
    ASSERT_TRUE(t->LoadImage(engine::EncodePng(Sample(), error), /*markNonReadable*/ true));
    EXPECT_FALSE(t->isReadable());
    EXPECT_EQ(t->width(), 3);
    EXPECT_EQ(t->GetPixel32(0, 0), Color32());
    EXPECT_TRUE(t->EncodeToPNG().empty());
    EXPECT_EQ(Errors("is not readable"), 2u);
}

TEST_F(Images, SpritesCoverARectangleOfTheirTexture) {
    Texture2D* t = Texture2D::Create(64, 32);
    engine::Sprite* s = engine::Sprite::Create(t, {0, 0, 64, 32}, {0.5f, 0.5f}, 32);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->texture(), t);
    EXPECT_EQ(s->pivot(), engine::Vector2(32, 16));
    EXPECT_EQ(s->bounds().size(), engine::Vector3(2, 1, 0));
    EXPECT_EQ(s->name(), t->name());
    // Rectangles outside the texture, NaN in any place, pivots and scales that are no numbers.
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    struct Bad {
        engine::Rect rect;
        engine::Vector2 pivot;
        float pixelsPerUnit;
    } bad[] = {
        {{1, 0, 64, 32}, {}, 100},   {{0, 0, 8, 8}, {}, 0},      {{nan, 0, 8, 8}, {}, 100},
        {{0, nan, 8, 8}, {}, 100},   {{0, 0, nan, 8}, {}, 100},  {{0, 0, 8, nan}, {}, 100},
        {{0, 0, 8, 8}, {nan, 0}, 100}, {{0, 0, 8, 8}, {0, inf}, 100}, {{0, 0, 8, 8}, {}, inf},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(engine::Sprite::Create(t, b.rect, b.pivot, b.pixelsPerUnit), nullptr)
            << b.rect.x << " " << b.rect.y << " " << b.rect.width << " " << b.rect.height << " " << b.pixelsPerUnit;
    engine::Handle<Texture2D> gone = t;
    engine::Object::DestroyImmediate(t);
    EXPECT_EQ(s->texture(), nullptr);
    EXPECT_EQ(engine::Sprite::Create(gone.get(), {0, 0, 1, 1}), nullptr);
    EXPECT_EQ(Errors("Sprite.Create"), std::size(bad) + 1);
}

}  // namespace
