/*
 * Places the children in sibling order with a running x and z, starting from a corner worked out
 * from the child count.
 */
#include "ui/widgets/GridGroupLayout.h"

#include <algorithm>
#include <cmath>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "runtime/Registry.h"

namespace BF {

void GridGroupLayout::Set() {
    engine::Transform* t = transform();
    const int32_t n = t ? t->childCount() : 0;
    if (n == 0) return;
    const int32_t X = XCount;
    if (X < 1 || !std::isfinite(XSpace) || !std::isfinite(YSpace)) {
        // Set may be called again and again with the same bad values, so the error is logged once.
        if (logged_.First(0))
            Log::Error(
                "GridGroupLayout {0}: XCount {1} below 1 or spacing {2} {3} not a number; nothing placed",
                sceneObject()->name(), X, XSpace, YSpace);
        return;
    }
    // A single short row is centred on its own width: 2 children, 3 columns and spacing 1 give x
    // of -0.5 and 0.5.
    const float firstX = XSpace * float(std::min(n, X) - 1) * -0.5f;
    const int32_t rows = n / X;
    const float firstZ = YSpace * float(rows - 1) * -0.5f;
    float x = firstX, z = firstZ;
    for (int32_t i = 0; i < n; ++i) {
        engine::Transform* child = t->GetChild(i);
        // The first child is left out because 0 % X is 0 and would start a new row before anything
        // is placed.
        if (i > 0) {
            if (i % X != 0) {
                x += XSpace;
            } else {
                x = firstX;
                z += YSpace;
            }
        }
        if (child) child->localPosition(engine::Vector3{x, 0.0f, z});
    }
}

DURU_REGISTER_TYPES(RegisterGridGroupLayout) {
    using G = GridGroupLayout;
    engine::ComponentClass<G>(m, "BF.GridGroupLayout")
        .Base<engine::Behaviour>()
        .Field("XCount", &G::XCount)
        .Field("XSpace", &G::XSpace)
        .Field("YSpace", &G::YSpace)
        .Method("Set", &G::Set);
}

}  // namespace BF
