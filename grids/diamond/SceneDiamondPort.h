#pragma once
// SceneDiamond::Port: one exit of a terrain towards other terrains, read by
// the path finding. Stored with the scene ("BF.SceneDiamond+Port").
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
