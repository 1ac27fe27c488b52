#pragma once
// Copies of one mesh at given positions, combined into one mesh: the way a
// repeated ground tile becomes one draw.
//
//   engine::MeshCombine::CombineCopies(target, tileMesh, positions);
//
// Copy i is the source moved by positions[i] (no rotation, scale 1); every
// attribute the source has is copied, and sub-mesh k of the result holds the
// copies of the source's sub-mesh k with its topology. The result uses
// 32-bit indices once it has more than 65,535 vertices.
#include <cstdint>
#include <span>

#include "engine/math/Vector.h"

namespace engine {

class Mesh;

struct MeshCombine {
    // The most vertices (and indices) a combined mesh may have: a mesh counts
    // them in 32-bit signed numbers, which is less than 32-bit indices reach.
    static constexpr int64_t kMaxVertices = INT32_MAX;

    // Replaces target's contents with the copies. False, reported, with the
    // target left as it was, when the target or source is gone or they are
    // one mesh, a position
    // is not finite, or the copies would need more than kMaxVertices
    // vertices or indices. No positions give an empty target.
    static bool CombineCopies(Mesh* target, const Mesh* source, std::span<const Vector3> positions);
};

}  // namespace engine
