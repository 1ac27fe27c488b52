// The rasteriser's pixel rate: a blended, bilinearly filtered quad over a
// 1920 x 1080 target against a plain RGBA8 copy of the same size in the same
// run, and PNG encoding of a 1024 x 1024 texture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/log/Report.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"

namespace {

using engine::Color32;

// The static's initialiser runs once per process, so whichever benchmark comes first installs the
// sink and later calls do nothing. The sink drops each report and stays installed afterwards.
void Quiet() {
    static bool done = [] {
        engine::SetReportSink([](engine::LogType, std::string_view) {});
        return true;
    }();
    (void)done;
}

// A texture with some structure and some noise, so neither sampling nor
// compression meets a flat picture.
engine::Texture2D* Picture(int w, int h) {
    engine::Texture2D* t = engine::Texture2D::Create(w, h);
    std::vector<Color32> px(size_t(w) * size_t(h));
    // A fixed seed gives the same picture for a given size on every run, which keeps timings and
    // PNG sizes comparable.
    uint32_t s = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The generator relies on unsigned arithmetic wrapping at 2^32.
            s = s * 1664525u + 1013904223u;
            // Red follows x and green follows y; since x stays below w they never reach 255 (x =
            // 255 at w = 256 gives 254). Blue is the top eight bits of the noise. Alpha adds its
            // top six bits, 0 to 63, to 128, so it lies between 128 and 191 and no texel is fully
            // opaque or fully clear.
            px[size_t(y) * size_t(w) + size_t(x)] =
                Color32(uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t(s >> 24), uint8_t(128 + (s >> 26)));
        }
    t->SetPixels32(px);
    t->Apply();
    return t;
}

constexpr int kWidth = 1920, kHeight = 1080;

// The four corners run from -1 to 1 with w = 1, so the quad covers the whole target and each
// iteration fills all its pixels. Texture, target and draw state are made before the loop and stay
// out of the time.
void BlendedBilinearFill(benchmark::State& state) {
    Quiet();
    engine::Texture2D* tex = Picture(256, 256);
    tex->filterMode(engine::FilterMode::Bilinear);
    engine::RenderTexture* target = engine::RenderTexture::Create(kWidth, kHeight);
    engine::DrawState s = engine::DrawState::For(engine::RasterProgram::Transparent);
    s.mainTexture = tex;
    s.color = engine::Color(1, 1, 1, 0.5f);
    // The texture repeats about three times across the target.
    const engine::RasterVertex quad[4] = {
        {{-1, -1, 0, 1}, {0, 0}, engine::Color::white()},
        {{1, -1, 0, 1}, {3.3f, 0}, engine::Color::white()},
        {{1, 1, 0, 1}, {3.3f, 1.9f}, engine::Color::white()},
        {{-1, 1, 0, 1}, {0, 1.9f}, engine::Color::white()},
    };
    for (auto _ : state) {
        auto r = engine::Raster::DrawPrimitives({target}, quad, {}, engine::MeshTopology::Quads, s);
        benchmark::DoNotOptimize(r.pixels);
    }
    // An item is a pixel, 1920 x 1080 = 2,073,600 per iteration, the same unit as in PlainCopy, so
    // the two rates can be compared directly.
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
    // This benchmark creates no Player, so it destroys its own objects once timing is over.
    engine::Object::DestroyImmediate(target);
    engine::Object::DestroyImmediate(tex);
}
BENCHMARK(BlendedBilinearFill)->Name("render/Fill/BlendedBilinear/1920x1080")->Unit(benchmark::kMillisecond);

// The source has the same size as the target, so the blit needs no scaling and gives the baseline
// rate for the blended fill.
void PlainCopy(benchmark::State& state) {
    Quiet();
    engine::Texture2D* tex = Picture(kWidth, kHeight);
    engine::RenderTexture* target = engine::RenderTexture::Create(kWidth, kHeight);
    for (auto _ : state) {
        engine::Raster::Blit(tex, target);
        // Makes the compiler treat the written pixels as observed, so the copy can't be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
    engine::Object::DestroyImmediate(target);
    engine::Object::DestroyImmediate(tex);
}
BENCHMARK(PlainCopy)->Name("render/Fill/PlainCopyRGBA8/1920x1080")->Unit(benchmark::kMillisecond);

// Many small blended sprites (2 and 16 pixels a side): the cost of each
// primitive's set-up as well as its pixels.
void SmallQuads(benchmark::State& state) {
    Quiet();
    engine::Texture2D* tex = Picture(32, 32);
    engine::RenderTexture* target = engine::RenderTexture::Create(256, 256, 24);
    // The first argument is the number of sprites, the second their side in pixels.
    const int64_t n = state.range(0);
    std::vector<engine::RasterVertex> vertices;
    uint32_t seed = 7;
    for (int64_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Bits 8 to 15 give x and bits 16 to 23 give y. Dividing by 128 and subtracting 1 maps 0
        // to -1 and 255 to 0.992, in steps of one pixel of the 256-pixel target.
        const float x = float(seed >> 8 & 255) / 128 - 1, y = float(seed >> 16 & 255) / 128 - 1;
        // The target is 256 pixels across a clip range of 2, so a pixel is 1/128: a side of 16
        // becomes 0.125. Sprites that start near the right or top edge reach past 1, and part of
        // them falls outside the target.
        const float s = float(state.range(1)) / 128;
        vertices.push_back({{x, y, 0, 1}, {0, 0}, engine::Color::white()});
        vertices.push_back({{x + s, y, 0, 1}, {1, 0}, engine::Color::white()});
        vertices.push_back({{x + s, y + s, 0, 1}, {1, 1}, engine::Color::white()});
        vertices.push_back({{x, y + s, 0, 1}, {0, 1}, engine::Color::white()});
    }
    engine::DrawState s = engine::DrawState::For(engine::RasterProgram::Sprite);
    s.mainTexture = tex;
    for (auto _ : state) {
        // One draw per sprite, as renderers draw them.
        for (int64_t i = 0; i < n; ++i)
            engine::Raster::DrawPrimitives({target}, std::span(vertices).subspan(size_t(i) * 4, 4), {},
                                           engine::MeshTopology::Quads, s);
        benchmark::ClobberMemory();
    }
    // An item is a sprite whatever its size, so the runs with 2 and 16 pixels a side show how the
    // cost per sprite grows with its area.
    state.SetItemsProcessed(state.iterations() * n);
    engine::Object::DestroyImmediate(target);
    engine::Object::DestroyImmediate(tex);
}
BENCHMARK(SmallQuads)->Name("render/Fill/Sprites/256x256")->Args({5000, 2})->Args({5000, 16})->Unit(benchmark::kMillisecond);

void EncodeToPng(benchmark::State& state) {
    Quiet();
    const int side = int(state.range(0));
    engine::Texture2D* tex = Picture(side, side);
    size_t bytes = 0;
    for (auto _ : state) {
        auto png = tex->EncodeToPNG();
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    // The picture is the same in each iteration, so the last size stands for all. It shows whether
    // a change in speed came with a change in output size.
    state.counters["png_bytes"] = double(bytes);
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
    engine::Object::DestroyImmediate(tex);
}
BENCHMARK(EncodeToPng)->Name("render/EncodeToPNG")->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
