/*
 * Applies changes to a group's settings and works out what nested groups add up to for a given
 * transform. Each setter that really changes a value ends in Changed(), which marks the draw order
 * dirty and tells the subtree. The two static queries store nothing: they walk from the transform
 * up to the root on every call.
 */
#include "engine/ui/canvas/CanvasGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/log/Report.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/CanvasUpdate.h"

namespace engine {

void CanvasGroup::alpha(float a) {
    // Tested before the clamp, since a NaN would pass through std::clamp and never compare equal
    // to m_Alpha.
    if (!std::isfinite(a)) {
        ReportError("CanvasGroup '{0}': alpha {1} is not finite; refused", name(), a);
        return;
    }
    a = std::clamp(a, 0.0f, 1.0f);
    if (a == m_Alpha) return;
    m_Alpha = a;
    Changed();
}

void CanvasGroup::interactable(bool v) {
    if (v == m_Interactable) return;
    m_Interactable = v;
    Changed();
}

void CanvasGroup::blocksRaycasts(bool v) {
    if (v == m_BlocksRaycasts) return;
    m_BlocksRaycasts = v;
    Changed();
}

void CanvasGroup::ignoreParentGroups(bool v) {
    if (v == m_IgnoreParentGroups) return;
    m_IgnoreParentGroups = v;
    Changed();
}

void CanvasGroup::Changed() {
    CanvasUpdateRegistry::MarkDrawOrderDirty(transform(), true);
    if (!sceneObject() || !sceneObject()->activeInHierarchy()) return;
    sceneObject()->BroadcastMessage(messages::OnCanvasGroupChanged, {}, SendMessageOptions::DontRequireReceiver);
}

float CanvasGroup::GetInheritedAlpha(const Transform* t) {
    float a = 1.0f;
    std::vector<CanvasGroup*> groups;
    for (; t; t = t->parent()) {
        t->sceneObject()->GetComponents(groups);
        bool stop = false;
        for (CanvasGroup* g : groups) {
            if (!g->isActiveAndEnabled()) continue;
            a *= g->m_Alpha;
            // Only ends the climb after this object, so its other groups still count. Alphas 0.5
            // here, 0.8 with the flag on the parent and 0.5 above that give 0.4.
            if (g->m_IgnoreParentGroups) stop = true;
        }
        if (stop) break;
    }
    return a;
}

bool CanvasGroup::AllowsInteraction(const Transform* t) {
    std::vector<CanvasGroup*> groups;
    for (; t; t = t->parent()) {
        t->sceneObject()->GetComponents(groups);
        bool stop = false;
        for (CanvasGroup* g : groups) {
            if (!g->isActiveAndEnabled()) continue;
            // Checked before the ignore flag, so a non-interactable group blocks even when it
            // ignores its parents.
            if (!g->m_Interactable) return false;
            if (g->m_IgnoreParentGroups) stop = true;
        }
        if (stop) break;
    }
    return true;
}

}  // namespace engine
