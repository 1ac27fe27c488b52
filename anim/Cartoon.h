#pragma once
// A cartoon: a named, looping frame sequence that the rich text draws as an
// animated symbol. Frames may be empty (a missing frame number leaves its
// slot without a sprite).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "resources/assets/ZELTools.h"

namespace BF {

class Cartoon {
public:
    struct Frame {
        std::shared_ptr<ZEL::ISprite> sprite;  // null for an empty slot
        float delay = 0.0f;                    // seconds
    };

    std::string name;
    std::vector<Frame> frames;
    float space = 0.0f;
    int16_t width = 0;  // the first frame's sprite
    int16_t height = 0;
};

}  // namespace BF
