/*
 * Drives one wall sprite with its position, depth and optional click box. ShowSprite sets the
 * look, SetPosition places the piece and stores its world and sort positions, and isContain and
 * SetZ then work from those stored values. The piece is in the VirtualZSlot only while enabled.
 */
#include "tilerender/WallPieceZ.h"

#include "engine/objects/SceneObject.h"

namespace BF {

void WallPieceZ::Awake() {
    sr = GetComponent<engine::SpriteRenderer>();
    root = transform();
}

void WallPieceZ::OnEnable() {
    VirtualZSlot::Add(this);
    if (box) box->SetEnabled(true);
}

void WallPieceZ::OnDisable() {
    VirtualZSlot::Remove(this);
    if (box) box->SetEnabled(false);
}

void WallPieceZ::OnDestroy() {
    isVZDestroy_ = true;
    ClickBoxes::Release(box);
}

void WallPieceZ::openCollider(bool value) {
    if (value) {
        if (!openCollider())
            if (engine::SpriteRenderer* r = sr.get()) box = ClickBoxes::Take(r);
    } else if (box) {
        ClickBoxes::Release(box);
    }
}

bool WallPieceZ::ShowSprite(WallAsset::Sprite* value, bool withCollider) {
    engine::SpriteRenderer* r = sr.get();
    if (!value) {
        if (r) r->sprite(nullptr);
        // Without a description the box is given back, while a shown piece that wants no collider
        // only switches its box off and keeps it for reuse.
        ClickBoxes::Release(box);
        return r != nullptr;
    }
    if (!r) return false;
    r->sprite(value->sprite.get());
    r->drawMode(engine::SpriteDrawMode::Sliced);
    r->size(value->spriteSize);
    if (withCollider) {
        if (openCollider()) {
            box->Refit(r);
            box->SetEnabled(true);
        } else {
            box = ClickBoxes::Take(r);
        }
    } else if (box) {
        box->SetEnabled(false);
    }
    return true;
}

void WallPieceZ::SetPosition(engine::Vector2 localPosition) {
    engine::Transform* t = root.get();
    if (!t) return;
    const WallAsset::Sprite* s = sprite.get();
    const engine::Vector3 offset = s ? s->offset : engine::Vector3();
    t->localPosition({localPosition.x + offset.x, localPosition.y + offset.y, worldPosition.z});
    worldPosition = t->position();
    const engine::Vector2 so = s ? s->sortOffset : engine::Vector2();
    // With a world x, y of 3, 4 and a sortOffset of 0, -0.5 the piece sorts as if at 3, 3.5 but is
    // still drawn at 3, 4.
    worldPositionSort = {worldPosition.x + so.x, worldPosition.y + so.y};
    if (box)
        if (engine::SpriteRenderer* r = sr.get()) box->Refit(r);
}

int32_t WallPieceZ::sortingOrder() const {
    const engine::SpriteRenderer* r = sr.get();
    return r ? r->sortingOrder() : 0;
}

void WallPieceZ::SetZ(float value, int32_t order) {
    // The write below sends the whole stored position, so SetPosition must have filled x and y
    // first.
    if (value != worldPosition.z) {
        worldPosition.z = value;
        if (engine::Transform* t = root.get()) t->position(worldPosition);
    }
    if (order != sortingOrder_) {
        if (engine::SpriteRenderer* r = sr.get()) r->sortingOrder(order);
        sortingOrder_ = order;
    }
}

bool WallPieceZ::isContain(const xRect& rect, engine::Vector3& position) {
    // The test uses the real position, the result the sort position; position.z is left as it
    // came.
    if (!rect.isContain(worldPosition.x, worldPosition.y)) return false;
    position.x = worldPositionSort.x;
    position.y = worldPositionSort.y;
    return true;
}

}  // namespace BF
