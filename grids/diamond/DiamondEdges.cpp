/*
 * Builds the line mesh of a cell lattice from the component's count, colour and position fields.
 * UpdateMeshData readies the renderer and material, checks the fields, fills static lists, loads
 * them into the mesh and empties the lists again. Those lists are shared by every instance, so a
 * rebuild must end before another begins. Changed fields have no effect until UpdateMeshData is
 * called.
 */
#include "grids/diamond/DiamondEdges.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "grids/diamond/OverlayMeshes.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Registry.h"

namespace BF {

// Leaves the unnamed uv list untouched. The indices continue from the points already present: with
// 10 points in p, the new line gets indices 10 and 11.
void DiamondEdges::AddLine(std::vector<engine::Vector3>& p, std::vector<engine::Vector2>&,
                           std::vector<int32_t>& idx, std::vector<engine::Color32>& col,
                           engine::Vector3 start, engine::Vector3 end) const {
    const auto n = int32_t(p.size());
    p.push_back(start);
    p.push_back(end);
    const engine::Color32 c(lineColor);
    col.push_back(c);
    col.push_back(c);
    idx.push_back(n);
    idx.push_back(n + 1);
}

void DiamondEdges::UpdateMeshData() {
    OverlayMeshes::FindRenderer(*this, meshRenderer, meshFilter);
    OverlayMeshes::ReadyMaterial(material, &ShaderUtils::DiamondEdgeShader, meshRenderer.get(),
                                 "DiamondEdges");
    // The renderer and material are already prepared here, so a return on an empty size still
    // leaves them ready for the existing mesh.
    if (xCount <= 0 || yCount <= 0) return;
    if (multiple < 1) {
        Log::Error("DiamondEdges: multiple {0} is below 1; the wire is kept", multiple);
        return;
    }
    // Widened to 64 bits before adding, so huge counts cannot overflow and slip under the limit. A
    // 30 x 30 grid needs 31 + 31 = 62 lines.
    if (int64_t(xCount) + 1 + int64_t(yCount) + 1 > OverlayMeshes::kMaxLatticeLines) {
        Log::Error("DiamondEdges: {0} x {1} cells need more than {2} lines; the wire is kept", xCount, yCount,
                   OverlayMeshes::kMaxLatticeLines);
        return;
    }
    try {
        const rt::Ref<DiamondInfo> d = Diamond();
        OverlayMeshes::FillLattice(*d, xCount, yCount, multiple, startPosition, engine::Color32(lineColor),
                                   points, color32s, indexs);
        engine::Mesh* m = OverlayMeshes::ReadyMesh(mesh, meshFilter.get(), true, "DiamondEdges");
        // Each line has two vertices, so 30 x 30 cells give 124 points; the wider indices are
        // chosen only beyond the 16-bit vertex limit.
        const auto format = points.size() > size_t(engine::Mesh::kMaxVertices16)
                                ? engine::IndexFormat::UInt32
                                : engine::IndexFormat::UInt16;
        OverlayMeshes::Load(*m, points, color32s, uvs, indexs, engine::MeshTopology::Lines, format);
    } catch (...) {
        // The lists are static, so entries left after a failure would leak into the next rebuild
        // of any instance.
        points.clear();
        uvs.clear();
        indexs.clear();
        color32s.clear();
        throw;
    }
    points.clear();
    uvs.clear();
    indexs.clear();
    color32s.clear();
}

void DiamondEdges::OnDestroy() {
    OverlayMeshes::DestroyMade(material, mesh);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterDiamondEdges) {
    using BF::DiamondEdges;
    engine::ComponentClass<DiamondEdges>(m, "BF.DiamondEdges")
        .Base<BF::DiamondChildren>()
        .Field("xCount", &DiamondEdges::xCount)
        .Field("yCount", &DiamondEdges::yCount)
        .Field("lineColor", &DiamondEdges::lineColor)
        .Field("multiple", &DiamondEdges::multiple)
        .Field("startPosition", &DiamondEdges::startPosition)
        .Method("UpdateMeshData", &DiamondEdges::UpdateMeshData);
}
