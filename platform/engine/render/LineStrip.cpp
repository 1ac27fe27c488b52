/*
 * Turns a list of local-space points into textured quads and hands them to the draw collector as
 * one item. CollectDraws works out the half width from the camera, lays one quad per segment into
 * the scratch buffers and spreads u by each segment's share of length(). Both walk the points with
 * the same step and the same skipping of non-finite points, and must stay in step for u to end at
 * 1. The half width is also kept for bounds(), which has no camera to derive it from.
 */
#include "engine/render/LineStrip.h"

#include <cmath>

#include "engine/content/EngineTypes.h"
#include "engine/log/Report.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderPass.h"

namespace engine {

namespace {

bool Finite(const Vector3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace

LineStrip* LineStrip::Create(std::string name, std::vector<Vector3> points, Texture* texture, float width,
                             bool continuous) {
    auto* line = SceneObject::Create(std::move(name))->AddComponent<LineStrip>();
    line->points = std::move(points);
    line->texture_ = texture;
    // Goes through the checked setter, so a refused width leaves the default of 1 pixel.
    line->width(width);
    line->continuous = continuous;
    return line;
}

// The caller's pointer is cleared before anything is destroyed, and a null or already destroyed
// line is only cleared. The whole scene object goes, not just this component.
void LineStrip::Destroy(LineStrip*& line) {
    LineStrip* l = line;
    line = nullptr;
    if (l && engine::IsAlive(l)) Object::DestroyImmediate(l->sceneObject());
}

void LineStrip::width(float pixels) {
    // Written as !(pixels > 0) so that NaN, for which every comparison is false, is refused too.
    if (!(pixels > 0) || !std::isfinite(pixels)) {
        ReportError("LineStrip '{0}': width {1} is no positive number; kept {2}", sceneObject()->name(),
                    pixels, width_);
        return;
    }
    width_ = pixels;
}

float LineStrip::length() const {
    float total = 0;
    // Four points give segments 0-1, 1-2, 2-3 when continuous, but 0-1 and 2-3 when paired; an odd
    // last point is then left out.
    const size_t step = continuous ? 1 : 2;
    for (size_t i = 0; i + 1 < points.size(); i += step)
        if (Finite(points[i]) && Finite(points[i + 1])) total += Vector3::Distance(points[i], points[i + 1]);
    return total;
}

Bounds LineStrip::bounds() const {
    const Matrix4x4& m = transform()->localToWorldMatrix();
    // Stays as a zero-size box at the object's position when no point is finite; the first finite
    // point replaces it, so the position itself does not stretch the box.
    Bounds b(m.GetPosition(), Vector3());
    bool any = false;
    for (const Vector3& p : points) {
        if (!Finite(p)) continue;
        const Vector3 w = m.MultiplyPoint3x4(p);
        if (!any)
            b = Bounds(w, Vector3());
        else
            b.Encapsulate(w);
        any = true;
    }
    // Before the first draw this is 2 * 0.05 = 0.1 on each side in x and y.
    const float pad = 2 * lastHalfWidth_;
    b.SetMinMax(b.min() - Vector3(pad, pad, 0), b.max() + Vector3(pad, pad, 0));
    return b;
}

void LineStrip::CollectDraws(const Camera& camera, DrawCollector& out) {
    if (points.size() < 2) return;
    const Material* mat = sharedMaterial();
    if (!mat) return;
    const Matrix4x4& m = transform()->localToWorldMatrix();
    // Pixels to world units: the orthographic view's height over the target's rows.
    const int32_t rows = camera.pixelHeight();
    // With an orthographic size of 5 and 1000 rows, a pixel is 2 * 5 / 1000 = 0.01 units, so a 4
    // pixel line has a half width of 0.02.
    const float unitsPerPixel =
        camera.orthographic() && rows > 0 ? 2 * camera.orthographicSize() / float(rows) : 0.01f;
    const float half = 0.5f * width_ * unitsPerPixel;
    lastHalfWidth_ = half;
    const float total = length();
    // Guards the divisions by total below.
    if (!(total > 0)) return;

    Scratch& s = scratch_;
    s.positions.clear(), s.uvs.clear(), s.colors.clear(), s.indices.clear();
    const size_t step = continuous ? 1 : 2;
    float along = 0;
    for (size_t i = 0; i + 1 < points.size(); i += step) {
        const Vector3 a = points[i], b = points[i + 1];
        if (!Finite(a) || !Finite(b)) continue;
        const float len = Vector3::Distance(a, b);
        // World-space side vector in the view plane, brought back into local units.
        const Vector3 wa = m.MultiplyPoint3x4(a), wb = m.MultiplyPoint3x4(b);
        Vector2 d{wb.x - wa.x, wb.y - wa.y};
        const float dl = std::sqrt(d.x * d.x + d.y * d.y);
        // A segment seen end on, running only along world z, has no side direction. Its length
        // still counts, so the u of later segments stays right.
        if (!(dl > 0)) {
            along += len;
            continue;
        }
        // The direction turned by 90 degrees: d = (3, 4) has length 5, and with half = 0.02 the
        // side is (-0.016, 0.012).
        const Vector3 sideWorld(-d.y / dl * half, d.x / dl * half, 0);
        // The item's localToWorld is applied to these positions later, so the inverse here cancels
        // the object's scale and rotation out of the width.
        const Vector3 side = m.inverse().MultiplyVector(sideWorld);
        // Points at x = 0, 1 and 4 have a total of 4: the first quad takes u 0 to 0.25, the second
        // 0.25 to 1.
        const float u0 = along / total, u1 = (along + len) / total;
        along += len;
        const uint32_t base = uint32_t(s.positions.size());
        s.positions.insert(s.positions.end(), {a - side, a + side, b + side, b - side});
        s.uvs.insert(s.uvs.end(), {Vector2(u0, 0), Vector2(u0, 1), Vector2(u1, 1), Vector2(u1, 0)});
        s.colors.insert(s.colors.end(), 4, color);
        // Two triangles sharing the diagonal from a - side to b + side; the second quad, with base
        // 4, gets 4, 5, 6 and 4, 6, 7.
        s.indices.insert(s.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    // Possible even with a positive total, when every segment runs along z.
    if (s.indices.empty()) return;
    DrawItem item;
    item.material = mat;
    item.block = HasPropertyBlock() ? &propertyBlock() : nullptr;
    item.mainTexture = texture_.get();
    item.localToWorld = m;
    item.sortingLayerID = sortingLayerID_;
    item.sortingOrder = sortingOrder_;
    item.sortPosition = m.GetPosition();
    item.ownerId = sceneObject()->GetInstanceID();
    item.registration = registration_;
    out.AddTriangles(item, s.positions, s.uvs, s.colors, s.indices);
}

}  // namespace engine

DURU_REGISTER_TYPES(RegisterLineStrip) {
    using engine::LineStrip;
    // Width is exposed only through its accessors, so reflected writes get the same check as
    // direct ones.
    engine::ComponentClass<LineStrip>(m, "OrrinEngine.LineStrip")
        .Base<engine::Renderer>()
        .Field("continuous", &LineStrip::continuous)
        .Field("color", &LineStrip::color)
        .Method(
            "get_width", +[](LineStrip& l) { return l.width(); })
        .Method(
            "set_width", +[](LineStrip& l, float v) { l.width(v); })
        .Method(
            "get_length", +[](LineStrip& l) { return l.length(); });
}
