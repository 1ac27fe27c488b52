/*
 * Lets an object be depth-sorted by its transform alone: enabling adds it to the sort, which asks
 * isContain for its position in view and hands back a depth through SetZ; disabling withdraws it.
 */
#include "scene/TransformVirtualZ.h"

#include "engine/content/EngineTypes.h"
#include "engine/objects/Transform.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "scene/VirtualZUpdate.h"

namespace BF {

float TransformVirtualZ::interval() const {
    return VirtualZUpdate::interval;
}

void TransformVirtualZ::SetZ(float z, int32_t order) {
    // Stored before the equality check, so a new order is kept even when z stays the same.
    sortingOrder_ = order;
    if (z == zValue_) return;
    zValue_ = z;
    engine::Transform* t = transform();
    engine::Vector3 p = t->position();
    p.z = z;
    t->position(p);
}

bool TransformVirtualZ::isContain(const xRect& rect, engine::Vector3& worldPosition) {
    const engine::Vector3 p = transform()->position();
    if (!rect.isContain(p.x, p.y)) return false;
    worldPosition = p;
    return true;
}

void TransformVirtualZ::OnEnable() {
    // Seeds the comparison in SetZ: at world z 3, a first SetZ(3, order) leaves the transform
    // alone.
    zValue_ = transform()->position().z;
    VirtualZUpdate::Add(this);
}

void TransformVirtualZ::OnDisable() {
    VirtualZUpdate::Remove(this);
}

void TransformVirtualZ::OnDestroy() {
    isVZDestroy_ = true;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterTransformVirtualZ) {
    using BF::TransformVirtualZ;
    engine::ComponentClass<TransformVirtualZ>(m, "BF.TransformVirtualZ")
        .Base<engine::Behaviour>()
        .Field("zValue", &TransformVirtualZ::zValue_)
        .Field("sortingOrder", &TransformVirtualZ::sortingOrder_)
        .Method("SetZ", &TransformVirtualZ::SetZ);
}
