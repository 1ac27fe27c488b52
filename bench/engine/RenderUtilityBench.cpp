// The framework's image functions over engine textures: halving a 2048²
// texture bilinearly, and reading back and encoding a 1024² render texture
// as PNG (read-back copy, encoding and clean-up included).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/util/UtilityTexture.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"

namespace {

// A smooth picture with some detail, so PNG filtering has work to do.
void Fill(std::vector<uint8_t>& rgba, int32_t w, int32_t h) {
    // Writes in place and never resizes, so the caller must pass a buffer of at least w * h * 4
    // bytes.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The cast to size_t comes first, so the whole index is worked out in that type rather
            // than in int32_t.
            uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            // Red and green wrap every 256 pixels; blue stays within 0 to 63, for example x = 5, y
            // = 3 gives 6. Alpha is opaque throughout.
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t((x ^ y) & 0x3F), p[3] = 255;
        }
}

void Texture2DScale(benchmark::State& state) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    const int32_t side = int32_t(state.range(0));
    engine::Texture2D* src = engine::Texture2D::Create(side, side);
    std::vector<uint8_t> rgba(size_t(side) * side * 4);
    Fill(rgba, side, side);
    std::vector<engine::Color32> pixels(size_t(side) * side);
    // Repacks the bytes from Fill into the colour type that SetPixels32 takes; this happens before
    // timing starts.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]};
    src->SetPixels32(pixels);
    for (auto _ : state) {
        engine::Texture2D* out = Utility::Texture2DScale(src, side / 2, side / 2);
        benchmark::DoNotOptimize(out);
        // Destroyed inside the timed loop, so the result includes releasing each output texture as
        // well as scaling it. It also keeps outputs from piling up over the iterations.
        engine::Object::DestroyImmediate(out);
    }
    // Counts output pixels, not source pixels: halving 2048 gives 1024 x 1024 = 1,048,576 per
    // iteration.
    state.SetItemsProcessed(state.iterations() * (side / 2) * (side / 2));
    player.reset();
}
BENCHMARK(Texture2DScale)->Name("render/Texture2DScale/halve")->Arg(2048)->Unit(benchmark::kMillisecond);

void EncodeToPNG(benchmark::State& state) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    const int32_t side = int32_t(state.range(0));
    engine::RenderTexture* rt = engine::RenderTexture::Create(side, side);
    // Writes straight into the render texture's colour bytes, so no draw is needed. The buffer
    // must already hold side * side * 4 bytes, which is 4,194,304 for a side of 1024.
    Fill(rt->surface().color, side, side);
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> png = Utility::EncodeToPNG(rt);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_bytes"] = double(bytes);
    state.SetItemsProcessed(state.iterations() * side * side);
    player.reset();
}
BENCHMARK(EncodeToPNG)->Name("render/EncodeToPNG/utility")->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
