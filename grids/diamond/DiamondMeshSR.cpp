/*
 * Appends a separate four-cornered quad for each listed position, all of the same shape, as the
 * geometry's axes are scaled once before the loop. Texture coordinates and vertex colours are left
 * untouched.
 */
#include "grids/diamond/DiamondMeshSR.h"

#include <stdexcept>

#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

void DiamondMeshSR::OnSetMesh(engine::MeshTopology& topology, std::vector<engine::Vector3>& points,
                              std::vector<engine::Vector2>&, std::vector<int32_t>& indexs,
                              std::vector<engine::Color32>&) {
    topology = engine::MeshTopology::Quads;
    if (!Diamond) throw std::invalid_argument("DiamondMeshSR: no geometry set");
    const engine::Vector3 X = Diamond->xDir * Diamond->size, Y = Diamond->yDir * Diamond->size;
    for (const engine::Vector3& p : positions) {
        // Index of this quad's first corner, taken before the pushes. Starting from empty lists,
        // the second position gets indices 4 to 7.
        const auto n = int32_t(points.size());
        points.push_back(p);
        points.push_back(p + Y);
        points.push_back(p + Y + X);
        points.push_back(p + X);
        for (int32_t i = 0; i < 4; ++i) indexs.push_back(n + i);
    }
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterDiamondMeshSR) {
    engine::ComponentClass<BF::DiamondMeshSR>(m, "BF.DiamondMeshSR").Base<BF::CustomMeshRenderBase>();
}
