#pragma once
// Places the rectangle children in a centred row that rises towards both
// ends, like a fan of cards: child i at x = first + cell × i and
// y = `m_offsetY` + d × `m_spaceY`, d its distance in steps from the centre
// (a half index for an even count); with `scale_change` it also shrinks by
// `scale_change_step` per step. Lays out when enabled, when its children or
// its size change and on SetDirty, while active and enabled; RefreshNow
// always. Values that are no numbers place nothing (one logged error).
// Main thread only.
#include <vector>

#include "engine/objects/Component.h"
#include "engine/objects/RectTransform.h"
#include "ui/widgets/LayoutChildren.h"

namespace BF {

class OperationLayout : public engine::Behaviour {
public:
    // Stored.
    float m_offsetY = -100.0f;
    float m_cellWidth = 100.0f;
    float m_spaceX = 10.0f;
    float m_spaceY = 10.0f;
    bool m_skipInactive = true;
    bool scale_change = false;
    float scale_change_step = 0.0f;

    std::vector<engine::RectTransform*> m_RectChildren;  // refilled by each layout
    const std::vector<engine::RectTransform*>& children() const noexcept { return m_RectChildren; }

    void CalculateLayout();
    void SetDirty();
    void RefreshNow() { CalculateLayout(); }

protected:
    void OnEnable() override { SetDirty(); }
    const engine::MessageTable* messageTable() const override;

private:
    LogOnce logged_;
};

}  // namespace BF
