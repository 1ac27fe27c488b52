#pragma once
// Entries of the emoticon and self-drawing sprite draws: one quad each.
// They live in a namespace of their own, apart from the render cache's runs
// of the same names.
#include <memory>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "resources/assets/ZELTools.h"

namespace ZEL::entry {

struct SpriteData {
    engine::Vector2 leftPos;
    engine::Color color = engine::Color::white();
    float width = 0;
    float height = 0;
};

struct ISpriteData : SpriteData {
    // Holds one counted reference (AddRef) while in a draw.
    std::shared_ptr<ISprite> sprite;
    bool renderer = false;  // drawn by the last rebuild
};

}  // namespace ZEL::entry
