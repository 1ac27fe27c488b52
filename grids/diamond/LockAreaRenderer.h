#pragma once
// The framed outline of a locked area: sprite pieces around its grid's
// layer 0, four corners and a repeated edge piece, built by the code-built
// mesh base with the first sprite's texture. Needs five sprites and five
// offsets; with fewer a rebuild raises std::out_of_range (the base has
// emptied its lists by then).
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "engine/render/Sprite.h"
#include "grids/CustomMeshRenderBase.h"
#include "grids/diamond/IDiamondGridBase.h"

namespace BF {

class LockAreaRenderer : public CustomMeshRenderBase, public IDiamondChildren {
public:
    // Four corners, then the edge piece.
    std::vector<engine::Handle<engine::Sprite>> sprites;
    std::vector<engine::Vector2> offsets;
    engine::Handle<IDiamondGridBase> grid;

    // The grid's geometry; preset 0 without a grid.
    rt::Ref<DiamondInfo> Diamond() override;
    void SetParent(IDiamondGridBase* parent) override { grid = parent; }

protected:
    void OnSetMesh(engine::MeshTopology& topology, std::vector<engine::Vector3>& points,
                   std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs,
                   std::vector<engine::Color32>& color32s) override;
};

}  // namespace BF
