#pragma once
// Sets an icon by name on a UI image through the UI tools' sprite helper,
// which picks the adaptive variant that fits the image.
#include <string>

#include "engine/objects/Component.h"
#include "engine/ui/canvas/Image.h"

namespace BF {

class IconAdaptiveComponent : public engine::Behaviour {
public:
    engine::Handle<engine::Image> image;
    std::string iconName;

    void Set();
};

}  // namespace BF
