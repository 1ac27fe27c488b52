/*
 * Draws a filled regular polygon as a fan of triangles around a centre vertex. Its radius is half
 * the rectangle's shorter side and it is centred on the local origin; the rectangle's own position
 * is not used.
 */
#include "uiinput/ImageDiagram.h"

#include <algorithm>
#include <cmath>

#include "core/log/LOG.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "runtime/Format.h"
#include "runtime/Registry.h"

namespace BF {

void ImageDiagram::OnPopulateMesh(engine::VertexHelper& vh) {
    vh.Clear();
    const int32_t n = vertexCount;
    if (n < 3) return;
    // One vertex is set aside for the centre, so the corners may number at most kMaxVertices - 1.
    // The error is logged once until a drawable count resets the flag.
    if (n > kMaxVertices - 1) {
        if (!reported_)
            LOG::Error(
                rt::Format("ImageDiagram '{0}': {1} corners need more vertices than a UI mesh holds ({2}); "
                           "nothing is drawn",
                           name(), n, kMaxVertices));
        reported_ = true;
        return;
    }
    reported_ = false;
    engine::RectTransform* rt = rectTransform();
    if (!rt) return;
    const engine::Rect rect = rt->rect();
    const float size = std::min(rect.width, rect.height);
    if (!std::isfinite(size)) return;
    const float radius = size / 2;
    const engine::Color32 c(m_Color);
    const float degToRad = float(M_PI) / 180.0f;
    for (int32_t i = 0; i < n; ++i) {
        // Sine on x and cosine on y start at the top and go clockwise: with 4 corners, corner 1 is
        // at 90 degrees, (radius, 0).
        const float a = float(i) * 360.0f / float(n) * degToRad;
        vh.AddVert({radius * std::sin(a), radius * std::cos(a), 0}, c, {1, 1});
    }
    vh.AddVert({0, 0, 0}, c, {1, 1});
    // Index n is the centre, added last. The modulo closes the fan: with 4 corners the last
    // triangle is 3, 0, 4.
    for (int32_t i = 0; i < n; ++i) vh.AddTriangle(i, (i + 1) % n, n);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterImageDiagram) {
    engine::ComponentClass<BF::ImageDiagram>(m, "BF.ImageDiagram")
        .Base<engine::Graphic>()
        .Field("vertexCount", &BF::ImageDiagram::vertexCount);
}
