/*
 * Captures the object's x scale once in Awake and writes it back to all three axes on every late
 * update.
 */
#include "core/util/TransformScale.h"

#include "engine/content/EngineTypes.h"
#include "engine/objects/Transform.h"
#include "runtime/Registry.h"

namespace BF {

// Replaces any value localScale held before Awake; later changes to the field take effect at the
// next late update.
void TransformScale::Awake() { localScale = transform()->localScale().x; }

void TransformScale::CustomLateUpdate() { transform()->localScale({localScale, localScale, localScale}); }

}  // namespace BF

DURU_REGISTER_TYPES(RegisterTransformScale) {
    engine::ComponentClass<BF::TransformScale>(m, "BF.TransformScale")
        .Base<engine::Behaviour>()
        .Field("localScale", &BF::TransformScale::localScale);
}
