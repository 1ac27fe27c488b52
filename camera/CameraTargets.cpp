/*
 * Supplies camera target positions, read from a scene transform or stored as a value limited to a
 * diamond, and limits the orthographic size by screen height.
 */
#include "camera/CameraTargets.h"

#include <algorithm>

#include "camera/ICamera.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"

namespace BF {

engine::Vector2 TransformCameraTarget::targetPosition() const {
    if (!transform) return {};
    const engine::Vector3 p = transform->position();
    return {p.x, p.y};
}
void TransformCameraTarget::targetPosition(engine::Vector2 value) {
    // The transform's z is reset to 0 on each write.
    if (transform) transform->position({value.x, value.y, 0});
}

engine::Vector2 TransTarget::targetPosition() const {
    if (!root) return {};
    const engine::Vector3 p = root->position();
    return {p.x, p.y};
}
void TransTarget::targetPosition(engine::Vector2 value) {
    if (root) root->position({value.x, value.y, 0});
}

void IsoCameraTarget::targetPosition(engine::Vector2 value) {
    if (isCheckTP && height > 0) {
        // With width 200 and height 100, y = 70 gives 2 × 30 = 60, so x is held to −60..60.
        const float hw = (width / height) * (value.y > height / 2 ? height - value.y : value.y);
        value.x = std::min(std::max(value.x, -hw), hw);
    }
    position_ = value;
}

float IsoCameraTarget::checkOrthographicSize(float value) {
    ICamera* current = App::my() ? App::my()->currentCamera() : camera;
    if (!current) current = camera;
    engine::Camera* main = current ? current->mainCamera() : nullptr;
    if (!main) return value;
    // At 1000 pixels p is about 5, so scales 1 and 3 limit the size to about 5..15.
    const float p = 0.005f * float(main->pixelHeight());
    return std::min(std::max(value, minCameraScale * p), maxCameraScale * p);
}

}  // namespace BF
