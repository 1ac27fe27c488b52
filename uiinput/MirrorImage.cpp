/*
 * Builds the mesh of a sprite and its left-to-right mirror image. OnPopulateMesh chooses between
 * two generators, both of which expect a cleared vertex buffer, or hands over to the base class.
 * The simple generator writes two quads that share the middle line and swaps their horizontal
 * texture coordinates. The sliced one writes up to nine quads for the left half, then reads them
 * back from the buffer and appends their reflections, so the vertex order set by AddQuad matters
 * to both steps.
 */
#include "uiinput/MirrorImage.h"

#include <cmath>

#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "runtime/Registry.h"

namespace BF {

using engine::Vector2;
using engine::Vector4;

namespace {

// Maps 0 to 3 onto x, y, z, w, so that axis and axis + 2 name the two opposite borders of one
// axis.
float& At(Vector4& v, int i) {
    return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w;
}
float Size(const engine::Rect& r, int axis) {
    return axis == 0 ? r.width : r.height;
}

// Scales the borders by the ratio of adjusted to original size, then shrinks each opposite pair
// that no longer fits. Borders of 30 and 30 in a width of 40 add up to 60, so both are multiplied
// by 40/60 and become 20. The tests against 0 avoid dividing by zero.
Vector4 AdjustedBorders(Vector4 border, const engine::Rect& adjusted, const engine::Rect& original) {
    for (int axis = 0; axis <= 1; ++axis) {
        if (Size(original, axis) != 0) {
            const float ratio = Size(adjusted, axis) / Size(original, axis);
            At(border, axis) *= ratio;
            At(border, axis + 2) *= ratio;
        }
        const float combined = At(border, axis) + At(border, axis + 2);
        if (Size(adjusted, axis) < combined && combined != 0) {
            const float ratio = Size(adjusted, axis) / combined;
            At(border, axis) *= ratio;
            At(border, axis + 2) *= ratio;
        }
    }
    return border;
}

// Bottom-left, top-left, top-right, bottom-right; u0 and u1 at the left and right edges.
void AddQuad(engine::VertexHelper& vh, Vector4 v, float u0, float v0, float u1, float v1, engine::Color32 c) {
    const int32_t s = vh.currentVertCount();
    // One vertex filled in place and added whole (the inline form).
    engine::UIVertex x;
    x.color = c;
    x.position = {v.x, v.y, 0}, x.uv0 = {u0, v0}, vh.AddVert(x);
    x.position = {v.x, v.w, 0}, x.uv0 = {u0, v1}, vh.AddVert(x);
    x.position = {v.z, v.w, 0}, x.uv0 = {u1, v1}, vh.AddVert(x);
    x.position = {v.z, v.y, 0}, x.uv0 = {u1, v0}, vh.AddVert(x);
    vh.AddTriangle(s, s + 1, s + 2);
    vh.AddTriangle(s + 2, s + 3, s);
}

bool Finite(const engine::Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

}  // namespace

void MirrorImage::SetNativeSize() {
    engine::Sprite* s = activeSprite();
    engine::RectTransform* rt = rectTransform();
    if (!s || !rt) return;
    const float ppu = s->pixelsPerUnit();
    const engine::Rect r = s->rect();
    // Bringing both anchors together makes sizeDelta the size itself and not an offset from the
    // parent's size.
    rt->anchorMax = rt->anchorMin();
    rt->sizeDelta = Vector2(r.width / ppu * 2.0f, r.height / ppu * 2.0f);
    SetAllDirty();
}

void MirrorImage::OnPopulateMesh(engine::VertexHelper& vh) {
    engine::Sprite* s = activeSprite();
    // Without a sprite, its texture or a finite rectangle there is nothing to mirror, so the base
    // class decides what to draw.
    if (!s || !s->texture() || !Finite(GetPixelAdjustedRect())) {
        engine::Image::OnPopulateMesh(vh);
        return;
    }
    switch (type()) {
        case Type::Simple:
            vh.Clear();
            GenerateSimple(vh);
            break;
        case Type::Sliced:
            vh.Clear();
            // A sprite without borders has nothing to slice and takes the simple path.
            if (hasBorder())
                GenerateSliced(vh);
            else
                GenerateSimple(vh);
            break;
        default:
            engine::Image::OnPopulateMesh(vh);
            break;
    }
}

void MirrorImage::GenerateSimple(engine::VertexHelper& vh) {
    engine::Sprite* s = activeSprite();
    engine::Rect r = GetPixelAdjustedRect();
    const Vector2 size = s->rect().size();
    const Vector4 padding = s->padding();
    const float w = std::round(size.x), h = std::round(size.y);
    Vector4 p(0, 0, 1, 1);
    // Turns transparent padding into fractions of the sprite size. A left padding of 4 on a width
    // of 64 gives 0.0625, so the drawn area starts that far into the rectangle. A size of 0 keeps
    // the full range 0 to 1.
    if (w > 0) p.x = padding.x / w, p.z = (w - padding.z) / w;
    if (h > 0) p.y = padding.y / h, p.w = (h - padding.w) / h;
    if (preserveAspect() && size.x > 0 && size.y > 0 && r.width != 0 && r.height != 0) {
        const float spriteRatio = size.x / size.y, rectRatio = r.width / r.height;
        const Vector2 pivot = rectTransform() ? rectTransform()->pivot() : Vector2(0.5f, 0.5f);
        // Shrinks the side that is too long and shares out the freed space by the pivot. A square
        // sprite in a 200 by 100 rectangle becomes 100 wide, and a pivot of 0.5 moves x by 50.
        if (spriteRatio > rectRatio) {
            const float old = r.height;
            r.height = r.width * (1.0f / spriteRatio);
            r.y += (old - r.height) * pivot.y;
        } else {
            const float old = r.width;
            r.width = r.height * spriteRatio;
            r.x += (old - r.width) * pivot.x;
        }
    }
    const Vector4 v(r.x + r.width * p.x, r.y + r.height * p.y, r.x + r.width * p.z, r.y + r.height * p.w);
    const float mid = (v.x + v.z) * 0.5f;
    const Vector4 uv = s->outerUV();
    const engine::Color32 c(m_Color);
    AddQuad(vh, {v.x, v.y, mid, v.w}, uv.x, uv.y, uv.z, uv.w, c);
    // The u coordinates are passed in reverse, which does the mirroring; both quads have uv.z at
    // the middle line, so the picture meets itself there without a jump.
    AddQuad(vh, {mid, v.y, v.z, v.w}, uv.z, uv.y, uv.x, uv.w, c);
}

void MirrorImage::GenerateSliced(engine::VertexHelper& vh) {
    engine::Sprite* s = activeSprite();
    const Vector4 outer = s->outerUV(), inner = s->innerUV();
    const float ppu = pixelsPerUnit() * pixelsPerUnitMultiplier();
    Vector4 border = s->border(), pad = s->padding();
    // Borders and padding arrive in sprite pixels and are divided into the units of the rectangle;
    // a zero or non-finite scale leaves them undivided.
    if (ppu > 0 && std::isfinite(ppu)) {
        border = Vector4(border.x / ppu, border.y / ppu, border.z / ppu, border.w / ppu);
        pad = Vector4(pad.x / ppu, pad.y / ppu, pad.z / ppu, pad.w / ppu);
    }
    const engine::Rect full = GetPixelAdjustedRect();
    engine::RectTransform* rt = rectTransform();
    const engine::Rect original = rt ? rt->rect() : full;
    // The left half, nine-sliced as the engine slices a whole image.
    const engine::Rect half(full.x, full.y, full.width * 0.5f, full.height);
    const engine::Rect halfOriginal(original.x, original.y, original.width * 0.5f, original.height);
    const Vector4 b = AdjustedBorders(border, half, halfOriginal);
    // Four cut lines per axis, from the outside in and out again: padding, border, border,
    // padding. Positions and texture coordinates use the same indices, so cell (x, y) spans
    // entries x to x + 1 and y to y + 1 in both arrays.
    Vector2 vs[4] = {{pad.x, pad.y},
                     {b.x, b.y},
                     {half.width - b.z, half.height - b.w},
                     {half.width - pad.z, half.height - pad.w}};
    for (Vector2& p : vs) p += Vector2(half.x, half.y);
    const Vector2 uvs[4] = {{outer.x, outer.y}, {inner.x, inner.y}, {inner.z, inner.w}, {outer.z, outer.w}};
    const engine::Color32 c(m_Color);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
            if (!fillCenter() && x == 1 && y == 1) continue;
            AddQuad(vh, {vs[x].x, vs[y].y, vs[x + 1].x, vs[y + 1].y}, uvs[x].x, uvs[y].y, uvs[x + 1].x,
                    uvs[y + 1].y, c);
        }
    // The right half: each left quad mirrored about the middle, its corners
    // in the same order (bottom-left, top-left, top-right, bottom-right), so
    // a quad's right edge lands on the left with its texture coordinates.
    const float mirror = 2 * full.x + full.width;  // x' = mirror - x
    // Taken before anything is appended, so the loop covers the left quads only and does not
    // reflect its own output.
    const int32_t n = vh.currentVertCount();
    for (int32_t q = 0; q + 3 < n; q += 4) {
        for (int32_t j = 0; j < 4; ++j) {
            // Reads each quad backwards because reflection swaps left and right: the old
            // bottom-right becomes the new bottom-left, and so on. This also keeps the winding the
            // same as on the left.
            engine::UIVertex v = vh.vertices()[size_t(q + 3 - j)];  // a copy: adding may move the vertices
            v.position.x = mirror - v.position.x;
            vh.AddVert(v);
        }
        // Every pass adds exactly four vertices, so the reflection of the quad at q starts at n +
        // q.
        const int32_t s0 = n + q;
        vh.AddTriangle(s0, s0 + 1, s0 + 2);
        vh.AddTriangle(s0 + 2, s0 + 3, s0);
    }
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterMirrorImage) {
    engine::ComponentClass<BF::MirrorImage>(m, "BF.MirrorImage").Base<engine::Image>();
}
