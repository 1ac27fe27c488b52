/*
 * Reads and writes the layer mask on the main camera; without a camera, reads give 0 and writes
 * are dropped.
 */
#include "scene/SceneCamera.h"

#include "engine/render/Camera.h"

namespace BF {

int32_t ISceneCamera::cullingMask() {
    engine::Camera* c = mainCamera();
    return c ? c->cullingMask() : 0;
}

void ISceneCamera::cullingMask(int32_t value) {
    if (engine::Camera* c = mainCamera()) c->cullingMask(value);
}

}  // namespace BF
