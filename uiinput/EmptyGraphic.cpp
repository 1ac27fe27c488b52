#include "uiinput/EmptyGraphic.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"

namespace BF {

bool EmptyGraphic::Raycast(engine::Vector2 /*sp*/, const engine::Camera* /*eventCamera*/) { return isActiveAndEnabled(); }

void EmptyGraphic::OnPopulateMesh(engine::VertexHelper& vh) { vh.Clear(); }

}  // namespace BF

DURU_REGISTER_TYPES(RegisterEmptyGraphic) {
    engine::ComponentClass<BF::EmptyGraphic>(m, "BF.EmptyGraphic").Base<engine::Graphic>();
}
