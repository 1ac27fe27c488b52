/*
 * Supplies the reset of the click component and a variant that accepts a hit only where a
 * picture's alpha mask is opaque. The variant installs its test as the validity callback on
 * construction, so the base class's isValid runs it.
 */
#include "camera/RayClick.h"

#include "engine/content/EngineTypes.h"
#include "engine/objects/Transform.h"
#include "runtime/Registry.h"
#include "tilerender/TextureAlphaAsset.h"

namespace BF {

void RayClick::Release() {
    customData_ = rt::Object();
    isValidHit = nullptr;
    onClick = onMouseDown = onMouse = onMouseUp = nullptr;
    onBeginDrag = onDrag = nullptr;
    onEndDrag = nullptr;
    onSelect = nullptr;
    isCanDrag_ = isCanSelect_ = isSelect_ = false;
    isSelectCanOther_ = true;
}

TextureAlphaRayClick::TextureAlphaRayClick() {
    isValidHit = [this](HitRaycast& hit) { return isValidAlpha(hit); };
}

bool TextureAlphaRayClick::isValidAlpha(HitRaycast& hit) {
    TextureAlphaAsset* asset = alphaAsset.get();
    if (!asset) return true;
    const TextureAlphaMask& mask = asset->alphaMask;
    // Taken into local space, so the test follows the object's position, rotation and scale.
    engine::Vector3 local = transform()->InverseTransformPoint({hit.point.x, hit.point.y, 0});
    float dx = local.x - alphaOffsetX, dy = local.y - alphaOffsetY;
    float w = mask.width, h = mask.height;
    // Each mask cell spans 0.04 local units.
    if (dx < -0.02f * w || dx > 0.02f * w || dy < -0.02f * h || dy > 0.02f * h) return false;
    // Shifts the centred offset to 0..1. A mask 100 cells wide spans 4 units: dx -2 gives u 0, dx
    // 0 gives 0.5 and dx 2 gives 1.
    float u = (dx + 0.02f * w) / (0.04f * w), v = (dy + 0.02f * h) / (0.04f * h);
    return !mask.isAlpha0UV(u, v);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterRayClick) {
    engine::ComponentClass<BF::RayClick>(m, "BF.RayClick")
        .Base<engine::Behaviour>()
        .Method("Release", &BF::RayClick::Release);
    engine::ComponentClass<BF::TextureAlphaRayClick>(m, "BF.TextureAlphaRayClick")
        .Base<BF::RayClick>()
        .Field("alphaAsset", &BF::TextureAlphaRayClick::alphaAsset)
        .Field("alphaOffsetX", &BF::TextureAlphaRayClick::alphaOffsetX)
        .Field("alphaOffsetY", &BF::TextureAlphaRayClick::alphaOffsetY);
}
