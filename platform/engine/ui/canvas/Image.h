#pragma once
// A UI image: a sprite drawn simple, nine-sliced or filled.
// - Simple: the sprite over the pixel-adjusted rect (less its padding),
//   fitted to the sprite's aspect with preserveAspect.
// - Sliced: corners kept at their size (the sprite's border in pixels, times
//   pixelsPerUnit), edges and centre stretched; the centre left out without
//   fillCenter (8 cells).
// - Filled: horizontal or vertical, cut at fillAmount from fillOrigin
//   (0: left / bottom, 1: right / top), the texture cut alike.
// Tiled draws as sliced; radial fills draw as simple.
// Without a sprite the image is a plain rect in its colour (white texture).
#include <cstdint>

#include "engine/objects/Object.h"
#include "engine/render/Sprite.h"
#include "engine/ui/canvas/Graphic.h"

namespace engine {

class Image : public MaskableGraphic, public ICanvasRaycastFilter {
public:
    enum class Type : int32_t { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum class FillMethod : int32_t { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
    enum class OriginHorizontal : int32_t { Left = 0, Right = 1 };
    enum class OriginVertical : int32_t { Bottom = 0, Top = 1 };

    Sprite* GetSprite() const noexcept { return sprite.get(); }
    void SetSprite(Sprite* s);
    Sprite* overrideSprite() const noexcept { return m_OverrideSprite.get(); }
    void overrideSprite(Sprite* s);
    // The sprite drawn: the override when set, else the sprite.
    Sprite* activeSprite() const;

    Type type() const noexcept { return m_Type; }
    void type(Type t);
    bool preserveAspect() const noexcept { return m_PreserveAspect; }
    void preserveAspect(bool v);
    bool fillCenter() const noexcept { return m_FillCenter; }
    void fillCenter(bool v);
    FillMethod fillMethod() const noexcept { return m_FillMethod; }
    void fillMethod(FillMethod m);
    float fillAmount() const noexcept { return m_FillAmount; }
    void fillAmount(float f);  // clamped to 0..1; NaN refused
    int32_t fillOrigin() const noexcept { return m_FillOrigin; }
    void fillOrigin(int32_t o);
    float pixelsPerUnitMultiplier() const noexcept { return m_PixelsPerUnitMultiplier; }
    void pixelsPerUnitMultiplier(float v);
    // Sprite pixels per canvas unit: sprite ppu / canvas reference ppu (100 each without).
    float pixelsPerUnit() const;
    bool hasBorder() const;

    // Hits below this texture alpha are refused (0: every hit counts).
    float alphaHitTestMinimumThreshold = 0.0f;

    Texture* mainTexture() const override;
    // The split-alpha default material while the drawn sprite has an alpha texture.
    Material* defaultMaterial() const override;
    bool isImage() const override { return true; }
    Sprite* assignedSprite() const override { return sprite.get(); }
    // Size = the sprite rect's size / pixelsPerUnit, anchors collapsed.
    void SetNativeSize() override;
    bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) override;

    // Stored ("sprite" is the sprite field's stored name).
    Handle<Sprite> sprite;
    Handle<Sprite> m_OverrideSprite;
    Type m_Type = Type::Simple;
    bool m_PreserveAspect = false;
    bool m_FillCenter = true;
    FillMethod m_FillMethod = FillMethod::Radial360;
    float m_FillAmount = 1.0f;
    bool m_FillClockwise = true;
    int32_t m_FillOrigin = 0;
    float m_PixelsPerUnitMultiplier = 1.0f;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;
    // The material and texture, and the sprite's alpha texture (or none).
    void UpdateMaterial() override;

private:
    void GenerateSimple(VertexHelper& vh, bool preserveAspect);
    void GenerateSliced(VertexHelper& vh);
    void GenerateFilled(VertexHelper& vh);
    Vector4 DrawingDimensions(bool preserveAspect) const;
    bool textureless_ = false;  // reported once: a sprite without texture
    bool hitReported_ = false;  // reported once: an unreadable texture under a hit test
};

}  // namespace engine
