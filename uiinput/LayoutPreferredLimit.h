#pragma once
// Caps the preferred width and height that the other layout elements of its
// object report (a limit of 0 or less: no cap, -1 reported). Its priority 2
// puts it above texts and images. With m_syncMin the minimum follows the
// capped preferred size.
#include <cstdint>
#include <vector>

#include "engine/objects/Component.h"
#include "engine/ui/layout/LayoutInterfaces.h"

namespace BF {

class LayoutPreferredLimit : public engine::Behaviour, public engine::ILayoutElement {
public:
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float minWidth() const override { return m_syncMin ? preferredWidth() : -1; }
    float preferredWidth() const override;
    float flexibleWidth() const override { return -1; }
    float minHeight() const override { return m_syncMin ? preferredHeight() : -1; }
    float preferredHeight() const override;
    float flexibleHeight() const override { return -1; }
    int32_t layoutPriority() const override { return 2; }

    void preferredWidth(float limit);
    void preferredHeight(float limit);

    // The value the object's other layout elements give by the layout
    // priority rule (this one excepted, inactive behaviours ignored); 0 when none counts.
    float OtherValue(int axis) const;

    // Stored.
    float m_PreferredWidthLimit = -1;
    float m_PreferredHeightLimit = -1;
    bool m_syncMin = true;

protected:
    void OnEnable() override;
    void OnDisable() override;
    const engine::MessageTable* messageTable() const override;
    void OnTransformParentChanged() { SetDirty(); }
    void OnBeforeTransformParentChanged() { SetDirty(); }
    void OnDidApplyAnimationProperties() { SetDirty(); }

private:
    void SetDirty();
    float Limited(float limit, int axis) const;
    mutable std::vector<engine::Component*> m_layouts;
    mutable bool asking_ = false;  // a second limiter on the object asks back
};

}  // namespace BF
