/*
 * Works out a capped preferred size by asking the sibling layout elements for theirs and taking
 * the smaller of that and the limit. The layout system calls preferredWidth or preferredHeight,
 * which go through Limited to OtherValue. The asking_ flag is raised while siblings are queried,
 * so two limiters on one object cannot recurse into each other. Changes to a limit, the parent or
 * the enabled state mark the rectangle for a new layout.
 */
#include "uiinput/LayoutPreferredLimit.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/content/EngineTypes.h"
#include "engine/objects/Message.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/layout/LayoutRebuilder.h"
#include "runtime/Registry.h"

namespace BF {

float LayoutPreferredLimit::OtherValue(int axis) const {
    engine::SceneObject* go = sceneObject();
    if (!go || asking_) return 0;
    asking_ = true;
    m_layouts.clear();
    // The loop below runs over this copy, so a change to the object's component list during a
    // query cannot invalidate the iteration.
    for (engine::Component* c : go->components()) m_layouts.push_back(c);
    float value = 0;
    bool any = false;
    int32_t best = INT32_MIN;
    for (engine::Component* c : m_layouts) {
        if (c == this || !engine::IsAlive(c)) continue;
        auto* e = dynamic_cast<engine::ILayoutElement*>(c);
        if (!e) continue;
        if (auto* b = dynamic_cast<engine::Behaviour*>(c); b && !b->isActiveAndEnabled()) continue;
        const int32_t priority = e->layoutPriority();
        if (priority < best) continue;
        const float v = axis == 0 ? e->preferredWidth() : e->preferredHeight();
        // Written as a negated comparison so that NaN is refused along with negative values. A
        // refused element does not raise best, so a lower priority can still supply the value.
        if (!(v >= 0) || !std::isfinite(v)) continue;
        // A higher priority replaces the value even when it is smaller; equal priorities keep the
        // largest. With 300 at priority 0, then 120 and 200 at priority 1, the result is 200.
        if (priority > best || !any) {
            value = v;
            best = priority;
        } else if (v > value) {
            value = v;
        }
        any = true;
    }
    m_layouts.clear();
    asking_ = false;
    return value;
}

float LayoutPreferredLimit::Limited(float limit, int axis) const {
    // Asked back by another limiter while asking: counts as none for it.
    if (!(limit > 0) || asking_) return -1;
    // With limits 300 and 200 on two limiters and a text of 500, the first asks the second, which
    // asks back, gets -1, skips it and answers 200; the first then returns min(300, 200) = 200.
    return std::min(limit, OtherValue(axis));
}

float LayoutPreferredLimit::preferredWidth() const {
    return Limited(m_PreferredWidthLimit, 0);
}
float LayoutPreferredLimit::preferredHeight() const {
    return Limited(m_PreferredHeightLimit, 1);
}

void LayoutPreferredLimit::preferredWidth(float limit) {
    if (limit == m_PreferredWidthLimit) return;
    m_PreferredWidthLimit = limit;
    SetDirty();
}

void LayoutPreferredLimit::preferredHeight(float limit) {
    if (limit == m_PreferredHeightLimit) return;
    m_PreferredHeightLimit = limit;
    SetDirty();
}

void LayoutPreferredLimit::SetDirty() {
    if (!isActiveAndEnabled()) return;
    if (auto* rt = dynamic_cast<engine::RectTransform*>(transform()))
        engine::LayoutRebuilder::MarkLayoutForRebuild(rt);
}

void LayoutPreferredLimit::OnEnable() {
    engine::LayoutRebuilder::EnsureInstalled();
    SetDirty();
}

void LayoutPreferredLimit::OnDisable() {
    // Marks directly instead of through SetDirty, whose active check could swallow the request
    // while the component is being switched off.
    if (auto* rt = dynamic_cast<engine::RectTransform*>(transform()))
        engine::LayoutRebuilder::MarkLayoutForRebuild(rt);
}

const engine::MessageTable* LayoutPreferredLimit::messageTable() const {
    namespace msg = engine::messages;
    static const engine::MessageTable table =
        engine::MessageTable::Builder<LayoutPreferredLimit>(engine::Behaviour::messageTable())
            .Add(msg::OnTransformParentChanged.text(), &LayoutPreferredLimit::OnTransformParentChanged)
            .Add(msg::OnBeforeTransformParentChanged.text(),
                 &LayoutPreferredLimit::OnBeforeTransformParentChanged)
            .Add(msg::OnDidApplyAnimationProperties.text(),
                 &LayoutPreferredLimit::OnDidApplyAnimationProperties)
            .Build();
    return &table;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterLayoutPreferredLimit) {
    using BF::LayoutPreferredLimit;
    engine::ComponentClass<LayoutPreferredLimit>(m, "BF.LayoutPreferredLimit")
        .Base<engine::Behaviour>()
        .Field("m_PreferredWidthLimit", &LayoutPreferredLimit::m_PreferredWidthLimit)
        .Field("m_PreferredHeightLimit", &LayoutPreferredLimit::m_PreferredHeightLimit)
        .Field("m_syncMin", &LayoutPreferredLimit::m_syncMin);
}
