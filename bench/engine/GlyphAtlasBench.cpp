// Glyph quads drawn from an atlas of one byte a pixel (Alpha8) against the
// same texels stored in four bytes (RGBA32) in the same run: n quads of
// 20 x 24 pixels, blended with a vertex colour, on pixel centres (the UI's
// case) or scaled by 1.5, into a 960 x 540 target.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/log/Report.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"

namespace {

using namespace engine;

constexpr int kAtlas = 1024, kGlyphW = 20, kGlyphH = 24, kTargetW = 960, kTargetH = 540;

// Coverage like glyphs': clear runs, opaque runs and edges between.
std::vector<uint8_t> Coverage() {
    std::vector<uint8_t> v(size_t(kAtlas) * kAtlas);
    uint32_t s = 777;
    for (uint8_t& b : v) {
        s = s * 1664525u + 1013904223u;
        const uint8_t r = uint8_t(s >> 24);
        b = r < 110 ? 0 : (r > 190 ? 255 : r);
    }
    return v;
}

Texture2D* Atlas(bool alpha8) {
    static const std::vector<uint8_t> coverage = Coverage();
    Texture2D* t = Texture2D::Create(kAtlas, kAtlas, alpha8 ? TextureFormat::Alpha8 : TextureFormat::RGBA32);
    if (alpha8) {
        t->SetPixelsAlpha8(coverage, true);
    } else {
        std::vector<Color32> px;
        px.reserve(coverage.size());
        for (uint8_t a : coverage) px.emplace_back(255, 255, 255, a);
        t->SetPixels32(px);
        t->Apply();
    }
    return t;
}

// args: alpha8 (0: RGBA32, 1: Alpha8), quads, scale x 10.
void GlyphQuads(benchmark::State& state) {
    static bool quiet = [] {
        SetReportSink([](LogType, std::string_view) {});
        return true;
    }();
    (void)quiet;
    const bool alpha8 = state.range(0) != 0;
    const int n = int(state.range(1));
    const float scale = float(state.range(2)) / 10.0f;
    Texture2D* atlas = Atlas(alpha8);
    RenderTexture* target = RenderTexture::Create(kTargetW, kTargetH);
    DrawState s = DrawState::For(RasterProgram::UI);
    s.mainTexture = atlas;
    std::vector<RasterVertex> quads;
    quads.reserve(size_t(n) * 4);
    const int perRow = kAtlas / kGlyphW, gw = int(float(kGlyphW) * scale), gh = int(float(kGlyphH) * scale);
    const int across = kTargetW / gw, down = kTargetH / gh;
    for (int i = 0; i < n; ++i) {
        const int g = i % (perRow * (kAtlas / kGlyphH));
        const float u0 = float((g % perRow) * kGlyphW) / kAtlas, v0 = float((g / perRow) * kGlyphH) / kAtlas;
        const float u1 = u0 + float(kGlyphW) / kAtlas, v1 = v0 + float(kGlyphH) / kAtlas;
        const int cell = i % (across * down);
        const float x0 = float((cell % across) * gw), y0 = float((cell / across) * gh);
        auto nx = [](float x) { return x / kTargetW * 2 - 1; };
        auto ny = [](float y) { return y / kTargetH * 2 - 1; };
        const Color c(0.9f, 0.8f, 0.3f, 1.0f);
        quads.push_back({{nx(x0), ny(y0), 0, 1}, {u0, v0}, c});
        quads.push_back({{nx(x0 + float(gw)), ny(y0), 0, 1}, {u1, v0}, c});
        quads.push_back({{nx(x0 + float(gw)), ny(y0 + float(gh)), 0, 1}, {u1, v1}, c});
        quads.push_back({{nx(x0), ny(y0 + float(gh)), 0, 1}, {u0, v1}, c});
    }
    for (auto _ : state) {
        auto r = Raster::DrawPrimitives({target}, quads, {}, MeshTopology::Quads, s);
        benchmark::DoNotOptimize(r.pixels);
    }
    state.counters["atlas_MiB"] = double(atlas->pixelBytes()) / double(1 << 20);
    Object::DestroyImmediate(target);
    Object::DestroyImmediate(atlas);
}
BENCHMARK(GlyphQuads)
    ->Name("text/GlyphQuads")
    ->ArgNames({"alpha8", "quads", "scale10"})
    ->ArgsProduct({{0, 1}, {1000, 10000}, {10, 15}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
