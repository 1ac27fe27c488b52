#pragma once
// SceneDiamondPort: one exit of a terrain towards other terrains, as the
// path finding reads it. The path-finding task takes its own copy of the
// scene grid's ports (SceneDiamond::Port, the stored and registered form)
// when it is made.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Vector.h"

namespace BF {

struct SceneDiamondPort {
    int32_t linkIndex = 0;
    engine::Vector2Int position;  // a walking-layer cell
    std::vector<int32_t> linkSceneIds;

    // "linkIndex:{0} linkSceneId:{1}", the ids joined by ",".
    std::string ToString() const;
};

}  // namespace BF
