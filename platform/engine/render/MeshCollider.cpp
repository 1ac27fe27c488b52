// The mesh collider's definitions: they read the mesh, which stands above
// physics (see physics/MeshCollider.h).
#include "engine/physics/MeshCollider.h"

#include <cmath>
#include <limits>

#include "engine/content/EngineTypes.h"
#include "engine/math/Matrix4x4.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Mesh.h"
#include "runtime/Registry.h"

namespace engine {

Mesh* MeshCollider::sharedMesh() const {
    return mesh_.get();
}
void MeshCollider::sharedMesh(Mesh* mesh) {
    mesh_ = mesh;
}

namespace {

bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(Vector3 a, Vector3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The distance along the unit direction d from o to triangle (a, b, c), or a
// negative value when the ray misses it. Both sides count.
float Cross3(Vector3 o, Vector3 d, Vector3 a, Vector3 b, Vector3 c) {
    const Vector3 e1 = b - a, e2 = c - a;
    // Solves o + d*t = a + u*e1 + v*e2 by cross products. For o (0.25, 0.25, -1), d (0, 0, 1) and
    // the triangle (0,0,0), (1,0,0), (0,1,0), det is -1, u and v are 0.25 and the distance is 1.
    // The sign of det depends on the side the ray comes from, hence the absolute value below.
    const Vector3 p = Cross(d, e2);
    const float det = Dot(e1, p);
    if (std::fabs(det) < 1e-12f) return -1;  // parallel to the plane, or a degenerate triangle
    const float inv = 1.0f / det;
    const Vector3 s = o - a;
    const float u = Dot(s, p) * inv;
    if (u < 0 || u > 1) return -1;
    const Vector3 q = Cross(s, e1);
    const float v = Dot(d, q) * inv;
    if (v < 0 || u + v > 1) return -1;
    return Dot(e2, q) * inv;
}

}  // namespace

bool MeshCollider::Raycast(const Ray& ray, MeshRaycastHit& hit, float maxDistance) const {
    const Mesh* mesh = mesh_.get();
    if (!mesh || !enabled() || !sceneObject() || !sceneObject()->activeInHierarchy()) return false;
    // NaN is tested by itself because it would pass the comparison with 0. Infinity is allowed and
    // means no limit.
    if (std::isnan(maxDistance) || maxDistance < 0) return false;
    const Vector3 o = ray.origin;
    Vector3 d = ray.direction;
    if (!Finite(o) || !Finite(d)) return false;
    const float m = std::sqrt(Dot(d, d));
    // Written as a negated comparison so that a NaN length is refused along with a zero one. The
    // direction is then made unit length, so t is a distance that can be compared with
    // maxDistance.
    if (!(m > 1e-12f)) return false;
    d = d * (1.0f / m);

    const Matrix4x4& L = transform()->localToWorldMatrix();
    const auto& verts = mesh->vertices();
    float best = std::numeric_limits<float>::infinity();
    int32_t bestTri = -1;
    Vector3 bestNormal;
    int32_t tri = 0;
    auto test = [&](uint32_t i0, uint32_t i1, uint32_t i2) {
        // Corners are moved to world space instead of moving the ray to local space, so distances
        // stay in world units under any scale. Each ray transforms and tests every triangle, so
        // the cost grows with the mesh.
        const Vector3 a = L.MultiplyPoint3x4(verts[i0]);
        const Vector3 b = L.MultiplyPoint3x4(verts[i1]);
        const Vector3 c = L.MultiplyPoint3x4(verts[i2]);
        const float t = Cross3(o, d, a, b, c);
        // The strict comparison with best keeps the earlier of two triangles at the same distance.
        if (t >= 0 && t <= maxDistance && t < best) {
            best = t;
            bestTri = tri;
            bestNormal = Cross(b - a, c - a);
        }
        // Counts misses too, so the number is the triangle's place across all sub-meshes. A quad
        // takes two numbers and lines or points none: after a sub-mesh of 2 quads, the next
        // triangle is number 4.
        ++tri;
    };
    for (const Mesh::SubMesh& sm : mesh->subMeshes()) {
        const auto& idx = sm.indices;
        auto at = [&](size_t k) { return uint32_t(int64_t(idx[k]) + sm.baseVertex); };
        if (sm.topology == MeshTopology::Triangles) {
            for (size_t k = 0; k + 2 < idx.size(); k += 3) test(at(k), at(k + 1), at(k + 2));
        } else if (sm.topology == MeshTopology::Quads) {
            for (size_t k = 0; k + 3 < idx.size(); k += 4) {
                // A quad is split along the diagonal from its first to its third corner, with both
                // halves keeping its winding.
                test(at(k), at(k + 1), at(k + 2));
                test(at(k), at(k + 2), at(k + 3));
            }
        }
    }
    if (bestTri < 0) return false;
    float n = std::sqrt(Dot(bestNormal, bestNormal));
    if (n > 0) bestNormal = bestNormal * (1.0f / n);
    // Both sides of a triangle can be hit, so the normal is turned to face against the ray
    // whatever the winding.
    if (Dot(bestNormal, d) > 0) bestNormal = bestNormal * -1.0f;
    // hit is written only from here on, so a miss leaves the caller's value as it was.
    hit = MeshRaycastHit{};
    hit.collider = const_cast<MeshCollider*>(this);
    hit.distance = best;
    hit.point = o + d * best;
    hit.normal = bestNormal;
    hit.triangleIndex = bestTri;
    return true;
}

// The strings are the registered names, separate from the C++ members, so renaming mesh_ or
// convex_ need not change them.
struct MeshColliderRegistration {
    static void Add(rt::ModuleBuilder& m) {
        ComponentClass<MeshCollider>(m, "OrrinEngine.MeshCollider")
            .Base<Behaviour>()
            .Field("m_Mesh", &MeshCollider::mesh_)
            .NonPublic()
            .Attr<SerializeField>()
            .Field("m_Convex", &MeshCollider::convex_)
            .NonPublic()
            .Attr<SerializeField>();
    }
};

DURU_REGISTER_TYPES(RegisterMeshCollider) {
    MeshColliderRegistration::Add(m);
}

}  // namespace engine
