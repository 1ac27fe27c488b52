#pragma once
// A drag record: where the press started and where the pointer is now
// (screen pixels), when the press began, and free data for the caller.
#include <any>

#include "engine/math/Vector.h"

namespace BF {

class DragInfo {
public:
    engine::Vector2 startPosition;
    engine::Vector2 currentPosition;
    float downTime = 0;
    std::any customData;
};

}  // namespace BF
