/*
 * Keeps a mesh, its bones and their stored form together for a renderer that draws the mesh in its
 * bind pose. Both setters go through one check that the bones cover the mesh's weights, and
 * drawing repeats the comparison because restored fields and later mesh edits bypass the setters.
 * Around storing, the bone list is copied into a runtime array and back by the two hooks.
 */
#include "engine/render/SkinnedMeshRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/content/EngineTypes.h"
#include "engine/log/Report.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/RenderPass.h"
#include "runtime/Registry.h"

namespace engine {

// No mesh fits any number of bones. A mesh that needs 4 bones fits 4 or more; with 3 it is
// reported and refused.
bool SkinnedMeshRenderer::Fits(const Mesh* mesh, size_t boneCount) const {
    if (!mesh) return true;
    const int32_t need = mesh->bonesNeeded();
    if (size_t(need) <= boneCount) return true;
    ReportError("SkinnedMeshRenderer '{0}': mesh '{1}' uses {2} bones, the renderer has {3}", name(),
                mesh->name(), need, boneCount);
    return false;
}

bool SkinnedMeshRenderer::sharedMesh(Mesh* mesh) {
    if (!Fits(mesh, bones_.size())) return false;
    mesh_ = mesh;
    reported_ = false;
    return true;
}

// Destroyed bones stay in the list as null, because vertex weights refer to bones by index and
// removing one would shift the rest.
std::vector<Transform*> SkinnedMeshRenderer::bones() const {
    std::vector<Transform*> out;
    out.reserve(bones_.size());
    for (const auto& b : bones_) out.push_back(b.get());
    return out;
}

// Checked against the current mesh, so to shorten the list below what that mesh needs, change or
// clear the mesh first.
bool SkinnedMeshRenderer::bones(const std::vector<Transform*>& list) {
    if (!Fits(mesh_.get(), list.size())) return false;
    bones_.assign(list.begin(), list.end());
    reported_ = false;
    return true;
}

Bounds SkinnedMeshRenderer::bounds() const {
    const Matrix4x4& m = transform()->localToWorldMatrix();
    const Mesh* mesh = mesh_.get();
    if (!mesh) return Bounds(m.GetPosition(), Vector3());
    // The box of the mesh's corners under the transform.
    const Bounds& local = mesh->bounds();
    const Vector3 c = local.center, e = local.extents;
    Bounds out;
    out.center = m.MultiplyPoint3x4(c);
    // Taking absolute values gives the extents of the axis-aligned box around the transformed one.
    // For a quarter turn about z, extents (2, 1, 0) become (1, 2, 0).
    out.extents = Vector3(std::abs(m.m00) * e.x + std::abs(m.m01) * e.y + std::abs(m.m02) * e.z,
                          std::abs(m.m10) * e.x + std::abs(m.m11) * e.y + std::abs(m.m12) * e.z,
                          std::abs(m.m20) * e.x + std::abs(m.m21) * e.y + std::abs(m.m22) * e.z);
    return out;
}

void SkinnedMeshRenderer::CollectDraws(const Camera&, DrawCollector& out) {
    const Mesh* mesh = mesh_.get();
    if (!mesh || materials_.empty()) return;
    if (size_t(mesh->bonesNeeded()) > bones_.size()) {
        // Draws are collected again and again, so the flag limits the report to one; the setters
        // and OnAfterRestore clear it.
        if (!reported_) {
            reported_ = true;
            ReportError(
                "SkinnedMeshRenderer '{0}': mesh '{1}' uses {2} bones, the renderer has {3}; not drawn",
                name(), mesh->name(), mesh->bonesNeeded(), bones_.size());
        }
        return;
    }
    AddMeshDraws(*mesh, out);
}

void SkinnedMeshRenderer::OnBeforeStore() {
    Renderer::OnBeforeStore();
    // The registered field m_Bones is this array, not bones_, so it has to be filled before the
    // fields are read.
    storedBones_ = rt::ArrayOf<Handle<Transform>>::New(bones_.size());
    for (size_t i = 0; i < bones_.size(); ++i) storedBones_.Set(i, bones_[i]);
}

void SkinnedMeshRenderer::OnAfterRestore() {
    Renderer::OnAfterRestore();
    bones_.clear();
    // Copied without the Fits check, which leaves a bad pair for CollectDraws to catch.
    for (size_t i = 0; i < storedBones_.Count(); ++i) bones_.push_back(storedBones_[i]);
    storedBones_ = {};
    reported_ = false;
}

// A friend of the renderer, which is what lets it take the addresses of the private fields.
struct SkinnedMeshRendererRegistration {
    static void Add(rt::ModuleBuilder& m) {
        ComponentClass<SkinnedMeshRenderer>(m, "OrrinEngine.SkinnedMeshRenderer")
            .Base<Renderer>()
            .Field("m_Mesh", &SkinnedMeshRenderer::mesh_)
            .NonPublic()
            .Attr<SerializeField>()
            .Field("m_Bones", &SkinnedMeshRenderer::storedBones_)
            .NonPublic()
            .Attr<SerializeField>()
            .Field("m_RootBone", &SkinnedMeshRenderer::rootBone_)
            .NonPublic()
            .Attr<SerializeField>();
    }
};

}  // namespace engine

DURU_REGISTER_TYPES(RegisterSkinnedMeshRenderer) {
    engine::SkinnedMeshRendererRegistration::Add(m);
}
