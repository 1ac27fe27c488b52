#pragma once
// A prepared cut-out mesh of a picture, as the content tools store it:
// vertices, texture coordinates (one per vertex) and triangle indices
// (16-bit, three per triangle). UpdateMesh loads it into an engine mesh.
//
// It sits beside the picture data asset that stores it (SpriteTextureAsset);
// the scene's texture renderers draw it.
#include <cstdint>
#include <span>

#include "engine/math/Vector.h"
#include "engine/render/Mesh.h"
#include "runtime/Collections.h"

namespace BF {

struct SpriteMesh {
    rt::ArrayOf<engine::Vector3> vertices;
    rt::ArrayOf<engine::Vector2> uv;
    rt::ArrayOf<uint16_t> triangles;

    static SpriteMesh From(std::span<const engine::Vector3> vertices, std::span<const engine::Vector2> uv,
                           std::span<const uint16_t> triangles);
    // Whether the record holds any vertices.
    bool isSet() const noexcept { return vertices.Count() != 0; }

    // Clears the mesh and gives it the vertices, texture coordinates and the
    // triangles of sub-mesh 0, bounds recomputed. A record whose texture
    // coordinates do not match its vertices, whose index count is no whole
    // number of triangles, or whose indices reach past its vertices is
    // refused with a logged error naming the fault: the mesh is left empty
    // and false is returned.
    bool UpdateMesh(engine::Mesh* mesh) const;
};

}  // namespace BF
