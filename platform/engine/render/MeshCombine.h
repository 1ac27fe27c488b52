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
#include <string>

#include "engine/math/Vector.h"

namespace engine {

class Mesh;

struct MeshCombine {
    // The most vertices a combined mesh may have (2^26, about 1.6 GB with
    // every attribute): a bound on the memory one call may take, well
    // inside what 32-bit indices reach.
    static constexpr int64_t kMaxVertices = int64_t(1) << 26;
    // The most indices it may have (2^27: quads need 1.5 per vertex).
    static constexpr int64_t kMaxIndices = int64_t(1) << 27;

    // Whether `copies` copies of a mesh of `perCopyVertices` vertices and
    // `perCopyIndices` indices stay within the bounds; false, reported
    // naming `name`, otherwise. Counts below zero are refused.
    static bool Fits(int64_t copies, int64_t perCopyVertices, int64_t perCopyIndices,
                     const std::string& name);

    // Replaces target's contents with the copies. False, reported, with the
    // target left as it was, when the target or source is gone or they are
    // one mesh, a position
    // is not finite, or the copies would need more than kMaxVertices
    // vertices or kMaxIndices indices. No positions give an empty target.
    static bool CombineCopies(Mesh* target, const Mesh* source, std::span<const Vector3> positions);
};

}  // namespace engine
