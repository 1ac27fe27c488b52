/*
 * Steps the blink and jitter of animated draws and decides when such a draw builds its own mesh.
 * UpdateSelf stores the frame time and runs the effects, which write alpha and offset back through
 * the draw; the draw remembers both and passes them to its renderer and rectangle when it has
 * them. A mesh request goes to the canvas registry, or waits in late_ while graphics are being
 * rebuilt, until OnRenderEnd or the next UpdateSelf picks it up.
 */
#include "uiinput/richtext/EffectDraw.h"

#include <cmath>

#include "engine/loop/Time.h"
#include "engine/render/Texture.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "uiinput/richtext/SpriteData.h"
#include "uiinput/richtext/TextTools.h"

namespace ZEL {

void AddSpriteQuad(engine::VertexHelper& vh, const entry::SpriteData& e, const engine::Vector4& uv) {
    const engine::Vector2 p = e.leftPos;
    const engine::Color32 c(e.color);
    // Read before the vertices go in, so quads can be appended one after another: with four
    // vertices present the triangles are 4, 5, 6 and 6, 7, 4.
    const int32_t base = vh.currentVertCount();
    vh.AddVert({p.x, p.y, 0}, c, {uv.x, uv.y});
    vh.AddVert({p.x, p.y + e.height, 0}, c, {uv.x, uv.w});
    vh.AddVert({p.x + e.width, p.y + e.height, 0}, c, {uv.z, uv.w});
    vh.AddVert({p.x + e.width, p.y, 0}, c, {uv.z, uv.y});
    vh.AddTriangle(base, base + 1, base + 2);
    vh.AddTriangle(base + 2, base + 3, base);
}

// Callers share one helper and get it as the last user left it, so a mesh must be taken out before
// another draw starts building.
engine::VertexHelper& DrawVertexHelper() {
    static auto* vh = new engine::VertexHelper;
    return *vh;
}

void AlphaEffect::UpdateEffect(EffectDrawObjec& draw) {
    const double now = engine::Time::realtimeSinceStartupAsDouble();
    // The first call after a start or Release just sets the clock; the fade begins one interval
    // later.
    if (last_update_time < 0) {
        last_update_time = now;
        return;
    }
    if (!(now - last_update_time > double(space_timer))) return;
    space_timer = 0.05f;
    // Set to now rather than advanced by the interval, so a long stall costs one step and is not
    // caught up.
    last_update_time = now;
    if (!isFoward) {
        alpha -= 0.05f;
        if (alpha < 0.0f) {
            // Overshoot is reflected to keep alpha in range: -0.01 becomes 0.01, already on the
            // way up.
            alpha = -alpha;
            isFoward = true;
        }
    } else {
        alpha += 0.05f;
        if (alpha > 1.0f) {
            isFoward = false;
            // The longer wait applies to the next step alone, which puts the interval back to
            // 0.05.
            space_timer = 0.5f;
            alpha = 1.0f;
        }
    }
    draw.SetRendererAlpha(alpha);
}

void AlphaEffect::Release() {
    last_update_time = -1;
    isFoward = false;
    space_timer = 0.05f;
    alpha = 1.0f;
}

void OffsetEffect::UpdateEffect(EffectDrawObjec& draw) {
    current = &draw;
    if (!tweener) {
        tweener = std::make_unique<Tweener>();
        tweener->method = Tweener::Method::EaseInOut;
        tweener->style = Tweener::Style::PingPong;
        tweener->duration = 1.0f;
        tweener->OnUpdate = [this](float value, bool) { UpdateOffset(value); };
    }
    // The callback reaches the draw through current, which is set just for this call. UpdateOffset
    // at other times records the offset and moves nothing.
    tweener->Update(draw.frameTime());
    current = nullptr;
}

void OffsetEffect::UpdateOffset(float factor) {
    // With the default range of -5 to 5, a factor of 0.25 gives -2.5 on both axes.
    offset = {xMin + (xMax - xMin) * factor, yMin + (yMax - yMin) * factor};
    if (current) current->UpdateRect(offset);
}

void OffsetEffect::Set(const engine::Rect& rect) {
    const float a = rect.xMin(), b = rect.yMin(), c = rect.xMax(), d = rect.yMax();
    // All four are checked before one is stored, so a bad rectangle leaves the old range whole.
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d)) return;
    xMin = a, yMin = b, xMax = c, yMax = d;
}

void OffsetEffect::Release() {
    offset = {};
    xMin = yMin = -5;
    xMax = yMax = 5;
    current = nullptr;
    if (tweener) {
        tweener->Play(true);
        tweener->tweenFactor(0);
    }
}

EffectDrawObjec::~EffectDrawObjec() {
    // The registry is given a plain pointer to this draw, which must not outlive it.
    engine::CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
}

void EffectDrawObjec::UpdateSelf(float deltaTime) {
    // Asked during a canvas rebuild that did not end in the label's build.
    if (late_) {
        // Cleared before asking, since SetVerticesDirty sets it again if graphics are still being
        // rebuilt.
        late_ = false;
        SetVerticesDirty();
    }
    frameTime_ = deltaTime > 0.0f && std::isfinite(deltaTime) ? deltaTime : 0.0f;
    for (IEffect* e : m_Effects)
        if (e) e->UpdateEffect(*this);
}

void EffectDrawObjec::Release() {
    DrawObject::Release();
    for (IEffect* e : m_Effects)
        if (e) e->Release();
    // A released draw may be pooled, so a build still queued for its old content is dropped.
    engine::CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
    queued_ = false;
    late_ = false;
    frameTime_ = 0;
    SetRendererAlpha(1);
    UpdateRect({0, 0});
}

void EffectDrawObjec::SetRendererAlpha(float alpha) {
    rendererAlpha_ = std::isfinite(alpha) ? alpha : 1.0f;
    if (engine::CanvasRenderer* cr = canvasRenderer()) cr->SetAlpha(rendererAlpha_);
}

void EffectDrawObjec::UpdateRect(engine::Vector2 offset) {
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) return;
    rectOffset_ = offset;
    if (engine::RectTransform* rt = rectTransform()) TextTools::UpdateRect(rt, offset);
}

void EffectDrawObjec::SetRendererTexture(engine::Texture2D* tex) {
    texture(tex);
    if (engine::CanvasRenderer* cr = canvasRenderer()) {
        // With a material the texture is passed along with it; SetTexture serves a draw that has
        // none yet.
        if (m_Material)
            cr->SetMaterial(m_Material, tex);
        else
            cr->SetTexture(tex);
    }
}

void EffectDrawObjec::SetVerticesDirty() {
    if (destroyed) return;
    queued_ = true;
    if (engine::CanvasUpdateRegistry::IsRebuildingGraphics()) {
        late_ = true;
        return;
    }
    engine::CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this);
}

void EffectDrawObjec::OnRenderEnd() {
    if (!late_) return;
    // Clearing the flag here keeps the next UpdateSelf from asking for the same build again.
    late_ = false;
    queued_ = false;
    ++rebuildCount;
    Rebuild();
}

void EffectDrawObjec::Rebuild(engine::CanvasUpdate executing) {
    if (executing != engine::CanvasUpdate::PreRender) return;
    // Cleared before building, so a request made inside Rebuild() is not wiped here.
    queued_ = false;
    ++rebuildCount;
    Rebuild();
}

// A draw that is not animated, or whose jitter is off, is left as it is.
void SetOffsetRange(Draw& draw, const engine::Rect& rect) {
    if (auto* d = dynamic_cast<EffectDrawObjec*>(&draw))
        if (auto* e = d->Get<OffsetEffect>()) e->Set(rect);
}

// Folds a pointer into 31 bits, so the result is never negative; null gives 0, and different
// handles can share a value.
int64_t HandleKey(const void* handle) {
    uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(handle));
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return int64_t(h & 0x7fffffffu);
}

void OffsetDraw::Set(const engine::Rect& rect) {
    if (auto* e = Get<OffsetEffect>()) e->Set(rect);
}

void AlphaOffsetDraw::Set(const engine::Rect& rect) {
    if (auto* e = Get<OffsetEffect>()) e->Set(rect);
}

}  // namespace ZEL
