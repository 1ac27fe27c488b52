// PNG encoding of capture frames, in one run:
//   capture/EncodePng/K         the engine's encoder on a 640 x 360 frame
//   capture/EncodePngGeneral/K  the general libpng encoder at its fast
//                               setting on the same frame (the encoder
//                               captures used before)
// K = 0: a reconstructed capture (empty background, a half-clear disc with a
// colour gradient and an opaque core); K = 1: the same frame with noise in
// the disc (the run coder gives up and the general encoder takes it).
// Items are frames; bytes_per_frame is the encoded size.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/ImageCodec.h"

namespace {

engine::PixelImage Frame(bool noisy) {
    const int w = 640, h = 360;
    engine::PixelImage image{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    uint32_t seed = 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float dx = float(x - w / 2) / float(h / 2), dy = float(y - h / 2) / float(h / 2);
            const float r = dx * dx + dy * dy;
            uint8_t* p = &image.rgba[(size_t(y) * w + size_t(x)) * 4];
            if (r >= 0.8f) continue;
            p[0] = uint8_t(255 * x / w);
            p[1] = 100;
            p[2] = 40;
            p[3] = r < 0.1f ? 255 : 127;
            if (noisy) {
                seed = seed * 1664525u + 1013904223u;
                p[0] ^= uint8_t((seed >> 24) & 15);
                p[1] ^= uint8_t((seed >> 16) & 7);
            }
        }
    return image;
}

std::vector<uint8_t> GeneralEncode(const engine::PixelImage& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    png.flags = PNG_IMAGE_FLAG_FAST;
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    if (!stream) return {};
    png_image_write_to_stdio(&png, stream, 0, image.rgba.data(), -png_int_32(image.width * 4), nullptr);
    std::fclose(stream);
    std::vector<uint8_t> out(reinterpret_cast<uint8_t*>(buffer), reinterpret_cast<uint8_t*>(buffer) + size);
    std::free(buffer);
    return out;
}

void EncodeEngine(benchmark::State& state) {
    const engine::PixelImage image = Frame(state.range(0) != 0);
    size_t bytes = 0;
    for (auto _ : state) {
        std::string error;
        std::vector<uint8_t> png = engine::EncodePng(image, error);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["bytes_per_frame"] = double(bytes);
    state.SetItemsProcessed(state.iterations());
}

void EncodeGeneral(benchmark::State& state) {
    const engine::PixelImage image = Frame(state.range(0) != 0);
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> png = GeneralEncode(image);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["bytes_per_frame"] = double(bytes);
    state.SetItemsProcessed(state.iterations());
}

double Min(const std::vector<double>& v) {
    double m = v.empty() ? 0 : v[0];
    for (double x : v) m = x < m ? x : m;
    return m;
}

}  // namespace

BENCHMARK(EncodeEngine)
    ->Name("capture/EncodePng")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Min);
BENCHMARK(EncodeGeneral)
    ->Name("capture/EncodePngGeneral")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Min);
