#pragma once
// The line lattice of an xCount x yCount grid (the grid's cell wire):
// xCount + 1 lines along the y axis and yCount + 1 along the x axis, two
// vertices each, from startPosition at the cell edge / multiple. Rebuilt by
// UpdateMeshData; a count of 0 or less keeps the last mesh.
#include <cstdint>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "grids/diamond/DiamondChildren.h"

namespace BF {

class DiamondEdges : public DiamondChildren {
public:
    int32_t xCount = 30;
    int32_t yCount = 30;
    engine::Color lineColor{1, 1, 1, 0.5f};
    int32_t multiple = 1;
    engine::Handle<engine::MeshRenderer> meshRenderer;
    engine::Handle<engine::MeshFilter> meshFilter;
    engine::Vector2 startPosition;
    engine::Handle<engine::Material> material;
    engine::Handle<engine::Mesh> mesh;

    // Shared by every instance; empty between rebuilds.
    static inline std::vector<engine::Vector3> points;
    static inline std::vector<engine::Vector2> uvs;
    static inline std::vector<int32_t> indexs;
    static inline std::vector<engine::Color32> color32s;

    void UpdateMeshData();
    // Appends start and end, lineColor twice, and the two new indices.
    void AddLine(std::vector<engine::Vector3>& points, std::vector<engine::Vector2>& uvs,
                 std::vector<int32_t>& indexs, std::vector<engine::Color32>& color32s, engine::Vector3 start,
                 engine::Vector3 end) const;

protected:
    void OnDestroy() override;
};

}  // namespace BF
