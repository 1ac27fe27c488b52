/*
 * Turns a list of points into a mesh of separate quads and picks the texture they are drawn with.
 * OnPopulateMesh first checks the whole line, then emits four vertices and two triangles per
 * usable segment. The store callbacks move the points between the working vector and the array
 * that is registered under the name "points".
 */
#include "uiinput/LineGraphic.h"

#include <algorithm>
#include <cmath>

#include "core/log/LOG.h"
#include "engine/content/EngineTypes.h"
#include "engine/render/Material.h"
#include "runtime/Format.h"
#include "runtime/Registry.h"

namespace BF {

namespace {
bool Finite(engine::Vector2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}
}  // namespace

void LineGraphic::texture(engine::Texture* t) {
    if (m_Texture.get() == t) return;
    m_Texture = engine::Handle<engine::Texture>(t);
    // A new texture marks both vertices and material as out of date; Refresh marks the vertices
    // alone.
    SetVerticesDirty();
    SetMaterialDirty();
}

engine::Texture* LineGraphic::mainTexture() const {
    if (engine::Texture* t = m_Texture.get()) return t;
    if (engine::Material* m = material(); m && m->HasTexture("_MainTex"))
        if (engine::Texture* t = m->GetTexture("_MainTex")) return t;
    return engine::Graphic::mainTexture();
}

void LineGraphic::OnBeforeStore() {
    storedPoints = rt::ArrayOf<engine::Vector2>::New(points.size());
    for (size_t i = 0; i < points.size(); ++i) storedPoints.Set(i, points[i]);
}

void LineGraphic::OnAfterRestore() {
    points.clear();
    const size_t n = storedPoints.Count();
    // Caps only the reservation, at 1048576 points; a longer array is still read in full as the
    // vector grows.
    points.reserve(std::min<size_t>(n, 1u << 20));
    for (size_t i = 0; i < n; ++i) points.push_back(storedPoints[i]);
    storedPoints = {};
}

void LineGraphic::OnPopulateMesh(engine::VertexHelper& vh) {
    vh.Clear();
    const size_t n = points.size();
    if (n < 2) return;
    const char* refused = nullptr;
    // Each of the n - 1 segments needs four vertices, so 16384 points (65532 vertices) still fit
    // and 16385 (65536) do not.
    if (!std::isfinite(width))
        refused = "its width is not a finite number";
    else if ((n - 1) * 4 > size_t(kMaxVertices))
        refused = "its points need more vertices than a UI mesh holds (65535)";
    if (refused) {
        // Compares pointers, not text, which works because refused only ever points to one of the
        // two literals above. A successful mesh clears it, so a later refusal is logged again.
        if (reported_ != refused)
            LOG::Error(rt::Format("LineGraphic '{0}': {1} points, width {2}: {3}; nothing is drawn", name(),
                                  n, width, refused));
        reported_ = refused;
        return;
    }
    reported_ = nullptr;
    const float half = width / 2;
    const engine::Color32 c(m_Color);
    for (size_t i = 1; i < n; ++i) {
        const engine::Vector2 start = points[i - 1], end = points[i];
        if (!Finite(start) || !Finite(end)) continue;  // a segment with an end that is no point
        // Points from end to start. For (0,0) to (10,0) with width 2, d is (-1,0), the ends move
        // to (-1,0) and (9,0), and the corners lie at y = -1 and y = 1.
        const engine::Vector2 d = (start - end).normalized();
        const engine::Vector2 s = start + d * half, e = end + d * half;
        const engine::Vector2 p(-d.y, d.x);
        const int32_t first = vh.currentVertCount();
        for (engine::Vector2 v : {s + p * half, e + p * half, e - p * half, s - p * half})
            vh.AddVert({v.x, v.y, 0}, c, {0, 0});
        vh.AddTriangle(first, first + 1, first + 2);
        vh.AddTriangle(first + 2, first + 3, first);
    }
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterLineGraphic) {
    using BF::LineGraphic;
    engine::ComponentClass<LineGraphic>(m, "BF.LineGraphic")
        .Base<engine::MaskableGraphic>()
        .Field("m_Texture", &LineGraphic::m_Texture)
        .Field("m_UVRect", &LineGraphic::m_UVRect)
        .Field("points", &LineGraphic::storedPoints)
        .Field("width", &LineGraphic::width)
        .Method("Refresh", &LineGraphic::Refresh);
}
