/*
 * Gathers the rectangle children of a transform, in child order, into a list that the caller owns
 * and can reuse. One walk filters on activity only when asked to; the other requires it and also
 * consults the layout ignorers on each child. The pointers are borrowed, so the list is good only
 * while the children live.
 */
#include "ui/widgets/LayoutChildren.h"

#include "engine/objects/Component.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/layout/LayoutInterfaces.h"
#include "engine/ui/layout/LayoutUtility.h"

namespace BF {

void CollectRectChildren(engine::Transform* parent, bool skipInactive,
                         std::vector<engine::RectTransform*>& out) {
    // Clearing comes before the null check, so a null parent gives an empty list and not the
    // previous call's children.
    out.clear();
    if (!parent) return;
    const int n = parent->childCount();
    for (int i = 0; i < n; ++i) {
        auto* child = dynamic_cast<engine::RectTransform*>(parent->GetChild(i));
        if (!child || !child->sceneObject()) continue;
        if (skipInactive && !child->sceneObject()->activeInHierarchy()) continue;
        out.push_back(child);
    }
}

void CollectLayoutChildren(engine::Transform* parent, std::vector<engine::RectTransform*>& out) {
    out.clear();
    if (!parent) return;
    const int n = parent->childCount();
    for (int i = 0; i < n; ++i) {
        auto* child = dynamic_cast<engine::RectTransform*>(parent->GetChild(i));
        if (!child || !child->sceneObject() || !child->sceneObject()->activeInHierarchy()) continue;
        bool ignored = false;
        for (engine::Component* c : child->sceneObject()->components()) {
            auto* g = dynamic_cast<engine::ILayoutIgnorer*>(c);
            // One active ignorer is enough to leave the child out; a later one that answers false
            // does not bring it back.
            if (g && engine::LayoutActive(c) && g->ignoreLayout()) ignored = true;
        }
        if (!ignored) out.push_back(child);
    }
}

}  // namespace BF
