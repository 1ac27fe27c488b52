/*
 * Draws a sprite as a plain, nine-part or partly filled quad mesh and answers alpha-based hit
 * tests against its texture. Property setters only mark the graphic dirty; the rebuild in Graphic
 * later calls OnPopulateMesh, which picks a generator by type. Sprite sizes and borders are in
 * sprite pixels and are divided by pixelsPerUnit to get canvas units. The hit test runs the
 * mapping backwards, from a point in the rect to a pixel of the sprite.
 */
#include "engine/ui/canvas/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/log/Report.h"
#include "engine/math/Mathf.h"
#include "engine/objects/RectTransform.h"
#include "engine/render/Material.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/RectTransformUtility.h"

namespace engine {

namespace {

void AddQuad(VertexHelper& vh, Vector2 pMin, Vector2 pMax, Color32 c, Vector2 uvMin, Vector2 uvMax) {
    // Indices start at the current vertex count, so several quads can share one helper, as the
    // sliced mesh needs.
    int32_t s = vh.currentVertCount();
    vh.AddVert({pMin.x, pMin.y, 0}, c, {uvMin.x, uvMin.y});
    vh.AddVert({pMin.x, pMax.y, 0}, c, {uvMin.x, uvMax.y});
    vh.AddVert({pMax.x, pMax.y, 0}, c, {uvMax.x, uvMax.y});
    vh.AddVert({pMax.x, pMin.y, 0}, c, {uvMax.x, uvMin.y});
    vh.AddTriangle(s, s + 1, s + 2);
    vh.AddTriangle(s + 2, s + 3, s);
}

// Indices 0 and 1 are the left and bottom sides, 2 and 3 the right and top, so axis and axis + 2
// are opposite sides.
float& At(Vector4& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w; }
float Size(const Rect& r, int axis) { return axis == 0 ? r.width : r.height; }

// Borders scaled with the pixel adjustment, then shrunk to fit the rect.
Vector4 AdjustedBorders(Vector4 border, const Rect& adjusted, const Rect& original) {
    for (int axis = 0; axis <= 1; ++axis) {
        // A side of length 0 gives no ratio, so its borders keep their size in this step.
        if (Size(original, axis) != 0) {
            float ratio = Size(adjusted, axis) / Size(original, axis);
            At(border, axis) *= ratio;
            At(border, axis + 2) *= ratio;
        }
        float combined = At(border, axis) + At(border, axis + 2);
        // Opposite borders must not overlap: two borders of 10 in a width of 10 are halved to 5
        // each and meet in the middle.
        if (Size(adjusted, axis) < combined && combined != 0) {
            float ratio = Size(adjusted, axis) / combined;
            At(border, axis) *= ratio;
            At(border, axis + 2) *= ratio;
        }
    }
    return border;
}

}  // namespace

// [SECTION] properties ---------------------------------------------------------------

void Image::SetSprite(Sprite* s) {
    if (sprite.get() == s) return;
    sprite = Handle<Sprite>(s);
    // Allows the missing-texture error to be reported once more for the new sprite.
    textureless_ = false;
    // A sprite decides the mesh, the texture, the default material and the native size, so a
    // partial mark would not do.
    SetAllDirty();
}

void Image::overrideSprite(Sprite* s) {
    if (m_OverrideSprite.get() == s) return;
    m_OverrideSprite = Handle<Sprite>(s);
    textureless_ = false;
    SetAllDirty();
}

Sprite* Image::activeSprite() const {
    // The override wins while it exists; once it is cleared or destroyed, the plain sprite shows
    // again.
    if (Sprite* o = m_OverrideSprite.get()) return o;
    return sprite.get();
}

void Image::type(Type t) {
    if (t == m_Type) return;
    m_Type = t;
    SetVerticesDirty();
}
void Image::preserveAspect(bool v) {
    if (v == m_PreserveAspect) return;
    m_PreserveAspect = v;
    SetVerticesDirty();
}
void Image::fillCenter(bool v) {
    if (v == m_FillCenter) return;
    m_FillCenter = v;
    SetVerticesDirty();
}
void Image::fillMethod(FillMethod m) {
    if (m == m_FillMethod) return;
    m_FillMethod = m;
    // The origin is read relative to the method, so it starts over; callers must set the method
    // first and the origin afterwards.
    m_FillOrigin = 0;
    SetVerticesDirty();
}
void Image::fillAmount(float f) {
    if (!std::isfinite(f)) {
        ReportError("Image '{0}': fill amount {1} is not finite; refused", name(), f);
        return;
    }
    // Clamped before the comparison, so setting 1.5 on a full image causes no rebuild.
    f = std::clamp(f, 0.0f, 1.0f);
    if (f == m_FillAmount) return;
    m_FillAmount = f;
    SetVerticesDirty();
}
void Image::fillOrigin(int32_t o) {
    if (o == m_FillOrigin) return;
    m_FillOrigin = o;
    SetVerticesDirty();
}
void Image::pixelsPerUnitMultiplier(float v) {
    if (!std::isfinite(v)) {
        ReportError("Image '{0}': pixels-per-unit multiplier {1} is not finite; refused", name(), v);
        return;
    }
    // The floor keeps the divisor in GenerateSliced from becoming zero or negative through this
    // factor.
    m_PixelsPerUnitMultiplier = std::max(0.01f, v);
    SetVerticesDirty();
}

float Image::pixelsPerUnit() const {
    float spritePpu = 100.0f;
    if (Sprite* s = activeSprite()) spritePpu = s->pixelsPerUnit();
    float refPpu = 100.0f;
    if (Canvas* c = canvas()) refPpu = c->referencePixelsPerUnit();
    // Sprite pixels for each canvas unit: a sprite at 200 on a canvas at 100 gives 2, so a border
    // of 10 pixels is 5 units wide. Without a sprite or canvas, 100 stands in for its value.
    return spritePpu / refPpu;
}

bool Image::hasBorder() const {
    Sprite* s = activeSprite();
    if (!s) return false;
    Vector4 b = s->border();
    return b.x != 0 || b.y != 0 || b.z != 0 || b.w != 0;
}

Texture* Image::mainTexture() const {
    if (Sprite* s = activeSprite()) return s->texture();
    // Reached only without a sprite. It reads m_Material rather than material(), so the default
    // material's texture is not considered.
    if (Material* m = m_Material.get(); m && m->HasTexture("_MainTex"))
        if (Texture* t = m->GetTexture("_MainTex")) return t;
    return Graphic::mainTexture();
}

Material* Image::defaultMaterial() const {
    // A sprite with its alpha in a separate texture needs the material that reads both.
    if (Sprite* s = activeSprite(); s && s->alphaSplitTexture()) return defaultSplitAlphaMaterial();
    return Graphic::defaultMaterial();
}

void Image::UpdateMaterial() {
    Graphic::UpdateMaterial();
    Sprite* s = activeSprite();
    // Set to null as well, so that the alpha texture of an earlier sprite does not stay on the
    // renderer.
    canvasRenderer()->SetAlphaTexture(s ? s->alphaSplitTexture() : nullptr);
}

void Image::SetNativeSize() {
    Sprite* s = activeSprite();
    RectTransform* rt = rectTransform();
    if (!s || !rt) return;
    float ppu = pixelsPerUnit();
    // Also stops the infinity that a reference value of 0 would give.
    if (!(ppu > 0) || !std::isfinite(ppu)) return;
    Rect r = s->rect();
    // With both anchors at one point the parent's size no longer matters, and sizeDelta is the
    // size itself. A sprite 256 pixels wide at 2 pixels per unit becomes 128 wide.
    rt->anchorMax = rt->anchorMin();
    rt->sizeDelta = Vector2(r.width / ppu, r.height / ppu);
    SetAllDirty();
}

// [SECTION] meshes ----------------------------------------------------------------------

Vector4 Image::DrawingDimensions(bool keepAspect) const {
    // Returns the corners as (left, bottom, right, top), not as a position and size.
    Sprite* s = activeSprite();
    Vector2 size = s ? s->rect().size() : Vector2();
    Rect r = GetPixelAdjustedRect();
    if (keepAspect && size.x > 0 && size.y > 0 && r.width != 0 && r.height != 0) {
        const float spriteRatio = size.x / size.y, rectRatio = r.width / r.height;
        Vector2 pivot = rectTransform() ? rectTransform()->pivot() : Vector2(0.5f, 0.5f);
        // The side that is too long shrinks, and the pivot shares out the freed space. A 200 x 100
        // sprite in a 100 x 100 rect has ratio 2 against 1, so the height becomes 50 and a pivot
        // of 0.5 moves y up by 25.
        if (spriteRatio > rectRatio) {
            float old = r.height;
            r.height = r.width * (1.0f / spriteRatio);
            r.y += (old - r.height) * pivot.y;
        } else {
            float old = r.width;
            r.width = r.height * spriteRatio;
            r.x += (old - r.width) * pivot.x;
        }
    }
    // Less the padding, in proportion to the sprite's size in whole pixels.
    Vector4 p(0, 0, 1, 1);
    if (s) {
        const Vector4 pad = s->padding();
        const float w = std::round(size.x), h = std::round(size.y);
        // As fractions of the rect: a width of 100 with padding 10 on the left and 20 on the right
        // gives 0.1 and 0.8. Zero sizes keep the full range from 0 to 1.
        if (w > 0) p.x = pad.x / w, p.z = (w - pad.z) / w;
        if (h > 0) p.y = pad.y / h, p.w = (h - pad.w) / h;
    }
    return Vector4(r.x + r.width * p.x, r.y + r.height * p.y, r.x + r.width * p.z, r.y + r.height * p.w);
}

void Image::OnPopulateMesh(VertexHelper& vh) {
    Sprite* s = activeSprite();
    // No sprite means a plain coloured quad, while a sprite without a texture draws nothing and is
    // reported once until the sprite changes.
    if (!s) {
        Graphic::OnPopulateMesh(vh);
        return;
    }
    vh.Clear();
    if (!s->texture()) {
        if (!textureless_)
            ReportError("Image '{0}': sprite '{1}' has no texture (its atlas is not bound); nothing is drawn", name(),
                        s->name());
        textureless_ = true;
        return;
    }
    switch (m_Type) {
        case Type::Simple: GenerateSimple(vh, m_PreserveAspect); break;
        case Type::Sliced:
        case Type::Tiled:
            // Without a border there is nothing to keep unstretched, so one quad over the rect
            // does; m_PreserveAspect is not used for these types.
            if (hasBorder()) GenerateSliced(vh);
            else GenerateSimple(vh, false);
            break;
        case Type::Filled:
            if (m_FillMethod == FillMethod::Horizontal || m_FillMethod == FillMethod::Vertical) GenerateFilled(vh);
            else GenerateSimple(vh, m_PreserveAspect);
            break;
    }
}

void Image::GenerateSimple(VertexHelper& vh, bool keepAspect) {
    Vector4 v = DrawingDimensions(keepAspect);
    Vector4 uv = activeSprite()->outerUV();
    AddQuad(vh, {v.x, v.y}, {v.z, v.w}, Color32(m_Color), {uv.x, uv.y}, {uv.z, uv.w});
}

void Image::GenerateSliced(VertexHelper& vh) {
    Sprite* s = activeSprite();
    const Vector4 outer = s->outerUV(), inner = s->innerUV();
    const float ppu = pixelsPerUnit() * m_PixelsPerUnitMultiplier;
    Rect rect = GetPixelAdjustedRect();
    Vector4 border = s->border(), pad = s->padding();
    if (ppu > 0) {
        border = Vector4(border.x / ppu, border.y / ppu, border.z / ppu, border.w / ppu);
        pad = Vector4(pad.x / ppu, pad.y / ppu, pad.z / ppu, pad.w / ppu);
    }
    RectTransform* rt = rectTransform();
    // The borders are fitted to the snapped rect by comparing it with the plain one. Without a
    // RectTransform both are the same and only the shrinking applies.
    Vector4 b = AdjustedBorders(border, rect, rt ? rt->rect() : rect);
    // Four cut points for each axis, measured from the rect's corner. With width 100, borders of
    // 10 and no padding, x is cut at 0, 10, 90 and 100.
    Vector2 vs[4] = {{pad.x, pad.y}, {b.x, b.y}, {rect.width - b.z, rect.height - b.w},
                     {rect.width - pad.z, rect.height - pad.w}};
    for (auto& p : vs) p += Vector2(rect.x, rect.y);
    const Vector2 uvs[4] = {{outer.x, outer.y}, {inner.x, inner.y}, {inner.z, inner.w}, {outer.z, outer.w}};
    const Color32 c(m_Color);
    // Cell (x, y) takes its columns from points x and x + 1 and its rows from y and y + 1.
    // Positions and texture coordinates use the same indices, so corners keep their look and the
    // middle stretches.
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
            if (!m_FillCenter && x == 1 && y == 1) continue;
            AddQuad(vh, {vs[x].x, vs[y].y}, {vs[x + 1].x, vs[y + 1].y}, c, {uvs[x].x, uvs[y].y},
                    {uvs[x + 1].x, uvs[y + 1].y});
        }
}

void Image::GenerateFilled(VertexHelper& vh) {
    // Almost empty counts as empty and makes no vertices.
    if (m_FillAmount < 0.001f) return;
    Vector4 v = DrawingDimensions(m_PreserveAspect);
    Vector4 outer = activeSprite()->outerUV();
    float tx0 = outer.x, ty0 = outer.y, tx1 = outer.z, ty1 = outer.w;
    if (m_FillMethod == FillMethod::Horizontal) {
        // Position and texture range are cut by the same fraction, so the picture is cropped, not
        // squeezed. At 0.25, a quad from 0 to 100 becomes 0 to 25 with the first quarter of the
        // texture; with origin 1 it becomes 75 to 100 with the last quarter.
        float fill = (tx1 - tx0) * m_FillAmount;
        if (m_FillOrigin == 1) {
            v.x = v.z - (v.z - v.x) * m_FillAmount;
            tx0 = tx1 - fill;
        } else {
            v.z = v.x + (v.z - v.x) * m_FillAmount;
            tx1 = tx0 + fill;
        }
    } else {
        // Only Horizontal and Vertical are sent here, so this branch is Vertical; origin 1 fills
        // from the top, other values from the bottom.
        float fill = (ty1 - ty0) * m_FillAmount;
        if (m_FillOrigin == 1) {
            v.y = v.w - (v.w - v.y) * m_FillAmount;
            ty0 = ty1 - fill;
        } else {
            v.w = v.y + (v.w - v.y) * m_FillAmount;
            ty1 = ty0 + fill;
        }
    }
    AddQuad(vh, {v.x, v.y}, {v.z, v.w}, Color32(m_Color), {tx0, ty0}, {tx1, ty1});
}

// [SECTION] hits -------------------------------------------------------------------------

bool Image::IsRaycastLocationValid(Vector2 sp, const Camera* cam) {
    const float threshold = alphaHitTestMinimumThreshold;
    // Zero, negative and NaN thresholds turn the alpha test off. Above 1 no alpha could reach it,
    // so the hit is refused.
    if (!(threshold > 0)) return true;
    if (threshold > 1) return false;
    Sprite* s = activeSprite();
    if (!s) return true;
    RectTransform* rt = rectTransform();
    Vector2 local;
    if (!rt || !RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, sp, cam, local)) return false;
    Rect rect = GetPixelAdjustedRect();
    if (rect.width == 0 || rect.height == 0) return false;
    // The local point is measured from the pivot; adding the pivot's share of the size makes it
    // count from the bottom left corner.
    local.x += rt->pivot().x * rect.width;
    local.y += rt->pivot().y * rect.height;
    const Rect spriteRect = s->rect();
    if (m_Type == Type::Sliced || m_Type == Type::Tiled) {
        Vector4 border = s->border();
        float ppu = pixelsPerUnit();
        Vector4 scaled = ppu > 0 ? Vector4(border.x / ppu, border.y / ppu, border.z / ppu, border.w / ppu) : border;
        Vector4 adj = AdjustedBorders(scaled, rect, rt->rect());
        for (int i = 0; i < 2; ++i) {
            float& l = i == 0 ? local.x : local.y;
            const float size = Size(rect, i), spriteSize = Size(spriteRect, i);
            // Each axis is undone in three parts. For a sprite 30 wide with borders of 10, drawn
            // 100 wide at 1 pixel per unit: 5 stays 5, 95 moves by 70 to 25, and 50 lies halfway
            // through the middle and becomes 15.
            if (l <= At(adj, i)) continue;
            if (size - l <= At(adj, i + 2)) {
                l -= size - spriteSize;
                continue;
            }
            float t = Mathf::InverseLerp(At(adj, i), size - At(adj, i + 2), l);
            l = Mathf::Lerp(At(border, i), spriteSize - At(border, i + 2), t);
        }
    } else {
        // One stretched quad needs only a scale: 50 in a rect 100 wide is pixel 15 of a sprite 30
        // wide.
        local = Vector2(local.x * spriteRect.width / rect.width, local.y * spriteRect.height / rect.height);
    }
    Texture2D* tex = s->texture();
    if (!tex || !tex->isReadable()) {
        if (!hitReported_)
            ReportError("Using alphaHitTestMinimumThreshold greater than 0 on Image whose sprite texture cannot be read. "
                        "Texture '{0}' is not readable. Also make sure to disable sprite packing for this sprite.",
                        tex ? tex->name() : std::string("(none)"));
        hitReported_ = true;
        // When the pixels cannot be read, the hit is accepted, and the error is reported once for
        // this image.
        return true;
    }
    const Rect tr = s->textureRect();
    // Shifted by the sprite's place in its texture, then divided by the texture size to give
    // coordinates from 0 to 1.
    const float u = (tr.x + local.x) / float(tex->width()), v = (tr.y + local.y) / float(tex->height());
    return tex->GetPixelBilinear(u, v).a >= threshold;
}

}  // namespace engine
