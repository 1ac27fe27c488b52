#pragma once
// A camera component. So far it carries only whether it may render in high
// dynamic range, which picks the format of render textures made for it.
#include "engine/objects/Component.h"

namespace engine {

class Camera : public Behaviour {
public:
    bool allowHDR = true;
};

}  // namespace engine
