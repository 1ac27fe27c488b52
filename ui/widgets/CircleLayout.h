#pragma once
// Places the rectangle children on a circle: child i at `m_offset` +
// step × i degrees from straight up, clockwise (or not), at radius
// `m_radiu` or half the smaller side of the object. The step is `m_space`,
// or 360 / count with `m_angleFitter`; with `m_rotation` each child also
// turns by its angle, which always counts in `m_space` steps. Lays out when
// its children change, when its size changes and on SetDirty, while active
// and enabled. Values that are no numbers place nothing (one logged
// error). Main thread only.
#include <vector>

#include "engine/objects/Component.h"
#include "engine/objects/RectTransform.h"
#include "ui/widgets/LayoutChildren.h"

namespace BF {

class CircleLayout : public engine::Behaviour {
public:
    // Stored.
    float m_radiu = 100.0f;
    float m_space = 10.0f;
    float m_offset = 10.0f;
    bool m_rotation = false;
    bool m_contentSizeFitter = false;
    bool m_angleFitter = false;
    bool m_clockwise = true;
    bool m_skipInactive = true;

    std::vector<engine::RectTransform*> m_RectChildren;  // refilled by each layout

    void CalculateLayout();
    void SetDirty();
    void OnSetRadiu(float value);
    void OnSetSpace(float value);
    void OnSetOffset(float value);
    void OnSetAngleFitter(bool value);
    engine::RectTransform* rectTransform();

protected:
    const engine::MessageTable* messageTable() const override;

private:
    engine::Handle<engine::RectTransform> m_rectTransform;
    LogOnce logged_;
};

}  // namespace BF
