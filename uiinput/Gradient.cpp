/*
 * Recolours a mesh in place in two passes: the first finds the lowest and highest vertex, the
 * second blends the colours by height. Both passes are needed because no vertex's share is known
 * until the whole range is.
 */
#include "uiinput/Gradient.h"

#include <algorithm>

#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

engine::Color32 Gradient::Lerp32(engine::Color32 a, engine::Color32 b, float t) noexcept {
    // Clamping keeps each channel between its two ends, so the cast to a byte cannot overflow.
    // With t 0.5, channels 0 and 255 give 127.5, stored as 127.
    t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;  // NaN gives 0
    auto ch = [t](uint8_t x, uint8_t y) {
        return static_cast<uint8_t>(float(x) + float(int(y) - int(x)) * t);
    };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

void Gradient::ModifyMesh(engine::VertexHelper& vh) {
    if (!isActiveAndEnabled()) return;
    const int32_t n = vh.currentVertCount();
    if (n <= 0) return;
    const auto& verts = vh.vertices();
    float low = verts[0].position.y, high = low;
    for (const auto& v : verts) {
        low = std::min(low, v.position.y);
        high = std::max(high, v.position.y);
    }
    const float range = high - low;
    engine::UIVertex v;
    for (int32_t i = 0; i < n; ++i) {
        vh.PopulateUIVertex(v, i);
        // Heights from 10 to 30 put a vertex at 15 a quarter of the way up. The test avoids
        // dividing by zero on a flat mesh.
        const float t = range > 0.0f ? (v.position.y - low) / range : 0.0f;
        v.color = Lerp32(gradientBottom, gradientTop, t);
        vh.SetUIVertex(v, i);
    }
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterGradient) {
    engine::ComponentClass<BF::Gradient>(m, "BF.Gradient")
        .Base<engine::BaseMeshEffect>()
        .Field("gradientTop", &BF::Gradient::gradientTop)
        .Field("gradientBottom", &BF::Gradient::gradientBottom)
        .Method("get_target", +[](BF::Gradient& g) { return engine::Handle<engine::Graphic>(g.target()); });
}
