/*
 * Passes the sort's results on to an object whose position its owner maintains. While enabled it
 * is in the sort, which reads currentPosition through isContain and answers through SetZ. Depth
 * and order are then handled apart, each skipped when unchanged, so a pass that alters neither
 * touches no transform, renderer or panel.
 */
#include "scene/VirtualZMono.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "scene/SimulationSpaceXY.h"
#include "scene/VirtualZUpdate.h"

namespace BF {

VirtualZMono::VirtualZMono() : interval_(VirtualZUpdate::interval) {}

void VirtualZMono::SetZ(float z, int32_t order) {
    SetZ(z);
    SetSortingOrder(order);
}

void VirtualZMono::SetZ(float z) {
    if (z == zValue_) return;
    zValue_ = z;
    SetZNow();
}

// Has no equality check, unlike SetZ, so a caller who changed currentPosition can move root
// although z is the same.
void VirtualZMono::SetZNow() {
    if (engine::Transform* t = root.get()) t->position({currentPosition.x, currentPosition.y, zValue_});
    if (SimulationSpaceXY* s = simulationSpaceXY.get()) s->ResetZ(zValue_);
    if (onSetZ) onSetZ(zValue_);
}

void VirtualZMono::SetSortingOrder(int32_t order) {
    if (order == sortingOrder_) return;
    sortingOrder_ = order;
    // Applied even when the renderers' holder has it already: after a
    // re-enable the same order must reach renderers changed meanwhile.
    if (rendererSortingOrder) {
        rendererSortingOrder->currentSortingOrder = order;
        rendererSortingOrder->SetSortingOrder(order);
    }
    CalculatePanelDepth();
}

void VirtualZMono::SetZValue(float value) {
    engine::Transform* t = transform();
    engine::Vector3 p = t->localPosition();
    p.z = value;
    t->localPosition(p);
    // zValue_ still holds the old z, so SetZ with that z returns early and leaves this local z in
    // place.
    if (onSetZ) onSetZ(value);
}

void VirtualZMono::panelDepths(std::shared_ptr<PanelDepths> value) {
    panelDepths_ = std::move(value);
    // A new list gets the current order at once: order 7 gives depth 8, and after disabling, -1
    // gives 0.
    CalculatePanelDepth();
}

void VirtualZMono::CalculatePanelDepth() {
    if (!panelDepths_) return;
    for (const auto& pd : *panelDepths_)
        if (pd) pd->SetDepth(sortingOrder_ + 1);
}

bool VirtualZMono::isContain(const xRect& rect, engine::Vector3& worldPosition) {
    if (!rect.isContain(currentPosition.x, currentPosition.y)) return false;
    worldPosition = currentPosition;
    return true;
}

void VirtualZMono::OnEnable() {
    zValue_ = transform()->position().z;
    VirtualZUpdate::Add(this);
}

void VirtualZMono::OnDisable() {
    // If 5 was applied before, 5 now differs from -1 and passes the check in SetSortingOrder.
    sortingOrder_ = -1;
    VirtualZUpdate::Remove(this);
}

void VirtualZMono::OnDestroy() {
    isVZDestroy_ = true;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterVirtualZMono) {
    using BF::VirtualZMono;
    // SetZ is overloaded, so its registration has to pick one signature, here the one with the
    // order.
    engine::ComponentClass<VirtualZMono>(m, "BF.VirtualZMono")
        .Base<engine::Behaviour>()
        .Field("interval", &VirtualZMono::interval_)
        .Field("currentPosition", &VirtualZMono::currentPosition)
        .Field("root", &VirtualZMono::root)
        .Field("simulationSpaceXY", &VirtualZMono::simulationSpaceXY)
        .Field("zValue", &VirtualZMono::zValue_)
        .Field("sortingOrder", &VirtualZMono::sortingOrder_)
        .Method("SetZ", rt::Overload<float, int32_t>(&VirtualZMono::SetZ))
        .Method("SetZNow", &VirtualZMono::SetZNow)
        .Method("SetSortingOrder", &VirtualZMono::SetSortingOrder)
        .Method("SetZValue", &VirtualZMono::SetZValue);
    engine::ComponentClass<BF::EffectZMono>(m, "BF.EffectZMono")
        .Base<VirtualZMono>()
        .Field("offset", &BF::EffectZMono::offset);
}
