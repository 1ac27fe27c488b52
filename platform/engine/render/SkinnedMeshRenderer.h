#pragma once
// A renderer of a skinned mesh: a shared mesh whose vertices carry bone
// weights, the bones as transforms, and materials (one per sub-mesh, with
// per-renderer copies through materials(), so one figure's colour can change
// alone). It is drawn in its bind pose: the mesh's own vertices under the
// renderer's transform; the bones do not move it.
//
// A mesh whose weights reach past the bones is refused: sharedMesh() and
// bones() report it and change nothing, so give the bones first. A pair
// that got that way otherwise (stored fields, a mesh edited later) is not
// drawn and is reported once until it is mended.
#include <cstdint>
#include <vector>

#include "engine/objects/Transform.h"
#include "engine/render/Renderer.h"

namespace engine {

class SkinnedMeshRenderer : public Renderer {
public:
    Mesh* sharedMesh() const { return mesh_.get(); }
    // False (reported) when the mesh needs more bones than the renderer has.
    bool sharedMesh(Mesh* mesh);
    std::vector<Transform*> bones() const;
    // False (reported) when fewer bones than the mesh needs are given.
    bool bones(const std::vector<Transform*>& list);
    Transform* rootBone() const { return rootBone_.get(); }
    void rootBone(Transform* t) { rootBone_ = t; }

    // Writes the current pose into `mesh` (SkinnedMeshBake.cpp): each vertex
    // moved by its weighted bones (bone x bind pose, 4 weights at most),
    // in the renderer's local space; attributes and sub-meshes copied; no
    // bone weights. False (reported, `mesh` unchanged) without a mesh to
    // bake into or from, or with weights past the bones.
    bool BakeMesh(Mesh* mesh) const;

    Bounds bounds() const override;
    void CollectDraws(const Camera& camera, DrawCollector& out) override;

    void OnBeforeStore() override;
    void OnAfterRestore() override;

private:
    friend struct SkinnedMeshRendererRegistration;
    // Whether the mesh's weights stay inside the bones.
    bool Fits(const Mesh* mesh, size_t boneCount) const;
    Handle<Mesh> mesh_;
    std::vector<Handle<Transform>> bones_;
    rt::ArrayOf<Handle<Transform>> storedBones_;  // bones_ while stored
    Handle<Transform> rootBone_;
    bool reported_ = false;  // the unfit pair was reported
};

}  // namespace engine
