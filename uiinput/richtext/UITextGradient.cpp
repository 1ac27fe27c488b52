#include "uiinput/richtext/UITextGradient.h"

#include <algorithm>

#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

namespace {
uint8_t Mul(uint8_t a, uint8_t b) {
    return uint8_t((uint32_t(a) * uint32_t(b)) >> 8);
}
uint8_t Half(uint8_t a, uint8_t b) {
    return uint8_t((uint32_t(a) + uint32_t(b)) / 2);
}

// The vertex half-way between a and b; the colour is the byte average when
// asked (it is painted over otherwise).
template <bool BlendColour>
engine::UIVertex Middle(const engine::UIVertex& a, const engine::UIVertex& b) {
    engine::UIVertex m;
    m.position = {(a.position.x + b.position.x) * 0.5f, (a.position.y + b.position.y) * 0.5f,
                  (a.position.z + b.position.z) * 0.5f};
    m.normal = {(a.normal.x + b.normal.x) * 0.5f, (a.normal.y + b.normal.y) * 0.5f,
                (a.normal.z + b.normal.z) * 0.5f};
    m.tangent = {(a.tangent.x + b.tangent.x) * 0.5f, (a.tangent.y + b.tangent.y) * 0.5f,
                 (a.tangent.z + b.tangent.z) * 0.5f, (a.tangent.w + b.tangent.w) * 0.5f};
    m.uv0 = {(a.uv0.x + b.uv0.x) * 0.5f, (a.uv0.y + b.uv0.y) * 0.5f};
    m.uv1 = {(a.uv1.x + b.uv1.x) * 0.5f, (a.uv1.y + b.uv1.y) * 0.5f};
    if constexpr (BlendColour)
        m.color = {Half(a.color.r, b.color.r), Half(a.color.g, b.color.g), Half(a.color.b, b.color.b),
                   Half(a.color.a, b.color.a)};
    return m;
}
}  // namespace

engine::Color32 UITextGradient::Multiply(engine::Color32 a, engine::Color32 b) noexcept {
    return {Mul(a.r, b.r), Mul(a.g, b.g), Mul(a.b, b.b), Mul(a.a, b.a)};
}

namespace {
template <bool Multiply>
void Glyphs(const engine::UIVertex* in, size_t glyphs, engine::UIVertex* o, engine::Color32 top,
            engine::Color32 centre, engine::Color32 bottom) {
    for (size_t g = 0; g < glyphs; ++g, in += 6, o += 12) {
        // TL, TR, BR, BR, BL, TL in; the middles blend the own colours of
        // their edge, and painting multiplies that blend when asked.
        engine::UIVertex rm = Middle<Multiply>(in[1], in[2]);
        engine::UIVertex lm = Middle<Multiply>(in[0], in[4]);
        engine::UIVertex t0 = in[0], t1 = in[1], b2 = in[2], b4 = in[4];
        if constexpr (Multiply) {
            rm.color = UITextGradient::Multiply(centre, rm.color);
            lm.color = UITextGradient::Multiply(centre, lm.color);
            t0.color = UITextGradient::Multiply(top, t0.color);
            t1.color = UITextGradient::Multiply(top, t1.color);
            b2.color = UITextGradient::Multiply(bottom, b2.color);
            b4.color = UITextGradient::Multiply(bottom, b4.color);
        } else {
            rm.color = lm.color = centre;
            t0.color = t1.color = top;
            b2.color = b4.color = bottom;
        }
        o[0] = t0;
        o[1] = t1;
        o[2] = rm;
        o[3] = rm;
        o[4] = lm;
        o[5] = t0;
        o[6] = lm;
        o[7] = rm;
        o[8] = b2;
        o[9] = b2;
        o[10] = b4;
        o[11] = lm;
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
