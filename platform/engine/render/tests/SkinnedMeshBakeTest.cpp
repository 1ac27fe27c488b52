// Baking a skinned mesh's pose: vertices follow their weighted bones into
// the renderer's space, bind poses are honoured, a destroyed bone holds its
// vertices in the bind pose, and bad requests change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Mesh.h"
#include "engine/render/SkinnedMeshRenderer.h"

namespace {

using namespace engine;

class SkinnedMeshBake : public enginetest::EngineTest {
protected:
    SkinnedMeshBake() {
        auto* go = SceneObject::Create("figure");
        go->transform()->position(Vector3(2, 0, 0));
        r = go->AddComponent<SkinnedMeshRenderer>();
        for (int i = 0; i < 2; ++i) {
            auto* b = SceneObject::Create("bone" + std::to_string(i));
            b->transform()->SetParent(go->transform(), false);
            bones.push_back(b->transform());
        }
        EXPECT_TRUE(r->bones(bones));
        // Three corners on bone 0, the last shared half and half.
        mesh = Mesh::Create("skinned");
        std::vector<Vector3> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        std::vector<Vector2> uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        std::vector<int32_t> tri = {0, 2, 3, 0, 3, 1};
        mesh->SetVertices(v);
        mesh->SetUVs(0, uv);
        mesh->SetIndices(tri, MeshTopology::Triangles);
        std::vector<BoneWeight> w(4);
        for (auto& x : w) x.weight0 = 1;
        w[3].boneIndex1 = 1;
        w[3].weight0 = w[3].weight1 = 0.5f;
        mesh->SetBoneWeights(w);
        EXPECT_TRUE(r->sharedMesh(mesh));
        baked = Mesh::Create("baked");
    }
    SkinnedMeshRenderer* r = nullptr;
    std::vector<Transform*> bones;
    Mesh* mesh = nullptr;
    Mesh* baked = nullptr;
};

TEST_F(SkinnedMeshBake, VerticesFollowTheirWeightedBones) {
    struct Row {
        Vector3 bone0, bone1;
        Vector3 corner0, corner3;
    };
    const Row rows[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 0}},  // the rest pose: the mesh itself
        {{0, 1, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1.5f, 0}},
        {{0, 0, 0}, {2, 0, 0}, {0, 0, 0}, {2, 1, 0}},
    };
    for (const Row& row : rows) {
        bones[0]->localPosition(row.bone0);
        bones[1]->localPosition(row.bone1);
        ASSERT_TRUE(r->BakeMesh(baked));  // each bake replaces the one before
        ASSERT_EQ(baked->vertexCount(), 4);
        EXPECT_EQ(baked->vertices()[0], row.corner0);
        EXPECT_EQ(baked->vertices()[3], row.corner3);
    }
    EXPECT_EQ(baked->GetIndices(0), mesh->GetIndices(0));
    EXPECT_EQ(baked->uv(0), mesh->uv(0));
    EXPECT_TRUE(baked->boneWeights().empty());
    EXPECT_FLOAT_EQ(baked->bounds().max().x, 2.0f);
    // The drawn mesh is untouched.
    EXPECT_EQ(mesh->vertices()[3], Vector3(1, 1, 0));
}

TEST_F(SkinnedMeshBake, BindPosesAndDestroyedBones) {
    // Bones placed away from the figure with bind poses taking them back:
    // the rest pose bakes to the mesh as it is.
    bones[0]->position(Vector3(5, 0, 0));
    bones[1]->position(Vector3(-3, 2, 0));
    mesh->bindposes({bones[0]->worldToLocalMatrix() * r->transform()->localToWorldMatrix(),
                     bones[1]->worldToLocalMatrix() * r->transform()->localToWorldMatrix()});
    ASSERT_TRUE(r->BakeMesh(baked));
    EXPECT_NEAR(baked->vertices()[3].x, 1.0f, 1e-5f);
    EXPECT_NEAR(baked->vertices()[3].y, 1.0f, 1e-5f);
    bones[1]->position(Vector3(-3, 4, 0));  // up by 2: the shared corner by 1
    ASSERT_TRUE(r->BakeMesh(baked));
    EXPECT_NEAR(baked->vertices()[3].y, 2.0f, 1e-5f);
    Object::DestroyImmediate(bones[1]->sceneObject());
    ASSERT_TRUE(r->BakeMesh(baked));
    EXPECT_NEAR(baked->vertices()[3].y, 1.0f, 1e-5f);
}

TEST_F(SkinnedMeshBake, BadRequestsAreReportedAndChangeNothing) {
    ASSERT_TRUE(r->BakeMesh(baked));
    auto* bare = SceneObject::Create("bare")->AddComponent<SkinnedMeshRenderer>();
    struct Case {
        const SkinnedMeshRenderer* renderer;
        Mesh* into;
        const char* error;
    };
    const Case cases[] = {
        {r, nullptr, "was given no mesh"},
        {bare, baked, "the renderer has no mesh"},
        {r, mesh, "into its own mesh"},
    };
    for (const Case& c : cases) {
        reports.clear();
        EXPECT_FALSE(c.renderer->BakeMesh(c.into));
        EXPECT_EQ(Errors(c.error), 1u) << c.error;
    }
    EXPECT_EQ(baked->vertexCount(), 4);
    EXPECT_EQ(mesh->vertices()[3], Vector3(1, 1, 0));
}

}  // namespace
