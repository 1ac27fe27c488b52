/*
 * Draws a texture as one quad, with uvRect choosing the part of the texture that is shown. The
 * setters only store and mark dirty; the mesh is built later in OnPopulateMesh from the stored
 * values. Code that writes the fields directly must mark the graphic dirty itself.
 */
#include "engine/ui/canvas/RawImage.h"

#include <cmath>

#include "engine/log/Report.h"
#include "engine/objects/RectTransform.h"
#include "engine/render/Material.h"

namespace engine {

void RawImage::SetTexture(Texture* t) {
    if (texture.get() == t) return;
    texture = Handle<Texture>(t);
    SetVerticesDirty();
    SetMaterialDirty();
}

void RawImage::uvRect(Rect r) {
    // Checked ahead of the comparison, so a refused rect leaves the old one in place.
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height)) {
        ReportError("RawImage '{0}': uv rect is not finite; refused", name());
        return;
    }
    if (r == m_UVRect) return;
    m_UVRect = r;
    SetVerticesDirty();
}

Texture* RawImage::mainTexture() const {
    if (Texture* t = texture.get()) return t;
    // A material that has the slot but no texture in it falls through to the base class.
    if (Material* m = m_Material.get(); m && m->HasTexture("_MainTex"))
        if (Texture* t = m->GetTexture("_MainTex")) return t;
    return Graphic::mainTexture();
}

void RawImage::SetNativeSize() {
    Texture* t = mainTexture();
    RectTransform* rt = rectTransform();
    if (!t || !rt) return;
    // A 256 by 128 texture with a uv rect 0.5 wide and 1 high gives 128 by 128.
    float w = std::round(float(t->width()) * m_UVRect.width), h = std::round(float(t->height()) * m_UVRect.height);
    // With both anchors at one point the parent's size adds nothing, so sizeDelta is the size
    // itself.
    rt->anchorMax = rt->anchorMin();
    rt->sizeDelta = Vector2(w, h);
    SetAllDirty();
}

void RawImage::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    Rect r = GetPixelAdjustedRect();
    const Vector4 v(r.x, r.y, r.x + r.width, r.y + r.height);
    // The corners of the uv rect as given: a negative size mirrors.
    const float u0 = m_UVRect.x, v0 = m_UVRect.y, u1 = m_UVRect.x + m_UVRect.width, v1 = m_UVRect.y + m_UVRect.height;
    const Color32 c(m_Color);
    vh.AddVert({v.x, v.y, 0}, c, {u0, v0});
    vh.AddVert({v.x, v.w, 0}, c, {u0, v1});
    vh.AddVert({v.z, v.w, 0}, c, {u1, v1});
    vh.AddVert({v.z, v.y, 0}, c, {u1, v0});
    // The two triangles share the diagonal from vertex 0 to vertex 2, so the order of the AddVert
    // calls matters.
    vh.AddTriangle(0, 1, 2);
    vh.AddTriangle(2, 3, 0);
}

}  // namespace engine
