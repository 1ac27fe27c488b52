#include "uiinput/richtext/UITextGradient.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

namespace {
uint8_t Mul(uint8_t a, uint8_t b) { return uint8_t((uint32_t(a) * uint32_t(b)) >> 8); }
uint8_t Half(uint8_t a, uint8_t b) { return uint8_t((uint32_t(a) + uint32_t(b)) / 2); }

engine::UIVertex Middle(const engine::UIVertex& a, const engine::UIVertex& b) {
    engine::UIVertex m = a;
    m.position = {(a.position.x + b.position.x) * 0.5f, (a.position.y + b.position.y) * 0.5f,
                  (a.position.z + b.position.z) * 0.5f};
    m.normal = {(a.normal.x + b.normal.x) * 0.5f, (a.normal.y + b.normal.y) * 0.5f, (a.normal.z + b.normal.z) * 0.5f};
    m.tangent = {(a.tangent.x + b.tangent.x) * 0.5f, (a.tangent.y + b.tangent.y) * 0.5f,
                 (a.tangent.z + b.tangent.z) * 0.5f, (a.tangent.w + b.tangent.w) * 0.5f};
    m.uv0 = {(a.uv0.x + b.uv0.x) * 0.5f, (a.uv0.y + b.uv0.y) * 0.5f};
    m.uv1 = {(a.uv1.x + b.uv1.x) * 0.5f, (a.uv1.y + b.uv1.y) * 0.5f};
    m.color = {Half(a.color.r, b.color.r), Half(a.color.g, b.color.g), Half(a.color.b, b.color.b),
               Half(a.color.a, b.color.a)};
    return m;
}
}  // namespace

engine::Color32 UITextGradient::Multiply(engine::Color32 a, engine::Color32 b) noexcept {
    return {Mul(a.r, b.r), Mul(a.g, b.g), Mul(a.b, b.b), Mul(a.a, b.a)};
}

void UITextGradient::Apply(std::span<const engine::UIVertex> in, std::vector<engine::UIVertex>& out) const {
    out.clear();
    const size_t glyphs = in.size() / 6;
    out.reserve(glyphs * 12 + in.size() % 6);
    const engine::Color32 top(colorTop), centre(colorCenter), bottom(colorBottom);
    auto paint = [this](engine::UIVertex v, engine::Color32 c) {
        v.color = MultiplyTextColor ? Multiply(c, v.color) : c;
        return v;
    };
    for (size_t g = 0; g < glyphs; ++g) {
        const engine::UIVertex* q = &in[g * 6];
        const engine::UIVertex& tl = q[0];
        const engine::UIVertex& tr = q[1];
        const engine::UIVertex& br = q[2];
        const engine::UIVertex& bl = q[4];
        // The middles blend the own colours of their edge; painting then
        // multiplies that blend when asked.
        const engine::UIVertex rm = paint(Middle(tr, br), centre);
        const engine::UIVertex lm = paint(Middle(tl, bl), centre);
        const engine::UIVertex t0 = paint(tl, top);
        const engine::UIVertex t1 = paint(tr, top);
        const engine::UIVertex b2 = paint(br, bottom);
        const engine::UIVertex b4 = paint(bl, bottom);
        out.push_back(t0);
        out.push_back(t1);
        out.push_back(rm);
        out.push_back(rm);
        out.push_back(lm);
        out.push_back(t0);
        out.push_back(lm);
        out.push_back(rm);
        out.push_back(b2);
        out.push_back(b2);
        out.push_back(b4);
        out.push_back(lm);
    }
    for (size_t i = glyphs * 6; i < in.size(); ++i) out.push_back(in[i]);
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
