#pragma once
// Collecting the renderers under a component and giving them one sorting
// order. The marker form leaves out renderers that carry the marker
// component on themselves or on a parent up to the component's own object;
// the filter is skipped when no marker exists below. Main thread only.
#include <cstdint>
#include <vector>

#include "engine/objects/Component.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Renderer.h"

namespace BF {

class RendererExtension {
public:
    using List = std::vector<engine::Renderer*>;

    // The shared scratch list the marker form filters through.
    static List& Renderers();

    template <class Marker>
    static void GetAllRenderers(const engine::Component& component, List& renderers, bool includeInactive);
    static List GetAllRenderers(const engine::Component& component, bool includeInactive);
    static void GetAllRenderers(const engine::Component& component, List& renderers, bool includeInactive);
    // Live renderers only.
    static void SetSortingOrder(const List& renderers, int32_t sortingOrder);
    static void SetSortingOrder(const std::vector<engine::Handle<engine::Renderer>>& renderers,
                                int32_t sortingOrder);
};

template <class Marker>
void RendererExtension::GetAllRenderers(const engine::Component& component, List& renderers,
                                        bool includeInactive) {
    renderers.clear();
    if (!component.GetComponentInChildren<Marker>(includeInactive)) {
        component.GetComponentsInChildren(renderers, includeInactive);
        return;
    }
    List& all = Renderers();
    component.GetComponentsInChildren(all, includeInactive);
    const engine::Transform* top = component.transform();
    for (engine::Renderer* r : all) {
        bool marked = false;
        for (const engine::Transform* t = r->transform(); t && !marked; t = t->parent()) {
            if (t->sceneObject()->GetComponent<Marker>()) marked = true;
            if (t == top) break;
        }
        if (!marked) renderers.push_back(r);
    }
    all.clear();
}

}  // namespace BF
