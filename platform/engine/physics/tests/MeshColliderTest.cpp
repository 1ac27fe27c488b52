// The mesh collider's ray test against its one mesh: hits from either side
// at the nearest triangle, placed by the transform, quads, and the cases
// that hit nothing.
#include <cmath>
#include <limits>
#include <vector>

#include "EngineFixture.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/physics/MeshCollider.h"
#include "engine/render/Mesh.h"

namespace {

using namespace engine;

class MeshColliders : public enginetest::EngineTest {
protected:
    // A unit square (0, 0)..(1, 1) in the plane z = 0 as two triangles.
    static Mesh* Square(MeshTopology topology = MeshTopology::Triangles) {
        Mesh* m = Mesh::Create("square");
        const std::vector<Vector3> v{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        m->SetVertices(v);
        // The quad's indices walk round the outline, while the triangle list cuts the same square
        // along the diagonal from (0, 0) to (1, 1).
        if (topology == MeshTopology::Quads)
            m->SetIndices(std::vector<int32_t>{0, 2, 3, 1}, MeshTopology::Quads, 0);
        else
            m->SetIndices(std::vector<int32_t>{0, 2, 3, 0, 3, 1}, MeshTopology::Triangles, 0);
        return m;
    }
    // Each call makes a new object, so a test can move, scale or switch it without touching
    // another collider.
    static MeshCollider* Collider(Mesh* mesh, Vector3 pos = {}) {
        SceneObject* go = SceneObject::Create("collider");
        go->transform()->position(pos);
        auto* c = go->AddComponent<MeshCollider>();
        c->sharedMesh(mesh);
        return c;
    }
};

TEST_F(MeshColliders, ARayHitsTheNearestTriangleAndMissesBesideIt) {
    // Placed here, the square covers x 2..3 and y 3..4 in the plane z = 5, which is where the
    // distances below come from.
    MeshCollider* c = Collider(Square(), {2, 3, 5});
    EXPECT_FALSE(c->convex());
    struct Case {
        const char* what;
        Vector3 origin, direction;
        float maxDistance;
        bool hit;
        float distance;
    };
    // The slanted ray starts at (2.5, 2.5, 4) and gains 1 in both y and z before it meets the
    // plane at y 3.5. Its distance is therefore the square root of 2, not the 1 that counting in
    // lengths of the given direction would yield.
    const Case cases[] = {
        {"front", {2.25f, 3.75f, 0}, {0, 0, 1}, 100, true, 5},
        {"back side", {2.5f, 3.5f, 9}, {0, 0, -1}, 100, true, 4},
        {"on the edge", {2, 3.5f, 0}, {0, 0, 1}, 100, true, 5},
        {"beside it", {3.5f, 3.5f, 0}, {0, 0, 1}, 100, false, 0},
        {"away from it", {2.5f, 3.5f, 0}, {0, 0, -1}, 100, false, 0},
        {"too short", {2.5f, 3.5f, 0}, {0, 0, 1}, 4.9f, false, 0},
        {"slanted", {2.5f, 2.5f, 4}, {0, 1, 1}, 100, true, std::sqrt(2.0f)},
        {"parallel", {2.5f, 3.5f, 5}, {1, 0, 0}, 100, false, 0},
        {"no direction", {2.5f, 3.5f, 0}, {0, 0, 0}, 100, false, 0},
        {"not a number", {std::nanf(""), 3.5f, 0}, {0, 0, 1}, 100, false, 0},
        {"negative length", {2.5f, 3.5f, 0}, {0, 0, 1}, -1, false, 0},
    };
    for (const Case& k : cases) {
        Ray ray;
        ray.origin = k.origin;
        ray.direction = k.direction;  // unnormalised on purpose: the test normalises
        MeshRaycastHit hit;
        ASSERT_EQ(c->Raycast(ray, hit, k.maxDistance), k.hit) << k.what;
        // After a miss only the returned false matters; the contents of `hit` are not checked.
        if (!k.hit) continue;
        EXPECT_NEAR(hit.distance, k.distance, 1e-5f) << k.what;
        EXPECT_NEAR(hit.point.z, 5, 1e-5f) << k.what;
        EXPECT_EQ(hit.collider.get(), c) << k.what;
        EXPECT_GE(hit.triangleIndex, 0) << k.what;
        // The normal faces back along the ray.
        const float facing =
            hit.normal.x * k.direction.x + hit.normal.y * k.direction.y + hit.normal.z * k.direction.z;
        EXPECT_LT(facing, 0) << k.what;
    }
}

TEST_F(MeshColliders, TheTransformQuadsAndTheSwitchesCount) {
    MeshCollider* c = Collider(Square(MeshTopology::Quads));
    // The square now spans 0..4 in x and y, so the ray at (3, 3) meets local (0.75, 0.75).
    c->transform()->localScale({4, 4, 1});
    MeshRaycastHit hit;
    const Ray ray({3, 3, -1}, {0, 0, 1});
    ASSERT_TRUE(c->Raycast(ray, hit, 10));  // inside the scaled square only
    EXPECT_NEAR(hit.point.x, 3, 1e-5f);
    EXPECT_EQ(hit.triangleIndex, 0);
    c->enabled(false);
    EXPECT_FALSE(c->Raycast(ray, hit, 10));
    // Each switch is turned back on before the next one is tried, so every miss below has a single
    // cause.
    c->enabled(true);
    c->sceneObject()->SetActive(false);
    EXPECT_FALSE(c->Raycast(ray, hit, 10));
    c->sceneObject()->SetActive(true);
    // Without a mesh, and once the mesh is destroyed, nothing is hit.
    Mesh* m = c->sharedMesh();
    Object::DestroyImmediate(m);
    // The collider holds its mesh by handle, so after the destruction it answers null instead of a
    // stale pointer.
    EXPECT_EQ(c->sharedMesh(), nullptr);
    EXPECT_FALSE(c->Raycast(ray, hit, 10));
    c->convex(true);
    EXPECT_TRUE(c->convex());
    // None of the misses above may log an error: a disabled collider or a lost mesh is an ordinary
    // state.
    EXPECT_EQ(Errors(), 0u);
}

}  // namespace
