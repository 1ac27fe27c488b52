#pragma once
// The tile-map cell map's scene component with its layers and tile maps,
// and the data components placed on such a map (read by the hot code).
#include <string>

#include "engine/animation/Skeleton.h"
#include "engine/math/Bounds.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/render/Renderer.h"
#include "engine/tilemap/Tilemap.h"
#include "grids/terrain/BloodTileMap.h"
#include "runtime/Collections.h"

namespace BF {

class BloodDiamond : public engine::Behaviour {
public:
    engine::Vector2Int viewRange;
    engine::Handle<engine::SceneObject> NpcLayer;
    engine::Handle<engine::Tilemap> GridLayer;
    engine::Handle<engine::Tilemap> WalkLayer;
    engine::Handle<engine::SceneObject> BindLayer;
    engine::Handle<engine::SceneObject> DecorateLayer;
    engine::Vector2Int StartVec2;
    rt::ArrayOf<rt::Ref<BloodTileMap>> allTilemap;  // may be null
    engine::Bounds sizeBounds;
    engine::BoundsInt gridBounds;
    engine::Handle<engine::Grid> grid;

    // Switches off the own renderer of every tile map in allTilemap.
    void HidenTileMapRender();
    // Deactivates the walk layer's and the bind layer's objects.
    void HidenWalkbleFlag();
};

class BloodDiamondEventData : public engine::Behaviour {
public:
    engine::Vector2Int cell;
    bool HidenCell = false;
    bool PreShow = false;
    engine::Handle<engine::SpriteRenderer> img;
    engine::Handle<engine::Transform> model;
    // Held only; nothing here plays it.
    engine::Handle<engine::SkeletonAnimation> spine;
};

class BloodMachineObstacleData : public engine::Behaviour {
public:
    bool state = false;
    std::string modelId;
    engine::Handle<engine::SpriteRenderer> sprite;
    std::string eventId;
    engine::Vector2Int cell;
};

// A marker.
class BloodDiamondMagnet : public engine::Behaviour {};

}  // namespace BF
