/*
 * Sizes its own rect along each axis from the layout system's minimum or preferred size. Changes
 * to modes, ranges or dimensions only mark the layout for a rebuild through SetDirty; the sizes
 * are written later, when the rebuilder calls SetLayoutHorizontal and then SetLayoutVertical. Both
 * passes share HandleSelfFittingAlongAxis and one tracker, which records the size properties this
 * component drives.
 */
#include "ui/screen/ContentSizeFitter.h"

#include <algorithm>
#include <cmath>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/Message.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/layout/LayoutRebuilder.h"
#include "engine/ui/layout/LayoutUtility.h"
#include "runtime/Registry.h"

namespace BF {

engine::RectTransform* ContentSizeFitter::rectTransform() {
    if (!m_Rect)
        m_Rect = engine::Handle<engine::RectTransform>(dynamic_cast<engine::RectTransform*>(transform()));
    return m_Rect.get();
}

// Setting the mode already in force returns early, so repeated calls cost no layout rebuild.
void ContentSizeFitter::horizontalFit(FitMode m) {
    if (m == m_HorizontalFit) return;
    m_HorizontalFit = m;
    SetDirty();
}

void ContentSizeFitter::verticalFit(FitMode m) {
    if (m == m_VerticalFit) return;
    m_VerticalFit = m;
    SetDirty();
}

// An axis without a stored entry gives (0, 0), and RangeClamp then turns any positive preferred
// size into 0.
engine::Vector2 ContentSizeFitter::range(int axis) const {
    if (axis < 0 || size_t(axis) >= m_RangeSize.Count()) return {};
    return m_RangeSize[size_t(axis)];
}

// Axis 0 is the width and 1 the height; any other axis is ignored. Unlike the mode setters, this
// marks the layout even when the pair is unchanged.
void ContentSizeFitter::range(int axis, engine::Vector2 minMax) {
    if (axis < 0 || axis > 1) return;
    if (m_RangeSize.Count() < 2) {
        // A stored array may hold fewer than two entries. The entries it has are copied into a new
        // array of two before the write, so setting one axis keeps the other's range.
        auto grown = rt::ArrayOf<engine::Vector2>::New(2);
        for (size_t i = 0; i < m_RangeSize.Count(); ++i) grown.Set(i, m_RangeSize[i]);
        m_RangeSize = grown;
    }
    m_RangeSize.Set(size_t(axis), minMax);
    SetDirty();
}

// With (100, 300), a preferred 50 gives 100 and 400 gives 300. With (300, 100), 200 is first
// raised to 300 and then cut to 100. NaN fails both comparisons and comes back unchanged, which
// the finite check in HandleSelfFittingAlongAxis catches.
float ContentSizeFitter::RangeClamp(float preferred, engine::Vector2 minMax) {
    // Minimum first, then maximum: a minimum above the maximum gives the maximum.
    float v = preferred;
    if (v < minMax.x) v = minMax.x;
    if (v > minMax.y) v = minMax.y;
    return v;
}

// Changes made while inactive need no mark of their own, because OnEnable marks the layout when
// the component comes back.
void ContentSizeFitter::SetDirty() {
    if (!isActiveAndEnabled()) return;
    engine::LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

void ContentSizeFitter::OnEnable() {
    engine::LayoutRebuilder::EnsureInstalled();
    SetDirty();
}

void ContentSizeFitter::OnDisable() {
    m_Tracker.Clear();
    // Marked directly rather than through SetDirty, whose active check could swallow the request
    // while the component is being disabled.
    engine::LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

void ContentSizeFitter::SetLayoutHorizontal() {
    // Cleared in the horizontal pass only, as it runs first. Clearing again in the vertical pass
    // would drop the width entry just added.
    m_Tracker.Clear();
    HandleSelfFittingAlongAxis(0);
}

void ContentSizeFitter::SetLayoutVertical() {
    HandleSelfFittingAlongAxis(1);
}

void ContentSizeFitter::HandleSelfFittingAlongAxis(int axis) {
    engine::RectTransform* r = rectTransform();
    if (!r) return;
    FitMode fit = axis == 0 ? m_HorizontalFit : m_VerticalFit;
    // Returns before the tracker is touched, so an unconstrained axis is not recorded as driven
    // and its size stays free to edit.
    if (fit == FitMode::Unconstrained) return;
    using P = engine::DrivenTransformProperties;
    m_Tracker.Add(this, r, axis == 0 ? P::SizeDeltaX : P::SizeDeltaY);
    float size = 0;
    switch (fit) {
        case FitMode::MinSize:
            size = engine::LayoutUtility::GetMinSize(r, axis);
            break;
        case FitMode::PreferredSize:
            size = engine::LayoutUtility::GetPreferredSize(r, axis);
            break;
        case FitMode::RangeSize:
            size = RangeClamp(engine::LayoutUtility::GetPreferredSize(r, axis), range(axis));
            break;
        default:
            // The flag is shared with the finite check below and is not reset here, so a component
            // logs at most one of these errors instead of one per layout pass.
            if (!loggedValue_) {
                loggedValue_ = true;
                Log::Error("ContentSizeFitter {0}: unknown fit mode {1}", sceneObject()->name(),
                           int32_t(fit));
            }
            return;
    }
    // Infinity or NaN must not reach the rect; the axis keeps the size it had.
    if (!std::isfinite(size)) {
        if (!loggedValue_) {
            loggedValue_ = true;
            Log::Error("ContentSizeFitter {0}: size {1} is not a number, kept", sceneObject()->name(), size);
        }
        return;
    }
    r->SetSizeWithCurrentAnchors(
        axis == 0 ? engine::RectTransform::Axis::Horizontal : engine::RectTransform::Axis::Vertical, size);
}

const engine::MessageTable* ContentSizeFitter::messageTable() const {
    using namespace engine;
    // Built once and shared by all instances. It extends the base class's table, so the messages
    // handled there keep working, and adds the dimension change that leads to SetDirty.
    static const MessageTable table = MessageTable::Builder<ContentSizeFitter>(Behaviour::messageTable())
                                          .Add(messages::OnRectTransformDimensionsChange.text(),
                                               &ContentSizeFitter::OnRectTransformDimensionsChange)
                                          .Build();
    return &table;
}

DURU_REGISTER_TYPES(RegisterBFContentSizeFitter) {
    using F = ContentSizeFitter;
    rt::Enum<F::FitMode>(m, "BF.ContentSizeFitter+FitMode")
        .Value("Unconstrained", F::FitMode::Unconstrained)
        .Value("MinSize", F::FitMode::MinSize)
        .Value("PreferredSize", F::FitMode::PreferredSize)
        .Value("RangeSize", F::FitMode::RangeSize);
    // The set_ methods go through the C++ setters and so mark the layout; a write to the fields
    // themselves does not.
    engine::ComponentClass<F>(m, "BF.ContentSizeFitter")
        .Base<engine::Behaviour>()
        .Field("m_HorizontalFit", &F::m_HorizontalFit)
        .NonPublic()
        .Attr<engine::SerializeField>()
        .Field("m_VerticalFit", &F::m_VerticalFit)
        .NonPublic()
        .Attr<engine::SerializeField>()
        .Field("m_RangeSize", &F::m_RangeSize)
        .NonPublic()
        .Attr<engine::SerializeField>()
        .Method(
            "get_horizontalFit", +[](F& f) { return f.horizontalFit(); })
        .Method(
            "set_horizontalFit", +[](F& f, F::FitMode v) { f.horizontalFit(v); })
        .Method(
            "get_verticalFit", +[](F& f) { return f.verticalFit(); })
        .Method(
            "set_verticalFit", +[](F& f, F::FitMode v) { f.verticalFit(v); })
        .Method(
            "SetLayoutHorizontal", +[](F& f) { f.SetLayoutHorizontal(); })
        .Method(
            "SetLayoutVertical", +[](F& f) { f.SetLayoutVertical(); });
}

}  // namespace BF
