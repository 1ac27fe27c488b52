#pragma once
// A nine-sliced sprite revealed from one side by a fill amount: each of the
// nine cells is cut where the fill ends, its texture coordinates cut in the
// same proportion, so nothing is squeezed. A sprite without borders draws
// one quad filled alike; without a sprite the graphic is a plain rectangle.
// Also a layout element (preferred size: the sprite's borders), a raycast
// filter (alpha threshold, nothing beyond the fill) and a stored-field
// listener (the fill amount clamped after a restore). Images whose sprite
// waits for its atlas are redrawn in full once the atlas registers.
#include <cstdint>
#include <vector>

#include "engine/content/EngineTypes.h"
#include "engine/render/Sprite.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/layout/LayoutInterfaces.h"

namespace engine {
class SpriteAtlas;
}  // namespace engine

namespace BF {

class SlicedFilledImage : public engine::MaskableGraphic,
                          public engine::ILayoutElement,
                          public engine::ICanvasRaycastFilter,
                          public engine::IStoredFieldCallbacks {
public:
    enum class FillDirection : int32_t { Right = 0, Left = 1, Up = 2, Down = 3 };

    engine::Sprite* sprite() const noexcept { return m_Sprite.get(); }
    void sprite(engine::Sprite* s);
    // The sprite drawn: the override when set, else the sprite.
    engine::Sprite* overrideSprite() const noexcept { return activeSprite(); }
    void overrideSprite(engine::Sprite* s);
    engine::Sprite* activeSprite() const noexcept {
        return m_OverrideSprite.get() ? m_OverrideSprite.get() : m_Sprite.get();
    }
    FillDirection fillDirection() const noexcept { return m_FillDirection; }
    void fillDirection(FillDirection d);
    float fillAmount() const noexcept { return m_FillAmount; }
    void fillAmount(float f);  // clamped to 0..1; not a number counts as 0
    bool fillCenter() const noexcept { return m_FillCenter; }
    void fillCenter(bool v);
    float pixelsPerUnitMultiplier() const noexcept { return m_PixelsPerUnitMultiplier; }
    void pixelsPerUnitMultiplier(float v);  // at least 0.01
    // Sprite pixels (100 without a sprite) x multiplier per canvas reference pixel (100 without a canvas).
    float pixelsPerUnit() const;
    bool hasBorder() const;

    engine::Texture* mainTexture() const override;
    engine::Material* defaultMaterial() const override;

    // ILayoutElement
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float minWidth() const override { return 0; }
    float preferredWidth() const override;
    float flexibleWidth() const override { return -1; }
    float minHeight() const override { return 0; }
    float preferredHeight() const override;
    float flexibleHeight() const override { return -1; }
    int32_t layoutPriority() const override { return 0; }

    bool IsRaycastLocationValid(engine::Vector2 screenPoint, const engine::Camera* eventCamera) override;

    void OnBeforeStore() override {}
    void OnAfterRestore() override;

    // Images waiting for their sprite's atlas (destroyed ones left out).
    static size_t trackedCount();

    // Stored.
    engine::Handle<engine::Sprite> m_Sprite;
    FillDirection m_FillDirection = FillDirection::Right;
    float m_FillAmount = 1.0f;
    bool m_FillCenter = true;
    float m_PixelsPerUnitMultiplier = 1.0f;
    engine::Handle<engine::Sprite> m_OverrideSprite;
    float alphaHitTestMinimumThreshold = 0.0f;
    bool m_Tracked = false;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnPopulateMesh(engine::VertexHelper& vh) override;
    void UpdateMaterial() override;

private:
    void Track();
    void Untrack();
    static void OnAtlasRegistered(engine::SpriteAtlas* atlas);
    void GenerateFilledQuad(engine::VertexHelper& vh, engine::Vector4 v, engine::Vector4 uv,
                            float fill) const;
    bool hitReported_ = false;
};

}  // namespace BF
