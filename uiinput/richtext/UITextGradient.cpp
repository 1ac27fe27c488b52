#include "uiinput/richtext/UITextGradient.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

namespace {
uint8_t Mul(uint8_t a, uint8_t b) {
    return uint8_t((uint32_t(a) * uint32_t(b)) >> 8);
}

// The colours of a glyph multiplied all at once: the four corners' bytes in
// 16-bit lanes (products of two bytes fit) times top, top, bottom, bottom,
// and the two edge blends times the centre; each (a * b) >> 8.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint16_t Lanes16 __attribute__((vector_size(32)));
typedef uint8_t Bytes8 __attribute__((vector_size(8)));
typedef uint16_t Lanes8 __attribute__((vector_size(16)));

uint32_t Bits(engine::Color32 c) {
    uint32_t b;
    std::memcpy(&b, &c, 4);
    return b;
}

struct Factors {
    Lanes16 corners;  // top, top, bottom, bottom
    Lanes8 middles;   // centre, centre
    Factors(engine::Color32 top, engine::Color32 centre, engine::Color32 bottom) {
        const uint32_t c[4] = {Bits(top), Bits(top), Bits(bottom), Bits(bottom)};
        const uint32_t m[2] = {Bits(centre), Bits(centre)};
        Bytes16 cb;
        Bytes8 mb;
        std::memcpy(&cb, c, 16);
        std::memcpy(&mb, m, 8);
        corners = __builtin_convertvector(cb, Lanes16);
        middles = __builtin_convertvector(mb, Lanes8);
    }
};

// Colour bits of TL, TR, BR, BL, the right middle and the left middle.
struct Painting {
    uint32_t c[6];
};

inline Painting MultiplyGlyph(const engine::UIVertex* in, const Factors& f) {
    const uint32_t own[4] = {Bits(in[0].color), Bits(in[1].color), Bits(in[2].color), Bits(in[4].color)};
    // The middles' own colour: the byte average (rounded down) of TR and BR,
    // and of TL and BL.
    const uint32_t upper[2] = {own[1], own[0]}, lower[2] = {own[2], own[3]};
    Bytes16 ob;
    Bytes8 ub, lb;
    std::memcpy(&ob, own, 16);
    std::memcpy(&ub, upper, 8);
    std::memcpy(&lb, lower, 8);
    const Bytes16 corners =
        __builtin_convertvector((__builtin_convertvector(ob, Lanes16) * f.corners) >> 8, Bytes16);
    const Lanes8 blend = (__builtin_convertvector(ub, Lanes8) + __builtin_convertvector(lb, Lanes8)) >> 1;
    const Bytes8 middles = __builtin_convertvector((blend * f.middles) >> 8, Bytes8);
    Painting p;
    std::memcpy(p.c, &corners, 16);
    std::memcpy(p.c + 4, &middles, 8);
    return p;
}

}  // namespace

engine::Color32 UITextGradient::Multiply(engine::Color32 a, engine::Color32 b) noexcept {
    return {Mul(a.r, b.r), Mul(a.g, b.g), Mul(a.b, b.b), Mul(a.a, b.a)};
}

namespace {
// A vertex as four 16-byte chunks at byte offsets 0, 16, 32 and 44 (the last
// two overlap by one float): 60 bytes, the colour the third lane of the
// third chunk. Corners and middles are assembled in registers and each
// output vertex is stored straight from them, never read back.
static_assert(sizeof(engine::UIVertex) == 60 && offsetof(engine::UIVertex, color) == 40,
              "the chunked vertex layout");
typedef float F4 __attribute__((vector_size(16)));
typedef uint32_t U4 __attribute__((vector_size(16)));
// Keeps every lane of the third chunk but the colour.
constexpr U4 kNoColour = {~0u, ~0u, 0u, ~0u};

struct Chunks {
    F4 a, b, c, d;  // bytes 0, 16, 32, 44
};

inline F4 At(const char* p) {
    F4 x;
    std::memcpy(&x, p, 16);
    return x;
}

inline Chunks Load(const engine::UIVertex& v) {
    const char* p = reinterpret_cast<const char*>(&v);
    // The colour bytes are no float: cleared, so the blends never meet a
    // denormal or NaN in that lane.
    return {At(p), At(p + 16), F4(U4(At(p + 32)) & kNoColour), At(p + 44)};
}

// The half-way vertex: each float (a + b) * 0.5, as one float at a time would.
inline Chunks Middle(const Chunks& x, const Chunks& y) {
    return {(x.a + y.a) * 0.5f, (x.b + y.b) * 0.5f, (x.c + y.c) * 0.5f, (x.d + y.d) * 0.5f};
}

// The vertex with its colour, ready to store.
inline Chunks Painted(Chunks x, uint32_t bits) {
    const U4 lane = {0, 0, bits, 0};
    x.c = F4(U4(x.c) | lane);
    return x;
}

inline void Store(engine::UIVertex& o, const Chunks& x) {
    char* p = reinterpret_cast<char*>(&o);
    std::memcpy(p, &x.a, 16);
    std::memcpy(p + 16, &x.b, 16);
    std::memcpy(p + 32, &x.c, 16);
    std::memcpy(p + 44, &x.d, 16);
}

template <bool Multiply>
void Glyphs(const engine::UIVertex* in, size_t glyphs, engine::UIVertex* o, engine::Color32 top,
            engine::Color32 centre, engine::Color32 bottom) {
    const Factors factors(top, centre, bottom);
    const Painting plain{{Bits(top), Bits(top), Bits(bottom), Bits(bottom), Bits(centre), Bits(centre)}};
    for (size_t g = 0; g < glyphs; ++g, in += 6, o += 12) {
        // TL, TR, BR, BR, BL, TL in; the middles blend the own colours of
        // their edge, and painting multiplies that blend when asked.
        const Chunks tl = Load(in[0]), tr = Load(in[1]), br = Load(in[2]), bl = Load(in[4]);
        const Chunks rm = Middle(tr, br), lm = Middle(tl, bl);
        Painting p = plain;
        if constexpr (Multiply) p = MultiplyGlyph(in, factors);
        // Out: TL, TR, RM, RM, LM, TL, then LM, RM, BR, BR, BL, LM.
        const Chunks ptl = Painted(tl, p.c[0]), prm = Painted(rm, p.c[4]), plm = Painted(lm, p.c[5]),
                     pbr = Painted(br, p.c[2]);
        Store(o[0], ptl);
        Store(o[1], Painted(tr, p.c[1]));
        Store(o[2], prm);
        Store(o[3], prm);
        Store(o[4], plm);
        Store(o[5], ptl);
        Store(o[6], plm);
        Store(o[7], prm);
        Store(o[8], pbr);
        Store(o[9], pbr);
        Store(o[10], Painted(bl, p.c[3]));
        Store(o[11], plm);
    }
}
}  // namespace

void UITextGradient::Apply(std::span<const engine::UIVertex> in, std::vector<engine::UIVertex>& out) const {
    const size_t glyphs = in.size() / 6;
    const size_t rest = in.size() % 6;
    out.resize(glyphs * 12 + rest);
    const engine::Color32 top(colorTop), centre(colorCenter), bottom(colorBottom);
    if (MultiplyTextColor)
        Glyphs<true>(in.data(), glyphs, out.data(), top, centre, bottom);
    else
        Glyphs<false>(in.data(), glyphs, out.data(), top, centre, bottom);
    // Leftover vertices of a stream cut short pass as they are.
    std::copy(in.begin() + std::ptrdiff_t(glyphs * 6), in.end(), out.begin() + std::ptrdiff_t(glyphs * 12));
}

void UITextGradient::ModifyMesh(engine::VertexHelper& vh) {
    if (!isActiveAndEnabled()) return;
    vh.GetUIVertexStream(stream_);
    vh.Clear();
    Apply(stream_, out_);
    // Whole triangles of the result, in order; a leftover of one or two
    // vertices is kept as vertices without a triangle.
    indices_.resize(out_.size() / 3 * 3);
    for (size_t i = 0; i < indices_.size(); ++i) indices_[i] = int32_t(i);
    vh.AddUIVertexStream(out_, indices_);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterUITextGradient) {
    engine::ComponentClass<BF::UITextGradient>(m, "BF.UITextGradient")
        .Base<engine::BaseMeshEffect>()
        .Field("colorTop", &BF::UITextGradient::colorTop)
        .Field("colorCenter", &BF::UITextGradient::colorCenter)
        .Field("colorBottom", &BF::UITextGradient::colorBottom)
        .Field("MultiplyTextColor", &BF::UITextGradient::MultiplyTextColor);
}
