#include "uiinput/richtext/UITextGradient.h"

#include <algorithm>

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

// The vertex half-way between a and b, written to m; its colour is left to
// the caller.
void Middle(const engine::UIVertex& a, const engine::UIVertex& b, engine::UIVertex& m) {
    m.position = {(a.position.x + b.position.x) * 0.5f, (a.position.y + b.position.y) * 0.5f,
                  (a.position.z + b.position.z) * 0.5f};
    m.normal = {(a.normal.x + b.normal.x) * 0.5f, (a.normal.y + b.normal.y) * 0.5f,
                (a.normal.z + b.normal.z) * 0.5f};
    m.tangent = {(a.tangent.x + b.tangent.x) * 0.5f, (a.tangent.y + b.tangent.y) * 0.5f,
                 (a.tangent.z + b.tangent.z) * 0.5f, (a.tangent.w + b.tangent.w) * 0.5f};
    m.uv0 = {(a.uv0.x + b.uv0.x) * 0.5f, (a.uv0.y + b.uv0.y) * 0.5f};
    m.uv1 = {(a.uv1.x + b.uv1.x) * 0.5f, (a.uv1.y + b.uv1.y) * 0.5f};
}
}  // namespace

engine::Color32 UITextGradient::Multiply(engine::Color32 a, engine::Color32 b) noexcept {
    return {Mul(a.r, b.r), Mul(a.g, b.g), Mul(a.b, b.b), Mul(a.a, b.a)};
}

namespace {
template <bool Multiply>
void Glyphs(const engine::UIVertex* in, size_t glyphs, engine::UIVertex* o, engine::Color32 top,
            engine::Color32 centre, engine::Color32 bottom) {
    const Lanes4 topL = Spread(top), centreL = Spread(centre), bottomL = Spread(bottom);
    for (size_t g = 0; g < glyphs; ++g, in += 6, o += 12) {
        // TL, TR, BR, BR, BL, TL in; the middles blend the own colours of
        // their edge, and painting multiplies that blend when asked.
        const engine::UIVertex& tl = in[0];
        const engine::UIVertex& tr = in[1];
        const engine::UIVertex& br = in[2];
        const engine::UIVertex& bl = in[4];
        o[0] = tl;
        o[1] = tr;
        o[8] = br;
        o[10] = bl;
        Middle(tr, br, o[2]);
        Middle(tl, bl, o[4]);
        if constexpr (Multiply) {
            o[0].color = MulSpread(topL, tl.color);
            o[1].color = MulSpread(topL, tr.color);
            o[8].color = MulSpread(bottomL, br.color);
            o[10].color = MulSpread(bottomL, bl.color);
            o[2].color = MulHalf(centreL, tr.color, br.color);
            o[4].color = MulHalf(centreL, tl.color, bl.color);
        } else {
            o[0].color = o[1].color = top;
            o[8].color = o[10].color = bottom;
            o[2].color = o[4].color = centre;
        }
        o[3] = o[2];
        o[5] = o[0];
        o[6] = o[4];
        o[7] = o[2];
        o[9] = o[8];
        o[11] = o[4];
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
