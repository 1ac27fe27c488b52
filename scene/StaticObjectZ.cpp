/*
 * Gives an object that stands still a foot point for depth sorting and applies the z and order the
 * sort hands back. OnEnable measures the foot point and then joins the VirtualZUpdate list;
 * OnDisable leaves it. worldPosition holds the foot and offsetY the distance up to the root, so
 * the two must be used together when the root is placed.
 */
#include "scene/StaticObjectZ.h"

#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "scene/SpriteTexture.h"
#include "scene/VirtualZUpdate.h"

namespace BF {

namespace {

// The asset height in pixels of a sprite-texture component on the object.
bool SpriteTextureHeight(engine::SceneObject& go, float& height) {
    SpriteTexture* st = go.GetComponent<SpriteTexture>();
    if (!st) return false;
    SpriteTextureAsset* asset = st->Asset();
    // A component without an asset still returns true with height 0, so the sprite renderer's
    // bounds are not used in its place.
    height = asset ? float(asset->height) : 0.0f;
    return true;
}

}  // namespace

float StaticObjectZ::interval() const {
    return VirtualZUpdate::interval;
}

void StaticObjectZ::RefreshPosition() {
    engine::Transform* r = root.get();
    if (!r) r = transform();
    // Starts again from the root's position, so repeated calls do not lower the foot further each
    // time.
    worldPosition = r->position();
    float height = 0;
    if (SpriteTextureHeight(*sceneObject(), height)) {
        // Half the height at 0.01 units a pixel: 200 pixels give 1.0, and a root at y 3 has its
        // foot at y 2.
        offsetY = height * 0.005f;
    } else if (auto* sprite = dynamic_cast<engine::SpriteRenderer*>(renderer.get())) {
        offsetY = sprite->bounds().extents.y;
    }
    worldPosition.y -= offsetY;
}

void StaticObjectZ::SetZ(float z, int32_t order) {
    // An unchanged z skips the transform write, but the order below is still applied.
    if (z != worldPosition.z) {
        worldPosition.z = z;
        engine::Transform* r = root.get();
        if (!r) r = transform();
        r->position({worldPosition.x, worldPosition.y + offsetY, z});
    }
    SetSortingOrder(order);
}

void StaticObjectZ::SetSortingOrder(int32_t order) {
    sortingOrder_ = order;
    if (engine::Renderer* r = renderer.get()) r->sortingOrder(order);
}

bool StaticObjectZ::isContain(const xRect& rect, engine::Vector3& position) {
    if (!rect.isContain(worldPosition.x, worldPosition.y)) return false;
    position = worldPosition;
    return true;
}

void StaticObjectZ::OnEnable() {
    if (!root) root = transform();
    if (!renderer) renderer = GetComponent<engine::Renderer>();
    // Must come before Add, so the list never sees an object whose foot point has not been
    // measured.
    RefreshPosition();
    VirtualZUpdate::Add(this);
}

void StaticObjectZ::OnDisable() {
    VirtualZUpdate::Remove(this);
}

void StaticObjectZ::OnDestroy() {
    isVZDestroy_ = true;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterStaticObjectZ) {
    using BF::StaticObjectZ;
    engine::ComponentClass<StaticObjectZ>(m, "BF.StaticObjectZ")
        .Base<engine::Behaviour>()
        .Field("renderer", &StaticObjectZ::renderer)
        .Field("root", &StaticObjectZ::root)
        .Field("worldPosition", &StaticObjectZ::worldPosition)
        .Field("offsetY", &StaticObjectZ::offsetY)
        .Field("sortingOrder", &StaticObjectZ::sortingOrder_)
        .Method("RefreshPosition", &StaticObjectZ::RefreshPosition)
        .Method("SetZ", &StaticObjectZ::SetZ);
}
