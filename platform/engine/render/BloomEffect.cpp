/*
 * Computes the glow on the CPU, directly in the destination surface's bytes. The message table's
 * handler unboxes the two textures and calls OnRenderImage. Unless a blur mask takes over the
 * step, the source is copied to the destination, and the glow is measured from that copy, blurred
 * in float buffers and added back to it.
 */
#include "engine/render/BloomEffect.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/Raster.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderTexture.h"

namespace engine {

IBlurMaskEffect* BloomEffect::activeBlurMask() const {
    Behaviour* b = blurMask.get();
    if (!b || !b->isActiveAndEnabled()) return nullptr;
    // The cast gives null for a behaviour without this interface, so a wrong type counts as an
    // empty slot.
    return dynamic_cast<IBlurMaskEffect*>(b);
}

void BloomEffect::OnRenderImage(RenderTexture* source, RenderTexture* destination) {
    if (onlyBlurMask) {
        if (IBlurMaskEffect* mask = activeBlurMask()) {
            mask->RenderImage(source, destination);
            return;
        }
    }
    // Copied before the checks below, since each early return must leave a finished picture in the
    // destination.
    Raster::Blit(source, destination);
    // Settings that are no numbers add nothing: the picture stays a plain copy.
    if (!RenderSettings::bloomEnabled() || onlyBlurMask || !Raster::pixelWork() || !(intensity > 0) ||
        !std::isfinite(intensity) || std::isnan(threshold))
        return;
    RasterSurface& s = Raster::Surface(destination);
    const int32_t w = s.width, h = s.height;
    if (w <= 0 || h <= 0 || s.color.size() < size_t(w) * size_t(h) * 4) return;
    // Bright parts, then a box blur along rows and columns.
    std::vector<float> bright(size_t(w) * size_t(h) * 3), tmp(bright.size());
    // With threshold 0.8 a byte of 255 leaves 0.2, and one of 128 (about 0.5) leaves 0.
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
        for (int c = 0; c < 3; ++c) bright[i * 3 + c] = std::max(0.0f, s.color[i * 4 + c] / 255.0f - threshold);
    // Clamped before the conversion: a float beyond int range has no int value.
    const int32_t r = std::isnan(radius) ? 0 : static_cast<int32_t>(std::clamp(radius, 0.0f, 64.0f));
    // The two buffers must differ, because later texels still read unblurred neighbours.
    auto pass = [&](const std::vector<float>& in, std::vector<float>& out, bool rows) {
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                float sum[3] = {0, 0, 0};
                int32_t n = 0;
                for (int32_t k = -r; k <= r; ++k) {
                    int32_t xx = rows ? x + k : x, yy = rows ? y : y + k;
                    // Neighbours off the surface are not counted, so with r = 2 the texel at x = 0
                    // averages three samples instead of five and edges do not darken. k = 0 is
                    // always inside, which keeps n above 0.
                    if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
                    size_t j = (size_t(yy) * size_t(w) + size_t(xx)) * 3;
                    sum[0] += in[j], sum[1] += in[j + 1], sum[2] += in[j + 2], ++n;
                }
                size_t j = (size_t(y) * size_t(w) + size_t(x)) * 3;
                for (int c = 0; c < 3; ++c) out[j + c] = sum[c] / float(n);
            }
        }
    };
    pass(bright, tmp, true);
    pass(tmp, bright, false);
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
        for (int c = 0; c < 3; ++c) {
            // Alpha is left alone. The clamp keeps the sum within a byte: 0.784 (byte 200) plus
            // 0.3 becomes 1, stored as 255.
            float v = s.color[i * 4 + c] / 255.0f + intensity * bright[i * 3 + c];
            s.color[i * 4 + c] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
        }
    }
}

void BloomEffect::RenderImageMessage(std::span<const rt::Object> args) {
    auto* source = args.size() > 0 ? dynamic_cast<RenderTexture*>(UnboxObject(args[0])) : nullptr;
    auto* destination = args.size() > 1 ? dynamic_cast<RenderTexture*>(UnboxObject(args[1])) : nullptr;
    OnRenderImage(source, destination);
}

const MessageTable* BloomEffect::messageTable() const {
    static const MessageTable table = MessageTable::Builder<BloomEffect>(Behaviour::messageTable())
                                          .Add("OnRenderImage", &BloomEffect::RenderImageMessage)
                                          .Build();
    return &table;
}

}  // namespace engine
