#pragma once
// A locked area on the scene grid: a building whose footprint is framed by
// its LockAreaRenderer. Both fields are authoring data; the owner drives
// the renderer.
#include "engine/objects/Object.h"
#include "grids/diamond/DiamondBuilding.h"
#include "grids/diamond/LockAreaRenderer.h"

namespace BF {

class LockAreaDiamond : public DiamondBuilding {
public:
    engine::Handle<engine::Object> asset;
    engine::Handle<LockAreaRenderer> lockAreaRenderer;
};

}  // namespace BF
