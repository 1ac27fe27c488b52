/*
 * Fits a UI skeleton to its parent rectangle by comparing two rectangle sizes and writing one
 * uniform local scale. Height is tested first and width only when height asks for nothing. The
 * comparisons are strict, so equal sizes keep a scale of 1.
 */
#include "scene/SpineScreenFull.h"

#include <cmath>

#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

void SpineScreenFull::Refresh() {
    engine::SkeletonGraphic* s = spine.get();
    const engine::RectTransform* p = parent.get();
    const engine::RectTransform* c = child.get();
    if (!s || !p || !c) return;
    const engine::Vector2 cs = c->rect().size(), ps = p->rect().size();
    float scale = 1.0f;
    // A child of no height or width is left alone rather than scaled to infinity.
    if (cs.y < ps.y && cs.y > 0.0f)
        scale = ps.y / cs.y;
    else if (cs.x < ps.x && cs.x > 0.0f)
        scale = ps.x / cs.x;
    // A tiny child side passes the zero test yet can overflow the division: 1000 / 1e-40 is beyond
    // the float range and gives infinity.
    if (!std::isfinite(scale)) scale = 1.0f;
    s->transform()->localScale(engine::Vector3(scale, scale, scale));
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSpineScreenFull) {
    using BF::SpineScreenFull;
    engine::ComponentClass<SpineScreenFull>(m, "BF.SpineScreenFull")
        .Base<engine::Behaviour>()
        .Field("spine", &SpineScreenFull::spine)
        .Field("parent", &SpineScreenFull::parent)
        .Field("child", &SpineScreenFull::child)
        .Method("Refresh", &SpineScreenFull::Refresh);
}
