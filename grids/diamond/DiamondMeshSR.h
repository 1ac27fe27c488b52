#pragma once
// One quad per listed position on a diamond geometry, built by the code-built
// mesh base: p, p + Y, p + Y + X, p + X with X and Y the unit axes times the
// cell edge.
#include <vector>

#include "engine/math/Vector.h"
#include "grids/CustomMeshRenderBase.h"
#include "grids/diamond/DiamondInfo.h"
#include "runtime/Object.h"

namespace BF {

class DiamondMeshSR : public CustomMeshRenderBase {
public:
    std::vector<engine::Vector3> positions;
    rt::Ref<DiamondInfo> Diamond;  // set by the owner

protected:
    void OnSetMesh(engine::MeshTopology& topology, std::vector<engine::Vector3>& points,
                   std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs,
                   std::vector<engine::Color32>& color32s) override;
};

}  // namespace BF
