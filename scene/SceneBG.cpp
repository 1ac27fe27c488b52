/*
 * Shifts a background picture as the camera moves. Awake reads the picture's size and enlarges it;
 * the late step then turns the camera's place in its map range into a fraction per axis and puts
 * the point at the same fraction of the picture's own range under the camera. Both ranges pass
 * through the same four fields, so the fractions must be worked out before the second Range call
 * overwrites them.
 */
#include "scene/SceneBG.h"

#include <cmath>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/system/Screen.h"
#include "scene/SceneCamera.h"
#include "scene/TextureRenderer.h"

namespace BF {

void SceneBG::Awake() {
    // Written as a negated test so that NaN fails it too.
    if (!(sizeScale > 0) || !std::isfinite(sizeScale)) {
        Log::Error("SceneBG '{0}': size scale {1} is no positive number, 1 is used", name(), sizeScale);
        sizeScale = 1;
    }
    if (auto* tr = GetComponent<TextureRenderer>()) {
        renderer = tr;
        // The size is read before the texture is enlarged, so width and height stay unscaled, at
        // 100 pixels per unit: 2000 pixels give 20.
        width = float(tr->width) * 0.01f;
        height = float(tr->height) * 0.01f;
        const auto scaled = [&](int32_t px) {
            const double v = std::trunc(double(px) * double(sizeScale));
            // A product that does not fit 32 bits leaves that side at its old size.
            return std::isfinite(v) && v >= INT32_MIN && v <= INT32_MAX ? int32_t(v) : px;
        };
        tr->width = scaled(tr->width);
        tr->height = scaled(tr->height);
        tr->Refresh();
    }
    position_uv.z = transform()->localPosition().z;
}

void SceneBG::Range(const xRect& rect, float halfW, float halfH) {
    left = rect.xMin + halfW;
    right = rect.xMax - halfW;
    bottom = rect.yMin + halfH;
    top = rect.yMax - halfH;
}

void SceneBG::CustomLateUpdate() {
    ISceneCamera* cam = SceneCameraSlot::Current();
    if (!cam || !cam->hasCameraTarget() || !cam->mapRangeRect(scene_rect)) return;
    engine::Camera* main = cam->mainCamera();
    if (!main) return;
    const engine::Vector3 t3 = cam->position();
    targetPosition = {t3.x, t3.y};
    const float rows = float(engine::Screen::height());
    const float aspect = rows > 0 ? float(engine::Screen::width()) / rows : 1.0f;
    const float halfH = main->orthographicSize(), halfW = halfH * aspect;

    Range(scene_rect, halfW, halfH);
    // Where the camera stands within its range, per axis; none where the
    // range is empty.
    const float spanX = right - left, spanY = top - bottom;
    const bool moveX = spanX > 0 && std::isfinite(spanX), moveY = spanY > 0 && std::isfinite(spanY);
    const float u = moveX ? (targetPosition.x - left) / spanX : 0;
    const float v = moveY ? (targetPosition.y - bottom) / spanY : 0;

    // The rect starts at 0, so the picture's origin counts as its lower left corner. Example with
    // halfW 10 and the parent at the origin: map x 0 to 100 gives the range 10 to 90, and a camera
    // at 50 gives u 0.5; a picture 24 wide has the range 10 to 14, so qx is 12 and p.x is 38. With
    // the camera at 90, p.x is 76 and the right edge lands on 100.
    Range(xRect(0, 0, sizeScale * width, sizeScale * height), halfW, halfH);
    const float qx = left + u * (right - left), qy = bottom + v * (top - bottom);
    engine::Vector3 p = transform()->localPosition();
    if (moveX) p.x = targetPosition.x - qx;
    if (moveY) p.y = targetPosition.y - qy;
    p.z = position_uv.z;
    position_uv.x = u, position_uv.y = v;
    transform()->localPosition(p);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSceneBG) {
    using BF::SceneBG;
    engine::ComponentClass<SceneBG>(m, "BF.SceneBG")
        .Base<engine::Behaviour>()
        .Field("sizeScale", &SceneBG::sizeScale)
        .Field("width", &SceneBG::width)
        .NonPublic()
        .Field("height", &SceneBG::height)
        .NonPublic();
}
