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

// Four bytes at once: a colour spread over four 16-bit lanes, so products of
// two bytes fit and the lanes are multiplied together.
typedef uint8_t Bytes4 __attribute__((vector_size(4)));
typedef uint16_t Lanes4 __attribute__((vector_size(8)));

Lanes4 Spread(engine::Color32 c) {
    const Bytes4 b = {c.r, c.g, c.b, c.a};
    return __builtin_convertvector(b, Lanes4);
}
engine::Color32 Pack(Lanes4 l) {
    const Bytes4 b = __builtin_convertvector(l, Bytes4);
    return {b[0], b[1], b[2], b[3]};
}
// (a * b) >> 8 per channel.
engine::Color32 MulSpread(Lanes4 a, engine::Color32 b) {
    return Pack((a * Spread(b)) >> 8);
}
// The byte average (rounded down) per channel, then times `a` as above.
engine::Color32 MulHalf(Lanes4 a, engine::Color32 x, engine::Color32 y) {
    return Pack((a * ((Spread(x) + Spread(y)) >> 1)) >> 8);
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
inline Chunks Painted(Chunks x, engine::Color32 colour) {
    uint32_t bits;
    std::memcpy(&bits, &colour, 4);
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
    const Lanes4 topL = Spread(top), centreL = Spread(centre), bottomL = Spread(bottom);
    for (size_t g = 0; g < glyphs; ++g, in += 6, o += 12) {
        // TL, TR, BR, BR, BL, TL in; the middles blend the own colours of
        // their edge, and painting multiplies that blend when asked.
        const Chunks tl = Load(in[0]), tr = Load(in[1]), br = Load(in[2]), bl = Load(in[4]);
        const Chunks rm = Middle(tr, br), lm = Middle(tl, bl);
        engine::Color32 ctl = top, ctr = top, crm = centre, clm = centre, cbr = bottom, cbl = bottom;
        if constexpr (Multiply) {
            ctl = MulSpread(topL, in[0].color);
            ctr = MulSpread(topL, in[1].color);
            cbr = MulSpread(bottomL, in[2].color);
            cbl = MulSpread(bottomL, in[4].color);
            crm = MulHalf(centreL, in[1].color, in[2].color);
            clm = MulHalf(centreL, in[0].color, in[4].color);
        }
        // Out: TL, TR, RM, RM, LM, TL, then LM, RM, BR, BR, BL, LM.
        const Chunks ptl = Painted(tl, ctl), prm = Painted(rm, crm), plm = Painted(lm, clm),
                     pbr = Painted(br, cbr);
        Store(o[0], ptl);
        Store(o[1], Painted(tr, ctr));
        Store(o[2], prm);
        Store(o[3], prm);
        Store(o[4], plm);
        Store(o[5], ptl);
        Store(o[6], plm);
        Store(o[7], prm);
        Store(o[8], pbr);
        Store(o[9], pbr);
        Store(o[10], Painted(bl, cbl));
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
