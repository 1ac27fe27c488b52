#include "tilerender/Wall2ObjectZ.h"

#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Registry.h"

namespace BF {

void Wall2ObjectZ::Awake() {
    sr = GetComponent<engine::SpriteRenderer>();
    root = transform();
}

void Wall2ObjectZ::OnEnable() {
    VirtualZSlot::Add(this);
    if (box) box->SetEnabled(true);
}

void Wall2ObjectZ::OnDisable() {
    VirtualZSlot::Remove(this);
    if (box) box->SetEnabled(false);
}

void Wall2ObjectZ::OnDestroy() {
    isVZDestroy_ = true;
    ClickBoxes::Release(box);
}

void Wall2ObjectZ::openCollider(bool value) {
    if (value && !box) {
        if (engine::SpriteRenderer* r = sr.get()) box = ClickBoxes::Take(r);
    } else if (!value && box) {
        ClickBoxes::Release(box);
    }
}

void Wall2ObjectZ::SetSprite(WallAsset::Sprite* value, bool open, engine::Vector2 position) {
    sprite = rt::Ref<WallAsset::Sprite>(value);
    engine::SpriteRenderer* r = sr.get();
    if (!r) return;
    if (!value) {
        r->sprite(nullptr);
        ClickBoxes::Release(box);
        return;
    }
    r->sprite(value->sprite.get());
    r->drawMode(engine::SpriteDrawMode::Sliced);
    r->size(value->spriteSize);
    SetPosition(position);
    if (open) {
        if (box) {
            box->Refit(r);
            box->SetEnabled(true);
        } else {
            box = ClickBoxes::Take(r);
        }
    } else if (box) {
        box->SetEnabled(false);
    }
}

void Wall2ObjectZ::SetPosition(engine::Vector2 localPosition) {
    engine::Transform* t = root.get();
    if (!t) return;
    const engine::Vector3 offset = sprite ? sprite->offset : engine::Vector3();
    const engine::Vector2 sortOffset = sprite ? sprite->sortOffset : engine::Vector2();
    t->localPosition({localPosition.x + offset.x, localPosition.y + offset.y, worldPosition.z});
    worldPosition = t->position();
    worldPositionSort = {worldPosition.x + sortOffset.x, worldPosition.y + sortOffset.y};
    if (box)
        if (engine::SpriteRenderer* r = sr.get()) box->Refit(r);
}

int32_t Wall2ObjectZ::sortingOrder() const {
    const engine::SpriteRenderer* r = sr.get();
    return r ? r->sortingOrder() : 0;
}

void Wall2ObjectZ::SetZ(float value, int32_t order) {
    if (value != worldPosition.z) {
        worldPosition.z = value;
        if (engine::Transform* t = root.get()) t->position(worldPosition);
    }
    if (order != sortingOrder_) {
        if (engine::SpriteRenderer* r = sr.get()) r->sortingOrder(order);
        sortingOrder_ = order;
    }
}

bool Wall2ObjectZ::isContain(const xRect& rect, engine::Vector3& wp) {
    if (!rect.isContain(worldPosition.x, worldPosition.y)) return false;
    wp.x = worldPositionSort.x;
    wp.y = worldPositionSort.y;
    return true;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterWall2ObjectZ) {
    using W = BF::Wall2ObjectZ;
    engine::ComponentClass<W>(m, "BF.Wall2ObjectZ")
        .Base<engine::Behaviour>()
        .Field("isVZDestroy", &W::isVZDestroy_)
        .Field("sr", &W::sr)
        .Field("root", &W::root)
        .Field("sortingOrder", &W::sortingOrder_)
        .Field("worldPosition", &W::worldPosition)
        .Field("worldPositionSort", &W::worldPositionSort)
        .Field("X", &W::X)
        .Field("Y", &W::Y)
        .Field("linkerType", &W::linkerType)
        .Field("sprite", &W::sprite)
        .Method("get_isLinker", &W::isLinker)
        .Method("get_isLinkerX", &W::isLinkerX)
        .Method("get_isLinkerY", &W::isLinkerY)
        .Method("SetLinkerX", &W::SetLinkerX)
        .Method("SetLinkerY", &W::SetLinkerY)
        .Method("CleraLinker", &W::CleraLinker)
        .Method(
            "get_openCollider", +[](W& w) { return w.openCollider(); })
        .Method(
            "set_openCollider", +[](W& w, bool v) { w.openCollider(v); })
        .Method(
            "GetSprite", +[](W& w) { return rt::Ref<BF::WallAsset::Sprite>(w.GetSprite()); });
}
