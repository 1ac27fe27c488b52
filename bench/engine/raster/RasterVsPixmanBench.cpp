// The rasteriser's inner loops on a 960 x 540 target, each beside a baseline
// in the same run:
// - one full-screen textured quad (a 256 x 256 picture repeated and scaled,
//   bilinear, blended at half alpha; and a 960 x 540 picture texel for
//   pixel, blended) against pixman compositing the same picture OVER the
//   same target with the same filter;
// - a solid opaque fill against memset and pixman's fill of the same bytes;
// - a static UI frame of 200 images and 50 texts with pixels on (the player's
//   whole frame, draw list recorded) against a memcpy of the frame.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/UiChild.h"
#include "engine/log/Report.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/CanvasUpdate.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/layout/Text.h"

namespace {

using namespace engine;

// The least of the repetitions, reported beside the median.
double Least(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

constexpr int kWidth = 960, kHeight = 540;
constexpr size_t kBytes = size_t(kWidth) * kHeight * 4;

void Quiet() {
    static bool done = [] {
        SetReportSink([](LogType, std::string_view) {});
        return true;
    }();
    (void)done;
}

// Structure and noise, alpha between 128 and 191.
std::vector<Color32> Pixels(int w, int h, bool opaque) {
    std::vector<Color32> px(size_t(w) * size_t(h));
    uint32_t s = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            px[size_t(y) * size_t(w) + size_t(x)] =
                Color32(uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t(s >> 24),
                        opaque ? uint8_t(255) : uint8_t(128 + (s >> 26)));
        }
    return px;
}

Texture2D* Picture(int w, int h, bool opaque) {
    Texture2D* t = Texture2D::Create(w, h);
    t->SetPixels32(Pixels(w, h, opaque));
    t->Apply();
    return t;
}

// The quad's cases: range(0) 0 is the repeated, scaled picture at half
// alpha, 1 the 960 x 540 picture texel for pixel.
struct QuadCase {
    int side_w, side_h;
    float u1, v1;
    float alpha;
};
QuadCase CaseOf(int64_t k) {
    if (k == 0) return {256, 256, 3.3f, 1.9f, 0.5f};
    return {kWidth, kHeight, 1.0f, 1.0f, 1.0f};
}

void QuadRaster(benchmark::State& state) {
    Quiet();
    const QuadCase k = CaseOf(state.range(0));
    Texture2D* tex = Picture(k.side_w, k.side_h, false);
    RenderTexture* target = RenderTexture::Create(kWidth, kHeight);
    Raster::Clear({target}, false, true, Color(0.2f, 0.3f, 0.4f, 1));
    DrawState s = DrawState::For(RasterProgram::Transparent);
    s.mainTexture = tex;
    s.color = Color(1, 1, 1, k.alpha);
    const RasterVertex quad[4] = {
        {{-1, -1, 0, 1}, {0, 0}, Color::white()},
        {{1, -1, 0, 1}, {k.u1, 0}, Color::white()},
        {{1, 1, 0, 1}, {k.u1, k.v1}, Color::white()},
        {{-1, 1, 0, 1}, {0, k.v1}, Color::white()},
    };
    for (auto _ : state) {
        auto r = Raster::DrawPrimitives({target}, quad, {}, MeshTopology::Quads, s);
        benchmark::DoNotOptimize(r.pixels);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
    Object::DestroyImmediate(target);
    Object::DestroyImmediate(tex);
}

void QuadPixman(benchmark::State& state) {
    const QuadCase k = CaseOf(state.range(0));
    std::vector<Color32> src = Pixels(k.side_w, k.side_h, false);
    std::vector<uint8_t> dst(kBytes, 100);
    // Bytes r, g, b, a in memory are a8b8g8r8 on a little-endian machine.
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8b8g8r8, k.side_w, k.side_h,
                                                 reinterpret_cast<uint32_t*>(src.data()), k.side_w * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8b8g8r8, kWidth, kHeight,
                                                 reinterpret_cast<uint32_t*>(dst.data()), kWidth * 4);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(k.u1) * k.side_w / kWidth),
                                pixman_double_to_fixed(double(k.v1) * k.side_h / kHeight));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, k.u1 == 1.0f ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(s, PIXMAN_REPEAT_NORMAL);
    const pixman_color_t half = {0, 0, 0, uint16_t(k.alpha * 65535)};
    pixman_image_t* mask = k.alpha < 1.0f ? pixman_image_create_solid_fill(&half) : nullptr;
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, mask, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(s);
    pixman_image_unref(d);
}

// The two sides one after the other, for each case: interleaved in one run.
BENCHMARK(QuadRaster)
    ->Name("raster/TexturedQuad/960x540/Raster")
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);
BENCHMARK(QuadPixman)
    ->Name("raster/TexturedQuad/960x540/Pixman")
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);
BENCHMARK(QuadRaster)
    ->Name("raster/TexturedQuad/960x540/Raster")
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);
BENCHMARK(QuadPixman)
    ->Name("raster/TexturedQuad/960x540/Pixman")
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);

// range(0): 0 a target without depth, 1 the same target with a 24-bit depth
// buffer (tested and written, as opaque programs do).
void FillRaster(benchmark::State& state) {
    Quiet();
    RenderTexture* target = RenderTexture::Create(kWidth, kHeight, state.range(0) ? 24 : 0);
    DrawState s = DrawState::For(RasterProgram::Opaque);
    s.color = Color(0.2f, 0.4f, 0.6f, 1);
    const RasterVertex quad[4] = {
        {{-1, -1, 0, 1}, {0, 0}, Color::white()},
        {{1, -1, 0, 1}, {1, 0}, Color::white()},
        {{1, 1, 0, 1}, {1, 1}, Color::white()},
        {{-1, 1, 0, 1}, {0, 1}, Color::white()},
    };
    for (auto _ : state) {
        auto r = Raster::DrawPrimitives({target}, quad, {}, MeshTopology::Quads, s);
        benchmark::DoNotOptimize(r.pixels);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
    Object::DestroyImmediate(target);
}

void FillMemset(benchmark::State& state) {
    std::vector<uint8_t> dst(kBytes);
    uint8_t value = 0;
    for (auto _ : state) {
        std::memset(dst.data(), value++, dst.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void FillPixman(benchmark::State& state) {
    std::vector<uint32_t> dst(size_t(kWidth) * kHeight);
    uint32_t value = 0xFF996633u;
    for (auto _ : state) {
        pixman_fill(dst.data(), kWidth, 32, 0, 0, kWidth, kHeight, value++);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

BENCHMARK(FillRaster)
    ->Name("raster/SolidFill/960x540/Raster")
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);
BENCHMARK(FillMemset)
    ->Name("raster/SolidFill/960x540/Memset")
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);
BENCHMARK(FillPixman)
    ->Name("raster/SolidFill/960x540/PixmanFill")
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);
BENCHMARK(FillRaster)
    ->Name("raster/SolidFill/960x540/RasterWithDepth")
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);

// A static screen of 960 x 540: an opaque background image, 100 opaque
// pictures scaled to 24 .. 72 pixels, 99 translucent sliced ones and 50
// texts of about 20 characters in the built-in font.
void UiFrame(benchmark::State& state) {
    Quiet();
    ManualClock clock;
    auto player = std::make_unique<Player>(clock);
    Screen::SetResolution(kWidth, kHeight);
    Texture2D* opaqueTex = Picture(64, 64, true);
    Sprite* opaque = Sprite::Create(opaqueTex, Rect(0, 0, 64, 64), {0.5f, 0.5f}, 100);
    Texture2D* panelTex = Texture2D::Create(32, 32);
    panelTex->SetPixels32(std::vector<Color32>(32 * 32, Color32(200, 120, 40, 220)));
    panelTex->Apply();
    Sprite* panel = Sprite::Create(panelTex, Rect(0, 0, 32, 32), {0.5f, 0.5f}, 100);
    panel->SetBorder(Vector4(8, 8, 8, 8));
    uint32_t seed = 12345;
    auto rnd = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    auto* canvasGo = SceneObject::CreateUI("canvas");
    canvasGo->AddComponent<Canvas>();
    Image* back = bench::UiChild(canvasGo->transform(), {kWidth, kHeight}, {0, 0})
                      ->sceneObject()
                      ->AddComponent<Image>();
    back->color(Color(0.1f, 0.15f, 0.2f, 1));
    for (int i = 0; i < 199; ++i) {
        const float w = 24 + rnd() * 48, h = 24 + rnd() * 48;
        Image* img = bench::UiChild(canvasGo->transform(), {w, h},
                                    {rnd() * kWidth - kWidth / 2, rnd() * kHeight - kHeight / 2})
                         ->sceneObject()
                         ->AddComponent<Image>();
        if (i % 2 == 0) {
            img->SetSprite(opaque);
        } else {
            img->SetSprite(panel);
            img->type(Image::Type::Sliced);
        }
    }
    for (int i = 0; i < 50; ++i) {
        Text* t = bench::UiChild(canvasGo->transform(), {220, 30}, {rnd() * 700 - 350, rnd() * 480 - 240})
                      ->sceneObject()
                      ->AddComponent<Text>();
        t->SetFontSize(18);
        t->SetText("Score " + std::to_string(i * 137) + " of the round");
        t->color(Color(1, 1, 0.8f, 1));
    }
    player->Step();
    // range(0) 1: the same frame with pixel work off, what the frame costs beside its pixels.
    Raster::pixelWork(state.range(0) == 0);
    for (auto _ : state) {
        clock.AdvanceTicks(166'666);
        player->Step();
    }
    state.counters["draws"] = double(RenderPass::drawList().size());
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
    Raster::pixelWork(true);
    player.reset();
    CanvasUpdateRegistry::Reset();
    RenderPass::Reset();
    Raster::Reset();
    Screen::Reset();
}

void FrameMemcpy(benchmark::State& state) {
    std::vector<uint8_t> from(kBytes, 7), to(kBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kBytes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

BENCHMARK(UiFrame)
    ->Name("raster/UiFrame/960x540/Images200Texts50")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Least);
BENCHMARK(FrameMemcpy)
    ->Name("raster/UiFrame/960x540/MemcpyOfTheFrame")
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Least);
BENCHMARK(UiFrame)
    ->Name("raster/UiFrame/960x540/PixelWorkOff")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Least);

}  // namespace
