#pragma once
// A UI text component, as data: the text it shows. Layout and drawing come
// with the canvas.
#include <string>

#include "engine/objects/Component.h"

namespace engine {

class Text : public Behaviour {
public:
    std::string text;
};

}  // namespace engine
