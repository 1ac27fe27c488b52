#pragma once
// A UI image, as data: the sprite it shows. Drawing comes with the canvas.
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/render/Sprite.h"

namespace engine {

class Image : public Behaviour {
public:
    Handle<Sprite> sprite;
};

}  // namespace engine
