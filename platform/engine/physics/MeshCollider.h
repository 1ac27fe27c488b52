#pragma once
// A collider shaped by a mesh: its shared mesh, a convex flag and the enabled
// switch, with a ray test against this one collider (Raycast below). The
// mesh is placed by its object's transform at the moment of the test.
//
// The test covers the triangles of every triangle and quad sub-mesh, hit from
// either side (the rasteriser draws both windings too). The convex flag is
// kept and reported but builds no hull: the test reads the mesh's own
// triangles either way. The scene-wide queries of Physics.h do not see mesh
// colliders.
//
// Meshes stand above physics in the engine layer, so the definitions that
// read the mesh live with the meshes (render/MeshCollider.cpp); this header
// only names the mesh type.
#include <cstdint>

#include "engine/math/Bounds.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"

namespace engine {

class Mesh;
class MeshCollider;

struct MeshRaycastHit {
    Handle<MeshCollider> collider;
    Vector3 point;
    Vector3 normal;  // the crossed triangle's, turned against the ray
    float distance = 0;
    int32_t triangleIndex = -1;  // among the triangles the test walks, in sub-mesh order
};

class MeshCollider : public Behaviour {
public:
    MeshCollider() = default;
    Mesh* sharedMesh() const;
    void sharedMesh(Mesh* mesh);
    bool convex() const noexcept { return convex_; }
    void convex(bool v) noexcept { convex_ = v; }

    // The nearest crossing of `ray` (world space) with the mesh, no farther
    // than maxDistance. False while the collider is disabled or its object
    // inactive, without a mesh, for a direction that is zero or no number,
    // or a distance that is negative or no number.
    bool Raycast(const Ray& ray, MeshRaycastHit& hit, float maxDistance) const;

private:
    friend struct MeshColliderRegistration;
    Handle<Mesh> mesh_;
    bool convex_ = false;
};

}  // namespace engine
