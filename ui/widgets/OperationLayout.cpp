/*
 * Spreads child rectangles evenly to both sides of the parent's origin and offsets each by its
 * distance from the middle. Enabling and the engine's messages about children or size end in
 * SetDirty, which lays out at once instead of marking work for later. Each pass collects the
 * children afresh and computes every position from the settings alone, so earlier placements have
 * no influence.
 */
#include "ui/widgets/OperationLayout.h"

#include <cmath>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/Message.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Registry.h"

namespace BF {

void OperationLayout::SetDirty() {
    if (isActiveAndEnabled()) CalculateLayout();
}

void OperationLayout::CalculateLayout() {
    CollectRectChildren(transform(), m_skipInactive, m_RectChildren);
    const int n = int(m_RectChildren.size());
    if (n == 0) return;
    const float cell = m_cellWidth + m_spaceX;
    // Checked before the first child is touched, so a bad value leaves the whole row as it was.
    if (!std::isfinite(cell) || !std::isfinite(m_offsetY) || !std::isfinite(m_spaceY) ||
        (scale_change && !std::isfinite(scale_change_step))) {
        if (logged_.First(0))
            Log::Error(
                "OperationLayout {0}: cell {1}, offset {2}, rise {3} or scale step {4} is not a number; "
                "nothing placed",
                sceneObject()->name(), cell, m_offsetY, m_spaceY, scale_change_step);
        return;
    }
    // With the default cell of 110, five children have centre 2 and start at -220; four have
    // centre 1.5 and stand at -165, -55, 55 and 165.
    float centre, firstX;
    if (n % 2 == 1) {
        centre = float(n / 2);
        firstX = -cell * float(n / 2);
    } else {
        centre = float(n - 1) / 2.0f;
        firstX = -cell * (float(n / 2) - 0.5f);
    }
    for (int i = 0; i < n; ++i) {
        engine::RectTransform* child = m_RectChildren[size_t(i)];
        const float d = std::fabs(float(i) - centre);
        child->localPosition(engine::Vector3{firstX + cell * float(i), m_offsetY + d * m_spaceY, 0.0f});
        // With a step of 0.1, a child two steps out gets scale 0.8. With scale_change off the
        // scale is written as 1, which undoes an earlier shrink.
        const float s = scale_change ? 1.0f - scale_change_step * d : 1.0f;
        child->localScale(engine::Vector3{s, s, s});
    }
}

const engine::MessageTable* OperationLayout::messageTable() const {
    using namespace engine;
    // Built once and shared by all instances; starting from the Behaviour table keeps the base
    // class's messages.
    static const MessageTable table =
        MessageTable::Builder<OperationLayout>(Behaviour::messageTable())
            .Add(messages::OnTransformChildrenChanged.text(), &OperationLayout::SetDirty)
            .Add(messages::OnRectTransformDimensionsChange.text(), &OperationLayout::SetDirty)
            .Build();
    return &table;
}

DURU_REGISTER_TYPES(RegisterOperationLayout) {
    using O = OperationLayout;
    engine::ComponentClass<O>(m, "BF.OperationLayout")
        .Base<engine::Behaviour>()
        .Field("m_offsetY", &O::m_offsetY)
        .Field("m_cellWidth", &O::m_cellWidth)
        .Field("m_spaceX", &O::m_spaceX)
        .Field("m_spaceY", &O::m_spaceY)
        .Field("m_skipInactive", &O::m_skipInactive)
        .Field("scale_change", &O::scale_change)
        .Field("scale_change_step", &O::scale_change_step)
        .Method("CalculateLayout", &O::CalculateLayout)
        .Method("SetDirty", &O::SetDirty)
        .Method("RefreshNow", &O::RefreshNow);
}

}  // namespace BF
