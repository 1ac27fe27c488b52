#include "tilerender/WallObjectZ.h"

#include "engine/objects/SceneObject.h"

namespace BF {

void WallObjectZ::Awake() {
    sr = GetComponent<engine::SpriteRenderer>();
    root = transform();
}

void WallObjectZ::OnEnable() {
    VirtualZSlot::Add(this);
    if (box) box->SetEnabled(true);
}

void WallObjectZ::OnDisable() {
    VirtualZSlot::Remove(this);
    if (box) box->SetEnabled(false);
}

void WallObjectZ::OnDestroy() {
    isVZDestroy_ = true;
    ClickBoxes::Release(box);
}

void WallObjectZ::openCollider(bool value) {
    if (value) {
        if (!openCollider())
            if (engine::SpriteRenderer* r = sr.get()) box = ClickBoxes::Take(r);
    } else if (box) {
        ClickBoxes::Release(box);
    }
}

void WallObjectZ::SetSprite(WallRenderer::AssetType* block, WallAsset::Sprite* value, bool withCollider) {
    parent = rt::Ref<WallRenderer::AssetType>(block);
    if (value == sprite.get()) return;
    sprite = WallAsset::SpriteRef(value);
    engine::SpriteRenderer* r = sr.get();
    if (!value) {
        if (r) r->sprite(nullptr);
        ClickBoxes::Release(box);
        return;
    }
    if (!r) return;
    r->sprite(value->sprite.get());
    r->drawMode(engine::SpriteDrawMode::Sliced);
    r->size(value->spriteSize);
    if (withCollider) {
        if (box && !box->isFree()) {
            box->Refit(r);
            box->SetEnabled(true);
        } else {
            box = ClickBoxes::Take(r);
        }
    } else if (box) {
        box->SetEnabled(false);
    }
}

void WallObjectZ::SetPosition(engine::Vector2 localPosition) {
    engine::Transform* t = root.get();
    if (!t) return;
    const WallAsset::Sprite* s = sprite.get();
    const engine::Vector3 offset = s ? s->offset : engine::Vector3();
    t->localPosition({localPosition.x + offset.x, localPosition.y + offset.y, worldPosition.z});
    worldPosition = t->position();
    const engine::Vector2 so = s ? s->sortOffset : engine::Vector2();
    worldPositionSort = {worldPosition.x + so.x, worldPosition.y + so.y};
    if (box)
        if (engine::SpriteRenderer* r = sr.get()) box->Refit(r);
}

int32_t WallObjectZ::sortingOrder() const {
    const engine::SpriteRenderer* r = sr.get();
    return r ? r->sortingOrder() : 0;
}

void WallObjectZ::SetZ(float value, int32_t order) {
    if (value != worldPosition.z) {
        worldPosition.z = value;
        if (engine::Transform* t = root.get()) t->position(worldPosition);
    }
    if (order != sortingOrder_) {
        if (engine::SpriteRenderer* r = sr.get()) r->sortingOrder(order);
        sortingOrder_ = order;
    }
}

bool WallObjectZ::isContain(const xRect& rect, engine::Vector3& position) {
    if (!rect.isContain(worldPosition.x, worldPosition.y)) return false;
    position.x = worldPositionSort.x;
    position.y = worldPositionSort.y;
    return true;
}

}  // namespace BF
