/*
 * Shows a cell range as one tinted quad. SetColor and UpdateMesh both run Setup first, so neither
 * relies on Awake having run, and the colour lives in the material, which lets SetColor change it
 * without rebuilding the mesh.
 */
#include "grids/diamond/DiamondRenderer.h"

#include <vector>

#include "engine/content/EngineTypes.h"
#include "grids/diamond/OverlayMeshes.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Registry.h"

namespace BF {

void DiamondRenderer::Setup() {
    // The renderer has to be looked up first, because the next call is handed the pointer it fills
    // in.
    OverlayMeshes::FindRenderer(*this, meshRenderer, meshFilter);
    OverlayMeshes::ReadyMaterial(material, &ShaderUtils::DiamondShader, meshRenderer.get(),
                                 "DiamondRenderer");
}

void DiamondRenderer::Awake() {
    Setup();
}

void DiamondRenderer::SetColor(engine::Color color) {
    Setup();
    material->color(color);
}

void DiamondRenderer::UpdateMesh(engine::Vector3 start, engine::Color32 color, int32_t xCount, int32_t yCount,
                                 const DiamondInfo& Diamond) {
    Setup();
    material->color(engine::Color(color));
    std::vector<engine::Vector3> points;
    std::vector<int32_t> indexs;
    OverlayMeshes::FillRangeQuad(Diamond, start, xCount, yCount, points, indexs);
    engine::Mesh* m = OverlayMeshes::ReadyMesh(mesh, meshFilter.get(), false, "DiamondRenderer");
    // One quad has few enough corners for 16-bit indices whatever the cell counts, since those
    // only stretch it.
    OverlayMeshes::Load(*m, points, {}, {}, indexs, engine::MeshTopology::Triangles,
                        engine::IndexFormat::UInt16);
}

void DiamondRenderer::OnDestroy() {
    OverlayMeshes::DestroyMade(material, mesh);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterDiamondRenderer) {
    engine::ComponentClass<BF::DiamondRenderer>(m, "BF.DiamondRenderer")
        .Base<engine::Behaviour>()
        .Method("SetColor", &BF::DiamondRenderer::SetColor);
}
