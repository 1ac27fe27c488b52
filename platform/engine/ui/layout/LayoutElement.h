/*
 * Hands out layout sizes that were stored by hand, through the getters of the layout interfaces.
 * The size setters go through Set, which asks for a layout rebuild only when the value changes.
 * Enabling, disabling or reparenting the component asks for one too.
 */
#pragma once
// A component that sets a rect's layout sizes by hand (-1: not given), or
// takes it out of its group's layout (ignoreLayout).
#include "engine/objects/Component.h"
#include "engine/ui/layout/LayoutInterfaces.h"

namespace engine {

class RectTransform;

class LayoutElement : public Behaviour, public ILayoutElement, public ILayoutIgnorer {
public:
    // Nothing has to be worked out before the getters are read, so both input passes stay empty.
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float minWidth() const override { return m_MinWidth; }
    float preferredWidth() const override { return m_PreferredWidth; }
    float flexibleWidth() const override { return m_FlexibleWidth; }
    float minHeight() const override { return m_MinHeight; }
    float preferredHeight() const override { return m_PreferredHeight; }
    float flexibleHeight() const override { return m_FlexibleHeight; }
    int32_t layoutPriority() const override { return m_LayoutPriority; }
    bool ignoreLayout() const override { return m_IgnoreLayout; }

    void minWidth(float v) { Set(m_MinWidth, v); }
    void preferredWidth(float v) { Set(m_PreferredWidth, v); }
    void flexibleWidth(float v) { Set(m_FlexibleWidth, v); }
    void minHeight(float v) { Set(m_MinHeight, v); }
    void preferredHeight(float v) { Set(m_PreferredHeight, v); }
    void flexibleHeight(float v) { Set(m_FlexibleHeight, v); }
    void layoutPriority(int32_t v);
    void ignoreLayout(bool v);
    void SetDirty();

    // Stored.
    bool m_IgnoreLayout = false;
    float m_MinWidth = -1, m_MinHeight = -1;
    float m_PreferredWidth = -1, m_PreferredHeight = -1;
    float m_FlexibleWidth = -1, m_FlexibleHeight = -1;
    // The default is one above the 0 that LayoutGroup returns for itself.
    int32_t m_LayoutPriority = 1;

protected:
    void OnEnable() override;
    void OnDisable() override;
    const MessageTable* messageTable() const override;
    // These two are not virtual: they are called because messageTable registers them, so they work
    // only while that table lists them.
    void OnTransformParentChanged() { SetDirty(); }
    void OnBeforeTransformParentChanged() { SetDirty(); }

private:
    void Set(float& field, float v);
    RectTransform* rect() const;
};

}  // namespace engine
