// Baking a skinned mesh's current pose into a plain mesh.
#include <cmath>
#include <vector>

#include "engine/log/Report.h"
#include "engine/render/Mesh.h"
#include "engine/render/SkinnedMeshRenderer.h"

namespace engine {

// Skins on the CPU: builds one matrix per bone, blends each vertex and normal by its weights, then
// rebuilds `out` from the results. Every refusal comes before the first write to `out`, so a
// failed bake leaves it as it was.
bool SkinnedMeshRenderer::BakeMesh(Mesh* out) const {
    if (!out) {
        ReportError("SkinnedMeshRenderer '{0}': BakeMesh was given no mesh", name());
        return false;
    }
    const Mesh* src = mesh_.get();
    if (!src) {
        ReportError("SkinnedMeshRenderer '{0}': BakeMesh: the renderer has no mesh", name());
        return false;
    }
    // `out` is cleared before colors, UVs and indices are copied from the source, so baking in
    // place would destroy the data still to be read.
    if (src == out) {
        ReportError("SkinnedMeshRenderer '{0}': BakeMesh into its own mesh '{1}' is refused", name(),
                    src->name());
        return false;
    }
    if (static_cast<size_t>(src->bonesNeeded()) > bones_.size()) {
        ReportError("SkinnedMeshRenderer '{0}': BakeMesh: mesh '{1}' uses {2} bones, the renderer has {3}",
                    name(), src->name(), src->bonesNeeded(), bones_.size());
        return false;
    }
    const std::vector<Vector3>& vertices = src->vertices();
    const std::vector<Vector3>& normals = src->normals();
    const std::vector<BoneWeight>& weights = src->boneWeights();
    const std::vector<Matrix4x4>& binds = src->bindposes();

    // Each bone's matrix from the mesh's bind space to the renderer's local
    // space. A bone destroyed since holds its vertices where the bind pose
    // puts them.
    const Matrix4x4& toLocal = transform()->worldToLocalMatrix();
    std::vector<Matrix4x4> skin(bones_.size(), Matrix4x4::identity());
    for (size_t b = 0; b < bones_.size(); ++b) {
        const Transform* t = bones_[b].get();
        if (!t) continue;
        // A mesh may have fewer bind poses than the renderer has bones; the surplus bones use
        // identity.
        const Matrix4x4 bind = b < binds.size() ? binds[b] : Matrix4x4::identity();
        // Applied right to left: the bind pose takes a vertex into the bone's space, the bone
        // takes it to the world, and toLocal brings it back into the renderer's space.
        skin[b] = toLocal * t->localToWorldMatrix() * bind;
    }

    // Starting from copies means that vertices no bone moves, or a mesh without weights, keep
    // their bind-pose values.
    std::vector<Vector3> positions(vertices);
    std::vector<Vector3> turned(normals);
    if (!weights.empty()) {
        for (size_t i = 0; i < vertices.size(); ++i) {
            // Indexed by vertex, so a weight list that is not empty has to hold an entry for each
            // vertex.
            const BoneWeight& w = weights[i];
            const int32_t index[4] = {w.boneIndex0, w.boneIndex1, w.boneIndex2, w.boneIndex3};
            const float weight[4] = {w.weight0, w.weight1, w.weight2, w.weight3};
            Vector3 p, n;
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                // Written as a negated test so that a NaN weight is skipped along with zero and
                // negative ones.
                if (!(weight[k] > 0.0f) || index[k] < 0 || static_cast<size_t>(index[k]) >= skin.size())
                    continue;
                const Matrix4x4& m = skin[static_cast<size_t>(index[k])];
                p = p + m.MultiplyPoint3x4(vertices[i]) * weight[k];
                if (i < normals.size()) n = n + m.MultiplyVector(normals[i]) * weight[k];
                sum += weight[k];
            }
            if (!(sum > 0.0f)) continue;  // no bone moves it
            // Dividing by the sum allows weights that do not add up to 1. With weights 0.5 and
            // 0.25 on x values 1 and 4, the total 1.5 over 0.75 gives 2.
            positions[i] = p / sum;
            // Normals need no division because they are normalised; when the blended directions
            // cancel out, the original normal is kept.
            if (i < turned.size()) turned[i] = n.sqrMagnitude() > 0.0f ? n.normalized() : normals[i];
        }
    }
    // Positions a degenerate bone matrix made unreadable are refused by the
    // mesh; fall back to the bind pose for them.
    for (size_t i = 0; i < positions.size(); ++i)
        if (!std::isfinite(positions[i].x) || !std::isfinite(positions[i].y) ||
            !std::isfinite(positions[i].z))
            positions[i] = vertices[i];

    out->Clear(false);
    out->subMeshCount(src->subMeshCount());
    // Past the 16-bit limit the indices need the wider format, which is chosen before any are
    // written below.
    if (src->vertexCount() > Mesh::kMaxVertices16) out->indexFormat(IndexFormat::UInt32);
    out->SetVertices(positions);
    if (!turned.empty()) out->SetNormals(turned);
    if (!src->colors32().empty()) out->SetColors(src->colors32());
    for (int32_t c = 0; c < Mesh::kUvChannels; ++c)
        if (!src->uv(c).empty()) out->SetUVs(c, src->uv(c));
    for (int32_t s = 0; s < src->subMeshCount(); ++s) {
        const std::vector<int32_t> indices = src->GetIndices(s, false);
        out->SetIndices(indices, src->GetTopology(s), s, false, src->GetBaseVertex(s));
    }
    // The source's bounds describe the bind pose, so the box is worked out again from the baked
    // positions.
    out->RecalculateBounds();
    return true;
}

}  // namespace engine
