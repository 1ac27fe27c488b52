// The software rasteriser: coverage rules, clipping, interpolation, blending
// and depth, the programs, blits, read-back and PNG of what was drawn.
// Pictures are checked against values worked out by hand or against a
// second way of drawing the same thing, never against stored images.
#include <png.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "EngineFixture.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/TexelSampling.h"
#include "engine/render/Texture.h"
#include "engine/system/Screen.h"

namespace {

using engine::Color;
using engine::Color32;
using engine::DrawState;
using engine::MeshTopology;
using engine::Raster;
using engine::RasterProgram;
using engine::RasterVertex;
using engine::RenderTexture;
using engine::Texture2D;
using engine::Vector4;

// Draws small shapes with the software rasteriser and checks the stored bytes, depths and pixel
// counts. A typical test creates a target, clears it, lays out geometry in target pixels, draws it
// with a state from DrawState::For that it has adjusted, and reads pixels back. The rasteriser's
// settings, the active target and the screen size are shared by all tests, so the fixture resets
// them and a test can change them freely. Draw results matter as much as pictures: comparing the
// reported pixel count with the pixels that changed shows whether one was drawn twice.
class Rasters : public enginetest::EngineTest {
protected:
    Rasters() { Raster::Reset(); }
    ~Rasters() override {
        // A blit leaves its destination as the active target, so it has to be released here. The
        // screen reset undoes the resolutions that some tests set.
        RenderTexture::active(nullptr);
        Raster::Reset();
        engine::Screen::Reset();
    }

    static Color32 At(RenderTexture* rt, int x, int y) {
        // Rows are stored bottom first with four bytes per pixel: in a target 8 wide, pixel (1, 2)
        // starts at byte (2 * 8 + 1) * 4 = 68. The coordinates are not checked, so callers must
        // stay inside the target.
        const uint8_t* p = &rt->surface().color[(size_t(y) * size_t(rt->width()) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // A rectangle in target pixels at depth z (clip space, w = 1).
    static std::vector<RasterVertex> Rectangle(const RenderTexture* rt, float x0, float y0, float x1, float y1,
                                               float z = 0, Color c = Color::white()) {
        // Pixel borders 0..width map to -1..1: in a target 8 wide, x = 1 becomes -0.75 and x = 4
        // becomes 0. The corners run bottom left, bottom right, top right, top left; tests that
        // index them or change their texture coordinates depend on that order.
        auto nx = [&](float x) { return x / float(rt->width()) * 2 - 1; };
        auto ny = [&](float y) { return y / float(rt->height()) * 2 - 1; };
        return {{{nx(x0), ny(y0), z, 1}, {0, 0}, c},
                {{nx(x1), ny(y0), z, 1}, {1, 0}, c},
                {{nx(x1), ny(y1), z, 1}, {1, 1}, c},
                {{nx(x0), ny(y1), z, 1}, {0, 1}, c}};
    }
    // Clears depth together with colour. A test that needs one of them kept has to call
    // Raster::Clear with its own flags, depth first and colour second.
    static void Fill(RenderTexture* rt, Color c) { Raster::Clear({rt}, true, true, c); }
    // How many pixels differ from `background`.
    static int Covered(RenderTexture* rt, Color32 background) {
        // A pixel drawn in exactly the background's colour is not counted, so the background must
        // differ from whatever the test draws.
        int n = 0;
        for (int y = 0; y < rt->height(); ++y)
            for (int x = 0; x < rt->width(); ++x) n += At(rt, x, y) == background ? 0 : 1;
        return n;
    }
};

static bool Near(Color32 a, Color32 b, int tolerance = 1) {
    // The channels are compared one by one, alpha included. The default tolerance of 1 allows for
    // a half being rounded either way.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

TEST_F(Rasters, PixelCentresAndTheTopLeftRuleCoverEachPixelOnce) {
    RenderTexture* rt = RenderTexture::Create(8, 8);
    // Edges on pixel borders: exactly the pixels whose centres lie inside.
    Fill(rt, Color::clear());
    DrawState opaque = DrawState::For(RasterProgram::Opaque);
    auto r = Rectangle(rt, 1, 2, 4, 3);
    auto result = Raster::DrawPrimitives({rt}, r, {}, MeshTopology::Quads, opaque);
    EXPECT_TRUE(result.accepted);
    // Column centres 1.5, 2.5 and 3.5 lie between 1 and 4, and 2.5 is the one row centre between 2
    // and 3, so three pixels of row 2 are covered.
    EXPECT_EQ(result.pixels, 3);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(At(rt, x, 2).a, (x >= 1 && x < 4) ? 255 : 0) << x;
    EXPECT_EQ(Covered(rt, Color32()), 3);
    // Edges through pixel centres: the left and top (greatest y) edges take
    // them, the right and bottom ones do not.
    Fill(rt, Color::clear());
    r = Rectangle(rt, 1.5f, 1.5f, 3.5f, 3.5f);
    // Nine centres lie in or on this square, from 1.5 to 3.5 both ways. The left edge keeps column
    // 1 and the right edge drops column 3; the top edge keeps row 3 and the bottom edge drops row
    // 1. That leaves 2 x 2 = 4 pixels.
    EXPECT_EQ(Raster::DrawPrimitives({rt}, r, {}, MeshTopology::Quads, opaque).pixels, 4);
    EXPECT_EQ(At(rt, 1, 3).a, 255);
    EXPECT_EQ(At(rt, 2, 2).a, 255);
    EXPECT_EQ(At(rt, 1, 1).a, 0);
    EXPECT_EQ(At(rt, 3, 3).a, 0);
    // Both windings draw; a fan of triangles around one centre covers each pixel once.
    const float cx = 4.3f, cy = 3.7f;
    int total = 0;
    Fill(rt, Color::clear());
    DrawState additive = DrawState::For(RasterProgram::Transparent);
    for (int k = 0; k < 7; ++k) {
        // The end angle of one triangle is computed by the same expression as the start angle of
        // the next, so neighbours share their corner exactly and a pixel on the common edge has to
        // go to one of them.
        const float a0 = float(k) / 7 * 6.2831853f, a1 = float(k + 1) / 7 * 6.2831853f;
        auto nx = [&](float x) { return x / 8 * 2 - 1; };
        std::vector<RasterVertex> tri = {{{nx(cx), nx(cy), 0, 1}, {}, Color(1, 1, 1, 0.5f)},
                                         {{nx(cx + 4 * std::cos(a0)), nx(cy + 4 * std::sin(a0)), 0, 1}, {}, Color(1, 1, 1, 0.5f)},
                                         {{nx(cx + 4 * std::cos(a1)), nx(cy + 4 * std::sin(a1)), 0, 1}, {}, Color(1, 1, 1, 0.5f)}};
        // Swapping two corners of the odd triangles turns their winding round, so the fan would
        // have gaps if one winding were dropped.
        if (k % 2) std::swap(tri[1], tri[2]);
        total += int(Raster::DrawPrimitives({rt}, tri, {}, MeshTopology::Triangles, additive).pixels);
    }
    // Half alpha once over clear gives alpha 128 everywhere covered; twice would give 191.
    int covered = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t a = At(rt, x, y).a;
            EXPECT_TRUE(a == 0 || a == 128) << x << "," << y << " alpha " << int(a);
            covered += a ? 1 : 0;
        }
    // total adds up the pixels the seven draws reported, which equals the number of lit pixels
    // only if none was drawn twice. A seven-sided shape of radius 4 has an area of about 44
    // pixels, and a little of it falls outside the target, so more than 30 must be lit.
    EXPECT_EQ(total, covered);
    EXPECT_GT(covered, 30);
}

TEST_F(Rasters, AHalfAlphaQuadOfTwoTrianglesIsUniformOverBlackAndWhite) {
    const Color c(0.8f, 0.4f, 0.2f, 0.5f);
    struct Case {
        Color background;
        Color32 expected;  // c·a over black, c·a + (1 - a) over white
    };
    // In red, 0.8 * 0.5 = 0.4 over black, and 0.4 + 0.5 * 1 = 0.9 over white. Alpha blends as 0.5
    // + 0.5 * 1 and so stays at 1 on both backgrounds.
    const Case cases[] = {
        {Color::black(), Color32(Color(0.4f, 0.2f, 0.1f, 1))},
        {Color::white(), Color32(Color(0.9f, 0.7f, 0.6f, 1))},
    };
    // A slanted quad, and a square whose shared diagonal runs through pixel centres.
    const float shapes[2][4][2] = {{{2.3f, 1.1f}, {30.7f, 3.9f}, {28.2f, 15.6f}, {4.1f, 13.2f}},
                                   {{2, 1}, {16, 1}, {16, 15}, {2, 15}}};
    for (const Case& k : cases)
        for (const auto& shape : shapes) {
            RenderTexture* rt = RenderTexture::Create(33, 17);
            Fill(rt, k.background);
            auto nx = [&](float x) { return x / 33 * 2 - 1; };
            auto ny = [&](float y) { return y / 17 * 2 - 1; };
            std::vector<RasterVertex> v;
            for (const auto& p : shape) v.push_back({{nx(p[0]), ny(p[1]), 0, 1}, {}, c});
            // The two triangles share the edge from corner 0 to corner 2. A pixel drawn by both
            // would be blended twice: red over black would reach 0.4 + 0.5 * 0.4 = 0.6 instead of
            // 0.4.
            const std::vector<uint32_t> triangles = {0, 1, 2, 0, 2, 3};
            auto result = Raster::DrawPrimitives({rt}, v, triangles, MeshTopology::Triangles,
                                                 DrawState::For(RasterProgram::Transparent));
            const Color32 bg(k.background);
            int inside = 0;
            for (int y = 0; y < 17; ++y)
                for (int x = 0; x < 33; ++x) {
                    const Color32 p = At(rt, x, y);
                    if (p == bg) continue;
                    ++inside;
                    EXPECT_TRUE(Near(p, k.expected)) << x << "," << y;
                }
            // The reported count includes repeated pixels and the count of changed pixels does
            // not, so they agree only when each was drawn once. The square covers 14 x 14 = 196
            // pixels, which is why 190 is a bound both shapes can meet.
            EXPECT_EQ(inside, result.pixels);
            EXPECT_GT(inside, 190);
        }
}

TEST_F(Rasters, BlendedDrawsTestDepthWithoutWritingItOpaqueOnesWriteIt) {
    // A nearer quad drawn first, then a farther one over the same pixels.
    struct Case {
        RasterProgram nearProgram;
        bool farVisible;
    };
    const Case cases[] = {{RasterProgram::Transparent, true}, {RasterProgram::Opaque, false}};
    for (const Case& k : cases) {
        RenderTexture* rt = RenderTexture::Create(4, 4, 24);
        Fill(rt, Color::black());
        // Smaller z is nearer, so -0.5 lies in front of 0.5.
        auto nearQuad = Rectangle(rt, 0, 0, 4, 4, -0.5f, Color(1, 0, 0, 0.5f));
        auto farQuad = Rectangle(rt, 0, 0, 4, 4, 0.5f, Color(0, 0, 1, 0.5f));
        Raster::DrawPrimitives({rt}, nearQuad, {}, MeshTopology::Quads, DrawState::For(k.nearProgram));
        Raster::DrawPrimitives({rt}, farQuad, {}, MeshTopology::Quads, DrawState::For(RasterProgram::Transparent));
        const Color32 p = At(rt, 2, 2);
        // The blended near quad leaves 128 of red and no depth. The far quad then passes the test,
        // halves the red to 64 and adds 128 of blue.
        EXPECT_EQ(p.b > 0, k.farVisible) << int(k.nearProgram);
        if (k.farVisible) {
            EXPECT_TRUE(Near(p, Color32(64, 0, 128, 255)));
        } else {
            // The opaque near quad stores its depth, so the far one fails the test. Its alpha of
            // 0.5 is written as it stands, 128, because nothing is blended.
            EXPECT_TRUE(Near(p, Color32(255, 0, 0, 128)));
        }
    }
    // Without a depth buffer nothing is tested: the later draw covers.
    RenderTexture* flat = RenderTexture::Create(2, 2, 0);
    Raster::DrawPrimitives({flat}, Rectangle(flat, 0, 0, 2, 2, -0.5f, Color::red()), {}, MeshTopology::Quads,
                           DrawState::For(RasterProgram::Opaque));
    Raster::DrawPrimitives({flat}, Rectangle(flat, 0, 0, 2, 2, 0.5f, Color::green()), {}, MeshTopology::Quads,
                           DrawState::For(RasterProgram::Opaque));
    EXPECT_EQ(At(flat, 0, 0), Color32(0, 255, 0, 255));
}

// Rows of one colour go through the integer span path; with alpha clipping
// on (which keeps every pixel here: no texel is fully clear) the same draw
// goes pixel by pixel in float. Both must agree to within one step.
TEST_F(Rasters, SpanRowsAgreeWithThePixelPathForEveryKindOfSource) {
    Texture2D* noise = Texture2D::Create(16, 8);
    std::vector<Color32> px(16 * 8);
    uint32_t seed = 99;
    for (auto& p : px) {
        // The fixed seed gives the same texels on each run. Alpha is 1 plus a seven-bit number, so
        // it lies in 1..128: a zero would let alpha clipping drop pixels in the second pass and
        // the two pictures would no longer be comparable.
        seed = seed * 1664525u + 1013904223u;
        p = Color32(uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8), uint8_t(1 + (seed >> 25)));
    }
    // Two neighbouring texels are made fully opaque, so the noise mixes opaque and translucent
    // sources within a row.
    px[3].a = 255, px[4].a = 255;
    noise->SetPixels32(px);
    noise->Apply();
    Texture2D* flat = Texture2D::Create(4, 4);
    flat->SetPixels32(std::vector<Color32>(16, Color32(200, 120, 40, 220)));
    flat->Apply();
    Texture2D* opaque = Texture2D::Create(8, 8);
    opaque->SetPixels32(std::vector<Color32>(64, Color32(10, 250, 90, 255)));
    // One texel of another colour keeps this texture from holding a single value, which is what
    // the flat texture is there to test.
    opaque->SetPixel(3, 3, Color32(90, 10, 250, 255));
    opaque->Apply();
    struct Case {
        const char* what;
        Texture2D* texture;
        engine::FilterMode filter;
        engine::TextureWrapMode wrap;
        RasterProgram program;
        Color tint;
        float x0, y0, x1, y1;  // target pixels
        float u1, v1;          // uv at the far corner
    };
    const Case cases[] = {
        {"scaled, repeated, tinted", noise, engine::FilterMode::Bilinear, engine::TextureWrapMode::Repeat,
         RasterProgram::Transparent, Color(0.9f, 0.5f, 1, 0.7f), 1.3f, 0.6f, 38.2f, 20.9f, 2.7f, 1.6f},
        {"clamped edges", noise, engine::FilterMode::Bilinear, engine::TextureWrapMode::Clamp,
         RasterProgram::UI, Color::white(), 0, 0, 40, 22, 1.3f, 1.2f},
        {"texel for pixel", noise, engine::FilterMode::Bilinear, engine::TextureWrapMode::Repeat,
         RasterProgram::Transparent, Color(1, 1, 1, 0.5f), 3, 2, 19, 10, 1, 1},
        {"point", noise, engine::FilterMode::Point, engine::TextureWrapMode::Mirror, RasterProgram::Sprite,
         Color(0.3f, 1, 0.6f, 1), 0.5f, 0.5f, 39.5f, 21.5f, 3.1f, 2.2f},
        {"one texel value", flat, engine::FilterMode::Bilinear, engine::TextureWrapMode::Repeat,
         RasterProgram::UI, Color(1, 1, 1, 0.8f), 2, 2, 30, 20, 1, 1},
        {"opaque, not blended", opaque, engine::FilterMode::Bilinear, engine::TextureWrapMode::Repeat,
         RasterProgram::Opaque, Color(0.5f, 1, 1, 1), 0, 0, 40, 22, 1.7f, 0.9f},
        {"opaque, blended", opaque, engine::FilterMode::Bilinear, engine::TextureWrapMode::Clamp,
         RasterProgram::Transparent, Color::white(), 5, 3, 33, 19, 1, 1},
        {"copy", noise, engine::FilterMode::Bilinear, engine::TextureWrapMode::Repeat, RasterProgram::Copy,
         Color::white(), 0, 0, 40, 22, 1.1f, 1.1f},
        {"no texture", nullptr, engine::FilterMode::Bilinear, engine::TextureWrapMode::Repeat,
         RasterProgram::Transparent, Color(0.2f, 0.6f, 0.9f, 0.35f), 0.7f, 0.2f, 39.1f, 21.6f, 1, 1},
    };
    for (const Case& k : cases) {
        if (k.texture) {
            k.texture->filterMode(k.filter);
            k.texture->wrapMode(k.wrap);
        }
        Color32 first[2] = {};
        int differ = 0, pixels = 0;
        RenderTexture* rts[2];
        for (int pass = 0; pass < 2; ++pass) {
            RenderTexture* rt = rts[pass] = RenderTexture::Create(40, 22);
            Fill(rt, Color(0.25f, 0.5f, 0.75f, 0.6f));
            auto quad = Rectangle(rt, k.x0, k.y0, k.x1, k.y1);
            // Corners 1 and 2 are the right side and corners 2 and 3 the top. Values above 1 run
            // past the texture and bring the wrap mode into play: with u1 = 2.7 and Repeat, the
            // texture appears 2.7 times across the rectangle.
            quad[1].uv.x = quad[2].uv.x = k.u1;
            quad[2].uv.y = quad[3].uv.y = k.v1;
            DrawState st = DrawState::For(k.program);
            st.mainTexture = k.texture;
            st.color = k.tint;
            // This flag is the one difference between the passes, so a difference between the
            // pictures comes from the path taken. The count kept in pixels is the one from the
            // second pass.
            st.alphaClip = pass == 1;
            pixels = int(Raster::DrawPrimitives({rt}, quad, {}, MeshTopology::Quads, st).pixels);
            first[pass] = At(rt, int((k.x0 + k.x1) / 2), int((k.y0 + k.y1) / 2));
        }
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 40; ++x) {
                const Color32 a = At(rts[0], x, y), b = At(rts[1], x, y);
                EXPECT_TRUE(Near(a, b)) << k.what << " at " << x << "," << y;
                differ += a == b ? 0 : 1;
            }
        // Rounding ties, and the last bit of the filter's position where
        // rectangles step their rows from corners rather than edges.
        EXPECT_LE(differ, 8 + pixels / 50) << k.what;
        // Two blank targets would agree as well, so the case must also have drawn something. The
        // smallest rectangle, texel for pixel, covers 16 x 8 = 128 pixels. For a full target of
        // 880 pixels the limit above allows 8 + 17 = 25 of them to be off by one step.
        EXPECT_GE(pixels, 128) << k.what;
        EXPECT_NE(first[0], Color32(Color(0.25f, 0.5f, 0.75f, 0.6f))) << k.what;
    }
}

// Clears skip buffers that hold the cleared value already; a draw writing
// depth or stencil, or a new texture value, must be seen by the next clear
// and draw.
TEST_F(Rasters, ClearsAndOneValueTexturesFollowWhatWasWritten) {
    RenderTexture* rt = RenderTexture::Create(4, 4, 24);
    Fill(rt, Color::black());
    Raster::DrawPrimitives({rt}, Rectangle(rt, 0, 0, 4, 4, -0.5f, Color::red()), {}, MeshTopology::Quads,
                           DrawState::For(RasterProgram::Opaque));
    // The near quad's depth is cleared away: a far blended quad shows again.
    Raster::Clear({rt}, true, false, Color());
    Raster::DrawPrimitives({rt}, Rectangle(rt, 0, 0, 4, 4, 0.5f, Color::green()), {}, MeshTopology::Quads,
                           DrawState::For(RasterProgram::Transparent));
    // Had the clear left the near quad's depth of -0.5 in place, the quad at 0.5 would fail the
    // test and the pixel would still be red.
    EXPECT_EQ(At(rt, 1, 1), Color32(0, 255, 0, 255));
    // A depth clear of part of the target, then a far quad over all of it:
    // only the cleared part lets it through.
    Raster::DrawPrimitives({rt}, Rectangle(rt, 0, 0, 4, 4, -0.5f, Color::red()), {}, MeshTopology::Quads,
                           DrawState::For(RasterProgram::Opaque));
    // The target rectangle limits the clear to columns 0 and 1, so the red quad's depth stays in
    // columns 2 and 3 and holds back the blue quad there.
    Raster::Clear({rt, {0, 0, 2, 4}}, true, false, Color());
    Raster::DrawPrimitives({rt}, Rectangle(rt, 0, 0, 4, 4, 0.5f, Color::blue()), {}, MeshTopology::Quads,
                           DrawState::For(RasterProgram::Transparent));
    EXPECT_EQ(At(rt, 0, 0), Color32(0, 0, 255, 255));
    EXPECT_EQ(At(rt, 3, 0), Color32(255, 0, 0, 255));

    // A stencil written by a mask is cleared by the next depth clear.
    DrawState mask = DrawState::For(RasterProgram::UI);
    mask.stencilPass = engine::StencilOp::Replace;
    mask.stencilRef = 1;
    Raster::DrawPrimitives({rt}, Rectangle(rt, 0, 0, 4, 4), {}, MeshTopology::Quads, mask);
    Raster::Clear({rt}, true, true, Color::black());
    DrawState inside = DrawState::For(RasterProgram::UI);
    inside.stencilComp = engine::CompareFunction::Equal;
    inside.stencilRef = 1;
    Raster::DrawPrimitives({rt}, Rectangle(rt, 0, 0, 4, 4), {}, MeshTopology::Quads, inside);
    // Black shows that the stencil no longer holds 1 here, since the comparison with 1 would
    // otherwise have let the white quad through.
    EXPECT_EQ(At(rt, 2, 2), Color32(0, 0, 0, 255));

    // A texture of one value, then one texel changed and applied.
    Texture2D* tex = Texture2D::Create(2, 2);
    tex->filterMode(engine::FilterMode::Point);
    tex->SetPixels32(std::vector<Color32>(4, Color32(0, 0, 255, 255)));
    tex->Apply();
    RenderTexture* target = RenderTexture::Create(2, 2);
    DrawState st = DrawState::For(RasterProgram::Opaque);
    st.mainTexture = tex;
    Raster::DrawPrimitives({target}, Rectangle(target, 0, 0, 2, 2), {}, MeshTopology::Quads, st);
    EXPECT_EQ(At(target, 1, 1), Color32(0, 0, 255, 255));
    // The texture stops being a single value at this point. If the draw still treated it as one
    // colour after Apply, pixel (1, 1) would stay blue; pixel (0, 0) checks that the other texels
    // kept theirs.
    tex->SetPixel(1, 1, Color32(255, 255, 0, 255));
    tex->Apply();
    Raster::DrawPrimitives({target}, Rectangle(target, 0, 0, 2, 2), {}, MeshTopology::Quads, st);
    EXPECT_EQ(At(target, 1, 1), Color32(255, 255, 0, 255));
    EXPECT_EQ(At(target, 0, 0), Color32(0, 0, 255, 255));
}

TEST_F(Rasters, NearAndFarPlanesClipAndPerspectiveKeepsTextureSpacing) {
    RenderTexture* rt = RenderTexture::Create(16, 1, 24);
    // Beyond the far plane and before the near plane nothing is drawn.
    for (float z : {1.5f, -1.5f}) {
        Fill(rt, Color::clear());
        EXPECT_EQ(Raster::DrawPrimitives({rt}, Rectangle(rt, 0, 0, 16, 1, z), {}, MeshTopology::Quads,
                                         DrawState::For(RasterProgram::Opaque))
                      .pixels,
                  0);
    }
    // A quad crossing the near plane from x = 0 (z = -3) to x = 16 (z = 1): only
    // the part with z >= -1, the right half, remains.
    Fill(rt, Color::clear());
    std::vector<RasterVertex> slanted = {{{-1, -1, -3, 1}, {}, Color::white()},
                                         {{1, -1, 1, 1}, {}, Color::white()},
                                         {{1, 1, 1, 1}, {}, Color::white()},
                                         {{-1, 1, -3, 1}, {}, Color::white()}};
    // Depth rises from -3 to 1 over 16 columns, a quarter per column, and reaches -1 at x = 8. The
    // target is one row high, so columns 8..15 leave 8 pixels.
    EXPECT_EQ(Raster::DrawPrimitives({rt}, slanted, {}, MeshTopology::Quads, DrawState::For(RasterProgram::Opaque)).pixels, 8);
    EXPECT_EQ(At(rt, 7, 0).a, 0);
    EXPECT_EQ(At(rt, 8, 0).a, 255);

    // A strip whose right end is three times as far (w = 3): the texture
    // coordinate at a pixel is the perspective one, u = (s / w) / ((1 - s) + s / w)
    // blended between the ends, not the screen position s.
    Texture2D* ramp = Texture2D::Create(256, 1);
    for (int x = 0; x < 256; ++x) ramp->SetPixel(x, 0, Color32(uint8_t(x), 0, 0, 255));
    ramp->Apply();
    ramp->filterMode(engine::FilterMode::Point);
    DrawState s = DrawState::For(RasterProgram::Copy);
    s.mainTexture = ramp;
    // The right corners carry 3 in x, y and w alike. Division by w puts them back at 1, so the
    // strip still fills the target and the difference in w shows up in the texture coordinate
    // alone.
    std::vector<RasterVertex> strip = {{{-1, -1, 0, 1}, {0, 0}, Color::white()},
                                       {{3, -3, 0, 3}, {1, 0}, Color::white()},
                                       {{3, 3, 0, 3}, {1, 1}, Color::white()},
                                       {{-1, 1, 0, 1}, {0, 1}, Color::white()}};
    Raster::DrawPrimitives({rt}, strip, {}, MeshTopology::Quads, s);
    for (int x = 0; x < 16; ++x) {
        const float screen = (float(x) + 0.5f) / 16;
        // At pixel 8 the screen position is 8.5 / 16 = 0.531, and u = 0.177 / (0.469 + 0.177) =
        // 0.274. That is texel 70, whose red value is 70, where plain screen interpolation would
        // read texel 136.
        const float u = (screen / 3) / ((1 - screen) + screen / 3);
        EXPECT_NEAR(At(rt, x, 0).r, std::floor(u * 256), 1) << x;
    }
}

TEST_F(Rasters, LinesArePixelWideAndStripsDrawTheirJointsOnce) {
    RenderTexture* rt = RenderTexture::Create(8, 8);
    Fill(rt, Color::clear());
    auto n = [](float p) { return p / 8 * 2 - 1; };
    const Color half(1, 1, 1, 0.5f);
    // (0.5, 1.5) -> (6.5, 1.5) -> (6.5, 6.5): pixels x 0..5 of row 1, then 6 of column 6 from row 1.
    std::vector<RasterVertex> strip = {{{n(0.5f), n(1.5f), 0, 1}, {}, half},
                                       {{n(6.5f), n(1.5f), 0, 1}, {}, half},
                                       {{n(6.5f), n(6.5f), 0, 1}, {}, half}};
    auto result = Raster::DrawPrimitives({rt}, strip, {}, MeshTopology::LineStrip, DrawState::For(RasterProgram::Transparent));
    EXPECT_EQ(result.primitives, 2);
    // The first segment draws columns 0..5 of row 1 and the second rows 1..5 of column 6, so 6 + 5
    // = 11. A segment leaves out its end pixel: the joint (6, 1) therefore belongs to the second
    // segment, and the strip's last point (6, 6) stays blank.
    EXPECT_EQ(result.pixels, 11);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(At(rt, x, 1).a, 128) << x;
    for (int y = 1; y < 6; ++y) EXPECT_EQ(At(rt, 6, y).a, 128) << y;  // the joint once: 128, not 191
    EXPECT_EQ(At(rt, 6, 6).a, 0);
    EXPECT_EQ(Covered(rt, Color32()), 11);
    // A steep line steps one pixel per row; points are one pixel each.
    Fill(rt, Color::clear());
    // This line climbs 8 rows while moving 2 columns, so it has to step along y. Stepping along x
    // would leave rows empty.
    std::vector<RasterVertex> steep = {{{n(1.2f), n(0), 0, 1}, {}, Color::white()}, {{n(3.2f), n(8), 0, 1}, {}, Color::white()}};
    EXPECT_EQ(Raster::DrawPrimitives({rt}, steep, {}, MeshTopology::Lines, DrawState::For(RasterProgram::Opaque)).pixels, 8);
    for (int y = 0; y < 8; ++y) {
        int inRow = 0;
        for (int x = 0; x < 8; ++x) inRow += At(rt, x, y).a ? 1 : 0;
        EXPECT_EQ(inRow, 1) << y;
    }
    Fill(rt, Color::clear());
    std::vector<RasterVertex> points = {{{n(0.2f), n(7.9f), 0, 1}, {}, Color::white()}, {{n(5.5f), n(2.5f), 0, 1}, {}, Color::white()}};
    EXPECT_EQ(Raster::DrawPrimitives({rt}, points, {}, MeshTopology::Points, DrawState::For(RasterProgram::Opaque)).pixels, 2);
    // A point fills the pixel that contains it: (0.2, 7.9) falls in pixel (0, 7) and (5.5, 2.5) in
    // pixel (5, 2).
    EXPECT_EQ(At(rt, 0, 7).a, 255);
    EXPECT_EQ(At(rt, 5, 2).a, 255);
}

TEST_F(Rasters, ProgramsCombineTextureVertexColourAndTheirValues) {
    Texture2D* tex = Texture2D::Create(1, 1);
    tex->SetPixel(0, 0, Color32(Color(0.5f, 1, 1, 1)));
    tex->Apply();
    // The texture halves red, the vertex colour green and the state's colour blue, so the result
    // shows which of them a program multiplied in. The renderer colour halves red once more, which
    // gives Sprite 0.5 * 0.5 = 0.25 there while Opaque and UI stay at 0.5.
    const Color vertex(1, 0.5f, 1, 1), colour(1, 1, 0.5f, 1), renderer(0.5f, 1, 1, 1);
    struct Case {
        RasterProgram program;
        bool grey;
        Color expected;
    };
    // Grey is taken from the finished product, not from the texture. That product is 0.5 in all
    // three channels and the weights add up to 1, so l is 0.5.
    const float l = 0.299f * 0.5f + 0.587f * 0.5f + 0.114f * 0.5f;
    const Case cases[] = {
        {RasterProgram::Opaque, false, {0.5f, 0.5f, 0.5f, 1}},
        {RasterProgram::Sprite, false, {0.25f, 0.5f, 0.5f, 1}},
        {RasterProgram::UI, false, {0.5f, 0.5f, 0.5f, 1}},
        {RasterProgram::Opaque, true, {l, l, l, 1}},
        {RasterProgram::Grey, false, {l, l, l, 1}},
        {RasterProgram::Copy, false, {0.5f, 1, 1, 1}},
        {RasterProgram::Error, false, {1, 0, 1, 1}},
    };
    for (const Case& k : cases) {
        RenderTexture* rt = RenderTexture::Create(2, 2);
        DrawState s = DrawState::For(k.program);
        s.mainTexture = tex;
        s.color = colour;
        s.rendererColor = renderer;
        s.grey = k.grey;
        Raster::DrawPrimitives({rt}, Rectangle(rt, 0, 0, 2, 2, 0, vertex), {}, MeshTopology::Quads, s);
        EXPECT_TRUE(Near(At(rt, 1, 1), Color32(k.expected))) << engine::RasterProgramName(k.program) << k.grey;
    }
    // Shaders name programs; an unknown one draws magenta and is reported once.
    EXPECT_EQ(engine::FindBuiltinShaderProgram("Unlit/Texture")->queue, 2000);
    EXPECT_EQ(engine::FindBuiltinShaderProgram("UI/Default")->queue, 3000);
    EXPECT_EQ(engine::ResolveRasterProgram("Sprite"), RasterProgram::Sprite);
    EXPECT_EQ(engine::ResolveRasterProgram("Toon"), RasterProgram::Error);
    EXPECT_EQ(engine::ResolveRasterProgram("Toon"), RasterProgram::Error);
    EXPECT_EQ(Errors("'Toon' is unknown"), 1u);
}

TEST_F(Rasters, ClipRectanglesAndStencilMasksLimitWhatIsDrawn) {
    RenderTexture* rt = RenderTexture::Create(8, 8, 24);
    Fill(rt, Color::clear());
    // A mask writes 1 into the stencil over its left half without colour.
    DrawState mask = DrawState::For(RasterProgram::UI);
    mask.colorWrite = false;
    mask.stencilRef = 1;
    mask.stencilPass = engine::StencilOp::Replace;
    Raster::DrawPrimitives({rt}, Rectangle(rt, 0, 0, 4, 8), {}, MeshTopology::Quads, mask);
    // The mask draws no colour, so it must leave the picture blank; what follows can then be
    // attributed to the child alone.
    EXPECT_EQ(Covered(rt, Color32()), 0);
    // A masked child draws where the stencil equals 1, inside its clip rectangle.
    DrawState child = DrawState::For(RasterProgram::UI);
    child.stencilRef = 1;
    child.stencilComp = engine::CompareFunction::Equal;
    child.clipRect = engine::Rect(2, 2, 4, 4);  // pixels 2..5
    auto r = Raster::DrawPrimitives({rt}, Rectangle(rt, 0, 0, 8, 8), {}, MeshTopology::Quads, child);
    EXPECT_EQ(r.pixels, 2 * 4);  // columns 2..3 (masked), rows 2..5 (clipped)
    EXPECT_EQ(At(rt, 2, 2).a, 255);
    EXPECT_EQ(At(rt, 3, 5).a, 255);
    // Pixel (4, 3) is inside the clip rectangle but outside the mask, and (2, 6) is inside the
    // mask but above the clip. Each limit is thus seen to act without the other.
    EXPECT_EQ(At(rt, 4, 3).a, 0);
    EXPECT_EQ(At(rt, 2, 6).a, 0);
    // A viewport maps the whole clip space onto its pixels and nothing beyond.
    RenderTexture* view = RenderTexture::Create(8, 4);
    const std::vector<RasterVertex> full = {{{-1, -1, 0, 1}, {}, Color::white()},
                                            {{1, -1, 0, 1}, {}, Color::white()},
                                            {{1, 1, 0, 1}, {}, Color::white()},
                                            {{-1, 1, 0, 1}, {}, Color::white()}};
    // The corners span the whole of clip space, and the target rectangle starts at column 4 and is
    // 4 x 4. The quad is squeezed into columns 4..7, 16 pixels, and column 3 stays blank.
    auto half = Raster::DrawPrimitives({view, {4, 0, 4, 4}}, full, {}, MeshTopology::Quads,
                                       DrawState::For(RasterProgram::Opaque));
    EXPECT_EQ(half.pixels, 16);
    EXPECT_EQ(At(view, 3, 0).a, 0);
    EXPECT_EQ(At(view, 4, 3).a, 255);
    // A clear keeps to its target rectangle as well: columns 0 and 1 turn red and column 2 does
    // not.
    Raster::Clear({view, {0, 0, 2, 4}}, false, true, Color::red());
    EXPECT_EQ(At(view, 1, 2), Color32(255, 0, 0, 255));
    EXPECT_EQ(At(view, 2, 2).a, 0);
}

TEST_F(Rasters, PixelsSetWithoutApplyAreNotDrawn) {
    Texture2D* tex = Texture2D::Create(2, 2);
    tex->SetPixels32(std::vector<Color32>(4, Color32(0, 0, 255, 255)));
    tex->Apply();
    // The red pixels wait in the CPU copy until the next Apply, so the blit below must still show
    // the blue ones applied before.
    tex->SetPixels32(std::vector<Color32>(4, Color32(255, 0, 0, 255)));
    RenderTexture* rt = RenderTexture::Create(2, 2);
    EXPECT_TRUE(Raster::Blit(tex, rt));
    EXPECT_EQ(At(rt, 0, 0), Color32(0, 0, 255, 255));
    EXPECT_EQ(tex->GetPixel32(0, 0), Color32(255, 0, 0, 255));  // the CPU copy has the new pixels
    tex->Apply();
    Raster::Blit(tex, rt);
    EXPECT_EQ(At(rt, 1, 1), Color32(255, 0, 0, 255));
}

TEST_F(Rasters, AMarkerDrawnBottomLeftIsRowZeroAndThePngsLastRow) {
    RenderTexture* rt = RenderTexture::Create(4, 3);
    Fill(rt, Color::black());
    Raster::DrawPrimitives({rt}, Rectangle(rt, 0, 0, 1, 1, 0, Color::red()), {}, MeshTopology::Quads,
                           DrawState::For(RasterProgram::Opaque));
    // ReadPixels takes its pixels from the active target, so the target has to be set before the
    // call.
    RenderTexture::active(rt);
    Texture2D* read = Texture2D::Create(4, 3);
    ASSERT_TRUE(read->ReadPixels(engine::Rect(0, 0, 4, 3), 0, 0));
    EXPECT_EQ(read->GetPixel32(0, 0), Color32(255, 0, 0, 255));
    EXPECT_EQ(read->GetPixel32(0, 2), Color32(0, 0, 0, 255));
    const std::vector<uint8_t> bytes = read->EncodeToPNG();
    // Read with the library directly, top row first as the file stores it.
    png_image image;
    // The simplified libpng interface expects a zeroed structure with its version set before the
    // first call. Setting the format between begin and finish chooses four bytes per pixel for the
    // output.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rows(size_t(image.width) * image.height * 4);
    // A row stride of 0 asks for tightly packed rows, which come out top row first. The last of
    // the three rows therefore starts at byte 2 * 4 * 4 = 32, and that is where the marker from
    // row 0 has to be.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rows.data(), 0, nullptr));
    const uint8_t* lastRow = &rows[size_t(image.height - 1) * image.width * 4];
    EXPECT_EQ(lastRow[0], 255);
    EXPECT_EQ(lastRow[1], 0);
    EXPECT_EQ(rows[0], 0);  // first row of the file: the top, black
    // And it decodes back equal.
    Texture2D* back = Texture2D::Create(1, 1);
    // The texture starts as 1 x 1, so loading has to give it the picture's 4 x 3 size for the
    // pixel lists to match.
    ASSERT_TRUE(back->LoadImage(bytes));
    EXPECT_EQ(back->GetPixels32(), read->GetPixels32());
}

TEST_F(Rasters, SixPingPongBlurPassesEndInTheSourceAndTheDestinationReceivesIt) {
    // A single bright texel spreads; each blur pass is the same mean of four taps.
    auto marker = [] {
        RenderTexture* t = RenderTexture::Create(16, 16);
        Fill(t, Color::black());
        Raster::DrawPrimitives({t}, Rectangle(t, 7, 7, 8, 8, 0, Color::white()), {}, MeshTopology::Quads,
                               DrawState::For(RasterProgram::Opaque));
        return t;
    };
    DrawState blur = DrawState::For(RasterProgram::Blur);
    blur.radius = 1;
    RenderTexture* source = marker();
    RenderTexture* destination = RenderTexture::Create(16, 16);
    // Even passes read the source and write the destination, and odd passes go back. The sixth
    // pass, k = 5, therefore writes the source, and no pass reads the texture it is writing.
    for (int k = 0; k < 6; ++k) {
        blur.mainTexture = k % 2 == 0 ? source : destination;
        Raster::BlitQuad(k % 2 == 0 ? destination : source, blur);
    }
    // The bytes are copied because they are the reference for both the blit below and the chain of
    // fresh textures.
    const std::vector<uint8_t> afterSix = source->surface().color;
    Raster::Blit(source, destination);
    EXPECT_EQ(destination->surface().color, afterSix);
    // The same six passes through a chain of fresh textures give the same picture.
    RenderTexture* chain = marker();
    for (int k = 0; k < 6; ++k) {
        // A new target per pass holds nothing from earlier passes. If a ping-pong pass let old
        // pixels of its destination show through, the two results would differ.
        RenderTexture* next = RenderTexture::Create(16, 16);
        blur.mainTexture = chain;
        Raster::BlitQuad(next, blur);
        chain = next;
    }
    EXPECT_EQ(chain->surface().color, afterSix);
    // Spread out and symmetric about the marker; each pass steps one texel
    // diagonally, so after six the odd columns hold everything.
    EXPECT_GT(At(source, 5, 7).r, 0);
    // The marker sits at (7, 7), so columns 5 and 9 are two steps to either side of it. Apart from
    // rounding, the centre keeps 20 * 20 of 4096 parts, about 25 of 255, and the pixels two
    // columns away 15 * 20 parts, about 19.
    EXPECT_EQ(At(source, 5, 7).r, At(source, 9, 7).r);
    EXPECT_EQ(At(source, 7, 5).r, At(source, 7, 9).r);
    // Six steps of one texel left or right always add up to an even distance. Column 4 is three
    // away from the marker, so nothing can reach it.
    EXPECT_EQ(At(source, 4, 7).r, 0);
    EXPECT_LT(At(source, 7, 7).r, 255);
    // Radius 0 copies.
    RenderTexture* copy = RenderTexture::Create(16, 16);
    RenderTexture* original = marker();
    blur.radius = 0;
    blur.mainTexture = original;
    Raster::BlitQuad(copy, blur);
    EXPECT_EQ(copy->surface().color, original->surface().color);
}

TEST_F(Rasters, BlurBlitsAreTheMeanOfFourBilinearReadsAtEverySizeWrapAndFormat) {
    // Each output pixel against the mean of the four reads at (u +- r / w,
    // v +- r / h) by the shared texel filter: within one step of 255, or,
    // in 16-bit colour, one of the neighbouring steps' stored values.
    using engine::RenderTextureFormat;
    using engine::TextureWrapMode;
    struct Case {
        int sw, sh, dw, dh;
        float radius;
        TextureWrapMode wrap;
        RenderTextureFormat format;
        bool inPlace;
    } cases[] = {
        {24, 16, 24, 16, 1.5f, TextureWrapMode::Clamp, RenderTextureFormat::ARGB32, false},
        {24, 16, 12, 8, 1.0f, TextureWrapMode::Clamp, RenderTextureFormat::ARGB32, false},   // down
        {13, 7, 31, 19, 0.7f, TextureWrapMode::Repeat, RenderTextureFormat::ARGB32, false},  // up, odd
        {16, 16, 16, 16, 40.0f, TextureWrapMode::Repeat, RenderTextureFormat::ARGB32, false},
        {16, 16, 16, 16, 9.0f, TextureWrapMode::Mirror, RenderTextureFormat::ARGB32, false},
        {20, 12, 20, 12, 2.0f, TextureWrapMode::Clamp, RenderTextureFormat::RGB565, false},
        {20, 12, 20, 12, 1.0f, TextureWrapMode::Clamp, RenderTextureFormat::ARGB32, true},
        {1, 1, 5, 3, 3.0f, TextureWrapMode::Clamp, RenderTextureFormat::ARGB32, false},
        // more source rows times output columns than the kept rows may hold
        {2, 4300, 1000, 3, 1.0f, TextureWrapMode::Clamp, RenderTextureFormat::ARGB32, false},
    };
    auto quantize = [](int v, int bits) {
        // Rounds a byte to the given number of bits and widens it again by repeating the top bits.
        // For 200 in 5 bits, q = (200 * 31 + 127) / 255 = 24, and 24 * 8 with 24 / 4 = 6 in the
        // low bits gives 198.
        const int q = (v * ((1 << bits) - 1) + 127) / 255;
        return (q << (8 - bits)) | (q >> (2 * bits - 8));
    };
    uint32_t seed = 12345;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " r " << c.radius << " wrap "
                     << int(c.wrap) << " format " << int(c.format));
        std::vector<Color32> px(size_t(c.sw) * size_t(c.sh));
        for (Color32& p : px) {
            seed = seed * 1664525u + 1013904223u;
            p = Color32(uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8), uint8_t(seed >> 4));
        }
        Texture2D* tex = Texture2D::Create(c.sw, c.sh);
        tex->SetPixels32(px);
        tex->Apply();
        tex->wrapMode(c.wrap);
        RenderTexture* out = RenderTexture::Create(c.dw, c.dh, 0, c.format);
        const engine::Texture* read = tex;
        // In place, the output is its own source. It is first filled from the texture, and its own
        // wrap mode has to be set because the reads now go through it.
        if (c.inPlace) {
            Raster::Blit(tex, out);
            out->wrapMode(c.wrap);
            read = out;
        }
        // The source is copied before the blur, since the in-place case overwrites it and the
        // reference has to be computed from the old pixels.
        const std::vector<uint8_t> before(read->drawPixels(),
                                          read->drawPixels() + size_t(c.sw) * size_t(c.sh) * 4);
        const engine::texels::Source src{before.data(), c.sw, c.sh, c.wrap, c.wrap, false};
        DrawState blur = DrawState::For(RasterProgram::Blur);
        blur.radius = c.radius;
        blur.mainTexture = read;
        ASSERT_TRUE(Raster::BlitQuad(out, blur));
        // The radius counts source texels whatever the output size: a radius of 2 on a source 20
        // wide moves the reads by 0.1 in u.
        const float dx = c.radius / float(c.sw), dy = c.radius / float(c.sh);
        int worst = 0;
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x) {
                const float u = (float(x) + 0.5f) / float(c.dw), v = (float(y) + 0.5f) / float(c.dh);
                int sum[4] = {0, 0, 0, 0};
                for (const auto& [ou, ov] : {std::pair{-dx, -dy}, {dx, -dy}, {-dx, dy}, {dx, dy}}) {
                    // The packed texel holds one channel per byte, red lowest and alpha highest,
                    // the order in which the channels are compared below.
                    const uint32_t t = engine::texels::SamplePacked(src, u + ou, v + ov);
                    for (int k = 0; k < 4; ++k) sum[k] += int((t >> (8 * k)) & 255);
                }
                const Color32 got = At(out, x, y);
                const int channels[4] = {got.r, got.g, got.b, got.a};
                for (int k = 0; k < 4; ++k) {
                    // Adding 2 before the division rounds the mean to the nearest whole number: a
                    // sum of 9 gives 2 and a sum of 10 gives 3.
                    const int want = (sum[k] + 2) / 4;
                    if (c.format == RenderTextureFormat::RGB565) {
                        // This format has no alpha, so it must read back as 255. Green keeps 6
                        // bits and the other two 5. A mean that is off by one may round to the
                        // next stored value, so the values for want - 1 and want + 1 are accepted
                        // too, held within 0..255.
                        if (k == 3) {
                            EXPECT_EQ(channels[k], 255);
                            continue;
                        }
                        const int bits = k == 1 ? 6 : 5;
                        const bool near = channels[k] == quantize(want, bits) ||
                                          channels[k] == quantize(std::max(want - 1, 0), bits) ||
                                          channels[k] == quantize(std::min(want + 1, 255), bits);
                        EXPECT_TRUE(near) << "pixel " << x << "," << y << " channel " << k << ": "
                                          << channels[k] << " for " << want;
                    } else {
                        // For eight-bit targets the largest error over the whole picture is kept
                        // and checked once, so a failing case reports one number instead of one
                        // line per pixel.
                        worst = std::max(worst, std::abs(channels[k] - want));
                    }
                }
            }
        EXPECT_LE(worst, 1);
    }
}

TEST_F(Rasters, BlitsResampleAndFormatsWithoutAlphaStoreOpaquePixels) {
    Texture2D* tex = Texture2D::Create(2, 1);
    tex->SetPixel(0, 0, Color32(0, 0, 0, 10));
    tex->SetPixel(1, 0, Color32(200, 100, 50, 20));
    tex->Apply();
    tex->wrapMode(engine::TextureWrapMode::Clamp);
    RenderTexture* wide = RenderTexture::Create(4, 1);
    ASSERT_TRUE(Raster::Blit(tex, wide));
    // Texel centres at 0.25 and 0.75: pixel centres 0.125 and 0.875 clamp, 0.375 and 0.625 blend.
    EXPECT_EQ(At(wide, 0, 0), Color32(0, 0, 0, 10));
    // Pixel 1 has its centre at 0.375, a quarter of the way from texel centre 0.25 to 0.75. Red is
    // 200 / 4 = 50, and alpha is 10 + 10 / 4 = 12.5, stored as 13.
    EXPECT_TRUE(Near(At(wide, 1, 0), Color32(50, 25, 13, 13)));
    EXPECT_TRUE(Near(At(wide, 2, 0), Color32(150, 75, 38, 18)));
    // A blit leaves its destination as the active target, and later reads depend on that.
    EXPECT_EQ(RenderTexture::active(), wide);
    struct Case {
        engine::RenderTextureFormat format;
        Color32 expected;
    };
    // The source alpha of 20 is copied, not blended with. In RGB565 red 200 becomes 24 of 31 and
    // reads back as 198, green 100 becomes 25 of 63 and reads 101, and blue 50 becomes 6 of 31 and
    // reads 49.
    const Case cases[] = {
        {engine::RenderTextureFormat::ARGB32, Color32(200, 100, 50, 20)},
        {engine::RenderTextureFormat::ARGBHalf, Color32(200, 100, 50, 20)},
        {engine::RenderTextureFormat::RGB111110Float, Color32(200, 100, 50, 255)},
        {engine::RenderTextureFormat::RGB565, Color32(198, 101, 49, 255)},
    };
    for (const Case& k : cases) {
        RenderTexture* rt = RenderTexture::Create(2, 1, 0, k.format);
        Raster::Blit(tex, rt);
        EXPECT_EQ(At(rt, 1, 0), k.expected) << int(k.format);
    }
}

TEST_F(Rasters, TheScreenKeepsItsLastWholeFrameAndPixelWorkCanBeSkipped) {
    engine::Screen::SetResolution(8, 6);
    // An empty target stands for the screen. The red frame is kept by the present, and the green
    // clear that follows must not show up in the kept copy.
    Raster::Clear({}, true, true, Color::red());
    Raster::PresentScreen();
    Raster::Clear({}, true, true, Color::green());  // the next frame, half drawn
    const engine::RasterSurface& last = Raster::LastScreenFrame();
    ASSERT_EQ(last.width, 8);
    ASSERT_EQ(last.height, 6);
    EXPECT_EQ(last.color[0], 255);
    EXPECT_EQ(last.color[1], 0);
    // ReadPixels without an active target reads the screen as it is now.
    Texture2D* read = Texture2D::Create(8, 6);
    ASSERT_TRUE(read->ReadPixels(engine::Rect(0, 0, 8, 6), 0, 0));
    EXPECT_EQ(read->GetPixel32(7, 5), Color32(0, 255, 0, 255));

    // Pixel work off spares the screen; a render texture is still drawn.
    Raster::pixelWork(false);
    RenderTexture* rt = RenderTexture::Create(2, 2);
    auto result = Raster::DrawPrimitives({rt}, Rectangle(rt, 0, 0, 2, 2), {}, MeshTopology::Quads,
                                         DrawState::For(RasterProgram::Opaque));
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.primitives, 1);
    EXPECT_EQ(result.pixels, 4);
    EXPECT_EQ(Covered(rt, Color32()), 4);
    // The screen's bytes are copied first, so that the comparison at the end can show that neither
    // the clear nor the draw touched them.
    const std::vector<uint8_t> screen = Raster::Surface(nullptr).color;
    Raster::Clear({}, true, true, Color::blue());
    // The rectangle is laid out in the small texture's pixels but spans all of clip space, so it
    // would cover the whole screen if pixel work were on. The draw is still checked and accepted;
    // it just reports no pixels.
    result = Raster::DrawPrimitives({}, Rectangle(rt, 0, 0, 2, 2), {}, MeshTopology::Quads,
                                    DrawState::For(RasterProgram::Opaque));
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.pixels, 0);
    EXPECT_EQ(Raster::Surface(nullptr).color, screen);
}

TEST_F(Rasters, APresentCopiesTheScreenOnlyAfterAFrameThatWroteIt) {
    engine::Screen::SetResolution(4, 2);
    struct Step {
        bool pixelWork;
        int what;        // 0 nothing, 1 clear, 2 draw, 3 blit, 4 the surface handed out, 5 new screen size
        int64_t copies;  // presents that copied, after this step's present
        uint8_t red;     // the kept frame's first red byte
    };
    Texture2D* blue = Texture2D::Create(4, 2);
    blue->SetPixels32(std::vector<Color32>(8, Color32(0, 0, 255, 255)));
    blue->Apply();
    const Step steps[] = {
        {true, 1, 1, 255},   // first frame: cleared red
        {false, 1, 1, 255},  // pixel work off: clears and draws touch nothing, nothing copied
        {false, 2, 1, 255}, {false, 0, 1, 255}, {true, 0, 1, 255},  // nothing drawn with pixel work on
        {true, 2, 2, 0},                                            // a drawn frame is kept
        {false, 3, 2, 0},   {true, 3, 3, 0},    {true, 4, 4, 7},  // a write through the surface itself counts
        {false, 5, 5, 0},                                         // a new screen size is a new (blank) screen
    };
    // The steps build on one another: the copy count and the kept frame carry over from one to the
    // next, so their order matters and a step inserted in the middle changes the counts after it.
    for (const Step& k : steps) {
        Raster::pixelWork(k.pixelWork);
        switch (k.what) {
            case 1:
                Raster::Clear({}, true, true, Color::red());
                break;
            case 2: {
                const RasterVertex quad[4] = {{{-1, -1, 0, 1}, {0, 0}, Color::green()},
                                              {{1, -1, 0, 1}, {1, 0}, Color::green()},
                                              {{1, 1, 0, 1}, {1, 1}, Color::green()},
                                              {{-1, 1, 0, 1}, {0, 1}, Color::green()}};
                Raster::DrawPrimitives({}, quad, {}, MeshTopology::Quads,
                                       DrawState::For(RasterProgram::Opaque));
                break;
            }
            case 3:
                Raster::Blit(blue, nullptr);
                break;
            case 4:
                // No draw call is involved here, yet this step expects another copy, so handing
                // out the screen's surface has to count as writing it.
                Raster::Surface(nullptr).color[0] = 7;
                break;
            case 5:
                // This step runs with pixel work off and still expects a copy, because the kept
                // frame has to take on the new size.
                engine::Screen::SetResolution(2, 2);
                break;
            default:
                break;
        }
        Raster::PresentScreen();
        // The printed difference of the two addresses is the index of the step that failed.
        EXPECT_EQ(Raster::presentCopies(), k.copies) << &k - steps;
        ASSERT_FALSE(Raster::LastScreenFrame().color.empty());
        EXPECT_EQ(Raster::LastScreenFrame().color[0], k.red) << &k - steps;
    }
    EXPECT_EQ(Raster::LastScreenFrame().width, 2);
}

TEST_F(Rasters, BadGeometryAndTargetsAreRefusedAndChangeNothing) {
    RenderTexture* rt = RenderTexture::Create(4, 4);
    Fill(rt, Color::black());
    const std::vector<uint8_t> before = rt->surface().color;
    auto quad = Rectangle(rt, 0, 0, 4, 4);
    auto nanQuad = quad;
    // One bad component in one of the four corners is enough to refuse the whole quad.
    nanQuad[2].position.x = std::nanf("");
    auto infQuad = quad;
    infQuad[1].position.w = INFINITY;
    const std::vector<uint32_t> outside = {0, 1, 7};
    const std::vector<uint32_t> partial = {0, 1};
    struct Case {
        const char* what;
        std::vector<RasterVertex> vertices;
        std::vector<uint32_t> indices;
        MeshTopology topology;
        const char* error;
    };
    const Case cases[] = {
        {"NaN vertex", nanQuad, {}, MeshTopology::Quads, "not finite"},
        {"infinite w", infQuad, {}, MeshTopology::Quads, "not finite"},
        {"index outside", quad, outside, MeshTopology::Triangles, "outside the 4 vertices"},
        {"part of a triangle", quad, partial, MeshTopology::Triangles, "no whole number"},
        {"unknown kind", quad, {}, MeshTopology(7), "unknown"},
    };
    for (const Case& k : cases) {
        // The first two cases look for the same message, so without this the second would count
        // the first one's report as well.
        reports.clear();
        auto result = Raster::DrawPrimitives({rt}, k.vertices, k.indices, k.topology, DrawState::For(RasterProgram::Opaque));
        EXPECT_FALSE(result.accepted) << k.what;
        EXPECT_EQ(Errors(k.error), 1u) << k.what;
        EXPECT_EQ(rt->surface().color, before) << k.what;
    }
    // Huge but finite coordinates are clipped, not overflowed.
    auto huge = quad;
    // The right corners move far outside while the left ones stay. The part over the target has to
    // be filled as before, including the last column.
    huge[1].position.x = 1e30f;
    huge[2].position.x = 1e30f;
    EXPECT_TRUE(Raster::DrawPrimitives({rt}, huge, {}, MeshTopology::Quads, DrawState::For(RasterProgram::Opaque)).accepted);
    EXPECT_EQ(At(rt, 3, 3), Color32(255, 255, 255, 255));
    // So are huge texture coordinates: some texel is read, nothing beyond.
    Texture2D* tex = Texture2D::Create(3, 5);
    // All texels are alike, so the colour check holds whichever texel the huge coordinates end on.
    tex->SetPixels32(std::vector<Color32>(15, Color32(0, 255, 0, 255)));
    tex->Apply();
    DrawState textured = DrawState::For(RasterProgram::Opaque);
    textured.mainTexture = tex;
    for (float uv : {1e30f, -3e9f, 7e6f}) {
        auto far = quad;
        far[1].uv = {uv, 0};
        far[2].uv = {uv, -uv};
        far[3].uv = {0, uv};
        EXPECT_TRUE(Raster::DrawPrimitives({rt}, far, {}, MeshTopology::Quads, textured).accepted) << uv;
        EXPECT_EQ(At(rt, 0, 0), Color32(0, 255, 0, 255)) << uv;
    }
    // A gone target or source.
    RenderTexture* gone = RenderTexture::Create(2, 2);
    engine::Object::DestroyImmediate(gone);
    reports.clear();
    EXPECT_FALSE(Raster::DrawPrimitives({gone}, quad, {}, MeshTopology::Quads, DrawState::For(RasterProgram::Opaque)).accepted);
    EXPECT_FALSE(Raster::Blit(nullptr, rt));
    // Two calls were refused, the draw into a destroyed target and the blit without a source, and
    // each must have reported once.
    EXPECT_EQ(Errors(), 2u);
}

// Indexed triangle pairs that split a rectangle on one diagonal are filled as
// one rectangle: the same pixels, colours and depth as the two triangles
// drawn without indices (which always go triangle by triangle).
TEST_F(Rasters, IndexedTrianglePairsOfARectangleDrawAsTheirTriangles) {
    Texture2D* tex = Texture2D::Create(4, 4);
    // Red depends on the column and green on the row, so a texture coordinate that is shifted or
    // swapped shows up in the colours.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) tex->SetPixel(x, y, Color32(uint8_t(60 * x), uint8_t(70 * y), 90, 255));
    tex->Apply();
    struct Case {
        const char* name;
        float x0, y0, x1, y1;
        std::vector<uint32_t> indices;  // over the corners (x0, y0), (x1, y0), (x1, y1), (x0, y1)
    };
    // An offset of 0.5 / 256 lies midway between two steps of 1 / 256 of a pixel, where rounding
    // has to pick a side; both ways of drawing must pick the same one, left of zero too. Of the
    // two tiny rectangles, the first contains the centre (5.5, 3.5) and the second lies between
    // the centres 5.5 and 6.5.
    const Case cases[] = {
        {"whole pixels, diagonal 0-2", 2, 1, 14, 9, {0, 1, 2, 0, 2, 3}},
        {"fractional edges, diagonal 0-2", 1.3f, 0.6f, 13.7f, 10.2f, {0, 1, 2, 0, 2, 3}},
        {"fractional edges, diagonal 0-2 the other way round", 1.3f, 0.6f, 13.7f, 10.2f, {0, 3, 2, 0, 2, 1}},
        {"the sprite quad's order", 0.5f, 2.5f, 15.5f, 9.5f, {0, 3, 2, 0, 2, 1}},
        {"diagonal 1-3", 3.2f, 1.7f, 12.1f, 10.9f, {1, 2, 3, 1, 3, 0}},
        {"half outside the target", -4.4f, -3.1f, 7.6f, 5.2f, {0, 1, 2, 0, 2, 3}},
        {"corners on half steps of the fixed point",
         2 + 0.5f / 256,
         1 - 0.5f / 256,
         9 + 1.5f / 256,
         7.5f + 0.5f / 256,
         {0, 1, 2, 0, 2, 3}},
        {"half steps left of and below the target",
         -2.5f - 0.5f / 256,
         -1 - 1.5f / 256,
         3 + 0.5f / 256,
         4.5f - 0.5f / 256,
         {0, 3, 2, 0, 2, 1}},
        {"smaller than a pixel, over a centre", 5.4f, 3.45f, 5.6f, 3.55f, {0, 1, 2, 0, 2, 3}},
        {"smaller than a pixel, between centres", 5.6f, 3.2f, 6.4f, 3.4f, {0, 1, 2, 0, 2, 3}},
        {"edges on pixel centres", 3.5f, 2.5f, 8.5f, 6.5f, {0, 1, 2, 0, 2, 3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RenderTexture* a = RenderTexture::Create(16, 12, 24);
        RenderTexture* b = RenderTexture::Create(16, 12, 24);
        const auto corners = Rectangle(a, k.x0, k.y0, k.x1, k.y1, 0.25f);
        std::vector<RasterVertex> expanded;
        // Writing out the corners gives six vertices in the same order as the indices, with two
        // corners occurring twice, so both draws describe the same two triangles.
        for (uint32_t i : k.indices) expanded.push_back(corners[i]);
        DrawState st = DrawState::For(RasterProgram::Opaque);
        st.mainTexture = tex;
        Fill(a, Color::black()), Fill(b, Color::black());
        const auto indexed = Raster::DrawPrimitives({a}, corners, k.indices, MeshTopology::Triangles, st);
        const auto plain = Raster::DrawPrimitives({b}, expanded, {}, MeshTopology::Triangles, st);
        EXPECT_EQ(indexed.pixels, plain.pixels);
        // The draw has to report two primitives even where the pair was filled as one rectangle,
        // so the counts do not depend on the path taken.
        EXPECT_EQ(indexed.primitives, 2);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                EXPECT_TRUE(Near(At(a, x, y), At(b, x, y))) << x << "," << y;
                const size_t i = size_t(y) * 16 + size_t(x);
                // Depth is one value per pixel in the same row order as colour, so the index lacks
                // the factor of four. Comparing it over the whole target also shows that uncovered
                // pixels kept their cleared depth in both pictures alike.
                EXPECT_FLOAT_EQ(a->surface().depth[i], b->surface().depth[i]) << x << "," << y;
            }
    }
}

}  // namespace
