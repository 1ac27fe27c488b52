// [SECTION] programs and built-in shaders
// [SECTION] per-draw context and pixel pipeline
// [SECTION] spans
// [SECTION] clipping
// [SECTION] triangles, lines, points
// [SECTION] draws, clears, blits, the screen
#include "engine/render/Raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/log/Report.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/TexelSampling.h"
#include "engine/render/Texture.h"
#include "engine/system/Screen.h"

namespace engine {

// ---------------------------------------------------------------------------
// [SECTION] programs and built-in shaders

namespace {

struct ProgramInfo {
    std::string_view name;
    bool blends;
};
constexpr ProgramInfo kPrograms[] = {
    {"Opaque", false}, {"Transparent", true}, {"Sprite", true}, {"UI", true},
    {"Grey", true},    {"Copy", false},       {"Blur", false},  {"Error", false},
    {"UI Soft Mask", true}, {"Grey Soft Mask", true},
};

constexpr BuiltinShaderProgram kBuiltinShaders[] = {
    {"Unlit/Texture", "Opaque", 2000},
    {"Unlit/Color", "Opaque", 2000},
    {"Unlit/Transparent", "Transparent", 3000},
    {"Unlit/Transparent Cutout", "Transparent", 2450},
    {"Sprites/Default", "Sprite", 3000},
    {"UI/Default", "UI", 3000},
    {"UI/Grey", "Grey", 3000},
    {"UI/Default Split Alpha", "UI", 3000},
    // Glyph quads of a font's atlas drawn unlit: the UI program's texture times vertex colour.
    {"UI/Text Detail", "UI", 3000},
    {"Hidden/BlitCopy", "Copy", 2000},
    {"Hidden/Blur", "Blur", 2000},
    {"Hidden/InternalErrorShader", "Error", 2000},
};

struct RasterWorld {
    bool pixelWork = true;
    RasterSurface screen;
    RasterSurface lastFrame;
    // Whether the screen may differ from the kept frame: set by every pixel
    // write to the screen (and a new screen surface), cleared by a present.
    bool screenChanged = true;
    int64_t presentCopies = 0;
    std::set<std::string, std::less<>> unknownPrograms;
};

RasterWorld& W() {
    static RasterWorld w;
    return w;
}

}  // namespace

std::string_view RasterProgramName(RasterProgram program) noexcept {
    const auto i = size_t(program);
    return i < std::size(kPrograms) ? kPrograms[i].name : std::string_view("Error");
}

std::optional<RasterProgram> FindRasterProgram(std::string_view name) noexcept {
    for (size_t i = 0; i < std::size(kPrograms); ++i)
        if (kPrograms[i].name == name) return RasterProgram(i);
    return std::nullopt;
}

RasterProgram ResolveRasterProgram(std::string_view name) {
    if (auto p = FindRasterProgram(name)) return *p;
    auto& seen = W().unknownPrograms;
    if (seen.find(name) == seen.end()) {
        seen.emplace(name);
        ReportError("Shader program '{0}' is unknown; drawn magenta", name);
    }
    return RasterProgram::Error;
}

bool RasterProgramBlends(RasterProgram program) noexcept {
    const auto i = size_t(program);
    return i < std::size(kPrograms) && kPrograms[i].blends;
}

bool RasterProgramSoftMasks(RasterProgram program) noexcept {
    return program == RasterProgram::UISoftMask || program == RasterProgram::GreySoftMask;
}

std::span<const BuiltinShaderProgram> BuiltinShaderPrograms() noexcept { return kBuiltinShaders; }

const BuiltinShaderProgram* FindBuiltinShaderProgram(std::string_view shader) noexcept {
    for (const auto& b : kBuiltinShaders)
        if (b.shader == shader) return &b;
    return nullptr;
}

DrawState DrawState::For(RasterProgram program) noexcept {
    DrawState s;
    s.program = program;
    s.blend = RasterProgramBlends(program);
    const bool pass = program == RasterProgram::Copy || program == RasterProgram::Blur;
    s.depthTest = !pass;
    s.depthWrite = !pass && !s.blend;
    return s;
}

// ---------------------------------------------------------------------------
// [SECTION] per-draw context and pixel pipeline

namespace {

// Attributes carried through clipping and interpolation: u, v, r, g, b, a,
// world x, world y (the last two read by the soft-mask programs only).
constexpr int kAttributes = 8;
// The colour attributes end here.
constexpr int kColourEnd = 6;

struct ClipVertex {
    float p[4];
    float a[kAttributes];
};

// Written so that it compiles to min/max instructions; NaN gives 0.
inline float Clamp01(float v) noexcept {
    v = v > 0.0f ? v : 0.0f;
    return v < 1.0f ? v : 1.0f;
}
inline uint8_t ToByte(float v) noexcept { return uint8_t(Clamp01(v) * 255.0f + 0.5f); }
// Four float channels r, g, b, a; SSE2 where the machine has it.
#if defined(__SSE2__)
struct V4 {
    __m128 v;
};
[[gnu::always_inline]] inline V4 Load(const Color& c) noexcept { return {_mm_loadu_ps(&c.r)}; }
[[gnu::always_inline]] inline V4 Make(float r, float g, float b, float a) noexcept { return {_mm_setr_ps(r, g, b, a)}; }
[[gnu::always_inline]] inline V4 Splat(float x) noexcept { return {_mm_set1_ps(x)}; }
[[gnu::always_inline]] inline V4 operator*(V4 x, V4 y) noexcept { return {_mm_mul_ps(x.v, y.v)}; }
[[gnu::always_inline]] inline V4 operator+(V4 x, V4 y) noexcept { return {_mm_add_ps(x.v, y.v)}; }
[[gnu::always_inline]] inline float Lane(V4 x, int i) noexcept {
    alignas(16) float f[4];
    _mm_store_ps(f, x.v);
    return f[i];
}
[[gnu::always_inline]] inline float Alpha(V4 x) noexcept {
    return _mm_cvtss_f32(_mm_shuffle_ps(x.v, x.v, _MM_SHUFFLE(3, 3, 3, 3)));
}
// NaN gives 0.
[[gnu::always_inline]] inline V4 Clamp01(V4 x) noexcept {
    return {_mm_min_ps(_mm_max_ps(x.v, _mm_setzero_ps()), _mm_set1_ps(1.0f))};
}
// Packed bytes r, g, b, a (memory order) as fractions.
[[gnu::always_inline]] inline V4 Unpack(uint32_t px) noexcept {
    const __m128i zero = _mm_setzero_si128();
    __m128i i = _mm_cvtsi32_si128(int32_t(px));
    i = _mm_unpacklo_epi16(_mm_unpacklo_epi8(i, zero), zero);
    return {_mm_mul_ps(_mm_cvtepi32_ps(i), _mm_set1_ps(1.0f / 255.0f))};
}
// Rounded to bytes; outside [0, 1] saturates.
[[gnu::always_inline]] inline uint32_t Pack(V4 x) noexcept {
    __m128i i = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x.v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    i = _mm_packs_epi32(i, i);
    i = _mm_packus_epi16(i, i);
    return uint32_t(_mm_cvtsi128_si32(i));
}
#else
struct V4 {
    float v[4];
};
inline V4 Load(const Color& c) noexcept { return {{c.r, c.g, c.b, c.a}}; }
inline V4 Make(float r, float g, float b, float a) noexcept { return {{r, g, b, a}}; }
inline V4 Splat(float x) noexcept { return {{x, x, x, x}}; }
inline V4 operator*(V4 x, V4 y) noexcept { return {{x.v[0] * y.v[0], x.v[1] * y.v[1], x.v[2] * y.v[2], x.v[3] * y.v[3]}}; }
inline V4 operator+(V4 x, V4 y) noexcept { return {{x.v[0] + y.v[0], x.v[1] + y.v[1], x.v[2] + y.v[2], x.v[3] + y.v[3]}}; }
inline float Lane(V4 x, int i) noexcept { return x.v[i]; }
inline float Alpha(V4 x) noexcept { return x.v[3]; }
inline V4 Clamp01(V4 x) noexcept { return {{Clamp01(x.v[0]), Clamp01(x.v[1]), Clamp01(x.v[2]), Clamp01(x.v[3])}}; }
inline V4 Unpack(uint32_t px) noexcept {
    uint8_t b[4];
    std::memcpy(b, &px, 4);
    const float* f = texels::kFraction.v;
    return {{f[b[0]], f[b[1]], f[b[2]], f[b[3]]}};
}
inline uint32_t Pack(V4 x) noexcept {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = ToByte(x.v[i]);
    uint32_t px;
    std::memcpy(&px, b, 4);
    return px;
}
#endif

struct Context {
    RasterSurface* surface = nullptr;
    float vx = 0, vy = 0, vw = 0, vh = 0;  // the viewport
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;  // drawable pixels, maxima exclusive
    const DrawState* state = nullptr;
    RasterProgram program = RasterProgram::Opaque;
    // The sampled texture (white when none).
    texels::Source source;
    std::vector<uint8_t> snapshot;  // the texture's pixels when it is the target itself
    Color tint = Color::white();
    V4 tintV{};
    // Every colour of the draw lies in [0, 1], so products and blends need no clamping.
    bool inRange = false;
    float blurDx = 0, blurDy = 0;
    bool grey = false;
    // The soft clip (soft-mask programs): bounds, edges (0: hard) and their inverses.
    bool softMask = false, openSoft = false;
    float softMinX = 0, softMinY = 0, softMaxX = 0, softMaxY = 0;
    float softEdge[4] = {0, 0, 0, 0};
    float softInv[4] = {0, 0, 0, 0};
    bool depthTest = false, depthWrite = false, stencil = false;
    bool stencilOp = false;
    // Rows may go through DrawSpan: a program and state it handles.
    bool spans = false;
    // Every texel has one value (no texture: white), as fractions.
    bool solid = false;
    float texel[4] = {1, 1, 1, 1};
    int64_t pixels = 0;
    // This draw among all draws (rows kept for one draw serve no other).
    uint64_t serial = 0;
    // The vertex colour of the draw's last rectangle (the same bits give the
    // same span colour).
    uint32_t lastColourBits[4] = {};
    bool hasLastColour = false;
    uint16_t lastM[4] = {};  // its span colour (SpanColor's parts)
    bool lastWhite = false, lastOpaque = false;
    // UI with a split-alpha texture: its red channel is the alpha.
    texels::Source alphaSource;
    bool splitAlpha = false;
};

const uint8_t kWhiteTexel[4] = {255, 255, 255, 255};

inline bool Compare(CompareFunction f, uint32_t a, uint32_t b) noexcept {
    switch (f) {
        case CompareFunction::Disabled:
        case CompareFunction::Always: return true;
        case CompareFunction::Never: return false;
        case CompareFunction::Less: return a < b;
        case CompareFunction::Equal: return a == b;
        case CompareFunction::LessEqual: return a <= b;
        case CompareFunction::Greater: return a > b;
        case CompareFunction::NotEqual: return a != b;
        case CompareFunction::GreaterEqual: return a >= b;
    }
    return true;
}

inline uint8_t ApplyStencilOp(StencilOp op, uint8_t value, uint8_t ref) noexcept {
    switch (op) {
        case StencilOp::Keep: return value;
        case StencilOp::Zero: return 0;
        case StencilOp::Replace: return ref;
        case StencilOp::IncrementSaturate: return value == 255 ? 255 : uint8_t(value + 1);
        case StencilOp::DecrementSaturate: return value == 0 ? 0 : uint8_t(value - 1);
        case StencilOp::Invert: return uint8_t(~value);
        case StencilOp::IncrementWrap: return uint8_t(value + 1);
        case StencilOp::DecrementWrap: return uint8_t(value - 1);
    }
    return value;
}

// A channel kept in `bits` bits, widened back to 8.
inline uint8_t Quantize(uint8_t v, int bits) noexcept {
    const uint32_t q = (uint32_t(v) * ((1u << bits) - 1) + 127) / 255;
    return uint8_t((q << (8 - bits)) | (q >> (2 * bits - 8)));
}

inline void StoreColor(const RasterSurface& s, uint8_t* d, uint8_t r, uint8_t g, uint8_t b, uint8_t a) noexcept {
    if (s.quantize565) {
        r = Quantize(r, 5), g = Quantize(g, 6), b = Quantize(b, 5);
    }
    d[0] = r, d[1] = g, d[2] = b, d[3] = s.hasAlpha ? a : uint8_t(255);
}

// The bilinear filter of texels::SamplePacked over four taps: the texel as
// bytes r, g, b, a in memory order.
[[gnu::always_inline]] inline uint32_t FilterBytes(const texels::Taps& t) noexcept {
#if defined(__SSE2__)
    // Eight 16-bit lanes at a time: left column | right column, then bottom
    // row | top row.
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    auto pair = [&](const uint8_t* lo, const uint8_t* hi) {
        return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(texels::LoadTexel(lo))),
                                                    _mm_cvtsi32_si128(int32_t(texels::LoadTexel(hi)))),
                                 zero);
    };
    const __m128i left = pair(t.p00, t.p01), right = pair(t.p10, t.p11);
    const __m128i wx = _mm_set1_epi16(int16_t(t.wx)), ix = _mm_set1_epi16(int16_t(256 - t.wx));
    const __m128i rows =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(left, ix), _mm_mullo_epi16(right, wx)), half), 8);
    const int16_t iy = int16_t(256 - t.wy), wy = int16_t(t.wy);
    const __m128i h = _mm_mullo_epi16(rows, _mm_setr_epi16(iy, iy, iy, iy, wy, wy, wy, wy));
    const __m128i sum = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(h, _mm_srli_si128(h, 8)), half), 8);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
#else
    auto lerp = [](uint32_t a, uint32_t b, uint32_t w) {
        const uint32_t rb = (((a & 0x00FF00FFu) * (256 - w) + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
        const uint32_t ga =
            ((((a >> 8) & 0x00FF00FFu) * (256 - w) + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
        return rb | (ga << 8);
    };
    const uint32_t bottom = lerp(texels::LoadTexel(t.p00), texels::LoadTexel(t.p10), t.wx);
    const uint32_t top = lerp(texels::LoadTexel(t.p01), texels::LoadTexel(t.p11), t.wx);
    return lerp(bottom, top, t.wy);
#endif
}

// A texture read at (u, v); X, Y are the same point in the bilinear filter's
// fixed steps (texels::FixedU/FixedV), which span walks step along.
[[gnu::always_inline]] inline V4 Sample(const Context& c, float u, float v, int32_t X, int32_t Y) noexcept {
    if (c.source.alpha)
        return Unpack(c.source.point ? texels::PointAlpha(c.source, u, v)
                                     : texels::FilterAlpha(c.source, X, Y));
    if (c.source.point) return Unpack(texels::LoadTexel(texels::PointTap(c.source, u, v)));
    return Unpack(FilterBytes(texels::TapsAt(c.source, X, Y)));
}

[[gnu::always_inline]] inline V4 SampleAt(const Context& c, float u, float v) noexcept {
    return Sample(c, u, v, texels::FixedU(c.source, u), texels::FixedV(c.source, v));
}

[[gnu::always_inline]] inline V4 Shade(const Context& c, float u, float v, int32_t X, int32_t Y, V4 vertex) noexcept {
    V4 out;
    switch (c.program) {
        case RasterProgram::Copy: out = Sample(c, u, v, X, Y); break;
        case RasterProgram::Blur:
            out = (SampleAt(c, u - c.blurDx, v - c.blurDy) + SampleAt(c, u + c.blurDx, v - c.blurDy) +
                   SampleAt(c, u - c.blurDx, v + c.blurDy) + SampleAt(c, u + c.blurDx, v + c.blurDy)) *
                  Splat(0.25f);
            break;
        case RasterProgram::Error: out = Make(1, 0, 1, 1); break;
        default: {
            V4 t = Sample(c, u, v, X, Y);
            if (c.splitAlpha) {
                const texels::Source& a = c.alphaSource;
                const V4 s = a.point ? Unpack(texels::LoadTexel(texels::PointTap(a, u, v)))
                                     : Unpack(FilterBytes(texels::TapsAt(a, texels::FixedU(a, u), texels::FixedV(a, v))));
                t = Make(Lane(t, 0), Lane(t, 1), Lane(t, 2), Lane(s, 0));
            }
            out = t * vertex * c.tintV;
            break;
        }
    }
    if (c.grey) {
        const float l = 0.299f * Lane(out, 0) + 0.587f * Lane(out, 1) + 0.114f * Lane(out, 2);
        out = Make(l, l, l, Alpha(out));
    }
    return out;
}

// One pixel through stencil, depth, shading, blending and writes.
// The soft clip's factor at world (wx, wy): one ramp per edge, hard where
// the edge is 0.
inline float SoftFactor(const Context& c, float wx, float wy) noexcept {
    const float d[4] = {wx - c.softMinX, wy - c.softMinY, c.softMaxX - wx, c.softMaxY - wy};
    if (!c.openSoft) return d[0] >= 0 && d[1] >= 0 && d[2] >= 0 && d[3] >= 0 ? 1.0f : 0.0f;
    float f = 1.0f;
    for (int i = 0; i < 4; ++i) {
        if (c.softEdge[i] > 0) f *= Clamp01(d[i] * c.softInv[i]);
        else if (!(d[i] >= 0)) return 0.0f;
    }
    return f;
}

[[gnu::always_inline]] inline void Plot(Context& c, int32_t x, int32_t y, float z, float u, float v, int32_t X, int32_t Y,
                                        V4 vertex, float wx = 0, float wy = 0) noexcept {
    RasterSurface& s = *c.surface;
    const DrawState& st = *c.state;
    const size_t index = size_t(y) * size_t(s.width) + size_t(x);
    if (c.stencil) {
        const uint8_t value = s.stencil[index];
        if (!Compare(st.stencilComp, uint32_t(st.stencilRef & st.stencilReadMask),
                     uint32_t(value & st.stencilReadMask)))
            return;
    }
    z = Clamp01(z);
    if (c.depthTest && !(z <= s.depth[index])) return;
    V4 src = Shade(c, u, v, X, Y, vertex);
    if (c.softMask) {
        const float f = SoftFactor(c, wx, wy);
        if (!(f > 0.0f)) return;
        src = src * Make(1.0f, 1.0f, 1.0f, f);
    }
    if (st.alphaClip && Alpha(src) < 0.001f) return;
    if (st.colorWrite) {
        uint8_t* d = &s.color[index * 4];
        uint32_t out;
        if (st.blend) {
            // rgb = s.rgb * a + d.rgb * (1 - a); alpha = a + d.a * (1 - a).
            if (!c.inRange) src = Clamp01(src);
            const float a = Alpha(src);
            uint32_t dst;
            std::memcpy(&dst, d, 4);
            out = Pack(src * Make(a, a, a, 1.0f) + Unpack(dst) * Splat(1.0f - a));
        } else {
            out = Pack(src);
        }
        if (s.quantize565 || !s.hasAlpha) {
            uint8_t b[4];
            std::memcpy(b, &out, 4);
            StoreColor(s, d, b[0], b[1], b[2], b[3]);
        } else {
            std::memcpy(d, &out, 4);
        }
    }
    if (c.depthWrite) s.depth[index] = z;
    if (c.stencilOp) {
        uint8_t& value = s.stencil[index];
        const uint8_t next = ApplyStencilOp(st.stencilPass, value, st.stencilRef);
        value = uint8_t((value & ~st.stencilWriteMask) | (next & st.stencilWriteMask));
    }
    ++c.pixels;
}

// Plot with the filter's fixed position worked out from (u, v).
[[gnu::always_inline]] inline void PlotAt(Context& c, int32_t x, int32_t y, float z, float u, float v, V4 vertex,
                                          float wx = 0, float wy = 0) noexcept {
    Plot(c, x, y, z, u, v, texels::FixedU(c.source, u), texels::FixedV(c.source, v), vertex, wx, wy);
}

// ---------------------------------------------------------------------------
// [SECTION] spans
//
// Rows of affine triangles whose colour is one value across the row go
// through these instead of Plot: texels are fetched by stepping the filter's
// fixed position, colours stay 16-bit fractions (value x 65535) and four
// pixels are combined at a time. The results agree with Plot's float path
// to within one step of 255 (rounding ties); four opaque results in a row
// (texel alpha 255 and colour alpha 1) are stored without reading the
// target, and four clear texels leave it as it is.

// Eight 16-bit lanes: two pixels r, g, b, a as fractions x 65535.
#if defined(__SSE2__)
struct U16 {
    __m128i v;
};
[[gnu::always_inline]] inline U16 Widen(const uint8_t* two) noexcept {
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(two));
    return {_mm_unpacklo_epi8(b, b)};  // byte x 257
}
[[gnu::always_inline]] inline U16 Lanes(const uint16_t* m) noexcept {
    return {_mm_setr_epi16(int16_t(m[0]), int16_t(m[1]), int16_t(m[2]), int16_t(m[3]), int16_t(m[0]),
                           int16_t(m[1]), int16_t(m[2]), int16_t(m[3]))};
}
[[gnu::always_inline]] inline U16 MulHi(U16 a, U16 b) noexcept {
    return {_mm_mulhi_epu16(a.v, b.v)};
}
[[gnu::always_inline]] inline U16 Plus(U16 a, U16 b) noexcept {
    return {_mm_add_epi16(a.v, b.v)};
}
[[gnu::always_inline]] inline U16 Inverse(U16 a) noexcept {
    return {_mm_xor_si128(a.v, _mm_set1_epi16(-1))};
}
// Each pixel's alpha in its four lanes.
[[gnu::always_inline]] inline U16 AlphaLanes(U16 a) noexcept {
    return {_mm_shufflehi_epi16(_mm_shufflelo_epi16(a.v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3))};
}
// The alpha lanes set to 1.
[[gnu::always_inline]] inline U16 WithUnitAlpha(U16 a) noexcept {
    return {_mm_or_si128(a.v, _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1))};
}
// Two pixels of bytes, each lane rounded from x 65535 to x 255.
[[gnu::always_inline]] inline void Narrow(U16 a, uint8_t* two) noexcept {
    __m128i x = _mm_sub_epi16(a.v, _mm_srli_epi16(a.v, 8));
    x = _mm_srli_epi16(_mm_add_epi16(x, _mm_set1_epi16(128)), 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(two), _mm_packus_epi16(x, x));
}
#else
struct U16 {
    uint16_t v[8];
};
inline U16 Widen(const uint8_t* two) noexcept {
    U16 r;
    for (int i = 0; i < 8; ++i) r.v[i] = uint16_t(two[i] * 257u);
    return r;
}
inline U16 Lanes(const uint16_t* m) noexcept {
    return {{m[0], m[1], m[2], m[3], m[0], m[1], m[2], m[3]}};
}
inline U16 MulHi(U16 a, U16 b) noexcept {
    U16 r;
    for (int i = 0; i < 8; ++i) r.v[i] = uint16_t((uint32_t(a.v[i]) * b.v[i]) >> 16);
    return r;
}
inline U16 Plus(U16 a, U16 b) noexcept {
    U16 r;
    for (int i = 0; i < 8; ++i) r.v[i] = uint16_t(a.v[i] + b.v[i]);
    return r;
}
inline U16 Inverse(U16 a) noexcept {
    U16 r;
    for (int i = 0; i < 8; ++i) r.v[i] = uint16_t(~a.v[i]);
    return r;
}
inline U16 AlphaLanes(U16 a) noexcept {
    return {{a.v[3], a.v[3], a.v[3], a.v[3], a.v[7], a.v[7], a.v[7], a.v[7]}};
}
inline U16 WithUnitAlpha(U16 a) noexcept {
    a.v[3] = a.v[7] = 0xFFFF;
    return a;
}
inline void Narrow(U16 a, uint8_t* two) noexcept {
    for (int i = 0; i < 8; ++i) two[i] = uint8_t(((a.v[i] - (a.v[i] >> 8)) + 128) >> 8);
}
#endif

// The alpha bytes of four pixels: all 255, or all 0.
[[gnu::always_inline]] inline bool AllOpaque(const uint8_t* p) noexcept {
    return (p[3] & p[7] & p[11] & p[15]) == 255;
}
[[gnu::always_inline]] inline bool AllClear(const uint8_t* p) noexcept {
    return (p[3] | p[7] | p[11] | p[15]) == 0;
}

// The colour a span multiplies its texels with: 16-bit fractions; `white`
// when every channel is 1 (no multiply), `opaque` when alpha is.
struct SpanColor {
    uint16_t m[4];
    bool white, opaque;
};

// Two pixels: texel x colour, then over the target when blending.
template <bool kWhite, bool kBlend>
[[gnu::always_inline]] inline void CombineTwo(const uint8_t* src, uint8_t* d, U16 m) noexcept {
    U16 s = Widen(src);
    if (!kWhite) s = MulHi(s, m);
    if (kBlend) {
        const U16 a = AlphaLanes(s);
        s = Plus(MulHi(s, WithUnitAlpha(a)), MulHi(Widen(d), Inverse(a)));
    }
    Narrow(s, d);
}

// n texels (RGBA8) onto n target pixels.
template <bool kWhite, bool kBlend>
void CombineRun(const uint8_t* src, uint8_t* d, int32_t n, const SpanColor& color) noexcept {
    const U16 m = Lanes(color.m);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4, src += 16, d += 16) {
        if (kBlend) {
            // Whole groups that are opaque are stored as they are; clear ones leave the target.
            if (color.opaque && AllOpaque(src)) {
                if (kWhite) {
                    std::memcpy(d, src, 16);
                } else {
                    CombineTwo<false, false>(src, d, m);
                    CombineTwo<false, false>(src + 8, d + 8, m);
                    d[3] = d[7] = d[11] = d[15] = 255;
                }
                continue;
            }
            if (AllClear(src)) continue;
        } else if (kWhite) {
            std::memcpy(d, src, 16);
            continue;
        }
        CombineTwo<kWhite, kBlend>(src, d, m);
        CombineTwo<kWhite, kBlend>(src + 8, d + 8, m);
    }
    if (i < n) {
        // The last one to three pixels through a small buffer.
        uint8_t s4[16] = {}, d4[16] = {};
        const size_t bytes = size_t(n - i) * 4;
        std::memcpy(s4, src, bytes);
        std::memcpy(d4, d, bytes);
        CombineTwo<kWhite, kBlend>(s4, d4, m);
        CombineTwo<kWhite, kBlend>(s4 + 8, d4 + 8, m);
        if (kBlend && color.opaque)
            for (size_t k = 3; k < bytes; k += 4)
                if (s4[k] == 255) d4[k] = 255;
        std::memcpy(d, d4, bytes);
    }
}

void Combine(const uint8_t* src, uint8_t* d, int32_t n, const SpanColor& color, bool blend) noexcept {
    if (blend) {
        if (color.white)
            CombineRun<true, true>(src, d, n, color);
        else
            CombineRun<false, true>(src, d, n, color);
    } else {
        if (color.white)
            std::memcpy(d, src, size_t(n) * 4);
        else
            CombineRun<false, false>(src, d, n, color);
    }
}

// n pixels of one value.
void FillPixels(uint8_t* d, size_t n, uint32_t px) noexcept {
    size_t i = 0;
#if defined(__SSE2__)
    // Up to the first 16-byte boundary, then aligned stores, 64 bytes a step.
    for (; i < n && (reinterpret_cast<uintptr_t>(d + i * 4) & 15) != 0; ++i) std::memcpy(d + i * 4, &px, 4);
    const __m128i four = _mm_set1_epi32(int32_t(px));
    for (; i + 16 <= n; i += 16) {
        __m128i* p = reinterpret_cast<__m128i*>(d + i * 4);
        _mm_store_si128(p, four), _mm_store_si128(p + 1, four), _mm_store_si128(p + 2, four),
            _mm_store_si128(p + 3, four);
    }
    for (; i + 4 <= n; i += 4) _mm_store_si128(reinterpret_cast<__m128i*>(d + i * 4), four);
#endif
    for (; i < n; ++i) std::memcpy(d + i * 4, &px, 4);
}

// One colour over n pixels: a fill when it is opaque or not blended.
void FillRun(uint8_t* d, int32_t n, const SpanColor& color, bool blend) noexcept {
    uint8_t px[8];
    Narrow(Lanes(color.m), px);  // the colour as bytes
    if (!blend || color.opaque) {
        uint32_t one;
        std::memcpy(&one, px, 4);
        FillPixels(d, size_t(n), one);
        return;
    }
    if (color.m[3] == 0) return;  // fully clear: the target stays
    // The colour as two blended pixels; the texel is white, so the colour is the source.
    const U16 s = Lanes(color.m);
    const U16 a = AlphaLanes(s), sa = MulHi(s, WithUnitAlpha(a)), ia = Inverse(a);
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        uint8_t* p = d + size_t(i) * 4;
        Narrow(Plus(sa, MulHi(Widen(p), ia)), p);
    }
    if (i < n) {
        uint8_t two[8] = {};
        uint8_t* p = d + size_t(i) * 4;
        std::memcpy(two, p, 4);
        Narrow(Plus(sa, MulHi(Widen(two), ia)), two);
        std::memcpy(p, two, 4);
    }
}

// Where a span starts and how it steps: the filter's position in 1/65536
// texels (X16, Y16), the texture coordinate (u, v) for point sampling, depth.
struct SpanWalk {
    int32_t x, y, n;
    float z, dz;
    int64_t X16, Y16, dX16, dY16;
    float u, v, du, dv;
};

// The colour of a triangle whose vertices share one colour: the texel
// (when it is one value) x vertex colour x tint, in Plot's order.
SpanColor ColorOf(const Context& c, const float* colour) noexcept {
    float k[4] = {c.texel[0], c.texel[1], c.texel[2], c.texel[3]};
    if (c.program != RasterProgram::Copy) {
        k[0] = k[0] * colour[0] * c.tint.r, k[1] = k[1] * colour[1] * c.tint.g;
        k[2] = k[2] * colour[2] * c.tint.b, k[3] = k[3] * colour[3] * c.tint.a;
    }
    SpanColor color;
    for (int i = 0; i < 4; ++i) color.m[i] = uint16_t(Clamp01(k[i]) * 65535.0f + 0.5f);
    color.white = k[0] == 1.0f && k[1] == 1.0f && k[2] == 1.0f && k[3] == 1.0f;
    color.opaque = k[3] == 1.0f;
    return color;
}

#if defined(__SSE2__)
// Texel rows blended along x for the rows of one draw that step alike (same
// start, step and length: the rows of a rectangle), a few rows kept.
struct BlendedRows {
    static constexpr int kSlots = 4;
    uint64_t serial = 0;
    int64_t X16 = 0, dX16 = 0;
    int32_t n = -1;
    int32_t row[kSlots] = {-1, -1, -1, -1};
    std::vector<uint32_t> data[kSlots];
    int next = 0;
};
thread_local BlendedRows g_rows;

// The slot holding texel row `row` blended along x for the walk (made when
// missing, in a slot other than `keep`).
int BlendedRow(const Context& c, const SpanWalk& w, int32_t row, int keep) {
    BlendedRows& r = g_rows;
    if (r.serial != c.serial || r.X16 != w.X16 || r.dX16 != w.dX16 || r.n != w.n) {
        r.serial = c.serial, r.X16 = w.X16, r.dX16 = w.dX16, r.n = w.n;
        for (int32_t& k : r.row) k = -1;
    }
    for (int i = 0; i < BlendedRows::kSlots; ++i)
        if (r.row[i] == row) return i;
    int slot = r.next;
    if (slot == keep) slot = (slot + 1) % BlendedRows::kSlots;
    r.next = (slot + 1) % BlendedRows::kSlots;
    r.row[slot] = row;
    std::vector<uint32_t>& out = r.data[slot];
    // One pixel more than the row, so the step of two pixels reads within it.
    if (out.size() < size_t(w.n) + 1) out.resize(size_t(w.n) + 1);
    out[size_t(w.n)] = 0;
    const texels::Source& src = c.source;
    const uint8_t* texels = src.rgba + size_t(row) * size_t(src.width) * 4;
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    int64_t X16 = w.X16;
    for (int32_t k = 0; k < w.n; ++k, X16 += w.dX16) {
        const int32_t X = int32_t(X16 >> 8), x0 = X >> 8;
        const uint32_t wx = uint32_t(X & 255);
        __m128i R;  // the left and right texel, 16-bit lanes
        if (x0 >= 0 && x0 + 1 < src.width) {
            R = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + size_t(x0) * 4));
        } else {
            const size_t xa = size_t(texels::Wrap(x0, src.width, src.wrapU)) * 4;
            const size_t xb = size_t(texels::Wrap(x0 + 1, src.width, src.wrapU)) * 4;
            R = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(texels::LoadTexel(texels + xa))),
                                   _mm_cvtsi32_si128(int32_t(texels::LoadTexel(texels + xb))));
        }
        R = _mm_unpacklo_epi8(R, zero);
        __m128i W = _mm_cvtsi32_si128(int32_t((256 - wx) | (wx << 16)));
        W = _mm_unpacklo_epi32(_mm_unpacklo_epi16(W, W), _mm_unpacklo_epi16(W, W));
        const __m128i m = _mm_mullo_epi16(R, W);
        const __m128i sum = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(m, _mm_srli_si128(m, 8)), half), 8);
        out[size_t(k)] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
    }
    return slot;
}
#endif

// One row of a triangle; false when the row needs Plot (the depth test
// passes for some of its pixels and not for others).
bool DrawSpan(Context& c, const SpanWalk& w, const SpanColor& color) {
    RasterSurface& s = *c.surface;
    // Depth is tested less-or-equal: against a buffer that holds one value of
    // 1 or more every z (at most 1) passes; otherwise the span is drawn here
    // when all of it passes (with the z values Plot would test) and skipped
    // when none does.
    if (c.depthTest && !(s.depthAll >= 1.0f)) {
        const float* depth = &s.depth[size_t(w.y) * size_t(s.width) + size_t(w.x)];
        float z = w.z;
        int32_t passed = 0;
        for (int32_t k = 0; k < w.n; ++k, z += w.dz) passed += Clamp01(z) <= depth[k] ? 1 : 0;
        if (passed == 0) return true;
        if (passed != w.n) return false;
    }
    const bool blend = c.state->blend;
    uint8_t* d = &s.color[(size_t(w.y) * size_t(s.width) + size_t(w.x)) * 4];
    const texels::Source& src = c.source;
    if (c.solid) {
        FillRun(d, w.n, color, blend);
    } else if (src.alpha) {
        // One-byte texels, read as white with that alpha into a run, then combined.
        constexpr int32_t kRun = 64;
        alignas(16) uint32_t run[kRun];
        texels::AlphaWalk walk{w.X16, w.Y16, w.dX16, w.dY16, w.u, w.v, w.du, w.dv};
        for (int32_t from = 0; from < w.n; from += kRun) {
            const int32_t m = std::min(kRun, w.n - from);
            texels::AlphaRun(src, walk, run, m);
            Combine(reinterpret_cast<const uint8_t*>(run), d + size_t(from) * 4, m, color, blend);
        }
    } else if (!src.point && w.dX16 == 65536 && w.dY16 == 0 && (w.X16 & 0xFF00) == 0 &&
               (w.Y16 & 0xFF00) == 0 && (w.X16 >> 16) >= 0 && (w.X16 >> 16) + w.n <= src.width &&
               (w.Y16 >> 16) >= 0 && (w.Y16 >> 16) < src.height) {
        // Texel for pixel, on texel centres: the filter reads the texels as they are.
        const uint8_t* row = src.rgba + (size_t(w.Y16 >> 16) * size_t(src.width) + size_t(w.X16 >> 16)) * 4;
        Combine(row, d, w.n, color, blend);
#if defined(__SSE2__)
    } else if (!src.point && w.dY16 == 0) {
        // A row of texels along a row of pixels (the UI's case, and a
        // picture drawn larger): the filter's blend along each of the two
        // texel rows is kept per texel row, so the rows of a rectangle that
        // read the same texel row (a magnified picture) blend it once; each
        // pixel is then the blend across the two rows. The arithmetic is
        // FilterBytes' step for step.
        const int32_t Y = int32_t(w.Y16 >> 8), y0 = Y >> 8;
        const int32_t rowA = texels::Wrap(y0, src.height, src.wrapV);
        const int32_t rowB = texels::Wrap(y0 + 1, src.height, src.wrapV);
        const int slotA = BlendedRow(c, w, rowA, -1);
        const int slotB = BlendedRow(c, w, rowB, slotA);
        const uint8_t* a = reinterpret_cast<const uint8_t*>(g_rows.data[slotA].data());
        const uint8_t* b = reinterpret_cast<const uint8_t*>(g_rows.data[slotB].data());
        const int16_t wy = int16_t(Y & 255), iy = int16_t(256 - wy);
        const __m128i IY = _mm_set1_epi16(iy), WY = _mm_set1_epi16(wy);
        const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
        constexpr int32_t kRun = 64;
        alignas(16) uint32_t run[kRun + 1];
        for (int32_t from = 0; from < w.n; from += kRun) {
            const int32_t m = std::min(kRun, w.n - from);
            const uint8_t* pa = a + size_t(from) * 4;
            const uint8_t* pb = b + size_t(from) * 4;
            // Two pixels a step (the rows hold one pixel more than asked).
            for (int32_t k = 0; k < m; k += 2) {
                const __m128i A =
                    _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa + k * 4)), zero);
                const __m128i B =
                    _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb + k * 4)), zero);
                const __m128i sum = _mm_srli_epi16(
                    _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(A, IY), _mm_mullo_epi16(B, WY)), half), 8);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(run + k), _mm_packus_epi16(sum, sum));
            }
            Combine(reinterpret_cast<const uint8_t*>(run), d + size_t(from) * 4, m, color, blend);
        }
#endif
    } else {
        // Texels fetched into a run, then combined.
        constexpr int32_t kRun = 64;
        alignas(16) uint32_t run[kRun];
        int64_t X16 = w.X16, Y16 = w.Y16;
        float u = w.u, v = w.v;
        for (int32_t from = 0; from < w.n; from += kRun) {
            const int32_t m = std::min(kRun, w.n - from);
            if (src.point) {
                for (int32_t k = 0; k < m; ++k, u += w.du, v += w.dv)
                    run[k] = texels::LoadTexel(texels::PointTap(src, u, v));
            } else {
                for (int32_t k = 0; k < m; ++k, X16 += w.dX16, Y16 += w.dY16)
                    run[k] = FilterBytes(texels::TapsAt(src, int32_t(X16 >> 8), int32_t(Y16 >> 8)));
            }
            Combine(reinterpret_cast<const uint8_t*>(run), d + size_t(from) * 4, m, color, blend);
        }
    }
    if (c.depthWrite) {
        float* depth = &s.depth[size_t(w.y) * size_t(s.width) + size_t(w.x)];
        float z = w.z;
        for (int32_t k = 0; k < w.n; ++k, z += w.dz) depth[k] = Clamp01(z);
        s.depthAll = -1.0f;
    }
    c.pixels += w.n;
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] clipping

// Screen positions stay within this many viewports of the view (keeps the
// fixed-point edge arithmetic far from overflow); w stays positive.
constexpr float kGuard = 16.0f;
constexpr float kMinW = 1e-6f;
constexpr int kPlanes = 7;

inline float PlaneDistance(int plane, const float* p) noexcept {
    switch (plane) {
        case 0: return p[2] + p[3];           // near
        case 1: return p[3] - p[2];           // far
        case 2: return kGuard * p[3] + p[0];  // left guard
        case 3: return kGuard * p[3] - p[0];  // right guard
        case 4: return kGuard * p[3] + p[1];  // bottom guard
        case 5: return kGuard * p[3] - p[1];  // top guard
        default: return p[3] - kMinW;         // w > 0
    }
}

inline ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, float t) noexcept {
    ClipVertex r;
    for (int i = 0; i < 4; ++i) r.p[i] = a.p[i] + (b.p[i] - a.p[i]) * t;
    for (int i = 0; i < kAttributes; ++i) r.a[i] = a.a[i] + (b.a[i] - a.a[i]) * t;
    return r;
}

// Clips a convex polygon against every plane; returns the vertex count.
int ClipPolygon(std::array<ClipVertex, 16>& poly, int count) {
    std::array<ClipVertex, 16> out;
    for (int plane = 0; plane < kPlanes && count > 0; ++plane) {
        bool allInside = true;
        for (int i = 0; i < count; ++i)
            if (PlaneDistance(plane, poly[size_t(i)].p) < 0) {
                allInside = false;
                break;
            }
        if (allInside) continue;
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const ClipVertex& a = poly[size_t(i)];
            const ClipVertex& b = poly[size_t((i + 1) % count)];
            const float da = PlaneDistance(plane, a.p), db = PlaneDistance(plane, b.p);
            if (da >= 0) out[size_t(n++)] = a;
            if ((da >= 0) != (db >= 0) && n < 16) out[size_t(n++)] = Lerp(a, b, da / (da - db));
        }
        count = n;
        std::copy(out.begin(), out.begin() + count, poly.begin());
    }
    return count;
}

// Clips a segment; false when nothing is left.
bool ClipSegment(ClipVertex& a, ClipVertex& b) {
    float t0 = 0, t1 = 1;
    for (int plane = 0; plane < kPlanes; ++plane) {
        const float da = PlaneDistance(plane, a.p), db = PlaneDistance(plane, b.p);
        if (da < 0 && db < 0) return false;
        if (da < 0) t0 = std::max(t0, da / (da - db));
        else if (db < 0) t1 = std::min(t1, da / (da - db));
    }
    if (t0 > t1) return false;
    const ClipVertex a0 = a;
    if (t0 > 0) a = Lerp(a0, b, t0);
    if (t1 < 1) b = Lerp(a0, b, t1);
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] triangles, lines, points

constexpr int kSubBits = 8;
constexpr int64_t kSub = 1 << kSubBits;

struct ScreenVertex {
    float x, y;      // pixels
    int64_t X, Y;    // fixed point
    float z;         // depth 0..1
    float iw;        // 1 / w
    float a[kAttributes];  // attributes divided by w
};

// std::llround (halves away from zero) without the library call, for values
// well inside the 64-bit range (screen positions kept within the guard band):
// the fraction d - trunc(d) is exact there.
[[gnu::always_inline]] inline int64_t RoundHalfAway(double d) noexcept {
    const int64_t i = int64_t(d);
    const double f = d - double(i);
    return i + int64_t(f >= 0.5) - int64_t(f <= -0.5);
}

// A clip-space point's screen position in pixels and in fixed point.
[[gnu::always_inline]] inline void ProjectXY(const Context& c, const float* p, float& x, float& y, int64_t& X,
                                             int64_t& Y) noexcept {
    const float iw = 1.0f / p[3];
    x = c.vx + (p[0] * iw * 0.5f + 0.5f) * c.vw;
    y = c.vy + (p[1] * iw * 0.5f + 0.5f) * c.vh;
    X = RoundHalfAway(double(x) * kSub);
    Y = RoundHalfAway(double(y) * kSub);
}

ScreenVertex Project(const Context& c, const ClipVertex& v) noexcept {
    ScreenVertex s;
    const float iw = 1.0f / v.p[3];
    ProjectXY(c, v.p, s.x, s.y, s.X, s.Y);
    s.z = v.p[2] * iw * 0.5f + 0.5f;
    s.iw = iw;
    for (int i = 0; i < kAttributes; ++i) s.a[i] = v.a[i] * iw;
    return s;
}

// floor() without a library call; values beyond +-2^62 (and NaN, as 0) are
// bounded first so the conversion stays defined.
inline int64_t Floor64(double d) noexcept {
    constexpr double kLimit = 4.6e18;
    if (!(d > -kLimit && d < kLimit)) d = d == d ? (d < 0 ? -kLimit : kLimit) : 0.0;
    const int64_t i = int64_t(d);
    return i - (d < double(i) ? 1 : 0);
}

inline int64_t FloorDiv(int64_t a, int64_t b) noexcept { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Whether pixels exactly on the edge a -> b belong to a counter-clockwise
// triangle (y up): its top edge (going left) and its left edges (going down).
inline bool TopLeft(const ScreenVertex& a, const ScreenVertex& b) noexcept {
    const int64_t dy = b.Y - a.Y, dx = b.X - a.X;
    return dy < 0 || (dy == 0 && dx < 0);
}

// Narrows [from, to] to the steps k with e + step * k >= 0; false when none.
// `inverse` is 1 / |step|: the quotient is estimated in double precision
// (no integer division per row) and then made exact by integer tests.
inline bool SpanOfEdge(int64_t e, int64_t step, double inverse, int64_t& from, int64_t& to) noexcept {
    if (step == 0) return e >= 0 && from <= to;
    if (step > 0) {
        // The least k >= 0 with e + step * k >= 0.
        int64_t k = 0;
        if (e < 0) {
            k = int64_t(double(-e) * inverse);
            while (e + step * k < 0) ++k;
            while (k > 0 && e + step * (k - 1) >= 0) --k;
        }
        from = std::max(from, k);
    } else {
        // The greatest k with e + step * k >= 0.
        if (e < 0) return false;
        int64_t k = int64_t(double(e) * inverse);
        while (k > 0 && e + step * k < 0) --k;
        while (e + step * (k + 1) >= 0) ++k;
        to = std::min(to, k);
    }
    return from <= to;
}

// One row of an affine primitive: count pixels from (x, py), attributes
// `at` at the first and `dat` the step per pixel; `flat` when the colour is
// one value (`flatColor`) over the primitive.
void AffineRun(Context& c, int32_t x, int32_t py, int64_t count, float* at, const float* dat, float z,
               float dz, int64_t dX16, int64_t dY16, bool flat, const SpanColor& flatColor) {
    // The filter's position steps by a whole number of 1/65536 texels, when
    // both ends lie where the fixed steps reach.
    const texels::Source& src = c.source;
    const float uw = float(src.width), vh = float(src.height), n = float(count - 1);
    const float ua = at[0] * uw - 0.5f, va = at[1] * vh - 0.5f;
    const float ub = ua + dat[0] * uw * n, vb = va + dat[1] * vh * n;
    const float lim = texels::kFixedLimit * 0.5f;
    const bool stepped =
        std::fabs(ua) < lim && std::fabs(va) < lim && std::fabs(ub) < lim && std::fabs(vb) < lim;
    int64_t X16 = 0, Y16 = 0;
    if (stepped) X16 = Floor64(double(ua) * 65536.0), Y16 = Floor64(double(va) * 65536.0);
    if (stepped && flat) {
        const SpanWalk walk{x, py, int32_t(count), z, dz, X16, Y16, dX16, dY16, at[0], at[1], dat[0], dat[1]};
        if (DrawSpan(c, walk, flatColor)) return;
    }
    if (stepped) {
        for (int64_t k = 0; k < count; ++k) {
            Plot(c, int32_t(x + k), py, z, at[0], at[1], int32_t(X16 >> 8), int32_t(Y16 >> 8),
                 Make(at[2], at[3], at[4], at[5]), at[6], at[7]);
            X16 += dX16, Y16 += dY16;
            for (int i = 0; i < kAttributes; ++i) at[i] += dat[i];
            z += dz;
        }
    } else {
        for (int64_t k = 0; k < count; ++k) {
            PlotAt(c, int32_t(x + k), py, z, at[0], at[1], Make(at[2], at[3], at[4], at[5]), at[6], at[7]);
            for (int i = 0; i < kAttributes; ++i) at[i] += dat[i];
            z += dz;
        }
    }
}

// The pixels k of a row (world position w0 + k * dw) with lo <= w, and with
// w <= hi, narrowed into [from, to]; `widen` pixels are added (or, when
// negative, taken off) on both sides, so float error cannot move a pixel
// into the wrong part.
void NarrowRow(float w0, float dw, float lo, float hi, int64_t widen, int64_t& from, int64_t& to) noexcept {
    if (dw == 0.0f) {
        if (!(w0 >= lo && w0 <= hi)) from = 1, to = 0;
        return;
    }
    double a = (double(lo) - double(w0)) / double(dw), b = (double(hi) - double(w0)) / double(dw);
    if (a > b) std::swap(a, b);
    constexpr double kLimit = 1.0e12;
    a = std::clamp(a, -kLimit, kLimit), b = std::clamp(b, -kLimit, kLimit);
    from = std::max(from, int64_t(std::ceil(a)) - widen);
    to = std::min(to, int64_t(std::floor(b)) + widen);
}

// A row under a soft clip: pixels where the clip is 0 are passed over, those
// where it is 1 go the plain way (spans included), the fading ones one by
// one with their factor.
void AffineRow(Context& c, int32_t x, int32_t py, int64_t count, float* at, const float* dat, float z,
               float dz, int64_t dX16, int64_t dY16, bool flat, const SpanColor& flatColor) {
    if (!c.softMask) {
        AffineRun(c, x, py, count, at, dat, z, dz, dX16, dY16, flat, flatColor);
        return;
    }
    int64_t o0 = 0, o1 = count - 1;
    NarrowRow(at[6], dat[6], c.softMinX, c.softMaxX, 1, o0, o1);
    NarrowRow(at[7], dat[7], c.softMinY, c.softMaxY, 1, o0, o1);
    if (o0 > o1) return;
    int64_t i0 = o0, i1 = o1;
    const bool soft = c.openSoft;
    NarrowRow(at[6], dat[6], c.softMinX + (soft ? c.softEdge[0] : 0.0f), c.softMaxX - (soft ? c.softEdge[2] : 0.0f),
              -1, i0, i1);
    NarrowRow(at[7], dat[7], c.softMinY + (soft ? c.softEdge[1] : 0.0f), c.softMaxY - (soft ? c.softEdge[3] : 0.0f),
              -1, i0, i1);
    auto run = [&](int64_t from, int64_t to, bool plain) {
        if (from > to) return;
        float a[kAttributes];
        for (int i = 0; i < kAttributes; ++i) a[i] = at[i] + float(from) * dat[i];
        const float zz = z + float(from) * dz;
        if (plain) {
            c.softMask = false;
            AffineRun(c, int32_t(x + from), py, to - from + 1, a, dat, zz, dz, dX16, dY16, flat, flatColor);
            c.softMask = true;
        } else {
            AffineRun(c, int32_t(x + from), py, to - from + 1, a, dat, zz, dz, dX16, dY16, false, flatColor);
        }
    };
    if (i0 > i1) {
        run(o0, o1, false);
        return;
    }
    run(o0, i0 - 1, false);
    run(i0, i1, true);
    run(i1 + 1, o1, false);
}

void FillTriangle(Context& c, const ScreenVertex* p0, const ScreenVertex* p1, const ScreenVertex* p2, bool perspective) {
    int64_t area = (p1->X - p0->X) * (p2->Y - p0->Y) - (p1->Y - p0->Y) * (p2->X - p0->X);
    if (area == 0) return;
    if (area < 0) {
        std::swap(p1, p2);
        area = -area;
    }
    const ScreenVertex &v0 = *p0, &v1 = *p1, &v2 = *p2;
    // Pixels whose centre (i * kSub + kSub / 2) lies within the box.
    const int64_t bx0 = std::min({v0.X, v1.X, v2.X}), bx1 = std::max({v0.X, v1.X, v2.X});
    const int64_t by0 = std::min({v0.Y, v1.Y, v2.Y}), by1 = std::max({v0.Y, v1.Y, v2.Y});
    const int64_t x0 = std::max<int64_t>(c.minX, FloorDiv(bx0 - kSub / 2 + kSub - 1, kSub));
    const int64_t x1 = std::min<int64_t>(c.maxX - 1, FloorDiv(bx1 - kSub / 2, kSub));
    const int64_t y0 = std::max<int64_t>(c.minY, FloorDiv(by0 - kSub / 2 + kSub - 1, kSub));
    const int64_t y1 = std::min<int64_t>(c.maxY - 1, FloorDiv(by1 - kSub / 2, kSub));
    if (x0 > x1 || y0 > y1) return;

    // Edge functions: positive inside. e01 weighs v2, e12 weighs v0, e20 weighs v1.
    const int64_t a01 = -(v1.Y - v0.Y), b01 = v1.X - v0.X;
    const int64_t a12 = -(v2.Y - v1.Y), b12 = v2.X - v1.X;
    const int64_t a20 = -(v0.Y - v2.Y), b20 = v0.X - v2.X;
    const int64_t bias01 = TopLeft(v0, v1) ? 0 : -1;
    const int64_t bias12 = TopLeft(v1, v2) ? 0 : -1;
    const int64_t bias20 = TopLeft(v2, v0) ? 0 : -1;
    const int64_t px = x0 * kSub + kSub / 2, py = y0 * kSub + kSub / 2;
    int64_t row01 = a01 * (px - v0.X) + b01 * (py - v0.Y);
    int64_t row12 = a12 * (px - v1.X) + b12 * (py - v1.Y);
    int64_t row20 = a20 * (px - v2.X) + b20 * (py - v2.Y);
    const int64_t step01 = a01 * kSub, step12 = a12 * kSub, step20 = a20 * kSub;
    auto inverse = [](int64_t step) { return step == 0 ? 0.0 : 1.0 / std::fabs(double(step)); };
    const double inv01 = inverse(step01), inv12 = inverse(step12), inv20 = inverse(step20);

    const double invArea = 1.0 / double(area);
    float da1[kAttributes], da2[kAttributes];
    for (int i = 0; i < kAttributes; ++i) {
        da1[i] = v1.a[i] - v0.a[i];
        da2[i] = v2.a[i] - v0.a[i];
    }
    const float dz1 = v1.z - v0.z, dz2 = v2.z - v0.z;
    const float dw1 = v1.iw - v0.iw, dw2 = v2.iw - v0.iw;
    // Per-pixel steps of the two weights along a row.
    const float sw1 = float(double(step20) * invArea), sw2 = float(double(step01) * invArea);
    float dat[kAttributes];
    for (int i = 0; i < kAttributes; ++i) dat[i] = sw1 * da1[i] + sw2 * da2[i];
    const float dz = sw1 * dz1 + sw2 * dz2, diw = sw1 * dw1 + sw2 * dw2;
    const int64_t width = x1 - x0;
    // Steps of the filter's position along a row, in 1/65536 texels.
    const int64_t dX16 = Floor64(double(dat[0]) * double(c.source.width) * 65536.0 + 0.5);
    const int64_t dY16 = Floor64(double(dat[1]) * double(c.source.height) * 65536.0 + 0.5);

    // Rows go through DrawSpan when the colour is one value over the triangle.
    const bool flat = !perspective && c.spans && dat[2] == 0 && dat[3] == 0 && dat[4] == 0 && dat[5] == 0;
    const SpanColor flatColor = flat ? ColorOf(c, v0.a + 2) : SpanColor{};

    for (int64_t y = y0; y <= y1; ++y, row01 += b01 * kSub, row12 += b12 * kSub, row20 += b20 * kSub) {
        // The run of pixels of this row inside all three edges.
        int64_t from = 0, to = width;
        if (!SpanOfEdge(row01 + bias01, step01, inv01, from, to) ||
            !SpanOfEdge(row12 + bias12, step12, inv12, from, to) ||
            !SpanOfEdge(row20 + bias20, step20, inv20, from, to))
            continue;
        const int64_t e01 = row01 + step01 * from, e20 = row20 + step20 * from;
        const float w1 = float(double(e20) * invArea), w2 = float(double(e01) * invArea);
        float at[kAttributes];
        for (int i = 0; i < kAttributes; ++i) at[i] = v0.a[i] + w1 * da1[i] + w2 * da2[i];
        float z = v0.z + w1 * dz1 + w2 * dz2;
        float iw = v0.iw + w1 * dw1 + w2 * dw2;
        const int32_t py = int32_t(y);
        if (perspective) {
            for (int64_t k = from; k <= to; ++k) {
                const float w = 1.0f / iw;
                PlotAt(c, int32_t(x0 + k), py, z, at[0] * w, at[1] * w, Make(at[2], at[3], at[4], at[5]) * Splat(w),
                       at[6] * w, at[7] * w);
                iw += diw;
                for (int i = 0; i < kAttributes; ++i) at[i] += dat[i];
                z += dz;
            }
            continue;
        }
        AffineRow(c, int32_t(x0 + from), py, to - from + 1, at, dat, z, dz, dX16, dY16, flat, flatColor);
    }
}

// A convex polygon in clip space: clipped, projected and filled as a fan.
void DrawPolygon(Context& c, std::array<ClipVertex, 16>& poly, int count) {
    const bool perspective = [&] {
        for (int i = 1; i < count; ++i)
            if (poly[size_t(i)].p[3] != poly[0].p[3]) return true;
        return false;
    }();
    count = ClipPolygon(poly, count);
    if (count < 3) return;
    std::array<ScreenVertex, 16> screen;
    for (int i = 0; i < count; ++i) {
        screen[size_t(i)] = Project(c, poly[size_t(i)]);
        // One w for all corners: the affine fill takes the attributes as given, not divided by w.
        if (!perspective)
            for (float& a : screen[size_t(i)].a) a *= poly[size_t(i)].p[3];
    }
    for (int i = 1; i + 1 < count; ++i) FillTriangle(c, &screen[0], &screen[size_t(i)], &screen[size_t(i + 1)], perspective);
}

// A quad that lies on the screen as an axis-aligned rectangle, unclipped,
// with one w, one colour and uv and depth that vary affinely over it (UI
// and sprite quads): drawn row by row as whole spans, covering what its two
// triangles would (pixel centres on the left and top edges in, on the right
// and bottom edges out). False when the quad is not such a rectangle.
bool DrawRectangle(Context& c, const std::array<ClipVertex, 16>& q) {
    if (!c.spans) return false;
    const float w = q[0].p[3];
    for (int i = 0; i < 4; ++i) {
        const float* p = q[size_t(i)].p;
        if (p[3] != w) return false;
        // Inside every plane of PlaneDistance, the tests written out.
        const bool outside = (p[2] + p[3] < 0) | (p[3] - p[2] < 0) | (kGuard * p[3] + p[0] < 0) |
                             (kGuard * p[3] - p[0] < 0) | (kGuard * p[3] + p[1] < 0) |
                             (kGuard * p[3] - p[1] < 0) | (p[3] - kMinW < 0);
        if (outside) return false;
    }
    // The corners' fixed-point positions first: a rectangle that covers no
    // pixel centre is done with (its two triangles would cover none either),
    // whatever its attributes, which many small quads (tiles far out, or
    // smaller than a pixel) are.
    int64_t SX[4], SY[4];
#if defined(__SSE2__)
    {
        // ProjectXY for the four corners at once, step for step (the scaling
        // by kSub is exact in single precision, and positions inside the
        // guard band stay far within 32 bits of fixed point).
        const __m128 px = _mm_setr_ps(q[0].p[0], q[1].p[0], q[2].p[0], q[3].p[0]);
        const __m128 py = _mm_setr_ps(q[0].p[1], q[1].p[1], q[2].p[1], q[3].p[1]);
        const __m128 pw = _mm_setr_ps(q[0].p[3], q[1].p[3], q[2].p[3], q[3].p[3]);
        const __m128 iw = _mm_div_ps(_mm_set1_ps(1.0f), pw), half = _mm_set1_ps(0.5f);
        const __m128 x =
            _mm_add_ps(_mm_set1_ps(c.vx),
                       _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(px, iw), half), half), _mm_set1_ps(c.vw)));
        const __m128 y =
            _mm_add_ps(_mm_set1_ps(c.vy),
                       _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(py, iw), half), half), _mm_set1_ps(c.vh)));
        const auto round = [](__m128 v) {
            const __m128i i = _mm_cvttps_epi32(v);
            const __m128 f = _mm_sub_ps(v, _mm_cvtepi32_ps(i));
            // Masks are -1 where true: up one at a half or more, down one at minus a half or less.
            return _mm_add_epi32(_mm_sub_epi32(i, _mm_castps_si128(_mm_cmpge_ps(f, _mm_set1_ps(0.5f)))),
                                 _mm_castps_si128(_mm_cmple_ps(f, _mm_set1_ps(-0.5f))));
        };
        const __m128 sub = _mm_set1_ps(float(kSub));
        alignas(16) int32_t xs[4], ys[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(xs), round(_mm_mul_ps(x, sub)));
        _mm_store_si128(reinterpret_cast<__m128i*>(ys), round(_mm_mul_ps(y, sub)));
        for (int i = 0; i < 4; ++i) SX[i] = xs[i], SY[i] = ys[i];
    }
#else
    for (int i = 0; i < 4; ++i) {
        float sx, sy;
        ProjectXY(c, q[size_t(i)].p, sx, sy, SX[i], SY[i]);
    }
#endif
    // The corner along x from corner 0, and the one along y.
    int alongX, alongY;
    if (SX[0] == SX[3] && SX[1] == SX[2] && SY[0] == SY[1] && SY[2] == SY[3]) {
        alongX = 1, alongY = 3;
    } else if (SX[0] == SX[1] && SX[2] == SX[3] && SY[0] == SY[3] && SY[1] == SY[2]) {
        alongX = 3, alongY = 1;
    } else {
        return false;
    }
    const int64_t X0 = SX[0], X1 = SX[alongX], Y0 = SY[0], Y1 = SY[alongY];
    if (X0 == X1 || Y0 == Y1) return true;  // no area: nothing is covered
    const int64_t xmin = std::min(X0, X1), xmax = std::max(X0, X1), ymin = std::min(Y0, Y1),
                  ymax = std::max(Y0, Y1);
    // Centres i * kSub + kSub / 2 with xmin <= centre < xmax and ymin < centre <= ymax.
    const int64_t i0 = std::max<int64_t>(c.minX, FloorDiv(xmin - kSub / 2 + kSub - 1, kSub));
    const int64_t i1 = std::min<int64_t>(c.maxX - 1, FloorDiv(xmax - kSub / 2 - 1, kSub));
    const int64_t j0 = std::max<int64_t>(c.minY, FloorDiv(ymin + 1 - kSub / 2 + kSub - 1, kSub));
    const int64_t j1 = std::min<int64_t>(c.maxY - 1, FloorDiv(ymax - kSub / 2, kSub));
    if (i0 > i1 || j0 > j1) return true;
    for (int a = 0; a < 2; ++a)
        if (q[0].a[a] + q[2].a[a] != q[1].a[a] + q[3].a[a]) return false;
    for (int a = 2; a < kColourEnd; ++a)
        if (q[1].a[a] != q[0].a[a] || q[2].a[a] != q[0].a[a] || q[3].a[a] != q[0].a[a]) return false;
    // Depth and attributes as Project gives them (the attributes divided by
    // w and multiplied back); every corner has the same w.
    const float iw = 1.0f / w;
    float z[4];
    for (int i = 0; i < 4; ++i) z[i] = q[size_t(i)].p[2] * iw * 0.5f + 0.5f;
    if (z[0] + z[2] != z[1] + z[3]) return false;
    const auto attribute = [&](int corner, int a) { return q[size_t(corner)].a[a] * iw * w; };
    // Attributes per fixed step along x and y. The colour is one value over
    // the quad (no step), and the world position matters to the soft clip
    // alone (left at 0 without one).
    const double spanX = double(X1 - X0), spanY = double(Y1 - Y0);
    double ax[kAttributes + 1], ay[kAttributes + 1], a0[kAttributes + 1];
    for (int a = 0; a <= kAttributes; ++a) {
        if (a >= 2 && a < kColourEnd) {
            a0[a] = attribute(0, a), ax[a] = 0, ay[a] = 0;
            continue;
        }
        if (a >= kColourEnd && a < kAttributes && !c.softMask) {
            a0[a] = 0, ax[a] = 0, ay[a] = 0;
            continue;
        }
        const double v0 = a < kAttributes ? attribute(0, a) : z[0];
        const double vx = a < kAttributes ? attribute(alongX, a) : z[alongX];
        const double vy = a < kAttributes ? attribute(alongY, a) : z[alongY];
        // A value that does not change along a side steps by a zero of the
        // side's sign, which is what the division would give.
        a0[a] = v0;
        ax[a] = vx == v0 ? (spanX > 0 ? 0.0 : -0.0) : (vx - v0) / spanX;
        ay[a] = vy == v0 ? (spanY > 0 ? 0.0 : -0.0) : (vy - v0) / spanY;
    }
    float dat[kAttributes];
    for (int a = 0; a < kAttributes; ++a) dat[a] = float(ax[a] * kSub);
    const float dz = float(ax[kAttributes] * kSub);
    const int64_t dX16 = Floor64(double(dat[0]) * double(c.source.width) * 65536.0 + 0.5);
    const int64_t dY16 = Floor64(double(dat[1]) * double(c.source.height) * 65536.0 + 0.5);
    const float colour[4] = {attribute(0, 2), attribute(0, 3), attribute(0, 4), attribute(0, 5)};
    uint32_t bits[4];
    std::memcpy(bits, colour, sizeof bits);
    if (!c.hasLastColour || std::memcmp(bits, c.lastColourBits, sizeof bits) != 0) {
        const SpanColor made = ColorOf(c, colour);
        std::memcpy(c.lastM, made.m, sizeof made.m);
        c.lastWhite = made.white, c.lastOpaque = made.opaque;
        std::memcpy(c.lastColourBits, bits, sizeof bits);
        c.hasLastColour = true;
    }
    SpanColor color;
    std::memcpy(color.m, c.lastM, sizeof color.m);
    color.white = c.lastWhite, color.opaque = c.lastOpaque;
    const double cx = double(i0 * kSub + kSub / 2 - X0);
    for (int64_t j = j0; j <= j1; ++j) {
        const double cy = double(j * kSub + kSub / 2 - Y0);
        float at[kAttributes];
        for (int a = 0; a < kAttributes; ++a) at[a] = float(a0[a] + ax[a] * cx + ay[a] * cy);
        const float z = float(a0[kAttributes] + ax[kAttributes] * cx + ay[kAttributes] * cy);
        AffineRow(c, int32_t(i0), int32_t(j), i1 - i0 + 1, at, dat, z, dz, dX16, dY16, true, color);
    }
    return true;
}

// Attributes of a projected segment at t, perspective-correct.
inline void SegmentAt(const ScreenVertex& a, const ScreenVertex& b, float t, float* at, float& z) noexcept {
    const float iw = a.iw + (b.iw - a.iw) * t;
    const float w = 1.0f / iw;
    for (int i = 0; i < kAttributes; ++i) at[i] = (a.a[i] + (b.a[i] - a.a[i]) * t) * w;
    z = a.z + (b.z - a.z) * t;
}

void DrawSegment(Context& c, ClipVertex a, ClipVertex b) {
    if (!ClipSegment(a, b)) return;
    const ScreenVertex s = Project(c, a), e = Project(c, b);
    const float dx = e.x - s.x, dy = e.y - s.y;
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const float from = xMajor ? s.x : s.y, to = xMajor ? e.x : e.y;
    const float d = to - from;
    if (d == 0) return;
    // Pixel centres i + 0.5 from the start up to, not including, the end.
    int64_t first, last;
    if (d > 0) {
        first = int64_t(std::ceil(double(from) - 0.5));
        last = int64_t(std::ceil(double(to) - 0.5)) - 1;
    } else {
        first = int64_t(std::floor(double(from) - 0.5));
        last = int64_t(std::floor(double(to) - 0.5)) + 1;
    }
    const int64_t step = d > 0 ? 1 : -1;
    const int64_t lo = xMajor ? c.minX : c.minY, hi = (xMajor ? c.maxX : c.maxY) - 1;
    // Walk only the part inside the drawable range.
    if (step > 0) {
        first = std::max(first, lo);
        last = std::min(last, hi);
        if (first > last) return;
    } else {
        first = std::min(first, hi);
        last = std::max(last, lo);
        if (first < last) return;
    }
    for (int64_t i = first;; i += step) {
        const float t = (float(i) + 0.5f - from) / d;
        const float minor = xMajor ? s.y + dy * t : s.x + dx * t;
        const int64_t j = int64_t(std::floor(minor));
        const int64_t px = xMajor ? i : j, py = xMajor ? j : i;
        if (px >= c.minX && px < c.maxX && py >= c.minY && py < c.maxY) {
            float at[kAttributes], z;
            SegmentAt(s, e, t, at, z);
            PlotAt(c, int32_t(px), int32_t(py), z, at[0], at[1], Make(at[2], at[3], at[4], at[5]), at[6], at[7]);
        }
        if (i == last) break;
    }
}

void DrawPoint(Context& c, const ClipVertex& v) {
    for (int plane = 0; plane < kPlanes; ++plane)
        if (PlaneDistance(plane, v.p) < 0) return;
    const ScreenVertex s = Project(c, v);
    const double fx = std::floor(double(s.x)), fy = std::floor(double(s.y));
    if (fx < c.minX || fx >= c.maxX || fy < c.minY || fy >= c.maxY) return;
    const float w = 1.0f / s.iw;
    PlotAt(c, int32_t(fx), int32_t(fy), s.z, s.a[0] * w, s.a[1] * w, Make(s.a[2], s.a[3], s.a[4], s.a[5]) * Splat(w),
           s.a[6] * w, s.a[7] * w);
}

// ---------------------------------------------------------------------------
// [SECTION] draws, clears, blits, the screen

RasterSurface& ScreenSurface() {
    RasterSurface& s = W().screen;
    const int32_t w = std::clamp(Screen::width(), 1, kMaxImageSide);
    const int32_t h = std::clamp(Screen::height(), 1, kMaxImageSide);
    if (s.width != w || s.height != h || s.color.empty()) {
        s.Resize(w, h, true, true);
        W().screenChanged = true;
    }
    return s;
}

// The pixel-work switch spares the screen only: a render texture is read
// back by its owner (a capture, a blurred background), so it always draws.
bool PixelsFor(const RenderTexture* target) noexcept {
    return W().pixelWork || target != nullptr;
}

// The viewport within the target's pixels; false (reported) when the target is gone.
bool Prepare(const RasterTarget& target, Context& c, const char* what) {
    if (target.texture && !engine::IsAlive(target.texture)) {
        ReportError("Raster.{0}: the target render texture is gone", what);
        return false;
    }
    c.surface = target.texture ? &target.texture->surface() : &ScreenSurface();
    if (!target.texture && W().pixelWork) W().screenChanged = true;
    const RasterSurface& s = *c.surface;
    PixelRect v = target.viewport;
    if (v.width <= 0 || v.height <= 0) v = {0, 0, s.width, s.height};
    // A viewport larger than any target is cut to keep positions in range.
    constexpr int32_t kMaxViewport = 4 * kMaxImageSide;
    v.x = std::clamp(v.x, -kMaxViewport, kMaxViewport);
    v.y = std::clamp(v.y, -kMaxViewport, kMaxViewport);
    v.width = std::min(v.width, kMaxViewport);
    v.height = std::min(v.height, kMaxViewport);
    c.vx = float(v.x), c.vy = float(v.y), c.vw = float(v.width), c.vh = float(v.height);
    c.minX = std::max(0, v.x);
    c.minY = std::max(0, v.y);
    c.maxX = std::min(s.width, v.x + v.width);
    c.maxY = std::min(s.height, v.y + v.height);
    return true;
}

// The first pixel whose centre lies at or above the edge m.
int32_t FirstCentre(float m) noexcept {
    if (std::isnan(m)) return 0;
    const double v = std::ceil(double(m) - 0.5);
    return int32_t(std::clamp(v, -1.0e9, 1.0e9));
}

void Configure(Context& c, const DrawState& st, const RenderTexture* target) {
    thread_local uint64_t serials = 0;
    c.serial = ++serials;
    c.state = &st;
    c.program = st.program;
    if (size_t(c.program) >= std::size(kPrograms)) c.program = RasterProgram::Error;
    if (st.clipRect) {
        const Rect& r = *st.clipRect;
        c.minX = std::max(c.minX, FirstCentre(r.xMin()));
        c.minY = std::max(c.minY, FirstCentre(r.yMin()));
        c.maxX = std::min(c.maxX, FirstCentre(r.xMax()));
        c.maxY = std::min(c.maxY, FirstCentre(r.yMax()));
    }
    const Texture* t = st.mainTexture;
    if (t && !engine::IsAlive(t)) t = nullptr;
    texels::Source& src = c.source;
    if (const uint8_t* alpha = t ? t->drawAlpha() : nullptr) {
        // An alpha texture is sampled from its one-byte texels.
        src = {nullptr,        t->width(),     t->height(),
               t->wrapModeU(), t->wrapModeV(), t->filterMode() == FilterMode::Point};
        src.alpha = alpha;
    } else if (t && t->drawPixels()) {
        src = {t->drawPixels(), t->width(), t->height(), t->wrapModeU(), t->wrapModeV(),
               t->filterMode() == FilterMode::Point};
        // Sampling the target being drawn samples it as it was before the draw.
        if (t == target) {
            c.snapshot.assign(src.rgba, src.rgba + size_t(src.width) * size_t(src.height) * 4);
            src.rgba = c.snapshot.data();
        }
    } else if (t) {
        // A texture without pixels (a released render texture) samples clear.
        static const uint8_t clear[4] = {0, 0, 0, 0};
        src = {clear, 1, 1, TextureWrapMode::Clamp, TextureWrapMode::Clamp, true};
    } else {
        src = {kWhiteTexel, 1, 1, TextureWrapMode::Clamp, TextureWrapMode::Clamp, true};
    }
    c.tint = st.color;
    if (c.program == RasterProgram::Sprite) c.tint = st.color * st.rendererColor;
    c.tintV = Load(c.tint);
    const float r = std::isfinite(st.radius) ? std::clamp(st.radius, -1e6f, 1e6f) : 0.0f;
    c.blurDx = r / float(src.width);
    c.blurDy = r / float(src.height);
    c.grey = st.grey || c.program == RasterProgram::Grey || c.program == RasterProgram::GreySoftMask;
    c.softMask = RasterProgramSoftMasks(c.program);
    if (c.softMask) {
        c.openSoft = st.openSoft;
        const bool finite = std::isfinite(st.softMin.x) && std::isfinite(st.softMin.y) &&
                            std::isfinite(st.softMax.x) && std::isfinite(st.softMax.y);
        // Bounds that are no numbers clip everything: an inverted rectangle.
        c.softMinX = finite ? st.softMin.x : 1.0f, c.softMinY = finite ? st.softMin.y : 1.0f;
        c.softMaxX = finite ? st.softMax.x : 0.0f, c.softMaxY = finite ? st.softMax.y : 0.0f;
        const float e[4] = {st.softEdge.x, st.softEdge.y, st.softEdge.z, st.softEdge.w};
        for (int i = 0; i < 4; ++i) {
            // Edges below 0, infinite or no number are hard.
            c.softEdge[i] = e[i] > 0 && std::isfinite(e[i]) ? e[i] : 0.0f;
            c.softInv[i] = c.softEdge[i] > 0 ? 1.0f / c.softEdge[i] : 0.0f;
        }
    }
    const RasterSurface& s = *c.surface;
    c.depthTest = st.depthTest && !s.depth.empty();
    c.depthWrite = st.depthWrite && !s.depth.empty();
    c.stencil = !s.stencil.empty() && st.stencilComp != CompareFunction::Always &&
                st.stencilComp != CompareFunction::Disabled;
    c.stencilOp = !s.stencil.empty() && st.stencilPass != StencilOp::Keep && st.stencilWriteMask != 0;
    uint32_t one = 0;
    c.solid = src.rgba == kWhiteTexel || (t && (src.alpha || t->drawPixels()) && t->OneDrawnValue(one));
    if (c.solid && src.rgba != kWhiteTexel) {
        uint8_t b[4];
        std::memcpy(b, &one, 4);
        for (int i = 0; i < 4; ++i) c.texel[i] = texels::kFraction.v[b[i]];
    }
    const bool spanProgram = c.program == RasterProgram::Opaque || c.program == RasterProgram::Transparent ||
                             c.program == RasterProgram::Sprite || c.program == RasterProgram::UI ||
                             c.program == RasterProgram::Copy || c.program == RasterProgram::UISoftMask;
    const Texture* at = c.program == RasterProgram::UI ? st.alphaTexture : nullptr;
    c.splitAlpha = at && engine::IsAlive(at) && at->drawPixels();
    if (c.splitAlpha) {
        c.alphaSource = {at->drawPixels(), at->width(), at->height(), at->wrapModeU(), at->wrapModeV(),
                         at->filterMode() == FilterMode::Point};
        c.solid = false;
    }
    c.spans = !c.splitAlpha && spanProgram && !c.grey && st.colorWrite && !st.alphaClip && !c.stencil && !c.stencilOp &&
              s.hasAlpha && !s.quantize565;
    // A draw that writes depth (stencil) leaves the buffer holding more than one value.
    if (c.depthWrite) c.surface->depthAll = -1.0f;
    if (c.stencilOp) c.surface->stencilZero = false;
}

inline ClipVertex ToClip(const RasterVertex& v) noexcept {
    return {{v.position.x, v.position.y, v.position.z, v.position.w},
            {v.uv.x, v.uv.y, v.color.r, v.color.g, v.color.b, v.color.a, v.world.x, v.world.y}};
}

inline bool Finite(const RasterVertex& v) noexcept {
    return std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z) &&
           std::isfinite(v.position.w) && std::isfinite(v.uv.x) && std::isfinite(v.uv.y) && std::isfinite(v.color.r) &&
           std::isfinite(v.color.g) && std::isfinite(v.color.b) && std::isfinite(v.color.a) &&
           std::isfinite(v.world.x) && std::isfinite(v.world.y);
}

}  // namespace

RasterSurface& Raster::Surface(RenderTexture* target) {
    // Whoever holds a surface may write to it: its depth is no longer known
    // to be one value, and the screen counts as drawn.
    RasterSurface& s = target ? target->surface() : ScreenSurface();
    s.depthAll = -1.0f;
    s.stencilZero = false;
    if (!target) W().screenChanged = true;
    return s;
}

Vector2Int Raster::TargetSize(const RenderTexture* target) noexcept {
    if (target) return {target->width(), target->height()};
    return {std::clamp(Screen::width(), 1, kMaxImageSide), std::clamp(Screen::height(), 1, kMaxImageSide)};
}

namespace {

// A vertex is twelve floats in a row: the checks below read it four at a time.
static_assert(sizeof(RasterVertex) == 12 * sizeof(float) && offsetof(RasterVertex, uv) == 4 * sizeof(float) &&
              offsetof(RasterVertex, color) == 6 * sizeof(float) &&
              offsetof(RasterVertex, world) == 10 * sizeof(float));

// Whether every coordinate and attribute of the vertices is finite: x * 0 is
// 0 for finite x and NaN otherwise, and the bits of a NaN survive or-ing
// zeros into it, so one or over all the products tells.
bool AllFinite(std::span<const RasterVertex> vertices) noexcept {
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    __m128 acc = zero;
    for (const RasterVertex& v : vertices) {
        const float* f = &v.position.x;
        acc = _mm_or_ps(acc, _mm_mul_ps(_mm_loadu_ps(f), zero));
        acc = _mm_or_ps(acc, _mm_mul_ps(_mm_loadu_ps(f + 4), zero));
        acc = _mm_or_ps(acc, _mm_mul_ps(_mm_loadu_ps(f + 8), zero));
    }
    return _mm_movemask_ps(_mm_cmpunord_ps(acc, acc)) == 0;
#else
    const auto bad = [](float x) { return x - x != 0.0f; };
    bool any = false;
    for (const RasterVertex& v : vertices)
        any |= bad(v.position.x) | bad(v.position.y) | bad(v.position.z) | bad(v.position.w) | bad(v.uv.x) |
               bad(v.uv.y) | bad(v.color.r) | bad(v.color.g) | bad(v.color.b) | bad(v.color.a) |
               bad(v.world.x) | bad(v.world.y);
    return !any;
#endif
}

// Whether every vertex colour lies in [0, 1] (NaN does not).
bool AllUnitColours(std::span<const RasterVertex> vertices) noexcept {
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (const RasterVertex& v : vertices) {
        const __m128 k = _mm_loadu_ps(&v.color.r);
        all = _mm_and_ps(all, _mm_and_ps(_mm_cmpge_ps(k, zero), _mm_cmple_ps(k, one)));
    }
    return _mm_movemask_ps(all) == 0xF;
#else
    bool all = true;
    for (const RasterVertex& v : vertices) {
        const Color& k = v.color;
        all &= (k.r >= 0) & (k.r <= 1) & (k.g >= 0) & (k.g <= 1) & (k.b >= 0) & (k.b <= 1) & (k.a >= 0) &
               (k.a <= 1);
    }
    return all;
#endif
}

// The draw behind DrawPrimitives; `everyVertexUsed` when each vertex is
// indexed at least once (DrawMesh's compacted vertices), so checks over
// the indexed vertices can run over the vertices instead.
DrawResult DrawChecked(const RasterTarget& target, std::span<const RasterVertex> vertices,
                       std::span<const uint32_t> indices, MeshTopology topology, const DrawState& state,
                       bool everyVertexUsed) {
    DrawResult result;
    const int32_t per = IndicesPerPrimitive(topology);
    if (per == 0) {
        ReportError("Raster.Draw: primitive kind {0} is unknown", int32_t(topology));
        return result;
    }
    const size_t count = indices.empty() ? vertices.size() : indices.size();
    if (count % size_t(per) != 0) {
        ReportError("Raster.Draw: {0} indices are no whole number of primitives of {1}", count, per);
        return result;
    }
    uint32_t largest = 0;
    for (const uint32_t index : indices) largest = std::max(largest, index);
    if (!indices.empty() && largest >= vertices.size())
        for (size_t i = 0; i < indices.size(); ++i)
            if (indices[i] >= vertices.size()) {
                ReportError("Raster.Draw: index {0} ({1}) is outside the {2} vertices", i, indices[i],
                            vertices.size());
                return result;
            }
    if (!AllFinite(vertices))
        for (size_t i = 0; i < vertices.size(); ++i)
            if (!Finite(vertices[i])) {
                ReportError("Raster.Draw: vertex {0} is not finite; the draw is refused", i);
                return result;
            }
    Context c;
    if (!Prepare(target, c, "Draw")) return result;
    auto at = [&](size_t i) -> const RasterVertex& { return vertices[indices.empty() ? i : indices[i]]; };
    switch (topology) {
        case MeshTopology::Triangles: result.primitives = int32_t(count / 3); break;
        case MeshTopology::Quads: result.primitives = int32_t(count / 4); break;
        case MeshTopology::Lines: result.primitives = int32_t(count / 2); break;
        case MeshTopology::LineStrip: result.primitives = count >= 2 ? int32_t(count - 1) : 0; break;
        case MeshTopology::Points: result.primitives = int32_t(count); break;
    }
    result.accepted = true;
    if (!PixelsFor(target.texture)) return result;
    Configure(c, state, target.texture);
    if (c.minX >= c.maxX || c.minY >= c.maxY) return result;
    auto unit = [](const Color& k) {
        return k.r >= 0 && k.r <= 1 && k.g >= 0 && k.g <= 1 && k.b >= 0 && k.b <= 1 && k.a >= 0 && k.a <= 1;
    };
    c.inRange = unit(c.tint);
    if (everyVertexUsed)
        c.inRange = c.inRange && AllUnitColours(vertices);
    else
        for (size_t i = 0; i < count && c.inRange; ++i) c.inRange = unit(at(i).color);
    c.spans = c.spans && c.inRange;
    std::array<ClipVertex, 16> poly;
    // The texture's scale and offset are affine in uv, so they apply to the
    // vertices and interpolate as the uvs do.
    const Vector2 us = state.uvScale, uo = state.uvOffset;
    const bool uvMoved = std::isfinite(us.x) && std::isfinite(us.y) && std::isfinite(uo.x) &&
                         std::isfinite(uo.y) && !(us.x == 1 && us.y == 1 && uo.x == 0 && uo.y == 0);
    auto clip = [&](size_t i) {
        ClipVertex v = ToClip(at(i));
        if (uvMoved) {
            v.a[0] = v.a[0] * us.x + uo.x;
            v.a[1] = v.a[1] * us.y + uo.y;
        }
        return v;
    };
    switch (topology) {
        case MeshTopology::Triangles:
        case MeshTopology::Quads:
            for (size_t i = 0; i + size_t(per) <= count; i += size_t(per)) {
                // Two triangles (a, b, c) and (a, c, d) are the quad (a, b, c, d)
                // split on its diagonal a-c, which DrawRectangle fills as they
                // would be when it lies on the screen as a rectangle.
                if (per == 3 && i + 6 <= count && !indices.empty() && indices[i + 3] == indices[i] &&
                    indices[i + 4] == indices[i + 2]) {
                    for (int k = 0; k < 3; ++k) poly[size_t(k)] = clip(i + size_t(k));
                    poly[3] = clip(i + 5);
                    if (DrawRectangle(c, poly)) {
                        i += 3;
                        continue;
                    }
                }
                for (int k = 0; k < per; ++k) poly[size_t(k)] = clip(i + size_t(k));
                if (per == 4 && DrawRectangle(c, poly)) continue;
                if (per == 4) {
                    // Two triangles sharing the diagonal 0-2, so the top-left rule
                    // keeps the quad seamless whatever its shape.
                    std::array<ClipVertex, 16> second;
                    second[0] = poly[0], second[1] = poly[2], second[2] = poly[3];
                    DrawPolygon(c, poly, 3);
                    DrawPolygon(c, second, 3);
                } else {
                    DrawPolygon(c, poly, 3);
                }
            }
            break;
        case MeshTopology::Lines:
            for (size_t i = 0; i + 1 < count; i += 2) DrawSegment(c, clip(i), clip(i + 1));
            break;
        case MeshTopology::LineStrip:
            for (size_t i = 0; i + 1 < count; ++i) DrawSegment(c, clip(i), clip(i + 1));
            break;
        case MeshTopology::Points:
            for (size_t i = 0; i < count; ++i) DrawPoint(c, clip(i));
            break;
    }
    result.pixels = c.pixels;
    return result;
}

}  // namespace

DrawResult Raster::DrawPrimitives(const RasterTarget& target, std::span<const RasterVertex> vertices,
                                  std::span<const uint32_t> indices, MeshTopology topology,
                                  const DrawState& state) {
    return DrawChecked(target, vertices, indices, topology, state, false);
}

DrawResult Raster::DrawMesh(const RasterTarget& target, const Mesh& mesh, int32_t submesh,
                            const Matrix4x4& modelViewProjection, const DrawState& state,
                            const Matrix4x4* modelToWorld) {
    const bool world = modelToWorld && RasterProgramSoftMasks(state.program);
    if (submesh < 0 || submesh >= mesh.subMeshCount()) {
        ReportError("Raster.DrawMesh '{0}': sub-mesh {1} is outside its {2} sub-meshes", mesh.name(), submesh,
                    mesh.subMeshCount());
        return {};
    }
    const Mesh::SubMesh& sm = mesh.subMeshes()[size_t(submesh)];
    const auto& points = mesh.vertices();
    const auto& uvs = mesh.uv(0);
    const auto& colors = mesh.colors32();
    // Only the vertices the sub-mesh uses are transformed.
    thread_local std::vector<RasterVertex> tlVertices;
    thread_local std::vector<uint32_t> tlRemap;
    thread_local std::vector<uint32_t> tlIndices;
    std::vector<RasterVertex>& vertices = tlVertices;
    std::vector<uint32_t>& remap = tlRemap;
    std::vector<uint32_t>& indices = tlIndices;
    // The matrix times (x, y, z, 1), term for term as Matrix4x4's product.
    const Matrix4x4& m = modelViewProjection;
    const auto transform = [&m](const Vector3& p) {
        return Vector4(m.m00 * p.x + m.m01 * p.y + m.m02 * p.z + m.m03 * 1.0f,
                       m.m10 * p.x + m.m11 * p.y + m.m12 * p.z + m.m13 * 1.0f,
                       m.m20 * p.x + m.m21 * p.y + m.m22 * p.z + m.m23 * 1.0f,
                       m.m30 * p.x + m.m31 * p.y + m.m32 * p.z + m.m33 * 1.0f);
    };
    vertices.clear();
    const size_t nPoints = points.size(), nIndices = sm.indices.size();
    remap.assign(nPoints, UINT32_MAX);
    vertices.reserve(std::min(nPoints, nIndices));
    indices.resize(nIndices);
    const Vector3* pts = points.data();
    const Vector2* uvAt = uvs.data();
    const Color32* colorAt = colors.data();
    const size_t nUvs = uvs.size(), nColors = colors.size();
    const int64_t base = sm.baseVertex;
    uint32_t* slots = remap.data();
    uint32_t* out = indices.data();
    for (size_t k = 0; k < nIndices; ++k) {
        const int64_t at = int64_t(sm.indices[k]) + base;
        if (at < 0 || at >= int64_t(nPoints)) {
            ReportError("Raster.DrawMesh '{0}': an index of sub-mesh {1} is outside its vertices", mesh.name(), submesh);
            return {};
        }
        uint32_t& slot = slots[size_t(at)];
        if (slot == UINT32_MAX) {
            slot = uint32_t(vertices.size());
            RasterVertex& v = vertices.emplace_back();
            const Vector3 p = pts[size_t(at)];
            v.position = transform(p);
            if (world) {
                const Vector3 w = modelToWorld->MultiplyPoint3x4(p);
                v.world = {w.x, w.y};
            }
            if (size_t(at) < nUvs) v.uv = uvAt[size_t(at)];
            if (size_t(at) < nColors) v.color = Color(colorAt[size_t(at)]);
        }
        out[k] = slot;
    }
    if (indices.empty()) {
        DrawResult r;
        r.accepted = true;
        return r;
    }
    return DrawChecked(target, vertices, indices, sm.topology, state, true);
}

void Raster::Clear(const RasterTarget& target, bool clearDepth, bool clearColor, Color background, float depth) {
    Context c;
    if (!Prepare(target, c, "Clear") || !PixelsFor(target.texture)) return;
    RasterSurface& s = *c.surface;
    uint8_t px[4];
    StoreColor(s, px, ToByte(background.r), ToByte(background.g), ToByte(background.b), ToByte(background.a));
    const float d = std::isfinite(depth) ? Clamp01(depth) : 1.0f;
    const bool whole = c.minX == 0 && c.minY == 0 && c.maxX == s.width && c.maxY == s.height;
    // Buffers that already hold the cleared value throughout are left as they are.
    const bool fillDepth = clearDepth && !s.depth.empty() && s.depthAll != d;
    const bool fillStencil = clearDepth && !s.stencil.empty() && !s.stencilZero;
    if (fillDepth) s.depthAll = whole ? d : -1.0f;
    if (fillStencil && whole) s.stencilZero = true;
    uint32_t value;
    std::memcpy(&value, px, 4);
    if (c.maxX <= c.minX || c.maxY <= c.minY) return;
    const size_t n = size_t(c.maxX - c.minX);
    for (int32_t y = c.minY; y < c.maxY; ++y) {
        const size_t i = size_t(y) * size_t(s.width) + size_t(c.minX);
        if (clearColor) FillPixels(&s.color[i * 4], n, value);
        if (fillDepth) std::fill_n(&s.depth[i], n, d);
        if (fillStencil) std::memset(&s.stencil[i], 0, n);
    }
}

// [SECTION] the Blur program over a whole target
//
// The Blur program averages four bilinear reads at (u +- dx, v +- dy). Over a
// whole-target blit u follows the column and v the row alone, so a read's
// first step (the blend along a source row) is made once per source row and
// column and shared by every output row that reads it; each pixel is left
// with the blends across rows and the average. The arithmetic is the
// filter's own step for step; only u and v are taken at the pixel centres
// exactly, where the general path interpolates them, so a read may land one
// 1/256 step apart (one step of 255 in the result at most).

namespace {

struct BlurScratch {
    // Per output column: the two reads' texel offsets (bytes) and weights.
    std::vector<uint32_t> xaM, xbM, xaP, xbP, wxM, wxP;
    // Per source row, per output column: the row blends of both reads, as
    // packed bytes; `done` marks the rows made.
    std::vector<uint32_t> rowM, rowP;
    std::vector<uint8_t> done;
};

// The blend along a source row of the texels at a and b with weight w of b.
[[gnu::always_inline]] inline uint32_t RowBlend(uint32_t a, uint32_t b, uint32_t w) noexcept {
    const uint32_t rb =
        (((a & 0x00FF00FFu) * (256 - w) + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
    const uint32_t ga =
        ((((a >> 8) & 0x00FF00FFu) * (256 - w) + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u) >> 8) &
        0x00FF00FFu;
    return rb | (ga << 8);
}

void BlurRow(const texels::Source& src, BlurScratch& b, int32_t row, int32_t width) {
    const uint8_t* texels = src.rgba + size_t(row) * size_t(src.width) * 4;
    uint32_t* m = &b.rowM[size_t(row) * size_t(width)];
    uint32_t* p = &b.rowP[size_t(row) * size_t(width)];
    for (int32_t x = 0; x < width; ++x) {
        m[x] = RowBlend(texels::LoadTexel(texels + b.xaM[size_t(x)]),
                        texels::LoadTexel(texels + b.xbM[size_t(x)]), b.wxM[size_t(x)]);
        p[x] = RowBlend(texels::LoadTexel(texels + b.xaP[size_t(x)]),
                        texels::LoadTexel(texels + b.xbP[size_t(x)]), b.wxP[size_t(x)]);
    }
}

// False when the draw is not one this path takes; the general path draws it.
bool BlurBlit(RenderTexture* destination, const DrawState& st) {
    const bool uvMoved =
        !(st.uvScale.x == 1 && st.uvScale.y == 1 && st.uvOffset.x == 0 && st.uvOffset.y == 0);
    if (st.blend || !st.colorWrite || st.alphaClip || st.grey || st.clipRect || uvMoved) return false;
    Context c;
    if (!Prepare(RasterTarget{destination, {}}, c, "Draw")) return false;
    if (!PixelsFor(destination)) return true;
    Configure(c, st, destination);
    if (c.program != RasterProgram::Blur || c.grey || c.stencil || c.stencilOp || c.depthWrite ||
        c.source.point || c.source.alpha)
        return false;
    RasterSurface& s = *c.surface;
    const texels::Source& src = c.source;
    const int32_t width = s.width, height = s.height;
    if (width <= 0 || height <= 0 || src.width <= 0 || src.height <= 0) return false;
    if (c.minX != 0 || c.minY != 0 || c.maxX != width || c.maxY != height) return false;

    // Kept rows cost 8 bytes a cell (source row x output column): larger
    // blits take the general path, and a scratch grown past kKeptCells is
    // given back after the blit.
    constexpr size_t kMaxCells = size_t(1) << 22, kKeptCells = size_t(1) << 20;
    const size_t w = size_t(width);
    const size_t cells = size_t(src.height) * w;
    if (cells > kMaxCells) return false;
    thread_local BlurScratch b;
    try {
        for (auto* v : {&b.xaM, &b.xbM, &b.xaP, &b.xbP, &b.wxM, &b.wxP}) v->resize(w);
        if (b.rowM.size() < cells) {
            b.rowM.resize(cells);
            b.rowP.resize(cells);
        }
        b.done.assign(size_t(src.height), 0);
    } catch (const std::bad_alloc&) {
        b = BlurScratch{};
        return false;
    }
    struct GiveBack {
        BlurScratch& b;
        ~GiveBack() {
            if (b.rowM.size() > kKeptCells) b = BlurScratch{};
        }
    } giveBack{b};
    auto column = [&](int32_t X, uint32_t& xa, uint32_t& xb, uint32_t& wx) {
        const int32_t x0 = X >> 8;
        xa = uint32_t(texels::Wrap(x0, src.width, src.wrapU)) * 4;
        xb = uint32_t(texels::Wrap(x0 + 1, src.width, src.wrapU)) * 4;
        wx = uint32_t(X & 255);
    };
    for (int32_t x = 0; x < width; ++x) {
        const float u = (float(x) + 0.5f) / float(width);
        const size_t i = size_t(x);
        column(texels::FixedU(src, u - c.blurDx), b.xaM[i], b.xbM[i], b.wxM[i]);
        column(texels::FixedU(src, u + c.blurDx), b.xaP[i], b.xbP[i], b.wxP[i]);
    }
    const bool direct = s.hasAlpha && !s.quantize565;
    for (int32_t y = 0; y < height; ++y) {
        const float v = (float(y) + 0.5f) / float(height);
        const int32_t YM = texels::FixedV(src, v - c.blurDy), YP = texels::FixedV(src, v + c.blurDy);
        const int32_t rows[4] = {
            texels::Wrap(YM >> 8, src.height, src.wrapV), texels::Wrap((YM >> 8) + 1, src.height, src.wrapV),
            texels::Wrap(YP >> 8, src.height, src.wrapV), texels::Wrap((YP >> 8) + 1, src.height, src.wrapV)};
        for (int32_t r : rows)
            if (!b.done[size_t(r)]) {
                BlurRow(src, b, r, width);
                b.done[size_t(r)] = 1;
            }
        const uint32_t wyM = uint32_t(YM & 255), wyP = uint32_t(YP & 255);
        const uint32_t *m0 = &b.rowM[size_t(rows[0]) * w], *m1 = &b.rowM[size_t(rows[1]) * w];
        const uint32_t *p0 = &b.rowP[size_t(rows[2]) * w], *p1 = &b.rowP[size_t(rows[3]) * w];
        const uint32_t *mm0 = &b.rowM[size_t(rows[2]) * w], *mm1 = &b.rowM[size_t(rows[3]) * w];
        const uint32_t *pm0 = &b.rowP[size_t(rows[0]) * w], *pm1 = &b.rowP[size_t(rows[1]) * w];
        uint8_t* out = &s.color[size_t(y) * w * 4];
        for (size_t x = 0; x < w; ++x) {
            // The reads in the general path's order: (-,-), (+,-), (-,+), (+,+).
            const V4 sum = Unpack(RowBlend(m0[x], m1[x], wyM)) + Unpack(RowBlend(pm0[x], pm1[x], wyM)) +
                           Unpack(RowBlend(mm0[x], mm1[x], wyP)) + Unpack(RowBlend(p0[x], p1[x], wyP));
            const uint32_t px = Pack(sum * Splat(0.25f));
            uint8_t* d = out + x * 4;
            if (direct) {
                std::memcpy(d, &px, 4);
            } else {
                uint8_t k[4];
                std::memcpy(k, &px, 4);
                StoreColor(s, d, k[0], k[1], k[2], k[3]);
            }
        }
    }
    return true;
}

}  // namespace

bool Raster::Blit(const Texture* source, RenderTexture* destination) {
    if (!engine::IsAlive(source) || !source->drawPixels()) {
        ReportError("Raster.Blit: the source texture is gone or has no pixels");
        return false;
    }
    if (destination && !engine::IsAlive(destination)) {
        ReportError("Raster.Blit: the destination render texture is gone");
        return false;
    }
    RenderTexture::active(destination);
    if (source == destination) return true;
    if (!PixelsFor(destination)) return true;
    RasterSurface& d = destination ? destination->surface() : ScreenSurface();
    if (!destination) W().screenChanged = true;
    if (source->width() == d.width && source->height() == d.height) {
        const uint8_t* p = source->drawPixels();
        const size_t n = size_t(d.width) * size_t(d.height);
        if (d.hasAlpha && !d.quantize565) {
            std::memcpy(d.color.data(), p, n * 4);
        } else {
            for (size_t i = 0; i < n; ++i)
                StoreColor(d, &d.color[i * 4], p[i * 4], p[i * 4 + 1], p[i * 4 + 2], p[i * 4 + 3]);
        }
        return true;
    }
    DrawState copy = DrawState::For(RasterProgram::Copy);
    copy.mainTexture = source;
    return BlitQuad(destination, copy);
}

bool Raster::BlitQuad(RenderTexture* destination, const DrawState& state) {
    if (destination && !engine::IsAlive(destination)) {
        ReportError("Raster.BlitQuad: the destination render texture is gone");
        return false;
    }
    RenderTexture::active(destination);
    // Blits cover the whole target whatever its depth holds.
    DrawState s = state;
    s.depthTest = false;
    s.depthWrite = false;
    if (s.program == RasterProgram::Blur && BlurBlit(destination, s)) return true;
    const RasterVertex quad[4] = {
        {{-1, -1, 0, 1}, {0, 0}, Color::white()},
        {{1, -1, 0, 1}, {1, 0}, Color::white()},
        {{1, 1, 0, 1}, {1, 1}, Color::white()},
        {{-1, 1, 0, 1}, {0, 1}, Color::white()},
    };
    return DrawPrimitives({destination, {}}, quad, {}, MeshTopology::Quads, s).accepted;
}

bool Raster::pixelWork() noexcept { return W().pixelWork; }
void Raster::pixelWork(bool on) noexcept { W().pixelWork = on; }

void Raster::PresentScreen() {
    const RasterSurface& s = ScreenSurface();
    // Nothing was drawn on the screen since the last present (pixel work
    // off): the kept frame already holds it.
    if (!W().screenChanged) return;
    W().screenChanged = false;
    ++W().presentCopies;
    RasterSurface& last = W().lastFrame;
    last.width = s.width;
    last.height = s.height;
    last.hasAlpha = s.hasAlpha;
    last.color = s.color;
}

const RasterSurface& Raster::LastScreenFrame() noexcept { return W().lastFrame; }

int64_t Raster::presentCopies() noexcept {
    return W().presentCopies;
}

void Raster::Reset() {
    RasterWorld& w = W();
    w.pixelWork = true;
    w.screen = {};
    w.lastFrame = {};
    w.screenChanged = true;
    w.presentCopies = 0;
    w.unknownPrograms.clear();
}

}  // namespace engine
