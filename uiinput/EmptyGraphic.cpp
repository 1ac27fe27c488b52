/*
 * Clears the mesh on every rebuild.
 */
#include "uiinput/EmptyGraphic.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"

namespace BF {

void EmptyGraphic::OnEnable() {
    engine::Graphic::OnEnable();
    // Calls the base version by name, since this class's own override is empty and would request
    // nothing.
    engine::Graphic::SetVerticesDirty();
}

void EmptyGraphic::OnPopulateMesh(engine::VertexHelper& vh) { vh.Clear(); }

}  // namespace BF

DURU_REGISTER_TYPES(RegisterEmptyGraphic) {
    engine::ComponentClass<BF::EmptyGraphic>(m, "BF.EmptyGraphic").Base<engine::Graphic>();
}
