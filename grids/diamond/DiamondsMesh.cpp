/*
 * Draws listed cells as filled quads, each with its own colour and subdivision. Add, SetGrid and
 * ClearAll edit the list and mark it dirty, and UpdateMesh turns the whole list into one mesh when
 * called. Unlike start points, which are fixed when a cell is added, the geometry is asked for
 * again at each rebuild.
 */
#include "grids/diamond/DiamondsMesh.h"

#include "engine/content/EngineTypes.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Registry.h"

namespace BF {

void DiamondsMesh::Setup() {
    OverlayMeshes::FindRenderer(*this, meshRenderer, meshFilter);
    OverlayMeshes::ReadyMaterial(material, &ShaderUtils::DiamondEdgeShader, meshRenderer.get(),
                                 "DiamondsMesh");
}

void DiamondsMesh::Awake() {
    Setup();
}

void DiamondsMesh::Add(engine::Vector3 start, engine::Color32 color, int32_t multiple) {
    drawDatas.push_back(Data{start, color, multiple});
    isDirty = true;
}

void DiamondsMesh::SetGrid(engine::Vector3 start, const IDiamondGrid& gd, engine::Color32 color) {
    const rt::Ref<DiamondInfo> d = Diamond();
    const int32_t m = gd.multiple;
    std::vector<engine::Vector2Int> cells;
    OverlayMeshes::SetCellsByRow(gd, cells);
    // Cells are appended to what is already listed. The layer's multiple sets both position and
    // quad size: on square cells of size 1, cell (3, 1) at multiple 2 starts 1.5 right of and 0.5
    // above start.
    for (const engine::Vector2Int c : cells) Add(start + d->GetPosition(c.x, c.y, m), color, m);
}

void DiamondsMesh::ClearAll() {
    drawDatas.clear();
    isDirty = true;
}

void DiamondsMesh::UpdateMesh() {
    if (!isDirty) return;
    isDirty = false;
    Setup();
    const rt::Ref<DiamondInfo> d = Diamond();
    OverlayMeshes::FillCellQuads(*d, drawDatas, points_, colors_, indexs_);
    engine::Mesh* m = OverlayMeshes::ReadyMesh(mesh, meshFilter.get(), false, "DiamondsMesh");
    const auto format = indexs_.size() >= OverlayMeshes::kIndices16 ? engine::IndexFormat::UInt32
                                                                    : engine::IndexFormat::UInt16;
    OverlayMeshes::Load(*m, points_, colors_, {}, indexs_, engine::MeshTopology::Triangles, format);
    // Clearing keeps the vectors' capacity, so the next rebuild can reuse the memory.
    points_.clear();
    colors_.clear();
    indexs_.clear();
}

void DiamondsMesh::OnDestroy() {
    OverlayMeshes::DestroyMade(material, mesh);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterDiamondsMesh) {
    using BF::DiamondsMesh;
    engine::ComponentClass<DiamondsMesh>(m, "BF.DiamondsMesh")
        .Base<BF::DiamondChildren>()
        .Method("Add", &DiamondsMesh::Add)
        .Method("ClearAll", &DiamondsMesh::ClearAll)
        .Method("UpdateMesh", &DiamondsMesh::UpdateMesh);
}
