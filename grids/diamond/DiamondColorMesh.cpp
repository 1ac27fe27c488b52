/*
 * Draws one quad in a single colour over the parent grid's layer 0. UpdateMesh runs in each late
 * frame but works only while isDirty is set: it readies the renderer and material, computes the
 * corners and loads them into the mesh. A new color therefore shows only after isDirty is set as
 * well.
 */
#include "grids/diamond/DiamondColorMesh.h"

#include <vector>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "grids/diamond/OverlayMeshes.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Registry.h"

namespace BF {

void DiamondColorMesh::Awake() {
    OverlayMeshes::FindRenderer(*this, meshRenderer, meshFilter);
    OverlayMeshes::ReadyMaterial(material, &ShaderUtils::DiamondEdgeShader, meshRenderer.get(),
                                 "DiamondColorMesh");
}

void DiamondColorMesh::UpdateMesh() {
    if (!isDirty) return;
    // Cleared before the work, so a grid without a layer 0 logs one error and not one per frame.
    // The owner has to set the flag again once the layer exists.
    isDirty = false;
    // Repeats the setup because UpdateMesh is public and may be called before the engine has run
    // Awake.
    Awake();
    IDiamondGridBase* p = parent();
    IDiamondData* data = p ? p->grid_data() : nullptr;
    rt::Ref<IDiamondGrid> layer = data ? data->GetBase() : nullptr;
    if (!layer) {
        Log::Error("DiamondColorMesh: no parent grid with a layer 0");
        return;
    }
    std::vector<engine::Vector3> points;
    std::vector<int32_t> indexs;
    OverlayMeshes::FillLayerQuad(*p->Diamond(), data->posOffset, layer->xCount, layer->yCount, points,
                                 indexs);
    const engine::Color32 c(color);
    // One entry per corner, since the colour travels with the vertices.
    const engine::Color32 colors[4] = {c, c, c, c};
    engine::Mesh* m = OverlayMeshes::ReadyMesh(mesh, meshFilter.get(), false, "DiamondColorMesh");
    OverlayMeshes::Load(*m, points, colors, {}, indexs, engine::MeshTopology::Triangles,
                        engine::IndexFormat::UInt16);
}

void DiamondColorMesh::OnDestroy() {
    OverlayMeshes::DestroyMade(material, mesh);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterDiamondColorMesh) {
    using BF::DiamondColorMesh;
    engine::ComponentClass<DiamondColorMesh>(m, "BF.DiamondColorMesh")
        .Base<BF::DiamondChildren>()
        .Field("color", &DiamondColorMesh::color)
        .Field("isDirty", &DiamondColorMesh::isDirty)
        .Method("UpdateMesh", &DiamondColorMesh::UpdateMesh);
}
