/*
 * Keeps a piece's picture, collider, rotation and cell in step with the catalogue type that
 * typeIndex_ selects. The typeIndex setter stores the index and refreshes sprite and collider;
 * currentType looks the type up anew on each call, so direction and position need a valid index
 * first. OnClick goes through SetDirection before it notifies the listener.
 */
#include "grids/hexagon/HexagonObject.h"

#include <algorithm>
#include <stdexcept>

#include "core/log/Log.h"
#include "engine/math/Quaternion.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "runtime/Format.h"

namespace BF {

// The index is checked against the catalogue again because typeIndex_ and asset are public and can
// change without the setter.
rt::Ref<WaterPipeAsset::Type> HexagonObject::currentType() const {
    if (typeIndex_ < 0) return nullptr;
    const WaterPipeAsset* a = asset.get();
    if (!a || size_t(typeIndex_) >= a->types.Count()) return nullptr;
    return a->types[size_t(typeIndex_)];
}

void HexagonObject::ShowSprite(engine::Sprite* s) {
    engine::Image* img = image.get();
    if (!img) return;
    img->SetSprite(s);
    if (!s) return;
    // A 200 x 100 pixel sprite at 100 pixels per unit gives a size of 2 x 1. A value of zero or
    // less counts as 1, which avoids a division by zero.
    const float ppu = s->pixelsPerUnit() > 0 ? s->pixelsPerUnit() : 1.0f;
    if (engine::RectTransform* rt = img->rectTransform())
        rt->sizeDelta = engine::Vector2(s->rect().width / ppu, s->rect().height / ppu);
}

void HexagonObject::typeIndex(int32_t value) {
    if (value < 0) {
        typeIndex_ = value;
        if (engine::Image* img = image.get()) img->SetSprite(nullptr);
        openCollider(false);
        return;
    }
    const WaterPipeAsset* a = asset.get();
    if (!a)
        throw std::out_of_range(rt::Format("HexagonObject.typeIndex: {0} with no piece catalogue", value));
    // Looked up before the index is stored, so an exception here leaves the old index and sprite
    // in place.
    const rt::Ref<WaterPipeAsset::Type> t = a->TypeAt(value);
    typeIndex_ = value;
    ShowSprite(t ? t->sprite.get() : nullptr);
    openCollider(t && t->canRot);
}

bool HexagonObject::openCollider() const {
    const engine::PolygonCollider2D* c = polygonCollider2D.get();
    return c && c->enabled();
}

void HexagonObject::openCollider(bool value) {
    if (engine::PolygonCollider2D* c = polygonCollider2D.get()) c->enabled(value);
}

void HexagonObject::isHighlight(bool value) {
    if (value == isHighlight_) return;
    isHighlight_ = value;
    if (const rt::Ref<WaterPipeAsset::Type> t = currentType())
        ShowSprite(value ? t->highlight.get() : t->sprite.get());
}

void HexagonObject::SetDirection(uint8_t dir) {
    const rt::Ref<WaterPipeAsset::Type> t = currentType();
    if (!t) {
        Log::Error("HexagonObject.SetDirection: {0} has no piece type; the direction stays {1}", name(),
                   int32_t(direction));
        return;
    }
    // Direction 2 turns the piece by 120 degrees; 6 gives a full turn, and a click from 6 or from
    // 0 leads to 5.
    direction = t->canRot ? std::min<uint8_t>(dir, 6) : 0;
    transform()->localRotation(engine::Quaternion::Euler(0, 0, float(direction) * 60.0f));
}

void HexagonObject::SetPosition(int32_t cx, int32_t cy, engine::Vector3 worldPos) {
    const rt::Ref<WaterPipeAsset::Type> t = currentType();
    if (!t) {
        Log::Error("HexagonObject.SetPosition: {0} has no piece type; it stays where it is", name());
        return;
    }
    sceneObject()->name(rt::Format("{0},{1}", cx, cy));
    x = cx;
    y = cy;
    engine::Transform* tr = transform();
    const float z = tr->position().z;
    tr->position({worldPos.x + t->offset.x, worldPos.y + t->offset.y, z});
}

void HexagonObject::OnClick() {
    // The listener below is called even when SetDirection falls back to 0 for a fixed type or only
    // logs a missing one.
    SetDirection(direction == 0 ? uint8_t(5) : uint8_t(direction - 1));
    if (onClick) onClick(this);
}

}  // namespace BF
