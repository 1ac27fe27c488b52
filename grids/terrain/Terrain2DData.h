#pragma once
// The picture of a stand-alone 2D terrain: its path (folders and
// extension) and its size in pixels.
#include <cstdint>
#include <string>

#include "runtime/Object.h"

namespace BF {

class Terrain2DData : public rt::Instance {
public:
    std::string sceneName;
    int32_t sceneWidth = 0;
    int32_t sceneHeight = 0;
};

}  // namespace BF
