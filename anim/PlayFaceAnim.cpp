/*
 * Plays a run of atlas sprites on a material. Reset shows the first sprite and registers Step with
 * the frame manager; Step then moves through the frames until the requested rounds are done.
 * Release stops it early, and Recycle also hands the object to the pool that Create takes from.
 * The callback holds a plain pointer to the object, so it must be cancelled before the object dies
 * or is reused.
 */
#include "anim/PlayFaceAnim.h"

#include <algorithm>

#include "core/log/LOG.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/render/Shader.h"

namespace BF {

const PlayFaceAnim::Ids& PlayFaceAnim::ids() {
    static const Ids once{engine::Shader::PropertyToID("_anim_Texture"),
                          engine::Shader::PropertyToID("_anim_src_uv_rect"),
                          engine::Shader::PropertyToID("_anim_uv_rect")};
    return once;
}

PlayFaceAnim::Ptr PlayFaceAnim::Create() {
    return Buff<PlayFaceAnim>::Get();
}

PlayFaceAnim::~PlayFaceAnim() {
    update_frame.Cannel();
}

// All checks come before the first write, so the material never gets only some of the three
// values, and no size divides by zero. The source rectangle holds two corners as fractions of the
// main texture: x 128, width 64 on 512 gives 0.125 to 0.1875. The last two numbers of the other
// are the main size over the atlas size.
bool PlayFaceAnim::SetValues(engine::Material* m, const MSprite& s, int32_t texId, int32_t srcId,
                             int32_t uvId) {
    if (!engine::IsAlive(m)) return false;
    engine::Texture* main = m->mainTexture();
    engine::Texture* atlas = s.texture.get();
    if (!main || !atlas || main->width() <= 0 || main->height() <= 0 || atlas->width() <= 0 ||
        atlas->height() <= 0)
        return false;
    const float W = float(main->width()), H = float(main->height());
    const float w = float(atlas->width()), h = float(atlas->height());
    m->SetTexture(texId, atlas);
    m->SetVector(srcId, {float(s.x) / W, float(s.y) / H, float(s.x) / W + float(s.width) / W,
                         float(s.y) / H + float(s.height) / H});
    m->SetVector(uvId, {float(s.dstX) / w, float(s.dstY) / h, W / w, H / h});
    return true;
}

void PlayFaceAnim::SetFrame(const MSprite& sprite) {
    const Ids& i = ids();
    SetValues(material.get(), sprite, i.texture, i.srcRect, i.uvRect);
}

void PlayFaceAnim::Reset(std::shared_ptr<MAnim> a, const MSprite& f, float time, int32_t count) {
    anim = std::move(a);
    first = f;
    mDelta = 0.0f;
    totalCount = count > 1 ? count : 1;
    currentCount = 0;
    const float T = time <= 0.001f ? 0.15f : time;
    const size_t n = anim ? anim->sprites.size() : 0;
    // The first sprite counts as a frame: 0.4 seconds with 3 sprites gives 0.1 each.
    frameDelta = T / float(n + 1);
    frameIndex = 0;
    SetFrame(first);
    if (n > 0) {
        // A callback still running is kept, so restarting does not step the animation twice per
        // frame.
        if (!update_frame) {
            if (const auto& frames = TimerMgrObj::Instance()) {
                update_frame = frames->AddUpdate([this] { return Step(); });
            } else {
                LOG::Error("PlayFaceAnim: no frame manager, the animation stays on its first frame");
            }
        }
    } else {
        update_frame.Cannel();
        update_frame = nullptr;
    }
}

bool PlayFaceAnim::Step() {
    const size_t n = anim ? anim->sprites.size() : 0;
    const int32_t kept = frameIndex;
    if (frameIndex < 0) frameIndex = 0;
    mDelta += std::min(1.0f, TimeReal::deltaTime());
    if (mDelta < frameDelta) return true;
    mDelta = 0.0f;  // at most one frame a step
    ++frameIndex;
    bool ended = false;
    // Index 0 is the first sprite and 1 to n are the list, so passing n completes a round and
    // returns to the first sprite, which also stays on show at the end.
    if (size_t(frameIndex) > n) {
        frameIndex = 0;
        ended = ++currentCount >= totalCount;
    }
    if (frameIndex != kept) SetFrame(frameIndex == 0 ? first : anim->sprites[size_t(frameIndex - 1)]);
    if (ended) {
        // Emptying the handle lets the next Reset register a callback again.
        update_frame = nullptr;
        return false;
    }
    return true;
}

void PlayFaceAnim::Release() {
    update_frame.Cannel();
    update_frame = nullptr;
}

void PlayFaceAnim::Recycle(Ptr pfa) {
    Release();
    if (pfa) Buff<PlayFaceAnim>::Free(std::move(pfa));
}

void PlayFaceAnim::Free() {
    // The callback goes too: a pooled object is not stepped, nor shared with its next owner.
    Release();
    material = {};
    anim.reset();
    first = {};
    frameIndex = -1;
    mDelta = frameDelta = 0.0f;
    totalCount = 1;
    currentCount = 0;
}

}  // namespace BF
