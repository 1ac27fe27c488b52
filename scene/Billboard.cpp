/*
 * Keeps an object turned with a camera, frame by frame; without a live camera the last rotation
 * stays.
 */
#include "scene/Billboard.h"

#include "engine/content/EngineTypes.h"
#include "engine/objects/Transform.h"
#include "runtime/Registry.h"

namespace BF {

void Billboard::Update() {
    engine::Camera* cam = m_Camera.get();
    if (!cam) return;
    direction = engine::Quaternion::Euler(Normal);
    // The offset stands on the right, so Normal turns about the camera's axes, not the world's.
    transform()->rotation(cam->transform()->rotation() * direction);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterBillboard) {
    using BF::Billboard;
    engine::ComponentClass<Billboard>(m, "BF.Billboard")
        .Base<engine::Behaviour>()
        .Field("m_Camera", &Billboard::m_Camera)
        .Field("Normal", &Billboard::Normal);
}
