#pragma once
// Entries of the emoticon and self-drawing sprite draws.
#include <memory>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "resources/assets/ZELTools.h"

namespace ZEL {

struct SpriteData {
    engine::Vector2 leftPos;
    engine::Color color = engine::Color::white();
    float width = 0;
    float height = 0;
};

struct ISpriteData : SpriteData {
    std::shared_ptr<ISprite> sprite;
    bool renderer = false;
};

}  // namespace ZEL
