#pragma once
// An arrow put together from sprites: `first` at the foot and `end` at the
// tip, collected into three lists (vertices, texture coordinates, 16-bit
// triangle indices) for its own dynamic mesh. The arrow is unfinished: its
// late step (group 2) does nothing, the lists are not moved into the mesh,
// the renderer stays hidden and `second` is not drawn.
//
// A sprite adds its rectangle around its pivot in world units: corners
// lower left, lower right, upper left, upper right; triangles 0, 2, 3 and
// 0, 3, 1 after the vertices before it.
#include <cstdint>
#include <vector>

#include "core/timers/CustomMonoUpdate.h"
#include "engine/math/Vector.h"
#include "engine/objects/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"

namespace BF {

class CustomArrowRenderer : public CustomMonoLateUpdate {
public:
    engine::Handle<engine::Sprite> first, second, end;
    engine::Handle<engine::Transform> target;
    engine::Handle<engine::MeshFilter> meshFilter;
    engine::Handle<engine::MeshRenderer> meshRenderer;
    engine::Handle<engine::Material> sharedMaterial;
    engine::Handle<engine::Mesh> mesh;
    std::vector<engine::Vector3> vertexs;
    std::vector<engine::Vector2> uvs;
    std::vector<uint16_t> indexs;

    // Once: filter and renderer, a white "Unlit/TransparentEx" material, the
    // renderer hidden, a new dynamic mesh on the filter.
    void Init();
    // Appends the sprite raised by startY. A missing sprite, or one that would
    // take the lists past 16-bit indices, adds nothing (logged).
    void AddMesh(engine::Sprite* sprite, float startY);
    // Empties the lists, then adds `first` at 0 and `end` at height minus half
    // its height in units.
    void UpdateMesh(float height);

protected:
    void CustomLateUpdate() override {}
};

}  // namespace BF
