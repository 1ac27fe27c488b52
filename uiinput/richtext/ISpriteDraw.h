#pragma once
// Sprites that draw themselves (a handle without an engine sprite when it
// was placed): meshed by their own draw once their sprite is there.
#include <memory>
#include <vector>

#include "uiinput/richtext/EffectDraw.h"
#include "uiinput/richtext/SpriteData.h"

namespace ZEL {

class ISpriteDraw final : public EffectDrawObjec {
public:
    DrawType type() const override { return DrawType::ISprite; }
    using EffectDrawObjec::Rebuild;

    // Takes a counted reference on the sprite and asks for a rebuild.
    void Add(std::shared_ptr<ISprite> sprite, engine::Vector2 leftPos, float width, float height,
             engine::Color color);
    void Rebuild() override;
    // True once after a requested rebuild, once when a skipped entry's sprite
    // arrives, and once when a drawn one's sprite has gone.
    bool isNeedRebuild();
    void UpdateSelf(float deltaTime) override;
    void Release() override;
    // The runs' entries are set aside and their references dropped once the
    // label's build has added them again (OnRenderEnd), so a sprite held
    // only by counted references is not let go in between.
    void ClearRuns() override;
    void OnRenderEnd() override {
        EffectDrawObjec::OnRenderEnd();
        DropEntries(previous_);
    }
    void ReleaseSelf() { Release(); }
    void isOpenAlpha(bool on) { SetOpen<AlphaEffect>(on); }
    void isOpenOffset(bool on) { SetOpen<OffsetEffect>(on); }

    std::vector<entry::ISpriteData*> mData;
    bool isRebuild = false;
    bool isCurrentEmpty = false;

private:
    static void DropEntries(std::vector<entry::ISpriteData*>& list);
    std::vector<entry::ISpriteData*> previous_;
};

}  // namespace ZEL
