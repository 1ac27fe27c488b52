#pragma once
// A UI raw image, as data: the texture it shows. Drawing comes with the canvas.
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/render/Texture.h"

namespace engine {

class RawImage : public Behaviour {
public:
    Handle<Texture> texture;
};

}  // namespace engine
