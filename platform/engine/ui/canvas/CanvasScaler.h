#pragma once
// Sets its root canvas's scale factor in each canvas update.
// - ConstantPixelSize: m_ScaleFactor.
// - ScaleWithScreenSize against m_ReferenceResolution:
//   MatchWidthOrHeight: 2^lerp(log2(w / rw), log2(h / rh), m_MatchWidthOrHeight);
//   Expand: the smaller ratio; Shrink: the larger.
// - ConstantPhysicalSize: as constant pixel size (no physical screen here).
// Also sets the canvas's reference pixels per unit.
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"

namespace engine {

class Canvas;

class CanvasScaler : public Behaviour {
public:
    enum class ScaleMode : int32_t { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
    enum class ScreenMatchMode : int32_t { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

    // The factor for a screen of that size (what Handle sets).
    float ComputeScaleFactor(Vector2 screenSize) const;
    // Applies the factor to the canvas on this object (roots only).
    void Handle();

    ScaleMode m_UiScaleMode = ScaleMode::ConstantPixelSize;
    float m_ReferencePixelsPerUnit = 100.0f;
    float m_ScaleFactor = 1.0f;
    Vector2 m_ReferenceResolution{800, 600};
    ScreenMatchMode m_ScreenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float m_MatchWidthOrHeight = 0.0f;

protected:
    void OnEnable() override;
};

}  // namespace engine
