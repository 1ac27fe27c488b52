/*
 * Keeps a polygon collider in step with the outline of the parent grid's layer 0. Opening it
 * through isOpen, or calling Refresh, finds or adds the collider, recomputes four points and an
 * offset, and enables the collider only if the new path was accepted. The points pass through a
 * static array shared by every instance, so one refresh has to finish before another starts.
 */
#include "grids/diamond/DiamondCollider.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "grids/diamond/OverlayMeshes.h"
#include "runtime/Registry.h"

namespace BF {

bool DiamondCollider::isOpen() const {
    const engine::PolygonCollider2D* c = polygonCollider2D.get();
    return c && c->enabled();
}

void DiamondCollider::isOpen(bool value) {
    // Setting true on a collider that is already open rebuilds nothing; after a change of grid
    // size, call Refresh directly.
    if (value == isOpen()) return;
    if (value)
        Refresh();
    else if (engine::PolygonCollider2D* c = polygonCollider2D.get())
        c->enabled(false);
}

bool DiamondCollider::UpdateMeshCollider() {
    IDiamondGridBase* p = parent();
    IDiamondData* data = p ? p->grid_data() : nullptr;
    rt::Ref<IDiamondGrid> layer = data ? data->GetBase() : nullptr;
    if (!layer) return false;
    const engine::Vector2 offset =
        OverlayMeshes::ColliderOutline(*p->Diamond(), layer->xCount, layer->yCount, p->colliderScale, Points);
    // Used without a null check because Refresh, which calls this, fills the handle first.
    engine::PolygonCollider2D* c = polygonCollider2D.get();
    c->offset(offset);
    // A refused path (logged by the collider) leaves the collider disabled.
    return c->SetPath(0, Points);
}

void DiamondCollider::Refresh() {
    if (!polygonCollider2D) {
        polygonCollider2D = sceneObject()->GetComponent<engine::PolygonCollider2D>();
        if (!polygonCollider2D) polygonCollider2D = sceneObject()->AddComponent<engine::PolygonCollider2D>();
    }
    engine::PolygonCollider2D* c = polygonCollider2D.get();
    // Disabled before the rebuild, so a missing layer or a refused path cannot leave the old
    // outline enabled.
    c->enabled(false);
    if (UpdateMeshCollider()) c->enabled(true);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterDiamondCollider) {
    using BF::DiamondCollider;
    engine::ComponentClass<DiamondCollider>(m, "BF.DiamondCollider")
        .Base<BF::DiamondChildren>()
        .Method("Refresh", &DiamondCollider::Refresh)
        .Property("isOpen", static_cast<bool (DiamondCollider::*)() const>(&DiamondCollider::isOpen),
                  static_cast<void (DiamondCollider::*)(bool)>(&DiamondCollider::isOpen));
}
