#pragma once
// A UI text component, as data: the text it shows and its font. Layout and
// drawing come with the canvas.
#include <string>

#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/text/Font.h"

namespace engine {

class Text : public Behaviour {
public:
    std::string text;
    Handle<Font> font;
};

}  // namespace engine
