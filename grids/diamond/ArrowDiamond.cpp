/*
 * Moves up to four arrow transforms to the edge midpoints of a grid's base layer, and registers
 * the component with the runtime. Set works out two midpoints from the grid offset, its axis
 * directions and the cell size, then reaches the opposite edges by adding one full axis length.
 */
#include "grids/diamond/ArrowDiamond.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "grids/diamond/IDiamondGridBase.h"
#include "runtime/Registry.h"

namespace BF {

void ArrowDiamond::Set(IDiamondGridBase& gb) {
    IDiamondData* data = gb.grid_data();
    rt::Ref<IDiamondGrid> layer = data ? data->GetBase() : nullptr;
    if (!layer) {
        Log::Error("ArrowDiamond.Set: the grid has no layer 0");
        return;
    }
    const rt::Ref<DiamondInfo> d = gb.Diamond();
    const engine::Vector2 o = data->posOffset;
    const float s = d->size, w = float(layer->xCount), h = float(layer->yCount);
    // Half of an axis length from the origin: with s = 0.5 and h = 10, L lies 2.5 units along
    // yDir2.
    const engine::Vector2 L = o + d->yDir2 * (s * h * 0.5f);
    const engine::Vector2 R = o + d->xDir2 * (s * w * 0.5f);
    auto place = [](const engine::Handle<engine::Transform>& t, engine::Vector2 p) {
        // The point is written as a local position, so it is read in the space of the arrow's
        // parent.
        if (engine::Transform* tr = t.get()) tr->localPosition(engine::Vector3(p.x, p.y, 0));
    };
    place(leftBottom, L + lbOffset);
    place(rightBottom, R + rbOffset);
    place(leftTop, R + d->yDir2 * (s * h) + ltOffset);
    place(rightTop, L + d->xDir2 * (s * w) + rtOffset);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterArrowDiamond) {
    using BF::ArrowDiamond;
    engine::ComponentClass<ArrowDiamond>(m, "BF.ArrowDiamond")
        .Base<engine::Behaviour>()
        .Field("leftBottom", &ArrowDiamond::leftBottom)
        .Field("rightBottom", &ArrowDiamond::rightBottom)
        .Field("leftTop", &ArrowDiamond::leftTop)
        .Field("rightTop", &ArrowDiamond::rightTop);
}
