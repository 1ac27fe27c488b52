/*
 * Animates the emoticons of a rich text and builds their mesh. CartoonData::Render adds a run to
 * the draw found under its key, UpdateSelf steps the frame and marks the vertices dirty when the
 * picture changes, and Rebuild turns the stored runs into quads of the current sprite. The runs
 * are pool entries, which ClearRuns and Release hand back.
 */
#include "uiinput/richtext/CartoonDraw.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "anim/Cartoon.h"
#include "engine/log/EngineLog.h"
#include "engine/render/Sprite.h"
#include "uiinput/richtext/ObjectPool.h"
#include "uiinput/richtext/Owner.h"
#include "uiinput/richtext/RectNodes.h"
#include "uiinput/richtext/RenderCache.h"

namespace ZEL {

namespace {
// A delay below 0 or not a number counts as 0; an infinite one as the largest.
float Delay(const BF::Cartoon::Frame& f) {
    return f.delay > 0.0f ? std::min(f.delay, std::numeric_limits<float>::max()) : 0.0f;
}
}  // namespace

void CartoonDraw::Add(engine::Vector2 leftPos, float width, float height, engine::Color color) {
    auto* e = PoolData<entry::SpriteData>::Get();
    e->leftPos = leftPos;
    e->width = width;
    e->height = height;
    e->color = color;
    mData.push_back(e);
}

bool CartoonDraw::UpdateAnim(float deltaTime) {
    // Taken before -1 becomes 0, so the first call reports a change even when no time has passed.
    const int before = frameIndex;
    if (frameIndex < 0) frameIndex = 0;
    const size_t n = cartoon ? cartoon->frames.size() : 0;
    if (n == 0) return frameIndex != before;
    if (size_t(frameIndex) >= n) frameIndex = 0;  // the frames were shortened
    // Negative, infinite or NaN time counts as 0, which keeps mDelta finite; a hitch of 2.5
    // seconds counts as 1.
    const float dt = deltaTime > 0.0f && std::isfinite(deltaTime) ? std::min(deltaTime, 1.0f) : 0.0f;
    mDelta += dt;
    const auto& frames = cartoon->frames;
    size_t walked = 0;
    bool folded = false;
    // Time left over stays in mDelta for the next call. With delays 0.125 and 0.25 and mDelta
    // 0.25, frame 0 takes 0.125, and the remaining 0.125 is too little to leave frame 1.
    while (mDelta >= Delay(frames[size_t(frameIndex)])) {
        if (walked == n && folded) {
            mDelta = 0;  // rounding left a cycle's worth: start the frame afresh
            break;
        }
        if (walked == n) {
            // A whole cycle passed within this step: drop whole cycles, and
            // with no positive delay at all move one frame per step.
            float cycle = 0;
            for (const auto& f : frames) cycle += Delay(f);
            if (!(cycle > 0.0f)) {
                mDelta = 0;
                // Counted from the frame before the call, since the walk has come full circle. Of
                // three frames, 2 goes to 0; a single frame stays at 0 and reports no change.
                frameIndex = before < 0 ? 0 : int((size_t(before) + 1) % n);
                break;
            }
            // After n steps the index is back where the walk began, so dropping whole cycles
            // cannot alter the resulting frame. With delays 0.125 and 0.25 and 1 second, the walk
            // leaves 0.625, the remainder by 0.375 is 0.25, and the second walk ends on frame 1
            // with 0.125 left.
            mDelta = std::fmod(mDelta, cycle);
            walked = 0;
            folded = true;
            if (mDelta < Delay(frames[size_t(frameIndex)])) break;
        }
        mDelta -= Delay(frames[size_t(frameIndex)]);
        frameIndex = int((size_t(frameIndex) + 1) % n);
        ++walked;
    }
    return frameIndex != before;
}

void CartoonDraw::UpdateSelf(float deltaTime) {
    EffectDrawObjec::UpdateSelf(deltaTime);
    // The frames advance by frameTime(), read after the base update, and not by the deltaTime
    // passed in.
    const bool changed = UpdateAnim(frameTime());
    if (changed) {
        SetVerticesDirty();
        return;
    }
    // The sprite arrived since a rebuild found none, or went since one drew it.
    const bool there = CurrentSprite() != nullptr;
    if ((currentIsEmpty && there) || (drawn_ && !there)) SetVerticesDirty();
}

engine::Sprite* CartoonDraw::CurrentSprite() const {
    if (!cartoon || cartoon->frames.empty()) return nullptr;
    // Before the first update the index is -1 and frame 0 is meant; the modulo covers a frame list
    // shortened since the last step.
    const size_t i = frameIndex < 0 ? 0 : size_t(frameIndex) % cartoon->frames.size();
    const auto& s = cartoon->frames[i].sprite;
    return s ? s->Get() : nullptr;
}

void CartoonDraw::Rebuild() {
    if (mData.empty()) return;
    engine::Sprite* sprite = CurrentSprite();
    if (!sprite) {
        // The flags let UpdateSelf ask for a rebuild once the sprite is there. The empty mesh
        // takes away quads drawn earlier.
        currentIsEmpty = true;
        drawn_ = false;
        auto& vh = DrawVertexHelper();
        vh.Clear();
        FillMesh(vh);
        return;
    }
    currentIsEmpty = false;
    drawn_ = true;
    auto& vh = DrawVertexHelper();
    vh.Clear();
    const engine::Vector4 uv = sprite->outerUV();
    for (const entry::SpriteData* e : mData) {
        AddSpriteQuad(vh, *e, uv);
    }
    FillMesh(vh);
    vh.Clear();
    SetRendererTexture(sprite->texture());
}

// Leaves the draw ready for another emoticon: with frameIndex back at -1, its first UpdateAnim
// reports a change again.
void CartoonDraw::Release() {
    EffectDrawObjec::Release();
    PoolData<entry::SpriteData>::FreeList(mData);
    cartoon.reset();
    frameIndex = -1;
    mDelta = 0;
    currentIsEmpty = false;
    drawn_ = false;
}

}  // namespace ZEL

namespace ZEL {

void CartoonData::Render(engine::VertexHelper&, const engine::Rect& area, engine::Vector2 offset, float ppu) {
    auto* n = dynamic_cast<CartoonNode*>(node);
    // Written as a negated comparison so that a NaN ppu is refused along with zero and negative
    // ones, before 1 / ppu is formed.
    if (!n || !n->cartoon || !n->owner || !(ppu > 0.0f)) return;
    if (n->d_color.a <= 0.01f) return;
    const int64_t key = n->keyPrefix() + HandleKey(n->cartoon.get());
    const CartoonData* self = this;
    // The callback hands the emoticon and its effect switches to the draw. A draw of another class
    // is left untouched there, and the cast after the call drops the run.
    Draw* d = n->owner->GetDraw(int32_t(DrawType::Cartoon), key, [self](Draw& draw) {
        auto* cd = dynamic_cast<CartoonDraw*>(&draw);
        auto* cn = static_cast<CartoonNode*>(self->node);
        if (!cd) return;
        cd->cartoon = cn->cartoon;
        cd->isOpenAlpha(cn->d_bBlink);
        cd->isOpenOffset(cn->d_bOffset);
        if (cn->d_bOffset) SetOffsetRange(draw, cn->d_rectOffset);
    });
    auto* cd = dynamic_cast<CartoonDraw*>(d);
    if (!cd) return;
    if (cd->cartoon != n->cartoon) {
        // Two emoticons met on one key: this run is not drawn rather than
        // drawn as the other one.
        engine::EngineLog::LogError("rich text: two emoticons share a draw key; one is not shown");
        return;
    }
    cd->Add(Place(GetStartLeftBottom(1.0f / ppu), offset, area), m_Rect.width, m_Rect.height, n->d_color);
}

}  // namespace ZEL
