#pragma once
// Emoticons: every run of one emoticon shares a draw that steps its frames
// and meshes the current frame's sprite once per run.
#include <memory>
#include <vector>

#include "uiinput/richtext/EffectDraw.h"
#include "uiinput/richtext/ObjectPool.h"
#include "uiinput/richtext/SpriteData.h"

namespace BF {
class Cartoon;
}
namespace engine {
class Sprite;
}

namespace ZEL {

class CartoonDraw final : public EffectDrawObjec {
public:
    DrawType type() const override { return DrawType::Cartoon; }
    using EffectDrawObjec::Rebuild;

    // One entry per emoticon run (start point, size, colour).
    void Add(engine::Vector2 leftPos, float width, float height, engine::Color color);
    // Moves the frames on by min(deltaTime, 1) seconds. A delay below 0 (or
    // not a number) counts as 0; an emoticon without a positive delay moves
    // one frame per call. Returns whether the frame changed.
    bool UpdateAnim(float deltaTime);
    void UpdateSelf(float deltaTime) override;
    void Rebuild() override;
    void OnRenderEnd() override {
        late_ = false;
        Rebuild();
    }
    void Release() override;
    void ClearRuns() override { PoolData<entry::SpriteData>::FreeList(mData); }
    void isOpenAlpha(bool on) { SetOpen<AlphaEffect>(on); }
    void isOpenOffset(bool on) { SetOpen<OffsetEffect>(on); }

    // The current frame's engine sprite; none for no frames, an empty slot
    // or a sprite not loaded.
    engine::Sprite* CurrentSprite() const;

    std::shared_ptr<BF::Cartoon> cartoon;
    int frameIndex = -1;
    float mDelta = 0;
    std::vector<entry::SpriteData*> mData;
    bool currentIsEmpty = false;

private:
    bool drawn_ = false;  // the last rebuild drew a sprite
};

}  // namespace ZEL
