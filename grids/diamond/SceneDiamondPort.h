#pragma once
// SceneDiamond::Port: one exit of a terrain towards other terrains, read by
// the path finding. Stored with the scene ("BF.SceneDiamond+Port"): the ids
// go through storedLinkSceneIds (the stored field "linkSceneIds"), which the
// scene grid fills before its fields are read and reads back after they are
// set.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Vector.h"
#include "runtime/Collections.h"

namespace BF {

struct SceneDiamondPort {
    int32_t linkIndex = 0;
    engine::Vector2Int position;  // a walking-layer cell
    std::vector<int32_t> linkSceneIds;
    // The stored form of linkSceneIds; read only around storing.
    rt::ListOf<int32_t> storedLinkSceneIds{};

    // "linkIndex:{0} linkSceneId:{1}", the ids joined by ",".
    std::string ToString() const;
};

}  // namespace BF
