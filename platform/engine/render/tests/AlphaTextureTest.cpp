// Alpha8 textures: one byte a pixel in one buffer that both copies share
// after an Apply, reads that answer white with that alpha, and draws that
// give the pixels the same texels stored as RGBA8 give.
#include <cmath>
#include <cstring>
#include <vector>

#include "EngineFixture.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/TexelSampling.h"
#include "engine/render/Texture.h"
#include "engine/system/Screen.h"

namespace {

using namespace engine;

// Raster, the active render texture and the screen are global state, so the fixture resets the
// raster before each test and all three after it. The tests build the same picture in both formats
// and demand exact equality, with no tolerance.
class AlphaTextures : public enginetest::EngineTest {
protected:
    AlphaTextures() { Raster::Reset(); }
    // This body runs before the base fixture's destructor, so the active target is let go while
    // the base is still whole.
    ~AlphaTextures() override {
        RenderTexture::active(nullptr);
        Raster::Reset();
        Screen::Reset();
    }
    // An Alpha8 texture and an RGBA32 one holding the same texels (white, the byte as alpha).
    struct Pair {
        Texture2D* alpha;
        Texture2D* rgba;
    };
    // `values` holds w * h bytes, row by row. Both textures end up applied, so drawing and CPU
    // reads see the same texels: a byte of 140 is stored as is in one and as (255, 255, 255, 140)
    // in the other.
    static Pair Make(int32_t w, int32_t h, const std::vector<uint8_t>& values) {
        Pair p{Texture2D::Create(w, h, TextureFormat::Alpha8), Texture2D::Create(w, h)};
        std::vector<Color32> px;
        for (uint8_t v : values) px.emplace_back(255, 255, 255, v);
        EXPECT_TRUE(p.alpha->SetPixelsAlpha8(values, true));
        p.rgba->SetPixels32(px);
        p.rgba->Apply();
        return p;
    }
    // The same seed gives the same bytes on every run, so a test can call this again for the
    // expected values instead of keeping them. The unsigned arithmetic wraps, which the generator
    // relies on.
    static std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
        std::vector<uint8_t> v(n);
        for (uint8_t& b : v) {
            seed = seed * 1664525u + 1013904223u;
            // Runs of clear and opaque texels as glyphs have, and values between.
            const uint8_t r = uint8_t(seed >> 24);
            // Of the 256 values of r, the 80 below 80 become clear and the 55 above 200 become
            // opaque; 80 to 200 stay as they are.
            b = r < 80 ? 0 : (r > 200 ? 255 : r);
        }
        return v;
    }
};

// Follows pixelBytes through a texture's life as the sign of which buffers exist: kN while both
// sides share one, 2 * kN while a write waits for Apply, and more while four-byte copies are held.
// The steps build on each other, so their order matters.
TEST_F(AlphaTextures, KeepOneBytePerPixelAndTakeASecondBufferOnlyForWritesNotYetApplied) {
    constexpr int32_t kW = 64, kH = 32;
    constexpr size_t kN = size_t(kW) * kH;
    Texture2D* t = Texture2D::Create(kW, kH, TextureFormat::Alpha8);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->pixelBytes(), kN);
    ASSERT_NE(t->drawAlpha(), nullptr);
    EXPECT_EQ(Texture2D::Create(kW, kH)->drawAlpha(), nullptr);

    // Blocks written with apply go where drawing reads them: still one buffer.
    const uint8_t block[] = {10, 20, 30, 40, 50, 60};
    // The block is read row by row: 10, 20, 30 land at x = 5 to 7 of row 7 and 40, 50, 60 in row
    // 8. So (6, 8) holds 50 and (7, 8) holds 60.
    ASSERT_TRUE(t->SetPixelsAlpha8(5, 7, 3, 2, block, true));
    EXPECT_EQ(t->pixelBytes(), kN);
    EXPECT_EQ(t->drawAlpha()[size_t(7) * kW + 5], 10);
    EXPECT_EQ(t->drawAlpha()[size_t(8) * kW + 7], 60);
    EXPECT_EQ(t->GetPixel32(6, 8), Color32(255, 255, 255, 50));
    t->Apply();
    EXPECT_EQ(t->pixelBytes(), kN);

    // A write that is not applied is not drawn: the CPU side takes its own buffer until Apply.
    t->SetPixel(0, 0, Color32(1, 2, 3, 99));
    EXPECT_EQ(t->pixelBytes(), 2 * kN);
    EXPECT_EQ(t->drawAlpha()[0], 0);
    EXPECT_EQ(t->GetPixel32(0, 0), Color32(255, 255, 255, 99));
    // A block applied now reaches the drawn copy; the earlier pixel still waits for Apply.
    ASSERT_TRUE(t->SetPixelsAlpha8(1, 0, 1, 1, std::vector<uint8_t>{77}, true));
    EXPECT_EQ(t->drawAlpha()[1], 77);
    EXPECT_EQ(t->drawAlpha()[0], 0);
    t->Apply();
    EXPECT_EQ(t->pixelBytes(), kN);
    EXPECT_EQ(t->drawAlpha()[0], 99);

    // Readers of four bytes a pixel get white with the alpha; their copies go when the pixels change.
    const uint8_t* drawn = t->drawPixels();
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn[0], 255);
    EXPECT_EQ(drawn[3], 99);
    // Byte 7 is the alpha of the second texel, the 77 written above.
    EXPECT_EQ(drawn[7], 77);
    EXPECT_EQ(t->rawData().size(), kN * 4);
    EXPECT_EQ(t->rawData()[3], 99);
    // One byte a pixel for the alpha, four for the copy made by drawPixels and four for the one
    // made by rawData: 1 + 4 + 4 = 9.
    EXPECT_EQ(t->pixelBytes(), 9 * kN);
    ASSERT_TRUE(t->SetPixelsAlpha8(0, 0, 1, 1, std::vector<uint8_t>{5}, true));
    EXPECT_EQ(t->pixelBytes(), kN);
    // Asking again builds a new copy from the current alpha, so the old pointer in `drawn` must
    // not be read after the write above.
    EXPECT_EQ(t->drawPixels()[3], 5);

    const std::vector<Color32> all = t->GetPixels32();
    ASSERT_EQ(all.size(), kN);
    EXPECT_EQ(all[size_t(7) * kW + 6], Color32(255, 255, 255, 20));
    // Element 5 is the last of the 3 x 2 block, pixel (7, 8).
    EXPECT_EQ(t->GetPixels32(5, 7, 3, 2)[5], Color32(255, 255, 255, 60));

    // PNG bytes decode to the same pixels.
    Texture2D* back = Texture2D::Create(1, 1);
    ASSERT_TRUE(back->LoadImage(t->EncodeToPNG()));
    EXPECT_EQ(back->GetPixels32(), all);

    // Dropping the CPU copy keeps the drawn one; a resize starts one clear buffer.
    Texture2D* u = Texture2D::Create(kW, kH, TextureFormat::Alpha8);
    // Without apply the bytes stay on the CPU side, hence two buffers until the Apply below, which
    // must carry them over before that side is dropped.
    ASSERT_TRUE(u->SetPixelsAlpha8(Noise(kN, 3), false));
    EXPECT_EQ(u->pixelBytes(), 2 * kN);
    u->Apply(false, true);
    EXPECT_EQ(u->pixelBytes(), kN);
    ASSERT_NE(u->drawAlpha(), nullptr);
    EXPECT_EQ(u->drawAlpha()[7], Noise(kN, 3)[7]);
    ASSERT_TRUE(t->Reinitialize(16, 8));
    EXPECT_EQ(t->pixelBytes(), 128u);
    uint32_t one = 0;
    EXPECT_TRUE(t->OneDrawnValue(one));
    EXPECT_EQ(one, texels::AlphaWord(0));

    // Blocks outside the texture or of the wrong count are refused, nothing changed.
    EXPECT_FALSE(t->SetPixelsAlpha8(15, 0, 2, 1, std::vector<uint8_t>{1, 2}, true));
    EXPECT_FALSE(t->SetPixelsAlpha8(0, 0, 2, 2, std::vector<uint8_t>{1, 2}, true));
    EXPECT_FALSE(t->SetPixelsAlpha8(-1, 0, 1, 1, std::vector<uint8_t>{1}, true));
    EXPECT_EQ(Errors("SetPixelsAlpha8"), 3u);
    EXPECT_TRUE(t->OneDrawnValue(one));
    EXPECT_EQ(t->GetPixels32(), std::vector<Color32>(128, Color32(255, 255, 255, 0)));
}

// The answer has to follow the content, not the fact of a write: zeros over zeros keep the texture
// uniform, a single 9 ends that, and filling all 64 texels with 200 makes it uniform again.
TEST_F(AlphaTextures, OneDrawnValueFollowsAppliedBlocks) {
    Texture2D* t = Texture2D::Create(8, 8, TextureFormat::Alpha8);
    uint32_t one = 0;
    ASSERT_TRUE(t->OneDrawnValue(one));
    ASSERT_TRUE(t->SetPixelsAlpha8(2, 2, 2, 1, std::vector<uint8_t>{0, 0}, true));
    EXPECT_TRUE(t->OneDrawnValue(one));
    ASSERT_TRUE(t->SetPixelsAlpha8(2, 2, 2, 1, std::vector<uint8_t>{0, 9}, true));
    EXPECT_FALSE(t->OneDrawnValue(one));
    ASSERT_TRUE(t->SetPixelsAlpha8(std::vector<uint8_t>(64, 200), true));
    ASSERT_TRUE(t->OneDrawnValue(one));
    EXPECT_EQ(one, texels::AlphaWord(200));
    uint8_t bytes[4];
    // Copying the word out byte by byte checks its layout in memory: red comes first and alpha
    // last, as in a four-byte texel.
    std::memcpy(bytes, &one, 4);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[3], 200);
}

// Compares three sampling paths at coordinates well below 0 and above 1, so that each wrap mode
// does real work. The sizes 13 and 7 are not powers of two, so wrapping cannot pass by masking
// bits.
TEST_F(AlphaTextures, SamplesEqualThoseOfTheSameTexelsInFourBytes) {
    const Pair p = Make(13, 7, Noise(13 * 7, 11));
    for (TextureWrapMode wrap : {TextureWrapMode::Repeat, TextureWrapMode::Clamp, TextureWrapMode::Mirror,
                                 TextureWrapMode::MirrorOnce})
        for (FilterMode filter : {FilterMode::Point, FilterMode::Bilinear}) {
            for (Texture2D* t : {p.alpha, p.rgba}) t->wrapMode(wrap), t->filterMode(filter);
            // This source has no four-byte pixels, only the alpha pointer set on the next line;
            // `r` is the reverse. Everything else in the two is equal.
            texels::Source a{nullptr, 13, 7, wrap, wrap, filter == FilterMode::Point};
            a.alpha = p.alpha->drawAlpha();
            const texels::Source r{p.rgba->drawPixels(), 13, 7, wrap, wrap, filter == FilterMode::Point};
            for (float u = -1.3f; u < 2.3f; u += 0.037f)
                for (float v = -1.1f; v < 2.1f; v += 0.041f) {
                    const Color ca = p.alpha->Sample(u, v), cr = p.rgba->Sample(u, v);
                    // The floats are compared bit by bit, so even a rounding difference fails. The
                    // assert ends the test at the first bad coordinate and prints it.
                    ASSERT_TRUE(std::memcmp(&ca, &cr, sizeof(Color)) == 0) << u << ", " << v;
                    ASSERT_EQ(texels::SamplePacked(a, u, v), texels::SamplePacked(r, u, v)) << u << ", " << v;
                    const Color ba = p.alpha->GetPixelBilinear(u, v), br = p.rgba->GetPixelBilinear(u, v);
                    ASSERT_TRUE(std::memcmp(&ba, &br, sizeof(Color)) == 0) << u << ", " << v;
                }
        }
    EXPECT_EQ(p.alpha->pixelBytes(), 13u * 7u) << "sampling made no 4-byte copy";
}

// Every way a draw reads texels: spans (texel for pixel, along rows,
// stepped in both directions, point), single pixels (grey, alpha clip,
// depth that passes part of a row), every wrap, solid textures.
TEST_F(AlphaTextures, DrawTheSamePixelsAsTheSameTexelsInFourBytes) {
    // The rectangle is in pixels of the 64 x 48 target. In the first case it is 40 x 20, the size
    // of its texture, so one texel falls on one pixel; coordinates outside 0 to 1 in other cases
    // bring in the wrap mode.
    struct Case {
        const char* what;
        int32_t tw, th;
        float x0, y0, x1, y1;  // target rectangle
        float u0, v0, u1, v1;  // its texture coordinates
        float turn;            // rotation about its centre, radians
        FilterMode filter;
        TextureWrapMode wrap;
        RasterProgram program;
        bool grey, alphaClip, solid;
        Color colour;
    } cases[] = {
        {"texel for pixel", 40, 20, 3, 5, 43, 25, 0, 0, 1, 1, 0, FilterMode::Bilinear, TextureWrapMode::Clamp,
         RasterProgram::UI, false, false, false, Color::white()},
        {"scaled along rows", 40, 20, 1, 2, 61, 50, 0, 0, 1, 1, 0, FilterMode::Bilinear,
         TextureWrapMode::Clamp, RasterProgram::UI, false, false, false, Color(1, 0.5f, 0.25f, 0.75f)},
        {"turned", 17, 9, 10, 10, 50, 40, 0, 0, 1, 1, 0.6f, FilterMode::Bilinear, TextureWrapMode::Repeat,
         RasterProgram::UI, false, false, false, Color::white()},
        {"repeated", 16, 8, 0, 0, 64, 48, -1.5f, -0.7f, 2.5f, 1.9f, 0, FilterMode::Bilinear,
         TextureWrapMode::Repeat, RasterProgram::UI, false, false, false, Color(0.2f, 0.9f, 1, 1)},
        {"mirrored", 11, 7, 0, 0, 64, 48, -1.2f, -1.0f, 2.1f, 2.3f, 0.3f, FilterMode::Bilinear,
         TextureWrapMode::Mirror, RasterProgram::UI, false, false, false, Color::white()},
        {"point", 13, 11, 2, 3, 60, 45, -0.3f, 0, 1.4f, 1.2f, 0.2f, FilterMode::Point,
         TextureWrapMode::Repeat, RasterProgram::UI, false, false, false, Color(1, 1, 1, 0.5f)},
        {"grey", 20, 12, 4, 4, 50, 40, 0, 0, 1, 1, 0, FilterMode::Bilinear, TextureWrapMode::Clamp,
         RasterProgram::UI, true, false, false, Color(0.3f, 0.6f, 0.9f, 1)},
        {"alpha clip", 20, 12, 4, 4, 50, 40, 0, 0, 1, 1, 0.1f, FilterMode::Bilinear, TextureWrapMode::Clamp,
         RasterProgram::Transparent, false, true, false, Color::white()},
        {"opaque", 20, 12, 0, 0, 64, 48, 0, 0, 1, 1, 0, FilterMode::Bilinear, TextureWrapMode::Clamp,
         RasterProgram::Opaque, false, false, false, Color::white()},
        {"copy", 20, 12, 0, 0, 64, 48, 0, 0, 1, 1, 0, FilterMode::Bilinear, TextureWrapMode::Clamp,
         RasterProgram::Copy, false, false, false, Color::white()},
        {"solid", 8, 8, 5, 5, 40, 30, 0, 0, 1, 1, 0.4f, FilterMode::Bilinear, TextureWrapMode::Clamp,
         RasterProgram::UI, false, false, true, Color(1, 0.5f, 0.5f, 1)},
    };
    uint32_t seed = 5;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const size_t n = size_t(k.tw) * size_t(k.th);
        // Each noisy case takes the next seed, starting at 6, so the patterns differ between cases
        // but not between runs.
        const Pair p = Make(k.tw, k.th, k.solid ? std::vector<uint8_t>(n, 140) : Noise(n, ++seed));
        uint32_t one = 0;
        // Makes sure the case tests what it says: only the solid texture may report a single
        // value.
        EXPECT_EQ(p.alpha->OneDrawnValue(one), k.solid);
        std::vector<uint8_t> pictures[2];
        for (int side = 0; side < 2; ++side) {
            Texture2D* t = side == 0 ? p.alpha : p.rgba;
            t->filterMode(k.filter);
            t->wrapMode(k.wrap);
            // A new target for each side gives both draws the same starting colour and depth.
            RenderTexture* rt = RenderTexture::Create(64, 48, 24);
            Raster::Clear({rt}, true, true, Color(0.1f, 0.2f, 0.3f, 0.5f));
            DrawState st = DrawState::For(k.program);
            st.mainTexture = t;
            st.grey = k.grey;
            st.alphaClip = k.alphaClip;
            st.color = Color(1, 1, 1, 0.9f);
            const float cx = (k.x0 + k.x1) / 2, cy = (k.y0 + k.y1) / 2, c = std::cos(k.turn),
                        s = std::sin(k.turn);
            // Turns the point about the rectangle's centre, then maps pixels to the -1 to 1 range:
            // with no turn, x = 3 gives 3 / 64 * 2 - 1 = -0.90625.
            auto corner = [&](float x, float y, float u, float v) {
                const float rx = cx + (x - cx) * c - (y - cy) * s, ry = cy + (x - cx) * s + (y - cy) * c;
                return RasterVertex{{rx / 64 * 2 - 1, ry / 48 * 2 - 1, 0.5f, 1}, {u, v}, k.colour};
            };
            const std::vector<RasterVertex> quad = {
                corner(k.x0, k.y0, k.u0, k.v0), corner(k.x1, k.y0, k.u1, k.v0),
                corner(k.x1, k.y1, k.u1, k.v1), corner(k.x0, k.y1, k.u0, k.v1)};
            ASSERT_TRUE(Raster::DrawPrimitives({rt}, quad, {}, MeshTopology::Quads, st).accepted);
            // A second draw at a sloped depth: the depth test passes for part of its rows.
            if (k.program == RasterProgram::Opaque) {
                std::vector<RasterVertex> sloped = quad;
                // Depth runs from 0.9 at the left edge to -0.2 at the right and crosses the first
                // quad's 0.5 at 0.4 / 1.1, about 0.36 of the width, near pixel 23 of each row.
                sloped[0].position.z = sloped[3].position.z = 0.9f;
                sloped[1].position.z = sloped[2].position.z = -0.2f;
                // Shifted coordinates make the second draw pick other texels, so the pixels it
                // wins can differ from the first draw's.
                for (RasterVertex& q : sloped) q.uv.x += 0.37f;
                ASSERT_TRUE(Raster::DrawPrimitives({rt}, sloped, {}, MeshTopology::Quads, st).accepted);
            }
            pictures[side] = rt->surface().color;
        }
        ASSERT_EQ(pictures[0].size(), pictures[1].size());
        size_t differ = 0;
        // Counts differing bytes instead of stopping at the first, so a failure shows how far
        // apart the pictures are.
        for (size_t i = 0; i < pictures[0].size(); ++i) differ += pictures[0][i] != pictures[1][i] ? 1 : 0;
        EXPECT_EQ(differ, 0u);
        EXPECT_EQ(p.alpha->pixelBytes(), n) << "drawing made no 4-byte copy";
    }
    EXPECT_EQ(Errors(), 0u);
}

}  // namespace
