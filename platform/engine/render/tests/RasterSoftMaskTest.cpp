// The soft-mask programs: the clip factor at each fragment's world position,
// hard and soft edges, the grey form, and clip values that are no numbers.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "EngineFixture.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderTexture.h"

namespace {

using engine::Color;
using engine::Color32;
using engine::DrawState;
using engine::MeshTopology;
using engine::Raster;
using engine::RasterProgram;
using engine::RasterVertex;
using engine::RenderTexture;

// Draws through the soft-mask programs into a 32 x 32 target and compares the stored bytes with
// clip factors worked out from pixel centres. The constructor resets the rasteriser and clears the
// target to opaque black; Mask then builds a draw state from clip bounds, Draw covers the whole
// target with it, and At reads a pixel back. White blended over black leaves the clip factor
// itself in the red byte, so a factor of 0.5 reads about 128. A test that draws over lit pixels
// again has to clear first, since blending would build on them.
class SoftMaskRaster : public enginetest::EngineTest {
protected:
    SoftMaskRaster() {
        Raster::Reset();
        rt = RenderTexture::Create(32, 32);
        Raster::Clear({rt}, true, true, Color::black());
    }
    ~SoftMaskRaster() override {
        // The active target outlives a test, so it is released here before the rasteriser is
        // reset.
        RenderTexture::active(nullptr);
        Raster::Reset();
    }
    Color32 At(int x, int y) const {
        // Four bytes per pixel and 32 pixels per row, bottom row first: pixel (2, 1) starts at
        // byte (1 * 32 + 2) * 4 = 136. The width is fixed here and has to match the target made in
        // the constructor.
        const uint8_t* p = &rt->surface().color[(size_t(y) * 32 + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // The whole target as a quad of `c`; world position = pixel position + offset.
    void Draw(const DrawState& s, Color c = Color::white(), float worldOffset = 0) {
        const float off = worldOffset;
        // The last member of a vertex is the world position the clip is tested against. With an
        // offset of 100 the corners get 100 and 132, so the centre of pixel 7 lies at 107.5.
        const std::vector<RasterVertex> quad = {{{-1, -1, 0, 1}, {0, 0}, c, {off, off}},
                                                {{1, -1, 0, 1}, {1, 0}, c, {32 + off, off}},
                                                {{1, 1, 0, 1}, {1, 1}, c, {32 + off, 32 + off}},
                                                {{-1, 1, 0, 1}, {0, 1}, c, {off, 32 + off}}};
        Raster::DrawPrimitives({rt}, quad, {}, MeshTopology::Quads, s);
    }
    // The components of edges are ramp widths measured inward from the left, bottom, right and top
    // bounds, in that order, and count only when soft is set.
    static DrawState Mask(RasterProgram p, float x0, float y0, float x1, float y1, engine::Vector4 edges,
                          bool soft) {
        DrawState s = DrawState::For(p);
        s.softMin = {x0, y0};
        s.softMax = {x1, y1};
        s.softEdge = edges;
        s.openSoft = soft;
        return s;
    }
    RenderTexture* rt = nullptr;
};

TEST_F(SoftMaskRaster, NamesResolveToTheSoftMaskPrograms) {
    EXPECT_EQ(engine::FindRasterProgram("UI Soft Mask"), RasterProgram::UISoftMask);
    EXPECT_EQ(engine::FindRasterProgram("Grey Soft Mask"), RasterProgram::GreySoftMask);
    EXPECT_EQ(engine::RasterProgramName(RasterProgram::GreySoftMask), "Grey Soft Mask");
    EXPECT_TRUE(engine::RasterProgramBlends(RasterProgram::UISoftMask));
    EXPECT_FALSE(engine::RasterProgramSoftMasks(RasterProgram::UI));
}

TEST_F(SoftMaskRaster, SoftEdgesRampLinearlyAcrossTheBand) {
    // Clip 0..32 with edges of 8 on every side: a 16 x 16 core, a band of 8.
    Draw(Mask(RasterProgram::UISoftMask, 0, 0, 32, 32, {8, 8, 8, 8}, true));
    for (int i = 0; i < 8; ++i) {
        // Distances are taken at the pixel centre: pixel 0 gives 0.5 / 8 = 0.0625, stored as 16,
        // and pixel 7 gives 0.9375, stored as 239.
        const int expected = int(std::lround((float(i) + 0.5f) / 8.0f * 255.0f));
        // Across the left band on the middle row (blended over black: rgb = alpha).
        EXPECT_NEAR(At(i, 16).r, expected, 1) << "left " << i;
        EXPECT_NEAR(At(31 - i, 16).r, expected, 1) << "right " << i;
        EXPECT_NEAR(At(16, i).r, expected, 1) << "bottom " << i;
        EXPECT_NEAR(At(16, 31 - i).r, expected, 1) << "top " << i;
    }
    // Pixels 8 and 23 are the ends of the core: their centres, 8.5 and 23.5, are both 8.5 from the
    // nearest bound, past the band of 8.
    EXPECT_EQ(At(8, 8), Color32(255, 255, 255, 255));
    EXPECT_EQ(At(23, 23), Color32(255, 255, 255, 255));
    // A corner takes both ramps.
    const int corner = int(std::lround(0.0625f * 0.0625f * 255.0f));
    // The ramps multiply: 0.0625 * 0.0625 * 255 is about 1, while taking the smaller of the two
    // would leave 16.
    EXPECT_NEAR(At(0, 0).r, corner, 1);
}

// Rows are cut into the parts where the clip is 0, 1 or fading; every pixel
// must still take the factor at its centre, whatever the bounds and the
// primitive (a rectangle or two triangles).
TEST_F(SoftMaskRaster, EveryPixelTakesTheFactorAtItsCentre) {
    const float x0 = 5.3f, y0 = 3.7f, x1 = 27.1f, y1 = 29.9f;
    // The top width of 0 keeps that side hard while the other three fade.
    const float e[4] = {3, 5.5f, 7, 0};
    auto expected = [&](int x, int y, bool soft) {
        const float wx = float(x) + 0.5f, wy = float(y) + 0.5f;
        const float d[4] = {wx - x0, wy - y0, x1 - wx, y1 - wy};
        float f = 1;
        for (int i = 0; i < 4; ++i) {
            // The negated comparison also sends a NaN distance outside, and a centre exactly on a
            // bound counts as inside. For pixel (5, 10) the left distance is 5.5 - 5.3 = 0.2, so
            // the soft factor is 0.2 / 3 = 0.067, stored as 17.
            if (!(d[i] >= 0)) return 0.0f;
            if (soft && e[i] > 0) f *= std::min(1.0f, d[i] / e[i]);
        }
        return f;
    };
    const Color c = Color::white();
    const std::vector<RasterVertex> tris = {
        {{-1, -1, 0, 1}, {0, 0}, c, {0, 0}}, {{1, -1, 0, 1}, {1, 0}, c, {32, 0}},
        {{1, 1, 0, 1}, {1, 1}, c, {32, 32}}, {{-1, -1, 0, 1}, {0, 0}, c, {0, 0}},
        {{1, 1, 0, 1}, {1, 1}, c, {32, 32}}, {{-1, 1, 0, 1}, {0, 1}, c, {0, 32}}};
    for (bool soft : {true, false}) {
        for (int shape = 0; shape < 2; ++shape) {
            // Without this clear a faded pixel would blend over the previous shape and come out
            // too bright.
            Raster::Clear({rt}, true, true, Color::black());
            DrawState s = Mask(RasterProgram::UISoftMask, x0, y0, x1, y1, {e[0], e[1], e[2], e[3]}, soft);
            if (shape == 0) Draw(s);
            if (shape == 1) Raster::DrawPrimitives({rt}, tris, {}, MeshTopology::Triangles, s);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    ASSERT_NEAR(At(x, y).r, std::lround(expected(x, y, soft) * 255.0f), 1)
                        << "soft " << soft << " shape " << shape << " at " << x << "," << y;
                }
        }
    }
}

TEST_F(SoftMaskRaster, HardClipsAndEdgeValues) {
    struct Case {
        const char* name;
        engine::Vector4 edges;
        bool soft;
        int insideX;   // a pixel drawn at full colour
        int outsideX;  // a pixel left black
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"without _OpenSoft the edges do not count", {8, 8, 8, 8}, false, 4, 3},
        {"zero edges are hard", {0, 0, 0, 0}, true, 4, 3},
        {"negative and NaN edges are hard", {-3, nan, -1, nan}, true, 4, 3},
    };
    for (const Case& k : cases) {
        Raster::Clear({rt}, true, true, Color::black());
        Draw(Mask(RasterProgram::UISoftMask, 4, 4, 28, 28, k.edges, k.soft));
        // With bounds 4..28 the centre 4.5 is inside and 3.5 outside, and likewise 27.5 and 28.5.
        // If an edge of 8 still counted, pixel 4 would read 16 instead of 255.
        EXPECT_EQ(At(k.insideX, 16), Color32(255, 255, 255, 255)) << k.name;
        EXPECT_EQ(At(k.outsideX, 16), Color32(0, 0, 0, 255)) << k.name;
        EXPECT_EQ(At(27, 27), Color32(255, 255, 255, 255)) << k.name;
        EXPECT_EQ(At(28, 16), Color32(0, 0, 0, 255)) << k.name;
    }
}

TEST_F(SoftMaskRaster, TheClipFollowsWorldPositionsNotPixels) {
    // World = pixel + 100: a clip at world 100..108 shows pixels 0..7.
    Draw(Mask(RasterProgram::UISoftMask, 100, 100, 108, 108, {0, 0, 0, 0}, false), Color::white(), 100);
    // Pixel 7 has its centre at world 107.5, inside the clip, and pixel 8 at 108.5, outside.
    EXPECT_EQ(At(7, 7), Color32(255, 255, 255, 255));
    EXPECT_EQ(At(8, 7), Color32(0, 0, 0, 255));
}

TEST_F(SoftMaskRaster, GreyFormGreysAndClips) {
    Draw(Mask(RasterProgram::GreySoftMask, 0, 0, 16, 32, {0, 0, 0, 0}, false), Color::red());
    // Pure red leaves just the red weight: 0.299 * 255 is 76.2, stored as 76.
    const uint8_t grey = uint8_t(std::lround(0.299f * 255.0f));
    EXPECT_NEAR(At(4, 4).r, grey, 1);
    EXPECT_EQ(At(4, 4).r, At(4, 4).g);
    EXPECT_EQ(At(20, 4), Color32(0, 0, 0, 255));
}

TEST_F(SoftMaskRaster, BoundsThatAreNoNumbersOrInvertedClipEverything) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const DrawState states[] = {
        Mask(RasterProgram::UISoftMask, nan, 0, 32, 32, {4, 4, 4, 4}, true),
        Mask(RasterProgram::UISoftMask, 0, 0, inf, 32, {4, 4, 4, 4}, false),
        Mask(RasterProgram::UISoftMask, 20, 20, 10, 10, {4, 4, 4, 4}, true),  // no overlap: inverted
        Mask(RasterProgram::UISoftMask, 20, 20, 10, 10, {0, 0, 0, 0}, true),
    };
    for (const DrawState& s : states) {
        // No clear is needed between states, because each must leave the target black.
        Draw(s);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) ASSERT_EQ(At(x, y), Color32(0, 0, 0, 255)) << x << "," << y;
    }
    // A world position that is no number is refused like any other vertex.
    DrawState s = Mask(RasterProgram::UISoftMask, 0, 0, 32, 32, {0, 0, 0, 0}, false);
    // One NaN in a single world position is enough to refuse the whole draw.
    const std::vector<RasterVertex> bad = {{{-1, -1, 0, 1}, {0, 0}, Color::white(), {nan, 0}},
                                           {{1, -1, 0, 1}, {1, 0}, Color::white(), {32, 0}},
                                           {{1, 1, 0, 1}, {1, 1}, Color::white(), {32, 32}}};
    EXPECT_FALSE(Raster::DrawPrimitives({rt}, bad, {}, MeshTopology::Triangles, s).accepted);
    EXPECT_GE(Errors("not finite"), 1u);
}

}  // namespace
