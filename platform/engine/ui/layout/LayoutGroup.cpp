/*
 * Measures and places the children of row, column and grid groups, and holds the bodies of the
 * layout element and the two fitters. A group works in four steps that build on each other:
 * horizontal input collects the children and their widths, horizontal layout sets widths, vertical
 * input works out heights, vertical layout sets them. The steps share rectChildren_, the three
 * total sizes and the tracker of driven properties. Setters and messages do not lay a group out
 * themselves but queue a rebuild; AspectRatioFitter instead resizes its rect at once.
 */
#include "engine/ui/layout/LayoutGroup.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/math/Mathf.h"
#include "engine/objects/Message.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/CanvasUpdate.h"
#include "engine/ui/layout/LayoutElement.h"
#include "engine/ui/layout/LayoutFitters.h"
#include "engine/ui/layout/LayoutRebuilder.h"
#include "engine/ui/layout/LayoutUtility.h"

namespace engine {

namespace {

// Axis 0 is x and any other value is y, which lets the code below serve both axes; this overload
// returns a reference so the component can be assigned.
float& Of(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float Of(const Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
// NaN and infinity become 0, so one bad size cannot spread through the sums into the positions of
// the other children.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }
Vector2 SizeOf(RectTransform* r) {
    Rect rc = r->rect();
    return {Finite(rc.width), Finite(rc.height)};
}

// Anchors the child to the parent's left (axis 0) or top (axis 1) edge and
// places it `inset` from it, `size` long.
void SetInsetAndSize(RectTransform* child, int axis, float inset, float size) {
    // Only the given axis is changed in these copies; the other component keeps the child's
    // current value.
    bool top = axis == 1;
    Vector2 amin = child->anchorMin(), amax = child->anchorMax(), pos = child->anchoredPosition(),
            delta = child->sizeDelta(), pivot = child->pivot();
    // Both anchors go to the same edge, so on this axis sizeDelta is the child's actual length and
    // not a difference from the parent's.
    Of(amin, axis) = top ? 1.0f : 0.0f;
    Of(amax, axis) = top ? 1.0f : 0.0f;
    Of(delta, axis) = size;
    // The position is that of the pivot, and y grows upwards, so an inset from the top counts
    // negative. With inset 10, size 40 and pivot 0.5, x becomes 10 + 20 = 30 and y becomes -10 -
    // 20 = -30.
    Of(pos, axis) = top ? -inset - size * (1.0f - Of(pivot, axis)) : inset + size * Of(pivot, axis);
    // Each property is assigned only when it differs, so a pass over a layout that is already
    // right writes nothing to the child.
    if (amin != child->anchorMin()) child->anchorMin = amin;
    if (amax != child->anchorMax()) child->anchorMax = amax;
    if (delta != child->sizeDelta()) child->sizeDelta = delta;
    if (pos != child->anchoredPosition()) child->anchoredPosition = pos;
}

// The properties a group takes over on one axis: position and both anchors, plus the size when the
// group also sets that.
DrivenTransformProperties AxisProps(int axis, bool size) {
    DrivenTransformProperties p = axis == 0 ? DrivenTransformProperties::AnchoredPositionX | DrivenTransformProperties::AnchorMinX |
                                                  DrivenTransformProperties::AnchorMaxX
                                            : DrivenTransformProperties::AnchoredPositionY | DrivenTransformProperties::AnchorMinY |
                                                  DrivenTransformProperties::AnchorMaxY;
    if (size) p = p | (axis == 0 ? DrivenTransformProperties::SizeDeltaX : DrivenTransformProperties::SizeDeltaY);
    return p;
}

}  // namespace

// ---- LayoutGroup ------------------------------------------------------------

RectTransform* LayoutGroup::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

// Has to run before the other three passes, because they walk the rectChildren_ list rebuilt here.
// Without a RectTransform the list stays empty and those loops have nothing to do.
void LayoutGroup::CalculateLayoutInputHorizontal() {
    rectChildren_.clear();
    RectTransform* self = rectTransform();
    if (!self) return;
    for (int i = 0; i < self->childCount(); ++i) {
        auto* child = dynamic_cast<RectTransform*>(self->GetChild(i));
        if (!child || !child->sceneObject() || !child->sceneObject()->activeInHierarchy()) continue;
        std::vector<ILayoutIgnorer*> ignorers;
        LayoutUtility::Active(child, ignorers);
        bool ignored = false;
        // One component asking to be ignored is enough, whatever others on the same child answer.
        for (ILayoutIgnorer* g : ignorers)
            if (g->ignoreLayout()) ignored = true;
        if (!ignored) rectChildren_.push_back(child);
    }
    // Claims from the previous layout are dropped here and the placement passes add them again, so
    // a child that has left the group is not claimed any more.
    m_Tracker.Clear();
}

void LayoutGroup::padding(RectOffset p) {
    m_Padding = p;
    SetDirty();
}
void LayoutGroup::childAlignment(TextAnchor a) {
    m_ChildAlignment = a;
    SetDirty();
}

float LayoutGroup::GetAlignmentOnAxis(int axis) const {
    int a = std::clamp(int(m_ChildAlignment), 0, 8);
    return axis == 0 ? float(a % 3) * 0.5f : float(a / 3) * 0.5f;
}

// Takes the length without padding and adds the padding itself, so callers must leave it out. For
// a width of 300, padding 10 on both sides and content of 200, the surplus is 80 and centred
// content starts at 10 + 40 = 50. When the content is too long the surplus is negative, and
// centred content then sticks out on both sides.
float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
    float required = requiredSpaceWithoutPadding + float(axis == 0 ? m_Padding.horizontal() : m_Padding.vertical());
    float available = Of(SizeOf(rectTransform()), axis);
    float surplus = available - required;
    return float(axis == 0 ? m_Padding.left : m_Padding.top) + surplus * GetAlignmentOnAxis(axis);
}

void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis) {
    Of(m_TotalMinSize, axis) = totalMin;
    Of(m_TotalPreferredSize, axis) = totalPreferred;
    Of(m_TotalFlexibleSize, axis) = totalFlexible;
}

// Moves the child without claiming its size: sizeDelta is passed back as the length, so it stays
// as it was.
void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos) {
    if (!child) return;
    m_Tracker.Add(this, child, AxisProps(axis, false));
    SetInsetAndSize(child, axis, Finite(pos), Of(child->sizeDelta(), axis));
}

// Also claims and sets the size, for children whose length the group controls.
void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos, float size) {
    if (!child) return;
    m_Tracker.Add(this, child, AxisProps(axis, true));
    SetInsetAndSize(child, axis, Finite(pos), Finite(size));
}

// An inactive or disabled group queues nothing; OnEnable asks again when it comes back.
void LayoutGroup::SetDirty() {
    if (!isActiveAndEnabled()) return;
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

void LayoutGroup::OnEnable() {
    LayoutRebuilder::EnsureInstalled();
    SetDirty();
}

// Marks the rect directly instead of calling SetDirty, whose active check would drop the request
// once the component no longer counts as enabled.
void LayoutGroup::OnDisable() {
    m_Tracker.Clear();
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

void LayoutGroup::OnRectTransformDimensionsChange() { SetDirty(); }

// Built on the first call and then shared by all instances, on top of the Behaviour entries. A
// parent change is sent to the children handler as well, since both need no more than SetDirty.
const MessageTable* LayoutGroup::messageTable() const {
    static const MessageTable table =
        MessageTable::Builder<LayoutGroup>(Behaviour::messageTable())
            .Add(messages::OnRectTransformDimensionsChange.text(), &LayoutGroup::OnRectTransformDimensionsChange)
            .Add(messages::OnTransformChildrenChanged.text(), &LayoutGroup::OnTransformChildrenChanged)
            .Add(messages::OnTransformParentChanged.text(), &LayoutGroup::OnTransformChildrenChanged)
            .Build();
    return &table;
}

// ---- horizontal and vertical ------------------------------------------------

void HorizontalOrVerticalLayoutGroup::spacing(float v) {
    m_Spacing = Finite(v);
    SetDirty();
}
void HorizontalOrVerticalLayoutGroup::childForceExpandWidth(bool v) {
    m_ChildForceExpandWidth = v;
    SetDirty();
}
void HorizontalOrVerticalLayoutGroup::childForceExpandHeight(bool v) {
    m_ChildForceExpandHeight = v;
    SetDirty();
}
void HorizontalOrVerticalLayoutGroup::childControlWidth(bool v) {
    m_ChildControlWidth = v;
    SetDirty();
}
void HorizontalOrVerticalLayoutGroup::childControlHeight(bool v) {
    m_ChildControlHeight = v;
    SetDirty();
}

// A child the group does not control counts with its present sizeDelta as both minimum and
// preferred size. Force expand lifts the flexible share to at least 1 even then: an uncontrolled
// child 80 long yields 80, 80 and 1, so its slot may grow while the child stays 80.
void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand,
                                                   float& min, float& preferred, float& flexible) const {
    if (!controlSize) {
        min = Finite(Of(child->sizeDelta(), axis));
        preferred = min;
        flexible = 0;
    } else {
        min = LayoutUtility::GetMinSize(child, axis);
        preferred = LayoutUtility::GetPreferredSize(child, axis);
        flexible = LayoutUtility::GetFlexibleSize(child, axis);
    }
    if (forceExpand) flexible = std::max(flexible, 1.0f);
}

// Adds the children up along the group's direction and takes the largest one across it. With
// padding 20 in total, spacing 5 and two children of minimum 50, the minimum is 20 + 55 + 55 - 5 =
// 125 along the direction and 70 across.
void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
    float padding = float(axis == 0 ? m_Padding.horizontal() : m_Padding.vertical());
    bool control = axis == 0 ? m_ChildControlWidth : m_ChildControlHeight;
    bool expand = axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight;
    float totalMin = padding, totalPreferred = padding, totalFlexible = 0;
    // True when the axis runs across the group's direction: y for a row, x for a column.
    bool alongOtherAxis = isVertical ^ (axis == 1);
    for (RectTransform* child : rectChildren_) {
        float min, preferred, flexible;
        GetChildSizes(child, axis, control, expand, min, preferred, flexible);
        if (alongOtherAxis) {
            totalMin = std::max(min + padding, totalMin);
            totalPreferred = std::max(preferred + padding, totalPreferred);
            totalFlexible = std::max(flexible, totalFlexible);
        } else {
            totalMin += min + m_Spacing;
            totalPreferred += preferred + m_Spacing;
            totalFlexible += flexible;
        }
    }
    // The loop added a spacing after each child, so the last one is taken off. With no children
    // none was added, and the total has to stay at the bare padding.
    if (!alongOtherAxis && !rectChildren_.empty()) {
        totalMin -= m_Spacing;
        totalPreferred -= m_Spacing;
    }
    // Keeps the preferred total from falling below the minimum, which the interpolation in
    // SetChildrenAlongAxis relies on.
    totalPreferred = std::max(totalMin, totalPreferred);
    SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

// Needs the totals that CalcAlongAxis stored for the same axis in this rebuild. Across the
// direction each child is sized alone; along it the children share the space from the first edge
// onwards.
void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
    float size = Of(SizeOf(rectTransform()), axis);
    bool control = axis == 0 ? m_ChildControlWidth : m_ChildControlHeight;
    bool expand = axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight;
    float alignment = GetAlignmentOnAxis(axis);
    bool alongOtherAxis = isVertical ^ (axis == 1);
    float padding = float(axis == 0 ? m_Padding.horizontal() : m_Padding.vertical());
    if (alongOtherAxis) {
        float inner = size - padding;
        for (RectTransform* child : rectChildren_) {
            float min, preferred, flexible;
            GetChildSizes(child, axis, control, expand, min, preferred, flexible);
            // A flexible child may fill the inner space, others stop at their preferred size, and
            // neither goes below the minimum. In a group of 200 with padding 20, a child with
            // minimum 50 and preferred 120 gets 120, or min(180, 200) = 180 when flexible.
            float upper = flexible > 0 ? size : preferred;
            float required = std::max(min, std::min(inner, upper));
            float start = GetStartOffset(axis, required);
            if (control) SetChildAlongAxis(child, axis, start, required);
            else SetChildAlongAxis(child, axis, start + (required - Of(child->sizeDelta(), axis)) * alignment);
        }
        return;
    }
    float pos = float(axis == 0 ? m_Padding.left : m_Padding.top);
    float flexMultiplier = 0;
    // Space beyond the preferred total goes to the flexible children in proportion to their
    // shares. If there are none, the whole row or column is shifted by the alignment instead.
    // Padding is subtracted because GetStartOffset adds it again.
    float surplus = size - GetTotalPreferredSize(axis);
    if (surplus > 0) {
        if (GetTotalFlexibleSize(axis) == 0) pos = GetStartOffset(axis, GetTotalPreferredSize(axis) - padding);
        else if (GetTotalFlexibleSize(axis) > 0) flexMultiplier = surplus / GetTotalFlexibleSize(axis);
    }
    // Says how far the children get from minimum towards preferred size. A size of 150 between
    // totals of 100 and 200 gives 0.5, so a child with 40 and 80 becomes 60. Equal totals would
    // divide by zero, so the factor stays 0; below the minimum total the clamp holds it at 0 and
    // the children overflow.
    float lerp = 0;
    if (GetTotalMinSize(axis) != GetTotalPreferredSize(axis))
        lerp = std::clamp((size - GetTotalMinSize(axis)) / (GetTotalPreferredSize(axis) - GetTotalMinSize(axis)), 0.0f,
                          1.0f);
    for (RectTransform* child : rectChildren_) {
        float min, preferred, flexible;
        GetChildSizes(child, axis, control, expand, min, preferred, flexible);
        float childSize = min + (preferred - min) * lerp + flexible * flexMultiplier;
        if (control) SetChildAlongAxis(child, axis, pos, childSize);
        else SetChildAlongAxis(child, axis, pos + (childSize - Of(child->sizeDelta(), axis)) * alignment);
        // Advances by the slot and not by the child's own length, so an uncontrolled child of
        // another length does not shift those after it.
        pos += childSize + m_Spacing;
    }
}

// The base call comes first because it fills the list that CalcAlongAxis sums up.
void HorizontalLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, false);
}
// Uses the children collected by the horizontal input pass and does not look for them again.
void HorizontalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, false); }
void HorizontalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(0, false); }
void HorizontalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(1, false); }

// As in the row, the children must be collected before they are measured; here the widths are
// taken as a maximum, not a sum.
void VerticalLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, true);
}
void VerticalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, true); }
void VerticalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(0, true); }
void VerticalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(1, true); }

// ---- grid -------------------------------------------------------------------

void GridLayoutGroup::cellSize(Vector2 v) {
    m_CellSize = {Finite(v.x), Finite(v.y)};
    SetDirty();
}
void GridLayoutGroup::spacing(Vector2 v) {
    m_Spacing = {Finite(v.x), Finite(v.y)};
    SetDirty();
}
void GridLayoutGroup::startCorner(Corner c) {
    m_StartCorner = c;
    SetDirty();
}
void GridLayoutGroup::startAxis(Axis a) {
    m_StartAxis = a;
    SetDirty();
}
void GridLayoutGroup::constraint(Constraint c) {
    m_Constraint = c;
    SetDirty();
}
void GridLayoutGroup::constraintCount(int32_t n) {
    // The count is used as a divisor and as a number of rows or columns, so it is kept at 1 or
    // more.
    m_ConstraintCount = std::max(1, n);
    SetDirty();
}

namespace {
// Rounds up, so a partly filled row still counts: 7 cells in rows of 3 give (7 + 2) / 3 = 3.
int32_t CeilDiv(int32_t a, int32_t b) { return b <= 0 ? a : (a + b - 1) / b; }
// How many cells of `cell` + `spacing` fit in `space` (at least 1).
int32_t CellsIn(float space, float cell, float spacing) {
    float step = cell + spacing;
    if (!(step > 0)) return INT32_MAX;
    // The last cell needs no gap after it, so one spacing is added to the space: 320 with cells of
    // 100 and spacing 10 gives 330 / 110 = 3. The small extra keeps a rounding error from losing a
    // cell that fits exactly.
    double n = std::floor((double(space) + double(spacing) + 0.001) / double(step));
    // Written as a negation so that NaN also ends up as 1.
    if (!(n >= 1)) return 1;
    return n > double(INT32_MAX) ? INT32_MAX : int32_t(n);
}
}  // namespace

// A fixed column count gives the width directly, and a fixed row count gives the columns needed to
// hold all the cells. Otherwise one column is the minimum and a roughly square grid is preferred:
// 10 cells ask for ceil(3.16) = 4 columns.
void GridLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    int32_t n = count(), k = std::max(1, m_ConstraintCount);
    int32_t minColumns = 0, preferredColumns = 0;
    if (m_Constraint == Constraint::FixedColumnCount) minColumns = preferredColumns = k;
    else if (m_Constraint == Constraint::FixedRowCount) minColumns = preferredColumns = CeilDiv(n, k);
    else {
        minColumns = 1;
        preferredColumns = int32_t(std::ceil(std::sqrt(double(n))));
    }
    // Each column brings one spacing and the surplus one is taken off: padding 20, cells of 100,
    // spacing 10 and 3 columns make 20 + 330 - 10 = 340. The flexible size of -1 means not given.
    float pad = float(m_Padding.horizontal()), step = m_CellSize.x + m_Spacing.x;
    SetLayoutInputForAxis(pad + step * float(minColumns) - m_Spacing.x,
                          pad + step * float(preferredColumns) - m_Spacing.x, -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
    int32_t n = count(), k = std::max(1, m_ConstraintCount);
    int32_t minRows = 0;
    if (m_Constraint == Constraint::FixedColumnCount) minRows = CeilDiv(n, k);
    else if (m_Constraint == Constraint::FixedRowCount) minRows = k;
    else {
        // Reads the rect's current width, so the horizontal layout must be applied before this
        // pass. With width 340 and padding 20, three cells of 100 with spacing 10 fit in a row,
        // and 7 cells need 3 rows.
        float width = SizeOf(rectTransform()).x;
        int32_t perRow = CellsIn(width - float(m_Padding.horizontal()), m_CellSize.x, m_Spacing.x);
        minRows = CeilDiv(n, std::max(1, perRow));
    }
    float minSpace = float(m_Padding.vertical()) + (m_CellSize.y + m_Spacing.y) * float(minRows) - m_Spacing.y;
    SetLayoutInputForAxis(minSpace, minSpace, -1, 1);
}

void GridLayoutGroup::SetLayoutHorizontal() { SetCellsAlongAxis(0); }
void GridLayoutGroup::SetLayoutVertical() { SetCellsAlongAxis(1); }

// The horizontal pass gives each child the cell size and the vertical pass places it on both axes,
// because the number of columns can depend on the height.
void GridLayoutGroup::SetCellsAlongAxis(int axis) {
    const int32_t n = count();
    if (axis == 0) {
        // Sizes first; positions with the vertical pass, once both sizes are known.
        for (RectTransform* child : rectChildren_) {
            m_Tracker.Add(this, child,
                          DrivenTransformProperties::Anchors | DrivenTransformProperties::AnchoredPosition |
                              DrivenTransformProperties::SizeDelta);
            // Both anchors sit at the parent's top left corner, so sizeDelta is exactly the cell
            // size.
            if (child->anchorMin() != Vector2{0, 1}) child->anchorMin = Vector2{0, 1};
            if (child->anchorMax() != Vector2{0, 1}) child->anchorMax = Vector2{0, 1};
            if (child->sizeDelta() != m_CellSize) child->sizeDelta = m_CellSize;
        }
        return;
    }
    // The clamps below use n as their upper bound with 1 as the lower, which is valid only when
    // there is at least one cell.
    if (n == 0) return;
    Vector2 size = SizeOf(rectTransform());
    int32_t k = std::max(1, m_ConstraintCount);
    int32_t cellsX = 1, cellsY = 1;
    if (m_Constraint == Constraint::FixedColumnCount) {
        cellsX = k;
        if (n > cellsX) cellsY = CeilDiv(n, cellsX);
    } else if (m_Constraint == Constraint::FixedRowCount) {
        cellsY = k;
        if (n > cellsY) cellsX = CeilDiv(n, cellsY);
    } else {
        cellsX = CellsIn(size.x - float(m_Padding.horizontal()), m_CellSize.x, m_Spacing.x);
        cellsY = CellsIn(size.y - float(m_Padding.vertical()), m_CellSize.y, m_Spacing.y);
    }
    // The corner's number holds two choices: odd values start at the right, values of 2 and above
    // at the bottom, so 3 means both.
    int cornerX = int(m_StartCorner) % 2, cornerY = int(m_StartCorner) / 2;
    // perMain is how many cells are laid before wrapping; actualX and actualY are the columns and
    // rows used for alignment. They are capped by the cell count, so 2 cells in a grid 5 wide are
    // aligned as 2 columns.
    int32_t perMain, actualX, actualY;
    if (m_StartAxis == Axis::Horizontal) {
        perMain = std::max(1, cellsX);
        actualX = std::clamp(cellsX, 1, n);
        actualY = std::clamp(cellsY, 1, CeilDiv(n, perMain));
    } else {
        perMain = std::max(1, cellsY);
        actualY = std::clamp(cellsY, 1, n);
        actualX = std::clamp(cellsX, 1, CeilDiv(n, perMain));
    }
    // Leaves out the padding, which GetStartOffset adds.
    Vector2 required{float(actualX) * m_CellSize.x + float(actualX - 1) * m_Spacing.x,
                     float(actualY) * m_CellSize.y + float(actualY - 1) * m_Spacing.y};
    Vector2 start{GetStartOffset(0, required.x), GetStartOffset(1, required.y)};
    for (int32_t i = 0; i < n; ++i) {
        int32_t px, py;
        // With 3 cells before each wrap, index 5 lands in column 2, row 1 when filling rows, and
        // in column 1, row 2 when filling columns.
        if (m_StartAxis == Axis::Horizontal) {
            px = i % perMain;
            py = i / perMain;
        } else {
            px = i / perMain;
            py = i % perMain;
        }
        // Starting from the right or the bottom mirrors the index: with 3 columns, column 0
        // becomes 2.
        if (cornerX == 1) px = actualX - 1 - px;
        if (cornerY == 1) py = actualY - 1 - py;
        SetChildAlongAxis(rectChildren_[size_t(i)], 0, start.x + (m_CellSize.x + m_Spacing.x) * float(px), m_CellSize.x);
        SetChildAlongAxis(rectChildren_[size_t(i)], 1, start.y + (m_CellSize.y + m_Spacing.y) * float(py), m_CellSize.y);
    }
}

// ---- layout element ---------------------------------------------------------

RectTransform* LayoutElement::rect() const { return dynamic_cast<RectTransform*>(transform()); }
// An equal value returns early, so setting the same size again does not cause a rebuild.
void LayoutElement::Set(float& field, float v) {
    if (field == v) return;
    field = v;
    SetDirty();
}
// Unlike Set, this and ignoreLayout queue a rebuild even when the value is unchanged.
void LayoutElement::layoutPriority(int32_t v) {
    m_LayoutPriority = v;
    SetDirty();
}
void LayoutElement::ignoreLayout(bool v) {
    m_IgnoreLayout = v;
    SetDirty();
}
void LayoutElement::SetDirty() {
    if (!isActiveAndEnabled()) return;
    LayoutRebuilder::MarkLayoutForRebuild(rect());
}
void LayoutElement::OnEnable() {
    LayoutRebuilder::EnsureInstalled();
    SetDirty();
}
// Skips SetDirty for the same reason as the group does: its check could drop the request while the
// component is being disabled.
void LayoutElement::OnDisable() { LayoutRebuilder::MarkLayoutForRebuild(rect()); }
// Listens both before and after a parent change, so a request is made while the element is still
// under the old parent and again under the new one.
const MessageTable* LayoutElement::messageTable() const {
    static const MessageTable table =
        MessageTable::Builder<LayoutElement>(Behaviour::messageTable())
            .Add(messages::OnTransformParentChanged.text(), &LayoutElement::OnTransformParentChanged)
            .Add(messages::OnBeforeTransformParentChanged.text(), &LayoutElement::OnBeforeTransformParentChanged)
            .Build();
    return &table;
}

// ---- fitters ----------------------------------------------------------------

RectTransform* ContentSizeFitter::rect() const { return dynamic_cast<RectTransform*>(transform()); }
void ContentSizeFitter::horizontalFit(FitMode m) {
    m_HorizontalFit = m;
    SetDirty();
}
void ContentSizeFitter::verticalFit(FitMode m) {
    m_VerticalFit = m;
    SetDirty();
}
void ContentSizeFitter::SetDirty() {
    if (!isActiveAndEnabled()) return;
    LayoutRebuilder::MarkLayoutForRebuild(rect());
}
void ContentSizeFitter::OnEnable() {
    LayoutRebuilder::EnsureInstalled();
    SetDirty();
}
void ContentSizeFitter::OnDisable() {
    m_Tracker.Clear();
    LayoutRebuilder::MarkLayoutForRebuild(rect());
}
// Only this pass clears the tracker. It must run before the vertical one, whose claim would
// otherwise be lost; clearing there as well would drop the width claimed here.
void ContentSizeFitter::SetLayoutHorizontal() {
    m_Tracker.Clear();
    HandleSelfFittingAlongAxis(0);
}
void ContentSizeFitter::SetLayoutVertical() { HandleSelfFittingAlongAxis(1); }
void ContentSizeFitter::HandleSelfFittingAlongAxis(int axis) {
    RectTransform* r = rect();
    if (!r) return;
    FitMode fit = axis == 0 ? m_HorizontalFit : m_VerticalFit;
    // Returns before the tracker is touched, so an unconstrained axis stays free to be set by
    // others.
    if (fit == FitMode::Unconstrained) return;
    m_Tracker.Add(this, r, axis == 0 ? DrivenTransformProperties::SizeDeltaX : DrivenTransformProperties::SizeDeltaY);
    float size = fit == FitMode::MinSize ? LayoutUtility::GetMinSize(r, axis) : LayoutUtility::GetPreferredSize(r, axis);
    r->SetSizeWithCurrentAnchors(axis == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical,
                                 Finite(size));
}
const MessageTable* ContentSizeFitter::messageTable() const {
    static const MessageTable table =
        MessageTable::Builder<ContentSizeFitter>(Behaviour::messageTable())
            .Add(messages::OnRectTransformDimensionsChange.text(), &ContentSizeFitter::OnRectTransformDimensionsChange)
            .Build();
    return &table;
}

RectTransform* AspectRatioFitter::rect() const { return dynamic_cast<RectTransform*>(transform()); }
void AspectRatioFitter::aspectMode(AspectMode m) {
    m_AspectMode = m;
    SetDirty();
}
void AspectRatioFitter::aspectRatio(float r) {
    // A refused value leaves the old ratio in place and updates nothing.
    if (!std::isfinite(r) || r <= 0) return;
    m_AspectRatio = r;
    SetDirty();
}
// Acts at once instead of queuing, which is why the fitter's two layout passes are empty.
void AspectRatioFitter::SetDirty() { UpdateRect(); }
void AspectRatioFitter::OnEnable() {
    LayoutRebuilder::EnsureInstalled();
    SetDirty();
}
void AspectRatioFitter::OnDisable() {
    m_Tracker.Clear();
    LayoutRebuilder::MarkLayoutForRebuild(rect());
}
// Does nothing while a call is already running, since resizing the rect sends the dimension
// message that leads back here.
void AspectRatioFitter::UpdateRect() {
    RectTransform* r = rect();
    if (!r || !isActiveAndEnabled() || updating_) return;
    // m_AspectRatio is a public field and may hold a value the setter would refuse, so it is
    // checked again before it is used as a divisor.
    float ratio = std::isfinite(m_AspectRatio) && m_AspectRatio > 0 ? m_AspectRatio : 1.0f;
    updating_ = true;  // the resize below reports back here
    m_Tracker.Clear();
    Vector2 size = SizeOf(r);
    switch (m_AspectMode) {
        case AspectMode::None: break;
        // The side that controls is only read, and just the other one is claimed: width 200 at
        // ratio 2 gives height 100.
        case AspectMode::WidthControlsHeight:
            m_Tracker.Add(this, r, DrivenTransformProperties::SizeDeltaY);
            r->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, size.x / ratio);
            break;
        case AspectMode::HeightControlsWidth:
            m_Tracker.Add(this, r, DrivenTransformProperties::SizeDeltaX);
            r->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, size.y * ratio);
            break;
        case AspectMode::FitInParent:
        case AspectMode::EnvelopeParent: {
            auto* parent = dynamic_cast<RectTransform*>(r->parent());
            // Without a parent rect there is nothing to fit to, so the rect is neither claimed nor
            // changed.
            if (!parent) break;
            m_Tracker.Add(this, r,
                          DrivenTransformProperties::Anchors | DrivenTransformProperties::AnchoredPosition |
                              DrivenTransformProperties::SizeDelta);
            Vector2 ps = SizeOf(parent);
            // Starts from the parent's full width and switches to its full height if that breaks
            // the mode's rule. In a parent of 400 by 300 at ratio 2 the first try is 400 by 200,
            // which fits inside; enveloping finds 200 below 300 and takes 600 by 300.
            Vector2 want{ps.x, ps.x / ratio};
            bool fitByHeight = m_AspectMode == AspectMode::FitInParent ? want.y > ps.y : want.y < ps.y;
            if (fitByHeight) want = {ps.y * ratio, ps.y};
            // The anchors span the whole parent, so sizeDelta is the difference from the parent's
            // size: 600 by 300 in 400 by 300 is stored as 200 and 0.
            r->anchorMin = Vector2{0, 0};
            r->anchorMax = Vector2{1, 1};
            r->anchoredPosition = Vector2{0, 0};
            r->sizeDelta = Vector2{Finite(want.x - ps.x), Finite(want.y - ps.y)};
            break;
        }
    }
    // The cases leave by break so that this line is reached; a return inside the switch would
    // leave the flag set and block later updates.
    updating_ = false;
}
const MessageTable* AspectRatioFitter::messageTable() const {
    static const MessageTable table =
        MessageTable::Builder<AspectRatioFitter>(Behaviour::messageTable())
            .Add(messages::OnRectTransformDimensionsChange.text(), &AspectRatioFitter::OnRectTransformDimensionsChange)
            .Build();
    return &table;
}

}  // namespace engine
