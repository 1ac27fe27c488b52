#pragma once
// Layout groups: components that place and size the rect children of their
// object.
//
// LayoutGroup collects the layout children (active rect children not
// ignoring layout) in CalculateLayoutInputHorizontal and offers the
// driven-rect tracker, the layout-input setters and the child placement
// helpers; subclasses override the input and layout calls. Horizontal and
// vertical groups lay children in a row or column (padding, spacing, child
// alignment, control child size, force expand); the grid places fixed-size
// cells (cell size, spacing, start corner and axis, constraint).
#include <cstdint>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/text/TextGenerator.h"
#include "engine/ui/layout/LayoutInterfaces.h"

namespace engine {

class RectTransform;

class LayoutGroup : public Behaviour, public ILayoutElement, public ILayoutGroup {
public:
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override = 0;
    float minWidth() const override { return m_TotalMinSize.x; }
    float preferredWidth() const override { return m_TotalPreferredSize.x; }
    float flexibleWidth() const override { return m_TotalFlexibleSize.x; }
    float minHeight() const override { return m_TotalMinSize.y; }
    float preferredHeight() const override { return m_TotalPreferredSize.y; }
    float flexibleHeight() const override { return m_TotalFlexibleSize.y; }
    int32_t layoutPriority() const override { return 0; }

    RectOffset padding() const noexcept { return m_Padding; }
    void padding(RectOffset p);
    TextAnchor childAlignment() const noexcept { return m_ChildAlignment; }
    void childAlignment(TextAnchor a);
    const std::vector<RectTransform*>& rectChildren() const noexcept { return rectChildren_; }
    const DrivenRectTransformTracker& tracker() const noexcept { return m_Tracker; }
    RectTransform* rectTransform() const;
    // Queues the group's layout (next frame when asked during a rebuild).
    void SetDirty();

    // Stored.
    RectOffset m_Padding;
    TextAnchor m_ChildAlignment = TextAnchor::UpperLeft;

protected:
    LayoutGroup() = default;
    void OnEnable() override;
    void OnDisable() override;
    const MessageTable* messageTable() const override;
    void OnRectTransformDimensionsChange();
    void OnTransformChildrenChanged() { SetDirty(); }

    float GetTotalMinSize(int axis) const { return axis == 0 ? m_TotalMinSize.x : m_TotalMinSize.y; }
    float GetTotalPreferredSize(int axis) const { return axis == 0 ? m_TotalPreferredSize.x : m_TotalPreferredSize.y; }
    float GetTotalFlexibleSize(int axis) const { return axis == 0 ? m_TotalFlexibleSize.x : m_TotalFlexibleSize.y; }
    // Offset of content `requiredSpaceWithoutPadding` long by the child alignment.
    float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
    float GetAlignmentOnAxis(int axis) const;
    void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
    // Places a child from the group's left (axis 0) or top (axis 1) edge, at its size or the given one.
    void SetChildAlongAxis(RectTransform* child, int axis, float pos);
    void SetChildAlongAxis(RectTransform* child, int axis, float pos, float size);

    DrivenRectTransformTracker m_Tracker;
    std::vector<RectTransform*> rectChildren_;

private:
    Vector2 m_TotalMinSize, m_TotalPreferredSize, m_TotalFlexibleSize;
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing() const noexcept { return m_Spacing; }
    void spacing(float v);
    bool childForceExpandWidth() const noexcept { return m_ChildForceExpandWidth; }
    void childForceExpandWidth(bool v);
    bool childForceExpandHeight() const noexcept { return m_ChildForceExpandHeight; }
    void childForceExpandHeight(bool v);
    bool childControlWidth() const noexcept { return m_ChildControlWidth; }
    void childControlWidth(bool v);
    bool childControlHeight() const noexcept { return m_ChildControlHeight; }
    void childControlHeight(bool v);

    // Stored.
    float m_Spacing = 0;
    bool m_ChildForceExpandWidth = true;
    bool m_ChildForceExpandHeight = true;
    bool m_ChildControlWidth = true;
    bool m_ChildControlHeight = true;

protected:
    void CalcAlongAxis(int axis, bool isVertical);
    void SetChildrenAlongAxis(int axis, bool isVertical);

private:
    void GetChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand, float& min, float& preferred,
                       float& flexible) const;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

class GridLayoutGroup : public LayoutGroup {
public:
    enum class Corner : int32_t { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
    enum class Axis : int32_t { Horizontal = 0, Vertical = 1 };
    enum class Constraint : int32_t { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

    Vector2 cellSize() const noexcept { return m_CellSize; }
    void cellSize(Vector2 v);
    Vector2 spacing() const noexcept { return m_Spacing; }
    void spacing(Vector2 v);
    void startCorner(Corner c);
    Axis startAxis() const noexcept { return m_StartAxis; }
    void startAxis(Axis a);
    void constraint(Constraint c);
    void constraintCount(int32_t n);  // at least 1

    // Stored.
    Corner m_StartCorner = Corner::UpperLeft;
    Axis m_StartAxis = Axis::Horizontal;
    Vector2 m_CellSize{100, 100};
    Vector2 m_Spacing{0, 0};
    Constraint m_Constraint = Constraint::Flexible;
    int32_t m_ConstraintCount = 2;

private:
    void SetCellsAlongAxis(int axis);
    int32_t count() const { return int32_t(rectChildren_.size()); }
};

}  // namespace engine
