/*
 * Builds one mesh from copies of an asset's quad, laid on the diamond cells around a centre cell,
 * and draws it with the asset's material. UpdateShow only stores a size and sets a flag;
 * CustomLateUpdate clears the flag and runs Refresh, so several size changes before one late step
 * cost a single rebuild. When Refresh cannot finish, it leaves through ShowNothing with the
 * renderer off, and the next Refresh that succeeds switches it on again.
 */
#include "grids/terrain/CustomTile.h"

#include <cmath>
#include <vector>

#include "core/log/Log.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/MeshCombine.h"
#include "grids/diamond/DiamondInfo.h"
#include "runtime/Registry.h"

namespace BF {

void CustomTile::UpdateShow(float width, float height) {
    show_width = width;
    show_height = height;
    isRefresh = true;
}

void CustomTile::CustomLateUpdate() {
    if (!isRefresh) return;
    isRefresh = false;
    Refresh();
}

void CustomTile::ShowNothing(const char* why) {
    if (auto* r = meshRenderer.get()) r->enabled(false);
    Log::Error("CustomTile '{0}': {1}; nothing is shown", sceneObject()->name(), why);
}

void CustomTile::Refresh() {
    if (!meshFilter) {
        meshFilter = GetComponent<engine::MeshFilter>();
        if (!meshFilter) meshFilter = sceneObject()->AddComponent<engine::MeshFilter>();
    }
    if (!meshRenderer) {
        meshRenderer = GetComponent<engine::MeshRenderer>();
        if (!meshRenderer) meshRenderer = sceneObject()->AddComponent<engine::MeshRenderer>();
        // A renderer picked up here stays off and without material until the end of Refresh, when
        // mesh and material are both ready.
        meshRenderer->sharedMaterial(nullptr);
        meshRenderer->enabled(false);
    }
    SpriteTextureAsset* a = asset.get();
    if (!a) return ShowNothing("no asset");
    // A picture of no area would make a mesh of no area, drawn as nothing.
    if (a->width <= 0 || a->height <= 0)
        return ShowNothing("the asset has no tile mesh (its width or height is not positive)");
    engine::Mesh* tile = a->simpleMesh();
    if (!tile || tile->vertexCount() == 0) return ShowNothing("the asset has no tile mesh");

    if (!mesh) {
        mesh = engine::Mesh::Create("CustomTile");
        meshFilter->sharedMesh(mesh.get());
    } else {
        // Later rebuilds reuse the same mesh object; the filter is touched only if it was given
        // another mesh meanwhile.
        mesh->Clear();
        if (meshFilter->sharedMesh() != mesh.get()) meshFilter->sharedMesh(mesh.get());
    }

    const DiamondInfo& info = *DiamondInfo::tile_info();
    const engine::Vector3 p0 = info.GetPosition(cellIndex.x, cellIndex.y, 1);
    // The diagonal of the covered size; the default 25 by 12 gives about 27.7.
    const float d = std::sqrt(show_width * show_width + show_height * show_height);
    const float span = d / info.size;
    // Checked before truncating: a size that is no number or too large tests no cells.
    if (!std::isfinite(span) || span > float(kMaxSpan - 4))
        return ShowNothing("the size to cover is not a number or too large");
    const int32_t n = int32_t(span) + 4;
    // Half of n, rounded up: a span of 27.7 gives n = 31 and half = 16, so both loops run from -16
    // to 15.
    const int32_t half = n / 2 + n % 2;

    // For 25 by 12 around a corner at (0, 0) the box is x from -14.5 to 14.5 and y from -7 to 8.
    const float xMin = p0.x - show_width / 2 - 2, xMax = p0.x + show_width / 2 + 2;
    const float yMin = p0.y - show_height / 2 - 1, yMax = p0.y + show_height / 2 + 2;
    std::vector<engine::Vector3> at;
    for (int32_t i = -half; i < half; ++i)
        for (int32_t j = -half; j < half; ++j) {
            const engine::Vector3 p = info.GetPosition(cellIndex.x + j, cellIndex.y + i, 1);
            if (p.x >= xMin && p.x <= xMax && p.y >= yMin && p.y <= yMax) at.push_back(p);
        }
    if (at.empty()) return ShowNothing("no tile falls inside the size to cover");
    if (!engine::MeshCombine::CombineCopies(mesh.get(), tile, at))
        return ShowNothing("the tiles could not be combined");

    engine::Material* m = a->SharedMaterial();
    if (!m) return ShowNothing("the asset has no material");
    m->renderQueue(renderQueue);
    meshRenderer->sharedMaterial(m);
    meshRenderer->enabled(true);
}

void CustomTile::SetPosition(const engine::Vector3& targetPosition) {
    const DiamondInfo& info = *DiamondInfo::tile_info();
    // Going to a cell index and back snaps the object: all targets within one cell give the same
    // position. The z of the target is not used, and cellIndex stays as it is.
    const engine::Vector2Int cell = info.PositionToIndex({0, 0}, {targetPosition.x, targetPosition.y}, 1);
    transform()->position(info.GetPosition(cell.x, cell.y, 1));
}

void CustomTile::OnDestroy() {
    // Refresh created this mesh for the component, so it goes with the component.
    engine::Object::DestroyImmediate(mesh.get());
    mesh.reset();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterGridsCustomTile) {
    using BF::CustomTile;
    engine::ComponentClass<CustomTile>(m, "BF.CustomTile")
        .Base<engine::Behaviour>()
        .Field("asset", &CustomTile::asset)
        .Field("renderQueue", &CustomTile::renderQueue)
        .Field("meshFilter", &CustomTile::meshFilter)
        .Field("meshRenderer", &CustomTile::meshRenderer)
        .Field("show_width", &CustomTile::show_width)
        .Field("show_height", &CustomTile::show_height)
        .Field("cellIndex", &CustomTile::cellIndex)
        .Field("isRefresh", &CustomTile::isRefresh)
        .Method("UpdateShow", &CustomTile::UpdateShow)
        .Method("Refresh", &CustomTile::Refresh)
        .Method("SetPosition", &CustomTile::SetPosition);
}
