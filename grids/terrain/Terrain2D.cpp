/*
 * Sets up a terrain from its picture data: Init cuts the folder name from the path, adds the
 * renderer that makes the tiles, and adds a collider where needed. ShowAll passes on to that
 * renderer, so Init has to come first; without it the callback is not called.
 */
#include "grids/terrain/Terrain2D.h"

#include "core/log/Log.h"
#include "engine/objects/SceneObject.h"
#include "engine/physics/Colliders.h"
#include "runtime/TypeErrors.h"

namespace BF {

int32_t Terrain2D::GetSize(int32_t l, int32_t size) {
    if (size <= 0) {
        Log::Error("Terrain2D.GetSize: tile size {0} is not positive", size);
        return 0;
    }
    // Rounds up without adding to l, which could overflow: 2049 by 1024 gives 2 + 1 = 3, 2048
    // gives 2.
    return l / size + (l % size != 0 ? 1 : 0);
}

std::string Terrain2D::FolderName(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // A dot before start belongs to a folder, so "a.b/c" raises, while "maps/town.v2.png" gives
    // "town.v2".
    if (dot == std::string::npos || dot < start)
        throw rt::ArgumentOutOfRangeException("Terrain2D: the picture name '" + path + "' has no extension");
    return path.substr(start, dot - start);
}

void Terrain2D::AddColliderWhenNone(engine::SceneObject* go, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || go->GetComponent<engine::BoxCollider>()) return;
    auto* box = go->AddComponent<engine::BoxCollider>();
    const engine::Vector3 s(float(width) * kScale, float(height) * kScale, 0);
    box->size(s);
    // Puts the box's lower left corner on the object's origin: 2048 x 1024 pixels are centred at
    // (10.24, 5.12).
    box->center(s * 0.5f);
}

void Terrain2D::Init() {
    root_ = transform();
    if (!data) {
        Log::Error("Terrain2D.Init: {0} has no data", sceneObject()->name());
        return;
    }
    const std::string name = FolderName(data->sceneName);
    auto* r = sceneObject()->AddComponent<Terrain2DRenderer>();
    terrainRenderer = r;
    const int32_t w = data->sceneWidth, h = data->sceneHeight;
    r->SetSceneName(startPosition, w, h, GetSize(w, kTileWidth), GetSize(h, kTileHeight),
                    engine::Vector2Int(kTileWidth, kTileHeight), kScale, name);
    AddColliderWhenNone(sceneObject(), w, h);
}

void Terrain2D::ShowAll(std::function<void()> onend) {
    if (Terrain2DRenderer* r = terrainRenderer.get()) {
        r->ShowAll(std::move(onend));
        return;
    }
    Log::Error("Terrain2D.ShowAll: {0} is not initialised", sceneObject()->name());
}

}  // namespace BF
