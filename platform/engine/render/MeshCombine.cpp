/*
 * Builds one mesh from many translated copies of another. CombineCopies runs its checks and
 * computes the moved points before it clears the target, so a refused call changes nothing.
 * Vertices are laid out copy after copy, and Repeat puts the other attributes in that same order,
 * so the index loop can reach a copy by adding a fixed offset.
 */
#include "engine/render/MeshCombine.h"

#include <cmath>
#include <vector>

#include "engine/log/Report.h"
#include "engine/render/Mesh.h"

namespace engine {

namespace {

// Copies `n` times of `part` one after the other.
template <class T>
std::vector<T> Repeat(const std::vector<T>& part, size_t n) {
    std::vector<T> out;
    out.reserve(part.size() * n);
    for (size_t i = 0; i < n; ++i) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace

bool MeshCombine::Fits(int64_t copies, int64_t perCopyVertices, int64_t perCopyIndices,
                       const std::string& name) {
    if (copies < 0 || perCopyVertices < 0 || perCopyIndices < 0) {
        ReportError(
            "MeshCombine.CombineCopies: negative counts for '{0}' ({1} copies, {2} vertices, {3} indices)",
            name, copies, perCopyVertices, perCopyIndices);
        return false;
    }
    // Compared by division: the product of two outside counts may not fit.
    if (perCopyVertices > 0 && copies > kMaxVertices / perCopyVertices) {
        ReportError(
            "MeshCombine.CombineCopies: {0} copies of the {1} vertices of '{2}' make more vertices than a "
            "mesh holds ({3})",
            copies, perCopyVertices, name, kMaxVertices);
        return false;
    }
    // Rounding down keeps the test exact: at 6 indices a copy the quotient is 22,369,621, whose
    // 134,217,726 indices fit, while one more copy needs 134,217,732. A count of 0 skips the
    // division.
    if (perCopyIndices > 0 && copies > kMaxIndices / perCopyIndices) {
        ReportError(
            "MeshCombine.CombineCopies: {0} copies of the {1} indices of '{2}' make more indices than a mesh "
            "holds ({3})",
            copies, perCopyIndices, name, kMaxIndices);
        return false;
    }
    return true;
}

bool MeshCombine::CombineCopies(Mesh* target, const Mesh* source, std::span<const Vector3> positions) {
    if (!IsAlive(target) || !IsAlive(source)) {
        ReportError("MeshCombine.CombineCopies: the {0} mesh is null or destroyed",
                    IsAlive(target) ? "source" : "target");
        return false;
    }
    if (target == source) {
        ReportError("MeshCombine.CombineCopies: '{0}' cannot be combined into itself", source->name());
        return false;
    }
    const int64_t copies = int64_t(positions.size());
    const int64_t perCopy = source->vertexCount();
    int64_t perCopyIndices = 0;
    // The index bound covers all sub-meshes together, so their counts are summed.
    for (const auto& sub : source->subMeshes()) perCopyIndices += int64_t(sub.indices.size());
    if (!Fits(copies, perCopy, perCopyIndices, source->name())) return false;
    // Cannot overflow: Fits has already bounded this product.
    const int64_t vertices = perCopy * copies;
    for (size_t i = 0; i < positions.size(); ++i) {
        const Vector3& p = positions[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            ReportError("MeshCombine.CombineCopies: position {0} ({1}, {2}, {3}) is not a finite point", i,
                        p.x, p.y, p.z);
            return false;
        }
    }

    const size_t n = positions.size();
    const auto& from = source->vertices();
    std::vector<Vector3> points;
    points.reserve(size_t(vertices));
    // Positions form the outer loop so that points line up with the attributes Repeat lays out;
    // swapping the loops would pair them with the wrong normals, colours and uvs.
    for (const Vector3& p : positions)
        for (const Vector3& v : from) points.push_back(v + p);

    target->Clear(false);
    // A 4-vertex tile stays 16-bit up to 16,383 copies (65,532 vertices); the next copy makes
    // 65,536 and switches to 32-bit.
    target->indexFormat(vertices > 65535 ? IndexFormat::UInt32 : IndexFormat::UInt16);
    target->SetVertices(points);
    if (!source->normals().empty()) target->SetNormals(Repeat(source->normals(), n));
    if (!source->colors32().empty()) target->SetColors(Repeat(source->colors32(), n));
    for (int32_t ch = 0; ch < Mesh::kUvChannels; ++ch)
        if (!source->uv(ch).empty()) target->SetUVs(ch, Repeat(source->uv(ch), n));

    const int32_t subs = source->subMeshCount();
    target->subMeshCount(subs);
    std::vector<int32_t> list;
    for (int32_t s = 0; s < subs; ++s) {
        const std::vector<int32_t> one = source->GetIndices(s);
        list.clear();
        list.reserve(one.size() * n);
        for (size_t c = 0; c < n; ++c) {
            // Where copy c's vertices begin: with 4 vertices a copy, index 3 of copy 2 becomes 11.
            // The narrowing loses nothing, as the offset stays below kMaxVertices.
            const int32_t base = int32_t(int64_t(c) * perCopy);
            for (int32_t i : one) list.push_back(i + base);
        }
        target->SetIndices(list, source->GetTopology(s), s, false);
    }
    target->RecalculateBounds();
    return true;
}

}  // namespace engine
