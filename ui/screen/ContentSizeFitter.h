#pragma once
// The framework's content size fitter: the engine's fitting modes (none,
// minimum size, preferred size) plus RangeSize, the preferred size clamped
// to a (min, max) pair per axis. A self controller driven by the layout
// rebuilder, horizontal first. A range whose minimum lies above its maximum
// gives the maximum (the minimum is applied first, then the maximum).
// Main thread only.
#include <cstdint>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/RectTransform.h"
#include "engine/ui/layout/LayoutInterfaces.h"
#include "runtime/Collections.h"

namespace BF {

class ContentSizeFitter : public engine::Behaviour, public engine::ILayoutSelfController {
public:
    enum class FitMode : int32_t { Unconstrained = 0, MinSize = 1, PreferredSize = 2, RangeSize = 3 };

    // Stored.
    FitMode m_HorizontalFit = FitMode::Unconstrained;
    FitMode m_VerticalFit = FitMode::Unconstrained;
    // (min, max) for the width, then for the height.
    rt::ArrayOf<engine::Vector2> m_RangeSize = rt::ArrayOf<engine::Vector2>::New(2);

    FitMode horizontalFit() const noexcept { return m_HorizontalFit; }
    void horizontalFit(FitMode m);
    FitMode verticalFit() const noexcept { return m_VerticalFit; }
    void verticalFit(FitMode m);
    // The range of one axis ((0, 0) when the stored array is short).
    engine::Vector2 range(int axis) const;
    void range(int axis, engine::Vector2 minMax);

    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
    const engine::DrivenRectTransformTracker& tracker() const noexcept { return m_Tracker; }

    // The size along one axis for a mode: clamped for RangeSize.
    static float RangeClamp(float preferred, engine::Vector2 minMax);

protected:
    void OnEnable() override;
    void OnDisable() override;
    const engine::MessageTable* messageTable() const override;

private:
    void OnRectTransformDimensionsChange() { SetDirty(); }
    void HandleSelfFittingAlongAxis(int axis);
    void SetDirty();
    engine::RectTransform* rectTransform();

    engine::Handle<engine::RectTransform> m_Rect;
    engine::DrivenRectTransformTracker m_Tracker;
    bool loggedValue_ = false;
};

}  // namespace BF
