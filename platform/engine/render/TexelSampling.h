#pragma once
// Texel reads shared by texture reads and the rasteriser, inline so that the
// rasteriser's pixel loop does not pay a call per sample. Pixels are RGBA8,
// bottom row first; texel centres sit at (i + 0.5) / size. Alpha textures
// keep one byte a texel and read as white with that alpha, sample for sample
// the value the same texels as RGBA8 give.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/math/Color.h"
#include "engine/render/Texture.h"

namespace engine::texels {

// floor() for values well inside the int range.
[[gnu::always_inline]] inline int32_t FloorToInt(float f) noexcept {
    const int32_t i = int32_t(f);
    return i - (f < float(i) ? 1 : 0);
}

// A texel coordinate bounded so that the conversions stay defined for any
// input (huge or non-finite u, v).
[[gnu::always_inline]] inline float Bounded(float t) noexcept {
    if (!(t == t)) return 0.0f;
    return t < -1.0e9f ? -1.0e9f : (t > 1.0e9f ? 1.0e9f : t);
}

// The texel index along one axis for a (possibly outside) index.
[[gnu::always_inline]] inline int32_t Wrap(int32_t i, int32_t n, TextureWrapMode mode) noexcept {
    switch (mode) {
        case TextureWrapMode::Repeat: {
            if ((n & (n - 1)) == 0) return i & (n - 1);
            const int32_t r = i % n;
            return r < 0 ? r + n : r;
        }
        case TextureWrapMode::Clamp: return i < 0 ? 0 : (i >= n ? n - 1 : i);
        case TextureWrapMode::Mirror: {
            const int32_t period = 2 * n;
            int32_t r = i % period;
            if (r < 0) r += period;
            return r < n ? r : period - 1 - r;
        }
        case TextureWrapMode::MirrorOnce: {
            const int32_t m = i < 0 ? -(i + 1) : i;
            return m >= n ? n - 1 : m;
        }
    }
    return 0;
}

// Byte values as fractions, value / 255.
struct ByteFractions {
    float v[256];
    constexpr ByteFractions() : v() {
        for (int i = 0; i < 256; ++i) v[i] = float(i) / 255.0f;
    }
};
inline constexpr ByteFractions kFraction{};

struct Source {
    const uint8_t* rgba = nullptr;
    int32_t width = 0, height = 0;
    TextureWrapMode wrapU = TextureWrapMode::Repeat, wrapV = TextureWrapMode::Repeat;
    bool point = false;
    // An alpha texture's bytes, one a texel (rgba is then null).
    const uint8_t* alpha = nullptr;
};

// The texel (255, 255, 255, a) as the four bytes r, g, b, a in memory order.
[[gnu::always_inline]] inline uint32_t AlphaWord(uint32_t a) noexcept {
    if constexpr (std::endian::native == std::endian::little)
        return 0x00FFFFFFu | (a << 24);
    else
        return 0xFFFFFF00u | a;
}

[[gnu::always_inline]] inline Color Sample(const Source& s, float u, float v) noexcept {
    const float* f = kFraction.v;
    const float fx = Bounded(u * float(s.width)), fy = Bounded(v * float(s.height));
    if (s.point) {
        const int32_t x = Wrap(FloorToInt(fx), s.width, s.wrapU), y = Wrap(FloorToInt(fy), s.height, s.wrapV);
        const size_t i = size_t(y) * size_t(s.width) + size_t(x);
        if (s.alpha) return {f[255], f[255], f[255], f[s.alpha[i]]};
        const uint8_t* p = s.rgba + i * 4;
        return {f[p[0]], f[p[1]], f[p[2]], f[p[3]]};
    }
    const float sx = fx - 0.5f, sy = fy - 0.5f;
    const int32_t x0 = FloorToInt(sx), y0 = FloorToInt(sy);
    const float tx = sx - float(x0), ty = sy - float(y0);
    const float w11 = tx * ty, w10 = tx - w11, w01 = ty - w11, w00 = 1.0f - tx - ty + w11;
    if (s.alpha) {
        // White colour channels weighed as the RGBA8 texels' would be.
        const size_t w = size_t(s.width), xa = size_t(Wrap(x0, s.width, s.wrapU)),
                     xb = size_t(Wrap(x0 + 1, s.width, s.wrapU));
        const uint8_t* r0 = s.alpha + size_t(Wrap(y0, s.height, s.wrapV)) * w;
        const uint8_t* r1 = s.alpha + size_t(Wrap(y0 + 1, s.height, s.wrapV)) * w;
        const float one = f[255] * w00 + f[255] * w10 + f[255] * w01 + f[255] * w11;
        return {one, one, one, f[r0[xa]] * w00 + f[r0[xb]] * w10 + f[r1[xa]] * w01 + f[r1[xb]] * w11};
    }
    const size_t xa = size_t(Wrap(x0, s.width, s.wrapU)) * 4, xb = size_t(Wrap(x0 + 1, s.width, s.wrapU)) * 4;
    const size_t stride = size_t(s.width) * 4;
    const uint8_t* r0 = s.rgba + size_t(Wrap(y0, s.height, s.wrapV)) * stride;
    const uint8_t* r1 = s.rgba + size_t(Wrap(y0 + 1, s.height, s.wrapV)) * stride;
    const uint8_t *p00 = r0 + xa, *p10 = r0 + xb, *p01 = r1 + xa, *p11 = r1 + xb;
    auto channel = [&](int c) {
        return f[p00[c]] * w00 + f[p10[c]] * w10 + f[p01[c]] * w01 + f[p11[c]] * w11;
    };
    return {channel(0), channel(1), channel(2), channel(3)};
}

[[gnu::always_inline]] inline uint32_t LoadTexel(const uint8_t* p) noexcept {
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

// The four texels around (u, v) and the weights of the right column and top
// row in 1/256 steps: the rasteriser's bilinear filter.
struct Taps {
    const uint8_t *p00, *p10, *p01, *p11;  // row 0 left, right; row 1 left, right
    uint32_t wx, wy;
};

// A texel position in 1/256 steps (texel centres at 128), bounded so the
// steps fit 32 bits: |t| below kFixedLimit texels.
inline constexpr float kFixedLimit = 4.0e6f;
[[gnu::always_inline]] inline int32_t ToFixed(float t) noexcept {
    if (!(t > -kFixedLimit && t < kFixedLimit)) t = t == t ? (t < 0 ? -kFixedLimit : kFixedLimit) : 0.0f;
    return FloorToInt(t * 256.0f);
}
// The positions of (u, v) for the bilinear filter: half a texel down and left.
[[gnu::always_inline]] inline int32_t FixedU(const Source& s, float u) noexcept { return ToFixed(u * float(s.width) - 0.5f); }
[[gnu::always_inline]] inline int32_t FixedV(const Source& s, float v) noexcept { return ToFixed(v * float(s.height) - 0.5f); }

[[gnu::always_inline]] inline Taps TapsAt(const Source& s, int32_t X, int32_t Y) noexcept {
    const int32_t x0 = X >> 8, y0 = Y >> 8;
    // Inside the texture no wrapping is needed: one test for the common case.
    size_t xa, xb;
    if (x0 >= 0 && x0 + 1 < s.width) {
        xa = size_t(x0) * 4, xb = xa + 4;
    } else {
        xa = size_t(Wrap(x0, s.width, s.wrapU)) * 4, xb = size_t(Wrap(x0 + 1, s.width, s.wrapU)) * 4;
    }
    const size_t stride = size_t(s.width) * 4;
    const uint8_t *r0, *r1;
    if (y0 >= 0 && y0 + 1 < s.height) {
        r0 = s.rgba + size_t(y0) * stride, r1 = r0 + stride;
    } else {
        r0 = s.rgba + size_t(Wrap(y0, s.height, s.wrapV)) * stride;
        r1 = s.rgba + size_t(Wrap(y0 + 1, s.height, s.wrapV)) * stride;
    }
    return {r0 + xa, r0 + xb, r1 + xa, r1 + xb, uint32_t(X & 255), uint32_t(Y & 255)};
}

[[gnu::always_inline]] inline Taps BilinearTaps(const Source& s, float u, float v) noexcept {
    return TapsAt(s, FixedU(s, u), FixedV(s, v));
}

[[gnu::always_inline]] inline const uint8_t* PointTap(const Source& s, float u, float v) noexcept {
    const float fx = Bounded(u * float(s.width)), fy = Bounded(v * float(s.height));
    const int32_t x = Wrap(FloorToInt(fx), s.width, s.wrapU), y = Wrap(FloorToInt(fy), s.height, s.wrapV);
    return s.rgba + (size_t(y) * size_t(s.width) + size_t(x)) * 4;
}

// ---- alpha textures

// The texel an alpha texture's point sample reads at (u, v).
[[gnu::always_inline]] inline uint32_t PointAlpha(const Source& s, float u, float v) noexcept {
    const float fx = Bounded(u * float(s.width)), fy = Bounded(v * float(s.height));
    const int32_t x = Wrap(FloorToInt(fx), s.width, s.wrapU), y = Wrap(FloorToInt(fy), s.height, s.wrapV);
    return AlphaWord(s.alpha[size_t(y) * size_t(s.width) + size_t(x)]);
}

// The bilinear filter of SamplePacked at the fixed position (X, Y) on an
// alpha texture. Four white texels blend to 255 whatever the weights, so
// only alpha is worked, in the same steps and roundings.
[[gnu::always_inline]] inline uint32_t FilterAlpha(const Source& s, int32_t X, int32_t Y) noexcept {
    const int32_t x0 = X >> 8, y0 = Y >> 8;
    size_t xa, xb;
    if (x0 >= 0 && x0 + 1 < s.width) {
        xa = size_t(x0), xb = xa + 1;
    } else {
        xa = size_t(Wrap(x0, s.width, s.wrapU)), xb = size_t(Wrap(x0 + 1, s.width, s.wrapU));
    }
    const size_t stride = size_t(s.width);
    const uint8_t *r0, *r1;
    if (y0 >= 0 && y0 + 1 < s.height) {
        r0 = s.alpha + size_t(y0) * stride, r1 = r0 + stride;
    } else {
        r0 = s.alpha + size_t(Wrap(y0, s.height, s.wrapV)) * stride;
        r1 = s.alpha + size_t(Wrap(y0 + 1, s.height, s.wrapV)) * stride;
    }
    const uint32_t wx = uint32_t(X & 255), wy = uint32_t(Y & 255);
    const uint32_t bottom = (uint32_t(r0[xa]) * (256 - wx) + uint32_t(r0[xb]) * wx + 128) >> 8;
    const uint32_t top = (uint32_t(r1[xa]) * (256 - wx) + uint32_t(r1[xb]) * wx + 128) >> 8;
    return AlphaWord((bottom * (256 - wy) + top * wy + 128) >> 8);
}

// A span's walk over an alpha texture: the filter's position in 1/65536
// texels and its step, and (u, v) with its step for point sampling.
struct AlphaWalk {
    int64_t X16, Y16, dX16, dY16;
    float u, v, du, dv;
};

// The next n texels of the walk, as SamplePacked gives each.
[[gnu::always_inline]] inline void AlphaRun(const Source& s, AlphaWalk& w, uint32_t* out,
                                            int32_t n) noexcept {
    if (s.point) {
        for (int32_t k = 0; k < n; ++k, w.u += w.du, w.v += w.dv) out[k] = PointAlpha(s, w.u, w.v);
        return;
    }
    if (w.dY16 == 0) {
        // Along a row of texels (the UI's case): both rows and their weight once.
        const int32_t Y = int32_t(w.Y16 >> 8), y0 = Y >> 8;
        const uint32_t wy = uint32_t(Y & 255);
        const size_t stride = size_t(s.width);
        const uint8_t* r0 = s.alpha + size_t(Wrap(y0, s.height, s.wrapV)) * stride;
        const uint8_t* r1 = s.alpha + size_t(Wrap(y0 + 1, s.height, s.wrapV)) * stride;
        const int32_t X = int32_t(w.X16 >> 8);
        if (w.dX16 == 65536 && wy == 0 && (X & 255) == 0 && (X >> 8) >= 0 && (X >> 8) + n <= s.width) {
            // Texel for pixel, on texel centres: the texels as they are.
            const uint8_t* p = r0 + (X >> 8);
            int32_t k = 0;
#if defined(__SSE2__)
            // Sixteen texels a step: each byte after three bytes of 255.
            const __m128i ones = _mm_set1_epi8(-1);
            for (; k + 16 <= n; k += 16) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
                const __m128i lo = _mm_unpacklo_epi8(ones, a), hi = _mm_unpackhi_epi8(ones, a);
                __m128i* o = reinterpret_cast<__m128i*>(out + k);
                _mm_storeu_si128(o, _mm_unpacklo_epi16(ones, lo));
                _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(ones, lo));
                _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(ones, hi));
                _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(ones, hi));
            }
#endif
            for (; k < n; ++k) out[k] = AlphaWord(p[k]);
            w.X16 += int64_t(n) * 65536;
            return;
        }
        // Locals: the stores to `out` may alias the walk and the source.
        int64_t X16 = w.X16;
        const int64_t dX16 = w.dX16;
        const int32_t width = s.width;
        const TextureWrapMode wrapU = s.wrapU;
        int32_t k = 0;
#if defined(__SSE2__)
        // Eight texels a step: taps gathered, then both blends in 16-bit lanes
        // (every sum stays below 65536), as the scalar steps below.
        const __m128i half = _mm_set1_epi16(128), full = _mm_set1_epi16(256), ones = _mm_set1_epi8(-1);
        const __m128i WY = _mm_set1_epi16(int16_t(wy)), IY = _mm_set1_epi16(int16_t(256 - wy));
        for (; k + 8 <= n; k += 8) {
            alignas(16) uint16_t a0[8], b0[8], a1[8], b1[8], wxs[8];
            for (int j = 0; j < 8; ++j, X16 += dX16) {
                const int32_t Xk = int32_t(X16 >> 8), x0 = Xk >> 8;
                size_t xa, xb;
                if (x0 >= 0 && x0 + 1 < width) {
                    xa = size_t(x0), xb = xa + 1;
                } else {
                    xa = size_t(Wrap(x0, width, wrapU)), xb = size_t(Wrap(x0 + 1, width, wrapU));
                }
                a0[j] = r0[xa], b0[j] = r0[xb], a1[j] = r1[xa], b1[j] = r1[xb];
                wxs[j] = uint16_t(Xk & 255);
            }
            const __m128i WX = _mm_load_si128(reinterpret_cast<const __m128i*>(wxs)),
                          IX = _mm_sub_epi16(full, WX);
            auto blend = [&](const uint16_t* l, const uint16_t* r) {
                const __m128i L = _mm_load_si128(reinterpret_cast<const __m128i*>(l));
                const __m128i R = _mm_load_si128(reinterpret_cast<const __m128i*>(r));
                return _mm_srli_epi16(
                    _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(L, IX), _mm_mullo_epi16(R, WX)), half), 8);
            };
            const __m128i bottom = blend(a0, b0), top = blend(a1, b1);
            const __m128i v = _mm_srli_epi16(
                _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(bottom, IY), _mm_mullo_epi16(top, WY)), half), 8);
            const __m128i pairs = _mm_unpacklo_epi8(ones, _mm_packus_epi16(v, v));
            __m128i* o = reinterpret_cast<__m128i*>(out + k);
            _mm_storeu_si128(o, _mm_unpacklo_epi16(ones, pairs));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(ones, pairs));
        }
#endif
        for (; k < n; ++k, X16 += dX16) {
            const int32_t Xk = int32_t(X16 >> 8), x0 = Xk >> 8;
            const uint32_t wx = uint32_t(Xk & 255);
            size_t xa, xb;
            if (x0 >= 0 && x0 + 1 < width) {
                xa = size_t(x0), xb = xa + 1;
            } else {
                xa = size_t(Wrap(x0, width, wrapU)), xb = size_t(Wrap(x0 + 1, width, wrapU));
            }
            const uint32_t bottom = (uint32_t(r0[xa]) * (256 - wx) + uint32_t(r0[xb]) * wx + 128) >> 8;
            const uint32_t top = (uint32_t(r1[xa]) * (256 - wx) + uint32_t(r1[xb]) * wx + 128) >> 8;
            out[k] = AlphaWord((bottom * (256 - wy) + top * wy + 128) >> 8);
        }
        w.X16 = X16;
        return;
    }
    for (int32_t k = 0; k < n; ++k, w.X16 += w.dX16, w.Y16 += w.dY16)
        out[k] = FilterAlpha(s, int32_t(w.X16 >> 8), int32_t(w.Y16 >> 8));
}

// The rasteriser's sample as the four bytes r, g, b, a in memory order:
// rows blended first, then columns, each with 8-bit weights and rounding
// (within one step of 255 of Sample).
[[gnu::always_inline]] inline uint32_t SamplePacked(const Source& s, float u, float v) noexcept {
    if (s.alpha) return s.point ? PointAlpha(s, u, v) : FilterAlpha(s, FixedU(s, u), FixedV(s, v));
    if (s.point) return LoadTexel(PointTap(s, u, v));
    const Taps t = BilinearTaps(s, u, v);
    // a * (256 - w) + b * w over channel pairs, rounded.
    auto lerp = [](uint32_t a, uint32_t b, uint32_t w) {
        const uint32_t rb = (((a & 0x00FF00FFu) * (256 - w) + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
        const uint32_t ga =
            ((((a >> 8) & 0x00FF00FFu) * (256 - w) + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
        return rb | (ga << 8);
    };
    const uint32_t bottom = lerp(LoadTexel(t.p00), LoadTexel(t.p10), t.wx);
    const uint32_t top = lerp(LoadTexel(t.p01), LoadTexel(t.p11), t.wx);
    return lerp(bottom, top, t.wy);
}

}  // namespace engine::texels
