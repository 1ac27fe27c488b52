#pragma once
// One water-pipe piece on a UI image: a piece type of the puzzle's catalogue,
// one of six directions (drawn rotated by direction x 60 degrees), a
// highlight and a click. A click turns it one step clockwise (direction - 1,
// 5 from 0) and then calls onClick. Its polygon collider is on exactly when
// its type can rotate.
#include <cstdint>
#include <functional>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/physics/Colliders.h"
#include "engine/ui/canvas/Image.h"
#include "grids/waterpipe/WaterPipeAsset.h"

namespace BF {

class HexagonObject : public engine::Behaviour {
public:
    int32_t x = 0;
    int32_t y = 0;
    engine::Handle<engine::Image> image;
    engine::Handle<WaterPipeAsset> asset;
    uint8_t direction = 0;
    engine::Handle<engine::PolygonCollider2D> polygonCollider2D;
    int32_t typeIndex_ = -1;
    bool isHighlight_ = false;
    static inline engine::Vector3 TempPos;
    std::function<void(HexagonObject*)> onClick;

    int32_t typeIndex() const { return typeIndex_; }
    // A negative index clears the sprite and turns the collider off; index i
    // shows type i's sprite at its native size and turns the collider on when
    // the type can rotate. An index past the catalogue (or without one)
    // raises std::out_of_range and changes nothing.
    void typeIndex(int32_t value);
    // The type of typeIndex; null for none.
    rt::Ref<WaterPipeAsset::Type> currentType() const;
    bool openCollider() const;
    void openCollider(bool value);
    bool isHighlight() const { return isHighlight_; }
    // An unchanged value does nothing; otherwise the highlighted or the
    // normal sprite is shown when a type is set.
    void isHighlight(bool value);

    uint8_t GetDirection() const { return direction; }
    // Clamped to 0..6 for a type that can rotate (6 shows like 0), else 0;
    // the local rotation follows. Without a type: logged, nothing changes.
    void SetDirection(uint8_t dir);
    // Names the object "{x},{y}", keeps the cell and moves the object to the
    // world point plus the type's offset, keeping its z. Without a type:
    // logged, nothing changes.
    void SetPosition(int32_t cx, int32_t cy, engine::Vector3 worldPos);
    void OnClick();

protected:
    void OnDisable() override { isHighlight_ = false; }

private:
    void ShowSprite(engine::Sprite* s);
};

}  // namespace BF
