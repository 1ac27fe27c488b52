#pragma once
// Copies its graphic's generated vertices, in the order the graphic emits
// them, into the first path of the 2D polygon collider on the same object
// at every mesh rebuild (for a simple image quad: its outline), so the 2D
// physics raycaster can hit the shape. Without such a collider it logs once
// and sets nothing; a mesh of fewer than 3 vertices leaves the path as it was.
#include <vector>

#include "engine/math/Vector.h"
#include "engine/physics/Colliders.h"
#include "engine/ui/canvas/Graphic.h"

namespace BF {

class MeshData : public engine::BaseMeshEffect {
public:
    engine::UIVertex vertex;
    engine::Handle<engine::PolygonCollider2D> setCollider;
    std::vector<engine::Vector2> MeshPos;  // local (x, y)
    std::vector<engine::Vector2> Pos;      // local (x, y) plus the object's world (x, y)

    void ModifyMesh(engine::VertexHelper& vh) override;

private:
    bool reported_ = false;
};

}  // namespace BF
