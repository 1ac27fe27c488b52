#pragma once
// TerrainDiamond: a scene grid laid over a tiled 2D terrain picture. Init
// makes the picture's tiles through a Terrain2DRenderer of its own, gives
// the object a box collider over the picture when it has none and sets up
// the path finding.
#include "core/geometry/xRect.h"
#include "engine/objects/Object.h"
#include "grids/TextureData.h"
#include "grids/diamond/SceneDiamond.h"
#include "grids/terrain/Terrain2DRenderer.h"

namespace BF {

class TerrainDiamond : public SceneDiamond {
public:
    static constexpr const char* kSourceFolder = "Assets/Arts/Scenes/Terrain/Sources/";
    static constexpr const char* kTextureFolder = "Assets/Arts/Scenes/Terrain/Textures/Bale/";

    TextureData data;  // stored
    engine::Handle<Terrain2DRenderer> terrainRenderer;

    // A resName without a '.' raises rt::ArgumentOutOfRangeException before
    // anything is added; a picture size of 0 or less makes no tiles and no
    // collider (logged), the path finding is set up all the same.
    void Init();
    void ShowPosition(const xRect& rect);
    void ShowAll();
    // No tile load in progress (also before Init).
    bool isLoaded() const;
};

}  // namespace BF
