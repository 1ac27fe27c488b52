#pragma once
// Names the sound the sound manager plays when the object is clicked; an
// empty name silences the click. Registered "BF.OnClickSound" (field
// soundName).
#include <string>

#include "engine/objects/Component.h"

namespace BF {

class OnClickSound : public engine::Behaviour {
public:
    std::string soundName;
};

}  // namespace BF
