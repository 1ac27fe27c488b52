#pragma once
// Plays an atlas animation on a material through three shader values (the
// atlas texture, the covered rectangle of the main texture and the frame's
// place in the atlas): the first frame, then each frame of the animation,
// `count` cycles in `time` seconds each, ending on the first frame. Pooled;
// stepped once per frame by a frame callback on the framework's frame time.
//
//   auto face = BF::PlayFaceAnim::Create();
//   face->material = engine::Handle<engine::Material>(m);
//   face->Reset(anim, first, 0.6f, 2);
//   ...
//   face->Recycle(std::move(face));
#include <cstdint>
#include <memory>

#include "anim/AnimAtlasInfo.h"
#include "core/containers/Buff.h"
#include "core/containers/IFree.h"
#include "core/timers/TimerFrame.h"
#include "engine/render/Material.h"

namespace BF {

class PlayFaceAnim final : public IFree {
public:
    using Ptr = std::unique_ptr<PlayFaceAnim>;
    static Ptr Create();

    PlayFaceAnim() = default;
    ~PlayFaceAnim() override;
    PlayFaceAnim(const PlayFaceAnim&) = delete;
    PlayFaceAnim& operator=(const PlayFaceAnim&) = delete;

    void Reset(std::shared_ptr<MAnim> anim, const MSprite& first, float time, int32_t count);
    void SetFrame(const MSprite& sprite);
    void Release();
    // Cancels this object's callback and returns `pfa` to the pool.
    void Recycle(Ptr pfa);
    // Back to the pool: every reference and counter cleared, the callback cancelled.
    void Free() override;

    // Writes the three values for `sprite` on `m` (the material's main
    // texture and the frame's atlas give the sizes); false when one is missing.
    static bool SetValues(engine::Material* m, const MSprite& sprite, int32_t texId, int32_t srcId,
                          int32_t uvId);

    engine::Handle<engine::Material> material;
    std::shared_ptr<MAnim> anim;
    MSprite first;
    int32_t frameIndex = -1;
    float mDelta = 0.0f;
    float frameDelta = 0.0f;
    int32_t totalCount = 1;
    int32_t currentCount = 0;
    TimerFrame::Handle update_frame;

    struct Ids {
        int32_t texture, srcRect, uvRect;
    };
    // The property ids, taken once per process.
    static const Ids& ids();

private:
    bool Step();
};

}  // namespace BF
