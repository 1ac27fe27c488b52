/*
 * Supplies the mesh base with a locked area's frame. A rebuild puts the first sprite's texture on
 * the material, reads counts and offset from the grid's data and layer 0, and leaves the geometry
 * to OverlayMeshes::FillLockFrame, which appends to the base's lists.
 */
#include "grids/diamond/LockAreaRenderer.h"

#include <array>
#include <stdexcept>

#include "engine/content/EngineTypes.h"
#include "engine/render/Texture.h"
#include "grids/diamond/OverlayMeshes.h"
#include "runtime/Registry.h"

namespace BF {

rt::Ref<DiamondInfo> LockAreaRenderer::Diamond() {
    IDiamondGridBase* g = grid.get();
    return g ? g->Diamond() : DiamondInfo::Get(0);
}

void LockAreaRenderer::OnSetMesh(engine::MeshTopology& topology, std::vector<engine::Vector3>& points,
                                 std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs,
                                 std::vector<engine::Color32>&) {
    topology = engine::MeshTopology::Triangles;
    // An empty list already raises std::out_of_range here, ahead of the count check.
    engine::Sprite* first = sprites.at(0).get();
    if (material && first) material->mainTexture(first->texture());
    if (sprites.size() < 5 || offsets.size() < 5)
        throw std::out_of_range("LockAreaRenderer needs five sprites and five offsets");
    IDiamondGridBase* g = grid.get();
    IDiamondData* data = g ? g->grid_data() : nullptr;
    rt::Ref<IDiamondGrid> layer = data ? data->GetBase() : nullptr;
    // A layer implies a grid and its data, so g and data are not null past this line.
    if (!layer) throw std::invalid_argument("LockAreaRenderer: no grid with a layer 0");
    std::array<const engine::Sprite*, 5> pieces{};
    // Missing sprites pass as null; FillLockFrame raises for them.
    for (size_t i = 0; i < 5; ++i) pieces[i] = sprites[i].get();
    OverlayMeshes::FillLockFrame(*g->Diamond(), data->posOffset, layer->multiple, layer->xCount,
                                 layer->yCount, pieces, std::span(offsets).first(5), points, uvs, indexs);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterLockAreaRenderer) {
    engine::ComponentClass<BF::LockAreaRenderer>(m, "BF.LockAreaRenderer").Base<BF::CustomMeshRenderBase>();
}
