#pragma once
// Fitters: self controllers that size their own rect.
// ContentSizeFitter: per axis unconstrained, the min or the preferred size
// of the layout elements on the object. AspectRatioFitter: one side from
// the other, or fit in / envelope the parent, at aspectRatio (width/height).
#include <cstdint>

#include "engine/objects/Component.h"
#include "engine/ui/layout/LayoutInterfaces.h"

namespace engine {

class RectTransform;

class ContentSizeFitter : public Behaviour, public ILayoutSelfController {
public:
    enum class FitMode : int32_t { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };

    FitMode horizontalFit() const noexcept { return m_HorizontalFit; }
    void horizontalFit(FitMode m);
    FitMode verticalFit() const noexcept { return m_VerticalFit; }
    void verticalFit(FitMode m);
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
    void SetDirty();
    const DrivenRectTransformTracker& tracker() const noexcept { return m_Tracker; }

    // Stored.
    FitMode m_HorizontalFit = FitMode::Unconstrained;
    FitMode m_VerticalFit = FitMode::Unconstrained;

protected:
    void OnEnable() override;
    void OnDisable() override;
    const MessageTable* messageTable() const override;
    void OnRectTransformDimensionsChange() { SetDirty(); }

private:
    void HandleSelfFittingAlongAxis(int axis);
    RectTransform* rect() const;
    DrivenRectTransformTracker m_Tracker;
};

class AspectRatioFitter : public Behaviour, public ILayoutSelfController {
public:
    enum class AspectMode : int32_t {
        None = 0, WidthControlsHeight = 1, HeightControlsWidth = 2, FitInParent = 3, EnvelopeParent = 4
    };
    AspectMode aspectMode() const noexcept { return m_AspectMode; }
    void aspectMode(AspectMode m);
    float aspectRatio() const noexcept { return m_AspectRatio; }
    void aspectRatio(float r);  // refused when not finite or <= 0
    void SetLayoutHorizontal() override {}
    void SetLayoutVertical() override {}
    void SetDirty();
    const DrivenRectTransformTracker& tracker() const noexcept { return m_Tracker; }

    // Stored.
    AspectMode m_AspectMode = AspectMode::None;
    float m_AspectRatio = 1;

protected:
    void OnEnable() override;
    void OnDisable() override;
    const MessageTable* messageTable() const override;
    void OnRectTransformDimensionsChange() { UpdateRect(); }

private:
    void UpdateRect();
    RectTransform* rect() const;
    DrivenRectTransformTracker m_Tracker;
    bool updating_ = false;
};

}  // namespace engine
