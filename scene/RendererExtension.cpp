/*
 * Thin wrappers that gather renderers below a component and set one sorting order on them; the
 * marker form, a template, lives in the header and filters through the list held here.
 */
#include "scene/RendererExtension.h"

namespace BF {

// One list for the whole program, so its memory is reused between calls. A caller must not hold on
// to its contents, because the marker form refills and clears it.
RendererExtension::List& RendererExtension::Renderers() {
    static List list;
    return list;
}

RendererExtension::List RendererExtension::GetAllRenderers(const engine::Component& component,
                                                           bool includeInactive) {
    List list;
    component.GetComponentsInChildren(list, includeInactive);
    return list;
}

void RendererExtension::GetAllRenderers(const engine::Component& component, List& renderers,
                                        bool includeInactive) {
    component.GetComponentsInChildren(renderers, includeInactive);
}

void RendererExtension::SetSortingOrder(const List& renderers, int32_t sortingOrder) {
    for (engine::Renderer* r : renderers)
        if (engine::IsAlive(r)) r->sortingOrder(sortingOrder);
}

void RendererExtension::SetSortingOrder(const std::vector<engine::Handle<engine::Renderer>>& renderers,
                                        int32_t sortingOrder) {
    for (const auto& h : renderers)
        if (engine::Renderer* r = h.get()) r->sortingOrder(sortingOrder);
}

}  // namespace BF
