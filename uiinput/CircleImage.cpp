/*
 * Draws the image as a disc: a triangle fan textured from the active sprite's outer UV rectangle.
 * The centre vertex goes in first, then the rim, then the triangles that refer to both by index.
 */
#include "uiinput/CircleImage.h"

#include <cmath>

#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "runtime/Registry.h"

namespace BF {

void CircleImage::OnPopulateMesh(engine::VertexHelper& vh) {
    // Set again on every rebuild, so values stored in these two fields do not alter the mesh.
    circleVertexCount = 102;
    segementCount = 100;
    vh.Clear();
    engine::RectTransform* rt = rectTransform();
    if (!rt) return;
    const engine::Rect rect = rt->rect();
    const float width = rect.width, height = rect.height;
    // Height plays no part: width 200 with pivot x 0.5 gives a radius of 100.
    const float r = width * rt->pivot().x;
    // The texture coordinates divide by the size: no area, no disc.
    if (!(width != 0 && height != 0) || !std::isfinite(width) || !std::isfinite(height) || !std::isfinite(r))
        return;
    engine::Vector4 uv;  // left, bottom, right, top; zero without a sprite
    if (engine::Sprite* s = activeSprite()) uv = s->outerUV();
    const float uc = (uv.x + uv.z) * 0.5f, vc = (uv.y + uv.w) * 0.5f;
    // Texture units per unit of length. With u from 0 to 1 over width 200, du is 0.005, and the
    // rim at x = 100 reaches u = 1.
    const float du = (uv.z - uv.x) / width, dv = (uv.w - uv.y) / height;
    const engine::Color32 c(m_Color);
    vh.AddVert({0, 0, 0}, c, {uc, vc});
    const float step = 2.0f * float(M_PI) / float(segementCount);
    for (int32_t k = 0; k <= segementCount; ++k) {
        const float a = float(k) * step;
        const float x = r * std::cos(a), y = r * std::sin(a);
        vh.AddVert({x, y, 0}, c, {uc + x * du, vc + y * dv});
    }
    // The last triangle is (100, 0, 101), which the inclusive rim loop above makes valid.
    for (int32_t k = 1; k <= segementCount; ++k) vh.AddTriangle(k, 0, k + 1);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterCircleImage) {
    engine::ComponentClass<BF::CircleImage>(m, "BF.CircleImage")
        .Base<engine::Image>()
        .Field("circleVertexCount", &BF::CircleImage::circleVertexCount)
        .Field("segementCount", &BF::CircleImage::segementCount);
}
