/*
 * Draws a sprite as up to nine quads cut off at a fill amount along one of four directions, and
 * tests hits against the filled part. Setters store a value and mark the graphic dirty;
 * OnPopulateMesh later builds the quads from the stored fields. IsRaycastLocationValid repeats the
 * border scaling and the fill direction for a single point, so a change to either has to be made
 * in both. An enabled image whose sprite has no texture yet waits on a process-wide list until the
 * atlas callback finds an atlas that can bind to the sprite and has the image redrawn.
 */
#include "uiinput/SlicedFilledImage.h"

#include <algorithm>
#include <cmath>

#include "core/log/LOG.h"
#include "engine/math/Mathf.h"
#include "engine/objects/RectTransform.h"
#include "engine/render/Material.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/RectTransformUtility.h"
#include "runtime/Registry.h"

namespace BF {

using engine::Vector2;
using engine::Vector4;

namespace {

// Indices 0 to 3 are left, bottom, right and top, so for axis 0 or 1 the two opposite edges are
// At(v, axis) and At(v, axis + 2).
float& At(Vector4& v, int i) {
    return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w;
}
float Size(const engine::Rect& r, int axis) {
    return axis == 0 ? r.width : r.height;
}
bool Finite(const engine::Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// Borders scaled with the pixel adjustment, then shrunk so they never overlap.
Vector4 AdjustedBorders(Vector4 border, const engine::Rect& adjusted, const engine::Rect& original) {
    for (int axis = 0; axis <= 1; ++axis) {
        if (Size(original, axis) != 0) {
            // Follows the pixel adjustment: an original width of 100 adjusted to 50 turns borders
            // of 30 and 30 into 15 and 15.
            const float ratio = Size(adjusted, axis) / Size(original, axis);
            At(border, axis) *= ratio;
            At(border, axis + 2) *= ratio;
        }
        const float combined = At(border, axis) + At(border, axis + 2);
        // Borders of 30 and 50 on a width of 40 add up to 80, so both are halved to 15 and 25 and
        // the middle column gets no width. The test for zero keeps a negative size from leading to
        // a division by zero.
        if (Size(adjusted, axis) < combined && combined != 0) {
            const float ratio = Size(adjusted, axis) / combined;
            At(border, axis) *= ratio;
            At(border, axis + 2) *= ratio;
        }
    }
    return border;
}

// Both vectors hold the lower left corner in x and y and the upper right one in z and w. The
// corners go in as lower left, upper left, upper right, lower right, and the two triangles share
// the diagonal.
void AddQuad(engine::VertexHelper& vh, Vector4 v, Vector4 uv, engine::Color32 c) {
    // Taken before the vertices are added, so the triangle indices point at this quad and not at
    // earlier ones.
    const int32_t s = vh.currentVertCount();
    // One vertex filled in place and added whole (the inline form).
    engine::UIVertex x;
    x.color = c;
    x.position = {v.x, v.y, 0}, x.uv0 = {uv.x, uv.y}, vh.AddVert(x);
    x.position = {v.x, v.w, 0}, x.uv0 = {uv.x, uv.w}, vh.AddVert(x);
    x.position = {v.z, v.w, 0}, x.uv0 = {uv.z, uv.w}, vh.AddVert(x);
    x.position = {v.z, v.y, 0}, x.uv0 = {uv.z, uv.y}, vh.AddVert(x);
    vh.AddTriangle(s, s + 1, s + 2);
    vh.AddTriangle(s + 2, s + 3, s);
}

struct Tracking {
    // Handles, so an image destroyed while on the list reads as null and can be swept out later.
    std::vector<engine::Handle<SlicedFilledImage>> images;     // m_TrackedTexturelessImages
    engine::SpriteAtlasManager::RegisteredEvent::Token token;  // s_Initialized while it is listening
};
Tracking& Tracked() {
    static Tracking t;
    return t;
}

}  // namespace

// [SECTION] properties ---------------------------------------------------------------

void SlicedFilledImage::sprite(engine::Sprite* s) {
    if (m_Sprite.get() == s) return;
    m_Sprite = engine::Handle<engine::Sprite>(s);
    SetAllDirty();
    // The new sprite may still be without a texture, so the need for tracking is checked again.
    Track();
}

void SlicedFilledImage::overrideSprite(engine::Sprite* s) {
    if (m_OverrideSprite.get() == s) return;
    m_OverrideSprite = engine::Handle<engine::Sprite>(s);
    SetAllDirty();
    Track();
}

void SlicedFilledImage::fillDirection(FillDirection d) {
    if (d == m_FillDirection) return;
    m_FillDirection = d;
    SetVerticesDirty();
}

void SlicedFilledImage::fillAmount(float f) {
    f = f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;  // NaN gives 0
    // Compared after clamping, so setting 1.5 on a full image causes no rebuild.
    if (f == m_FillAmount) return;
    m_FillAmount = f;
    SetVerticesDirty();
}

void SlicedFilledImage::fillCenter(bool v) {
    if (v == m_FillCenter) return;
    m_FillCenter = v;
    SetVerticesDirty();
}

void SlicedFilledImage::pixelsPerUnitMultiplier(float v) {
    // The floor matters because this factor ends up in a divisor: borders and padding are divided
    // by pixelsPerUnit.
    m_PixelsPerUnitMultiplier = v >= 0.01f ? v : 0.01f;  // NaN gives 0.01
    SetVerticesDirty();
}

// Sprite pixels per local unit. A sprite at 200 with multiplier 1 on a canvas at 100 gives 2, so a
// border of 20 pixels becomes 10 units wide.
float SlicedFilledImage::pixelsPerUnit() const {
    const float spritePpu = activeSprite() ? activeSprite()->pixelsPerUnit() : 100.0f;
    engine::Canvas* c = canvas();
    const float refPpu = c ? c->referencePixelsPerUnit() : 100.0f;
    return spritePpu * m_PixelsPerUnitMultiplier / refPpu;
}

bool SlicedFilledImage::hasBorder() const {
    engine::Sprite* s = activeSprite();
    if (!s) return false;
    const Vector4 b = s->border();
    return b.x != 0 || b.y != 0 || b.z != 0 || b.w != 0;
}

engine::Texture* SlicedFilledImage::mainTexture() const {
    // An active sprite decides alone, even while its texture is null; the material and then the
    // base class are asked only when there is no sprite.
    if (engine::Sprite* s = activeSprite()) return s->texture();
    if (engine::Material* m = m_Material.get(); m && m->HasTexture("_MainTex"))
        if (engine::Texture* t = m->GetTexture("_MainTex")) return t;
    return engine::Graphic::mainTexture();
}

engine::Material* SlicedFilledImage::defaultMaterial() const {
    // A sprite with its alpha in a separate texture needs the material that reads both;
    // UpdateMaterial supplies the second texture.
    if (engine::Sprite* s = activeSprite(); s && s->alphaSplitTexture()) return defaultSplitAlphaMaterial();
    return engine::Graphic::defaultMaterial();
}

float SlicedFilledImage::preferredWidth() const {
    engine::Sprite* s = activeSprite();
    if (!s) return 0;
    const float v = s->minimumSize().x / pixelsPerUnit();
    // A pixelsPerUnit of 0 would give infinity or NaN here, which must not reach the layout.
    return std::isfinite(v) ? v : 0;
}

float SlicedFilledImage::preferredHeight() const {
    engine::Sprite* s = activeSprite();
    if (!s) return 0;
    const float v = s->minimumSize().y / pixelsPerUnit();
    return std::isfinite(v) ? v : 0;
}

void SlicedFilledImage::OnAfterRestore() {
    // Restored values have not passed through the setters, so the same limits are applied again,
    // with NaN ending at the lower one.
    m_FillAmount = m_FillAmount > 0.0f ? (m_FillAmount < 1.0f ? m_FillAmount : 1.0f) : 0.0f;
    if (!(m_PixelsPerUnitMultiplier >= 0.01f)) m_PixelsPerUnitMultiplier = 0.01f;
    // A restored true would make Track believe the image is already on the list and never add it.
    m_Tracked = false;  // the tracking list is this process's, not the data's
}

void SlicedFilledImage::UpdateMaterial() {
    engine::Graphic::UpdateMaterial();
    engine::Sprite* s = activeSprite();
    // Called without a split texture too, so that the one of an earlier sprite is cleared from the
    // renderer.
    canvasRenderer()->SetAlphaTexture(s ? s->alphaSplitTexture() : nullptr);
}

// [SECTION] atlas tracking -------------------------------------------------------------

void SlicedFilledImage::OnEnable() {
    engine::MaskableGraphic::OnEnable();
    Track();
}

void SlicedFilledImage::OnDisable() {
    engine::MaskableGraphic::OnDisable();
    Untrack();
}

void SlicedFilledImage::Track() {
    engine::Sprite* s = activeSprite();
    // Only an enabled image whose sprite lacks a texture waits. An image already on the list is
    // not removed here, but by Untrack.
    if (!isActiveAndEnabled() || !s || s->texture()) return;
    Tracking& t = Tracked();
    if (!m_Tracked) {
        t.images.emplace_back(this);
        m_Tracked = true;
    }
    // Registered once; again after the atlas manager forgot its listeners.
    if (!engine::SpriteAtlasManager::atlasRegistered.HasListener(t.token))
        t.token =
            engine::SpriteAtlasManager::atlasRegistered.AddListener(&SlicedFilledImage::OnAtlasRegistered);
}

void SlicedFilledImage::Untrack() {
    if (!m_Tracked) return;
    auto& list = Tracked().images;
    // One pass removes this image and the handles of images destroyed meanwhile.
    list.erase(
        std::remove_if(list.begin(), list.end(), [this](const auto& h) { return !h || h.get() == this; }),
        list.end());
    m_Tracked = false;
}

void SlicedFilledImage::OnAtlasRegistered(engine::SpriteAtlas* atlas) {
    // Walk a copy: a redraw may enable, disable or destroy other images.
    std::vector<engine::Handle<SlicedFilledImage>> now = Tracked().images;
    for (const auto& h : now) {
        SlicedFilledImage* image = h.get();
        if (!image || !atlas->CanBindTo(image->activeSprite())) continue;
        // Taken off the list before the redraw is requested. The redraw then builds the mesh that
        // OnPopulateMesh left empty for want of a texture.
        image->Untrack();
        image->SetAllDirty();
    }
    auto& list = Tracked().images;
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& h) { return !h; }), list.end());
}

size_t SlicedFilledImage::trackedCount() {
    // Dead handles are dropped first, so the count covers living images only.
    auto& list = Tracked().images;
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& h) { return !h; }), list.end());
    return list.size();
}

// [SECTION] mesh -------------------------------------------------------------------------

void SlicedFilledImage::GenerateFilledQuad(engine::VertexHelper& vh, Vector4 v, Vector4 uv, float f) const {
    // A full quad keeps its corners untouched, so its edges stay exactly equal to those of its
    // neighbours.
    if (f < 1.0f) {
        switch (m_FillDirection) {
            case FillDirection::Right:
                v.z = v.x + (v.z - v.x) * f;
                uv.z = uv.x + (uv.z - uv.x) * f;
                break;
            case FillDirection::Left:
                v.x = v.z - (v.z - v.x) * f;
                uv.x = uv.z - (uv.z - uv.x) * f;
                break;
            case FillDirection::Up:
                v.w = v.y + (v.w - v.y) * f;
                uv.w = uv.y + (uv.w - uv.y) * f;
                break;
            case FillDirection::Down:
                v.y = v.w - (v.w - v.y) * f;
                uv.y = uv.w - (uv.w - uv.y) * f;
                break;
        }
    }
    AddQuad(vh, v, uv, engine::Color32(m_Color));
}

void SlicedFilledImage::OnPopulateMesh(engine::VertexHelper& vh) {
    engine::Sprite* s = activeSprite();
    if (!s) {
        // Without a sprite the base class builds its plain mesh, and the fill amount has no
        // effect.
        engine::Graphic::OnPopulateMesh(vh);
        return;
    }
    vh.Clear();
    // Written as a negation so that NaN draws nothing as well.
    if (!(m_FillAmount >= 0.001f)) return;
    if (!s->texture()) return;  // waits for its atlas (tracked)
    const engine::Rect rect = GetPixelAdjustedRect();
    if (!Finite(rect)) return;
    const Vector4 outer = s->outerUV(), padding = s->padding();
    const float fill = std::min(m_FillAmount, 1.0f);

    if (!hasBorder()) {
        // The drawing rectangle less the padding, in proportion to the
        // sprite's size in whole pixels.
        const Vector2 size = s->rect().size();
        const float w = std::round(size.x), h = std::round(size.y);
        Vector4 p(0, 0, 1, 1);
        // For a sprite 100 wide with padding 10 left and 20 right, p runs from 0.1 to 0.8, so a
        // rectangle 50 wide starting at 0 is drawn from 5 to 40. A sprite size of zero keeps the
        // full 0 to 1.
        if (w > 0) p.x = padding.x / w, p.z = (w - padding.z) / w;
        if (h > 0) p.y = padding.y / h, p.w = (h - padding.w) / h;
        const Vector4 v(rect.x + rect.width * p.x, rect.y + rect.height * p.y, rect.x + rect.width * p.z,
                        rect.y + rect.height * p.w);
        GenerateFilledQuad(vh, v, outer, fill);
        return;
    }

    const Vector4 inner = s->innerUV();
    const float ppu = pixelsPerUnit();
    Vector4 border = s->border(), pad = padding;
    // With an unusable scale the borders and padding stay in sprite pixels.
    if (ppu > 0 && std::isfinite(ppu)) {
        border = Vector4(border.x / ppu, border.y / ppu, border.z / ppu, border.w / ppu);
        pad = Vector4(pad.x / ppu, pad.y / ppu, pad.z / ppu, pad.w / ppu);
    }
    engine::RectTransform* rt = rectTransform();
    const Vector4 b = AdjustedBorders(border, rect, rt ? rt->rect() : rect);
    // The four grid lines of each axis, measured from the rectangle's lower left corner: outer
    // edge less padding, the two border lines, opposite edge less padding. Entries i and i + 1
    // bound one column or row, and uvs has the matching texture lines.
    Vector2 vs[4] = {{pad.x, pad.y},
                     {b.x, b.y},
                     {rect.width - b.z, rect.height - b.w},
                     {rect.width - pad.z, rect.height - pad.w}};
    for (Vector2& p : vs) p += Vector2(rect.x, rect.y);
    const Vector2 uvs[4] = {{outer.x, outer.y}, {inner.x, inner.y}, {inner.z, inner.w}, {outer.z, outer.w}};

    // The lines along the fill axis as fractions of the first-to-last span,
    // measured from the side the fill starts at.
    const bool horizontal = m_FillDirection == FillDirection::Right || m_FillDirection == FillDirection::Left;
    const bool reversed = m_FillDirection == FillDirection::Left || m_FillDirection == FillDirection::Down;
    const int axis = horizontal ? 0 : 1;
    const float first = vs[0][axis], span = vs[3][axis] - first;
    float f[4];
    for (int i = 0; i < 4; ++i) {
        // Lines at 0, 10, 90 and 100 give 0, 0.1, 0.9 and 1 for Right, and 1, 0.9, 0.1 and 0 for
        // Left. An empty span gives 0 before the reversal, which avoids dividing by zero.
        f[i] = span > 0 ? (vs[i][axis] - first) / span : 0.0f;
        if (reversed) f[i] = 1.0f - f[i];
    }
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            if (!m_FillCenter && x == 1 && y == 1) continue;
            const int i = horizontal ? x : y;
            // Reversed fills have falling fractions, so the two ends of the cell are put in order
            // first.
            const float start = std::min(f[i], f[i + 1]), end = std::max(f[i], f[i + 1]);
            if (!(start < fill)) continue;
            // Turns the overall fill into this cell's share. With fill 0.5 and lines at 0, 0.1,
            // 0.9 and 1, the first cell is full, the middle one gets (0.5 - 0.1) / 0.8 = 0.5, and
            // the last was skipped above. A cell of no width counts as full.
            const float cell = end > start ? std::min((fill - start) / (end - start), 1.0f) : 1.0f;
            GenerateFilledQuad(vh, Vector4(vs[x].x, vs[y].y, vs[x + 1].x, vs[y + 1].y),
                               Vector4(uvs[x].x, uvs[y].y, uvs[x + 1].x, uvs[y + 1].y), cell);
        }
}

// [SECTION] hits -------------------------------------------------------------------------

bool SlicedFilledImage::IsRaycastLocationValid(Vector2 sp, const engine::Camera* cam) {
    const float threshold = alphaHitTestMinimumThreshold;
    // At 0, below it, or for NaN the whole test is off, the fill check included. Above 1 no pixel
    // can qualify, as alpha ends at 1.
    if (!(threshold > 0)) return true;
    if (threshold > 1) return false;
    engine::Sprite* s = activeSprite();
    if (!s) return true;
    engine::RectTransform* rt = rectTransform();
    Vector2 local;
    if (!rt || !engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, sp, cam, local))
        return false;
    const engine::Rect rect = GetPixelAdjustedRect();
    if (!(rect.width > 0) || !(rect.height > 0) || !Finite(rect)) return false;
    // The point arrives relative to the pivot and is moved to count from the lower left corner:
    // with pivot 0.5 and width 200, x = -30 becomes 70.
    local.x += rt->pivot().x * rect.width;
    local.y += rt->pivot().y * rect.height;
    if (local.x < 0 || local.y < 0 || local.x > rect.width || local.y > rect.height) return false;

    // Beyond the fill: the point's place along the fill axis, as the mesh cuts it.
    const bool horizontal = m_FillDirection == FillDirection::Right || m_FillDirection == FillDirection::Left;
    // For Left, a point at 30 of 100 lies 0.7 along the fill, so it is hit only from a fill amount
    // of 0.7 up.
    float along = horizontal ? local.x / rect.width : local.y / rect.height;
    if (m_FillDirection == FillDirection::Left || m_FillDirection == FillDirection::Down)
        along = 1.0f - along;
    if (along > m_FillAmount) return false;

    // Into the sprite: borders keep their distance from their edge, the
    // centre is interpolated across the sprite's centre part.
    const engine::Rect spriteRect = s->rect();
    Vector4 border = s->border();
    const float ppu = pixelsPerUnit();
    Vector4 scaled = ppu > 0 && std::isfinite(ppu)
                         ? Vector4(border.x / ppu, border.y / ppu, border.z / ppu, border.w / ppu)
                         : border;
    const Vector4 adj = AdjustedBorders(scaled, rect, rt->rect());
    // Maps each axis from rectangle units to sprite pixels. Take a size of 200 with drawn borders
    // of 10, and a sprite of 100 with borders of 20: 5 maps to 10, 195 to 90, and 100 lies halfway
    // through the centre and maps to 50.
    for (int i = 0; i < 2; ++i) {
        float& l = i == 0 ? local.x : local.y;
        const float size = Size(rect, i), spriteSize = Size(spriteRect, i);
        Vector4 a = adj;
        if (l <= At(a, i)) {
            // A border of zero width has nothing to scale by, so the point is kept as it is.
            l = At(a, i) > 0 ? l / At(a, i) * At(border, i) : l;
            continue;
        }
        if (size - l <= At(a, i + 2)) {
            const float fromEnd = size - l;
            l = spriteSize - (At(a, i + 2) > 0 ? fromEnd / At(a, i + 2) * At(border, i + 2) : fromEnd);
            continue;
        }
        const float t = engine::Mathf::InverseLerp(At(a, i), size - At(a, i + 2), l);
        l = engine::Mathf::Lerp(At(border, i), spriteSize - At(border, i + 2), t);
    }
    engine::Texture2D* tex = s->texture();
    // Without readable pixels the alpha is unknown, so the point counts as a hit and the image
    // stays clickable; the error is logged once, not on every test.
    if (!tex || !tex->isReadable()) {
        if (!hitReported_)
            LOG::Error(
                std::string("Using alphaHitTestMinimumThreshold greater than 0 on Image whose sprite texture "
                            "cannot be read. ") +
                (tex ? "Texture '" + tex->name() + "' is not readable."
                     : std::string("The sprite has no texture.")) +
                " Also make sure to disable sprite packing for this sprite.");
        hitReported_ = true;
        return true;
    }
    const engine::Rect tr = s->textureRect();
    // The sprite may be only part of its texture, so its offset there is added before dividing: 64
    // + 16 on a texture 256 wide gives u = 0.3125.
    const float u = (tr.x + local.x) / float(tex->width()), v = (tr.y + local.y) / float(tex->height());
    return tex->GetPixelBilinear(u, v).a >= threshold;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSlicedFilledImage) {
    using BF::SlicedFilledImage;
    rt::Enum<SlicedFilledImage::FillDirection>(m, "BF.SlicedFilledImage.FillDirection")
        .Value("Right", SlicedFilledImage::FillDirection::Right)
        .Value("Left", SlicedFilledImage::FillDirection::Left)
        .Value("Up", SlicedFilledImage::FillDirection::Up)
        .Value("Down", SlicedFilledImage::FillDirection::Down);
    // Values restored into these fields bypass the setters, so a new field with a limited range
    // needs its check in OnAfterRestore as well.
    engine::ComponentClass<SlicedFilledImage>(m, "BF.SlicedFilledImage")
        .Base<engine::MaskableGraphic>()
        .Field("m_Sprite", &SlicedFilledImage::m_Sprite)
        .Field("m_FillDirection", &SlicedFilledImage::m_FillDirection)
        .Field("m_FillAmount", &SlicedFilledImage::m_FillAmount)
        .Field("m_FillCenter", &SlicedFilledImage::m_FillCenter)
        .Field("m_PixelsPerUnitMultiplier", &SlicedFilledImage::m_PixelsPerUnitMultiplier)
        .Field("m_OverrideSprite", &SlicedFilledImage::m_OverrideSprite)
        .Field("alphaHitTestMinimumThreshold", &SlicedFilledImage::alphaHitTestMinimumThreshold)
        .Field("m_Tracked", &SlicedFilledImage::m_Tracked);
}
