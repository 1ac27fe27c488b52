/*
 * Lays a grid over a terrain picture and passes display requests on to the renderer that holds the
 * picture's tiles. Init has to run first: it adds the renderer and keeps a handle to it, and until
 * then both show calls only log an error. Init requests no images; that happens later through
 * ShowPosition or ShowAll, and isLoaded reports on those requests.
 */
#include "grids/terrain/TerrainDiamond.h"

#include <string>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "grids/terrain/Terrain2D.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "runtime/TypeErrors.h"

namespace BF {

void TerrainDiamond::Init() {
    // The last dot counts, so "a.b.png" gives the texture folder "a.b".
    const size_t dot = data.resName.rfind('.');
    if (dot == std::string::npos)
        throw rt::ArgumentOutOfRangeException("TerrainDiamond: the resource name '" + data.resName +
                                              "' has no extension");
    const std::string sceneName = kTextureFolder + data.resName.substr(0, dot);
    auto* r = sceneObject()->AddComponent<Terrain2DRenderer>();
    terrainRenderer = r;
    const int32_t w = data.width, h = data.height;
    r->SetSceneName(
        {}, w, h, Terrain2D::GetSize(w, Terrain2D::kTileWidth), Terrain2D::GetSize(h, Terrain2D::kTileHeight),
        engine::Vector2Int(Terrain2D::kTileWidth, Terrain2D::kTileHeight), Terrain2D::kScale, sceneName);
    // Uses the picture's full pixel size, not the tile counts passed to the renderer above.
    Terrain2D::AddColliderWhenNone(sceneObject(), w, h);
    InitAStar(nullptr);
}

void TerrainDiamond::ShowPosition(const xRect& rect) {
    if (Terrain2DRenderer* r = terrainRenderer.get())
        r->ShowPosition(rect);
    else
        Log::Error("TerrainDiamond.ShowPosition: {0} is not initialised", sceneObject()->name());
}

void TerrainDiamond::ShowAll() {
    if (Terrain2DRenderer* r = terrainRenderer.get())
        r->ShowAll();
    else
        Log::Error("TerrainDiamond.ShowAll: {0} is not initialised", sceneObject()->name());
}

bool TerrainDiamond::isLoaded() const {
    const Terrain2DRenderer* r = terrainRenderer.get();
    // With no renderer nothing can be loading, so the answer is true; it is no proof that Init has
    // run.
    return !r || r->isLoaded();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterTerrainDiamond) {
    using BF::TerrainDiamond;
    engine::ComponentClass<TerrainDiamond>(m, "BF.TerrainDiamond")
        .Base<BF::SceneDiamond>()
        .Field("data", &TerrainDiamond::data)
        .Field("terrainRenderer", &TerrainDiamond::terrainRenderer)
        .Method("Init", &TerrainDiamond::Init)
        .Method("ShowPosition", &TerrainDiamond::ShowPosition)
        .Method("ShowAll", &TerrainDiamond::ShowAll)
        .Property("isLoaded", &TerrainDiamond::isLoaded);
}
