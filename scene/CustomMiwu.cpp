/*
 * Draws a fog texture with soft-edged rectangular holes. AddRect collects holes and raises a flag;
 * LateUpdate answers it with one Refresh, however many were added in the frame. Refresh starts
 * from a plane full of 255, draws every kept rectangle in the order added and hands the result to
 * the renderer's material. SetSoftRect runs the same drawing on colour pixels of the caller.
 */
#include "scene/CustomMiwu.h"

#include <algorithm>
#include <cmath>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Material.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

namespace {

// trunc((1 − i / border) × 255) in float32.
int32_t Fade(int32_t i, int32_t border) {
    // With a border of 4 the steps are 255, 191, 127 and 63: the edge starts opaque and the last
    // step stays above 0. The border must not be 0; the callers' loops do not run then.
    return int32_t((1.0f - float(i) / float(border)) * 255.0f);
}

}  // namespace

void CustomMiwu::AddRect(const xRectInt& rect) {
    rects.push_back(rect);
    isRefresh = true;
}

void CustomMiwu::LateUpdate() {
    if (!isRefresh) return;
    // Lowered before the work, so a refused refresh is not tried and logged again every frame; the
    // next AddRect raises it.
    isRefresh = false;
    Refresh();
}

void CustomMiwu::OnDestroy() {
    if (engine::Texture2D* t = miwuTexture.get()) engine::Object::DestroyImmediate(t);
    miwuTexture.reset();
}

namespace {

// The alpha of a pixel of either form.
uint8_t& AlphaOf(engine::Color32& p) {
    return p.a;
}
uint8_t& AlphaOf(uint8_t& p) {
    return p;
}
void Fill(engine::Color32& p, engine::Color32 c) {
    p = c;
}
void Fill(uint8_t& p, engine::Color32 c) {
    p = c.a;
}

inline void Merge(uint8_t& a, int32_t v) {
    // 255 counts as untouched fog and is replaced. Any other value is combined as the root of the
    // sum of squares, which rounds off corners: 191 over 127 gives 229.
    if (a == 255) {
        a = uint8_t(std::clamp(v, 0, 255));
        return;
    }
    const float s = std::sqrt(float(v) * float(v) + float(a) * float(a));
    a = uint8_t(std::min(255.0f, s));
}

}  // namespace

void CustomMiwu::Alpha(uint8_t& a, int32_t v) {
    Merge(a, v);
}

void CustomMiwu::Refresh() {
    if (!meshRenderer)
        meshRenderer = sceneObject() ? sceneObject()->GetComponent<engine::MeshRenderer>() : nullptr;
    engine::MeshRenderer* renderer = meshRenderer.get();
    if (!renderer) return;
    // Checked before the texture and the plane are allocated, since both grow with width × height.
    if (width <= 0 || height <= 0 || width > MaxSize || height > MaxSize) {
        Log::Error("CustomMiwu '{0}': a fog of {1} x {2} pixels is refused (1 to {3} a side)", name(), width,
                   height, MaxSize);
        return;
    }
    if (softEdge.left < 0 || softEdge.right < 0 || softEdge.top < 0 || softEdge.bottom < 0) {
        Log::Error("CustomMiwu '{0}': negative borders ({1}, {2}, {3}, {4}) are refused", name(),
                   softEdge.left, softEdge.right, softEdge.top, softEdge.bottom);
        return;
    }
    engine::Texture2D* texture = miwuTexture.get();
    // A texture is reused only at the same size; the plane uploaded below must match it.
    if (texture && (texture->width() != width || texture->height() != height)) {
        engine::Object::DestroyImmediate(texture);
        texture = nullptr;
    }
    if (!texture) {
        texture = engine::Texture2D::Create(width, height, engine::TextureFormat::Alpha8, "miwu");
        if (!texture) return;
        texture->wrapModeU(engine::TextureWrapMode::Clamp);
        miwuTexture = texture;
    }
    // The texture keeps one alpha channel, so the fog is drawn on an alpha
    // plane: the same values as on full pixels, a quarter of the bytes.
    plane_.assign(size_t(width) * size_t(height), 255);
    // Each lower limit is cut first and then bounds the upper one, so reversed limits become an
    // empty rectangle, which Draw skips. With width 100, -5 to 30 becomes 0 to 30, and 120 to 140
    // becomes 100 to 100. The cut is written back to the list.
    for (xRectInt& r : rects) {
        r.xMin = std::clamp(r.xMin, 0, width);
        r.xMax = std::clamp(r.xMax, r.xMin, width);
        r.yMin = std::clamp(r.yMin, 0, height);
        r.yMax = std::clamp(r.yMax, r.yMin, height);
        Draw(r, std::span<uint8_t>(plane_));
    }
    texture->SetPixelsAlpha8(plane_, true);
    if (engine::Material* m = renderer->sharedMaterial()) m->SetTexture(AlphaProperty, texture);
}

void CustomMiwu::SetSoftRect(const xRectInt& rect, std::span<engine::Color32> pixels) const {
    if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height)) {
        Log::Error("CustomMiwu '{0}': SetSoftRect on {1} pixels, fewer than {2} x {3}; nothing is drawn",
                   name(), pixels.size(), width, height);
        return;
    }
    // On colour pixels the interior receives the whole colour alpha, while the bands change only
    // the alpha channel.
    Draw(rect, pixels);
}

template <class Pixel>
void CustomMiwu::Draw(const xRectInt& rect, std::span<Pixel> pixels) const {
    const int32_t w = width;
    // Only what lies inside the texture and the pixels.
    const int32_t x0 = std::max(rect.xMin, 0), x1 = std::min(rect.xMax, w);
    const int32_t y0 = std::max(rect.yMin, 0), y1 = std::min(rect.yMax, height);
    // The buffer need only reach the last row drawn, y1 - 1.
    if (x0 >= x1 || y0 >= y1 || w <= 0 || pixels.size() < size_t(w) * size_t(y1)) return;
    const int32_t left = std::clamp(softEdge.left, 0, w), right = std::clamp(softEdge.right, 0, w);
    const int32_t top = std::clamp(softEdge.top, 0, height), bottom = std::clamp(softEdge.bottom, 0, height);
    // Every band stays inside the hole.
    const int32_t leftN = std::min(left, x1 - x0), rightN = std::min(right, x1 - x0);
    // The outermost column of a side band holds 255, which Merge would take for untouched and
    // replace. The top and bottom bands therefore leave that column out when the side has a
    // border.
    const int32_t c0 = x0 + (left != 0 ? 1 : 0), c1 = x1 - (right != 0 ? 1 : 0);
    int32_t leftV[256], rightV[256];
    // The tables hold 256 steps; if either band is longer, both are computed per pixel instead.
    const bool tableFits = leftN <= 256 && rightN <= 256;
    if (tableFits) {
        for (int32_t i = 0; i < leftN; ++i) leftV[i] = Fade(i, left);
        // Not the same as Fade in float32: at step 3 of 5 this gives 102 and Fade gives 101. The
        // fallback in rightAt must keep this form so that both paths agree.
        for (int32_t i = 0; i < rightN; ++i) rightV[i] = int32_t(255.0f - float(i) / float(right) * 255.0f);
    }
    auto leftAt = [&](int32_t i) { return tableFits ? leftV[i] : Fade(i, left); };
    auto rightAt = [&](int32_t i) {
        return tableFits ? rightV[i] : int32_t(255.0f - float(i) / float(right) * 255.0f);
    };
    // Row by row; per pixel the order is interior, left band, right band,
    // top band, bottom band, as when each is drawn whole in turn.
    for (int32_t y = y0; y < y1; ++y) {
        Pixel* row = pixels.data() + size_t(y) * size_t(w);
        // Rows within the top or bottom band are not filled, so on a fresh plane their 255 is
        // still there for Merge to replace.
        if (y >= y0 + bottom && y < y1 - top)
            for (int32_t x = x0 + left; x < x1 - right; ++x) Fill(row[x], alpha);
        for (int32_t i = 0; i < leftN; ++i) AlphaOf(row[x0 + i]) = uint8_t(leftAt(i));
        // Written after the left band without merging, so the right band wins where a narrow hole
        // makes the two overlap.
        for (int32_t i = 0; i < rightN; ++i) AlphaOf(row[x1 - 1 - i]) = uint8_t(rightAt(i));
        // Rows count upwards, so the top band starts at y1 - 1. For rows 0 to 7 and a top of 3,
        // rows 7, 6 and 5 get indices 0, 1 and 2.
        const int32_t ti = y1 - 1 - y;  // top band index of this row
        if (ti < top) {
            const int32_t v = Fade(ti, top);
            for (int32_t x = c0; x < c1; ++x) Merge(AlphaOf(row[x]), v);
        }
        const int32_t bi = y - y0;
        // In a low hole a row can lie in both bands; this value is then merged with the one the
        // top band left.
        if (bi < bottom) {
            const int32_t v = Fade(bi, bottom);
            for (int32_t x = c0; x < c1; ++x) Merge(AlphaOf(row[x]), v);
        }
    }
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterCustomMiwu) {
    using BF::CustomMiwu;
    rt::Class<CustomMiwu::Soft>(m, "BF.CustomMiwu+Soft")
        .Field("left", &CustomMiwu::Soft::left)
        .Field("right", &CustomMiwu::Soft::right)
        .Field("top", &CustomMiwu::Soft::top)
        .Field("bottom", &CustomMiwu::Soft::bottom);
    // The rectangles are not among the registered fields; registered callers add them through
    // AddRect.
    engine::ComponentClass<CustomMiwu>(m, "BF.CustomMiwu")
        .Base<engine::Behaviour>()
        .Field("width", &CustomMiwu::width)
        .Field("height", &CustomMiwu::height)
        .Field("softEdge", &CustomMiwu::softEdge)
        .Field("miwuTexture", &CustomMiwu::miwuTexture)
        .Field("meshRenderer", &CustomMiwu::meshRenderer)
        .Field("alpha", &CustomMiwu::alpha)
        .Method("AddRect", &CustomMiwu::AddRect)
        .Method("Refresh", &CustomMiwu::Refresh);
}
