#pragma once
// The click-box provider of the layers below: lends GlobalBoxCollider2D's
// pooled colliders behind the ClickBox interface.
#include "tilerender/ClickBoxes.h"

namespace BF {

class GlobalClickBoxes final : public IClickBoxProvider {
public:
    static GlobalClickBoxes& Instance();
    ClickBoxRef Take(engine::SpriteRenderer* sprite) override;
    ClickBoxRef Take(engine::Transform* target, engine::Vector2 center, engine::Vector2 size) override;
};

}  // namespace BF
