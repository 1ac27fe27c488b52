// Skinned mesh renderers: drawn in their bind pose, bone weights that reach
// past the bones refused, and material copies per figure.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/render/SortingLayer.h"
#include "engine/render/Texture.h"

namespace {

using namespace engine;

// Fixture that resets the static render state around each test and offers helpers for small
// scenes: a camera with its own target, a weighted quad, bones, and pixels read back as colours.
class SkinnedMeshes : public enginetest::EngineTest {
protected:
    SkinnedMeshes() {
        // This state is static, so a value left by an earlier test would otherwise reach this one.
        Raster::Reset();
        SortingLayer::Reset();
        Shader::ResetGlobals();
    }
    ~SkinnedMeshes() override {
        // The active target and the player go first, so anything the player's teardown writes to
        // the static state is cleared by the resets below.
        RenderTexture::active(nullptr);
        player.reset();
        RenderPass::Reset();
        Raster::Reset();
        Shader::ResetGlobals();
    }
    // 8 x 8 world units into 32 x 32 pixels, looking down +z from z = -10.
    Camera* MakeCamera() {
        auto* go = SceneObject::Create("Camera");
        go->transform()->position(Vector3(0, 0, -10));
        auto* cam = go->AddComponent<Camera>();
        cam->orthographic(true);
        // The size is half the view height: 4 gives 8 units over 32 pixels, or 4 pixels a unit.
        // With the camera at x = y = 0, world x lands on pixel 16 + 4x.
        cam->orthographicSize(4);
        cam->clearFlags(CameraClearFlags::SolidColor);
        cam->backgroundColor(Color(0, 0, 0, 1));
        cam->targetTexture(RenderTexture::Create(32, 32, 24));
        return cam;
    }
    // A 2 x 2 quad whose four corners hang on bones 0..3 (one each).
    static Mesh* Quad(int32_t lastBone = 3) {
        auto* m = Mesh::Create("skinned quad");
        std::vector<Vector3> v = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
        std::vector<Vector2> uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        std::vector<int32_t> tri = {0, 2, 3, 0, 3, 1};
        m->SetVertices(v);
        m->SetUVs(0, uv);
        m->SetIndices(tri, MeshTopology::Triangles);
        std::vector<BoneWeight> w(4);
        for (int32_t i = 0; i < 4; ++i) {
            // lastBone caps the index: 3 gives the corners bones 0, 1, 2 and 3, while 0 puts them
            // all on bone 0.
            w[size_t(i)].boneIndex0 = std::min(i, lastBone);
            w[size_t(i)].weight0 = 1;
        }
        m->SetBoneWeights(w);
        return m;
    }
    // The transforms come back in creation order, so a place in the result is the index that a
    // BoneWeight names.
    static std::vector<Transform*> Bones(size_t n, Transform* parent) {
        std::vector<Transform*> out;
        for (size_t i = 0; i < n; ++i) {
            auto* b = SceneObject::Create("bone" + std::to_string(i));
            b->transform()->SetParent(parent);
            out.push_back(b->transform());
        }
        return out;
    }
    static Color32 At(Camera* cam, int x, int y) {
        RenderTexture* rt = cam->targetTexture();
        // Four bytes a pixel, row after row: pixel (24, 16) in a target 32 wide starts at byte (16
        // * 32 + 24) * 4 = 2144. The caller must keep x and y inside the target.
        const uint8_t* p = &rt->surface().color[(size_t(y) * size_t(rt->width()) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    static Texture2D* Solid(Color32 c) {
        auto* t = Texture2D::Create(2, 2);
        // One colour throughout, so a sample gives c wherever the texture coordinates fall.
        std::vector<Color32> px(4, c);
        t->SetPixels32(px);
        t->Apply();
        return t;
    }
};

// The object's own position places the quad. Had the bones been followed, their move by (-3, 3)
// would have taken the quad off pixel (24, 16) and the first colour check would fail.
TEST_F(SkinnedMeshes, DrawnInTheBindPoseWhateverTheBonesDo) {
    Camera* cam = MakeCamera();
    auto* go = SceneObject::Create("figure");
    go->transform()->position(Vector3(2, 0, 0));
    auto* r = go->AddComponent<SkinnedMeshRenderer>();
    std::vector<Transform*> bones = Bones(4, go->transform());
    ASSERT_TRUE(r->bones(bones));
    ASSERT_TRUE(r->sharedMesh(Quad()));
    auto* mat = Material::Create(Shader::Find("Unlit/Texture"), "skin");
    mat->mainTexture(Solid(Color32(255, 0, 0, 255)));
    r->sharedMaterial(mat);
    for (Transform* b : bones) b->localPosition(Vector3(-3, 3, 0));  // bones moved: no effect
    cam->Render();
    // The quad spans x 1..3, y -1..1: pixels 20..27 and 12..19.
    EXPECT_EQ(At(cam, 24, 16), Color32(255, 0, 0, 255));
    // Both pixels lie just outside the quad, one to its left and one past its rows, so they must
    // still show the clear colour.
    EXPECT_EQ(At(cam, 16, 16), Color32(0, 0, 0, 255));
    EXPECT_EQ(At(cam, 24, 24), Color32(0, 0, 0, 255));
    ASSERT_EQ(RenderPass::drawList().size(), 1u);
    EXPECT_EQ(RenderPass::drawList()[0].owner, "figure");
    // The bounds stay centred on the object as well, not on the moved bones.
    EXPECT_EQ(r->bounds().center, Vector3(2, 0, 0));
}

// The fit between mesh and bones is checked from both sides: setting a mesh tests it against the
// present bones, and setting bones tests them against the present mesh. A refused call returns
// false and keeps what was there.
TEST_F(SkinnedMeshes, WeightsPastTheBonesAreRefusedAndReported) {
    auto* r = SceneObject::Create("figure")->AddComponent<SkinnedMeshRenderer>();
    Mesh* mesh = Quad();  // needs 4 bones
    EXPECT_EQ(mesh->bonesNeeded(), 4);
    // Too few bones for the mesh: the mesh is refused.
    ASSERT_TRUE(r->bones(Bones(3, r->transform())));
    EXPECT_FALSE(r->sharedMesh(mesh));
    EXPECT_EQ(r->sharedMesh(), nullptr);
    EXPECT_EQ(Errors("uses 4 bones, the renderer has 3"), 1u);
    // With enough bones it is taken; then fewer bones are refused.
    ASSERT_TRUE(r->bones(Bones(4, r->transform())));
    ASSERT_TRUE(r->sharedMesh(mesh));
    EXPECT_FALSE(r->bones(Bones(2, r->transform())));
    EXPECT_EQ(r->bones().size(), 4u);
    EXPECT_EQ(Errors("uses 4 bones, the renderer has 2"), 1u);
    // A weight of 0 reaches no bone; negative indices and bad weights are refused.
    std::vector<BoneWeight> w(4);
    w[0].boneIndex1 = 9;  // weight1 is 0
    EXPECT_TRUE(mesh->SetBoneWeights(w));
    // With every weight at 0 no index counts, so the result is 0 and not the 10 that index 9 would
    // otherwise call for.
    EXPECT_EQ(mesh->bonesNeeded(), 0);
    w[1].boneIndex0 = -1;
    EXPECT_FALSE(mesh->SetBoneWeights(w));
    // The index is made valid again so that the NaN weight is the only reason for the next
    // refusal.
    w[1].boneIndex0 = 0;
    w[2].weight2 = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(mesh->SetBoneWeights(w));
    EXPECT_FALSE(mesh->SetBoneWeights(std::vector<BoneWeight>(3)));  // 3 weights, 4 vertices
    // One report for each refused call: the negative index, the NaN weight and the short list.
    EXPECT_EQ(Errors("Mesh 'skinned quad'"), 3u);
}

// The mesh fits when the renderer takes it and is changed afterwards, so the setters' check cannot
// catch the mismatch and drawing has to.
TEST_F(SkinnedMeshes, AMeshEditedPastItsBonesIsNotDrawnAndReportedOnce) {
    Camera* cam = MakeCamera();
    auto* r = SceneObject::Create("figure")->AddComponent<SkinnedMeshRenderer>();
    Mesh* mesh = Quad(0);  // every corner on bone 0
    ASSERT_TRUE(r->bones(Bones(1, r->transform())));
    ASSERT_TRUE(r->sharedMesh(mesh));
    r->sharedMaterial(Material::Create(Shader::Find("Unlit/Texture"), "skin"));
    std::vector<BoneWeight> w(4);
    // Index 5 needs 6 bones and the renderer has 1. The mesh still accepts the weights, since they
    // are valid in themselves.
    for (auto& x : w) x.boneIndex0 = 5, x.weight0 = 1;
    ASSERT_TRUE(mesh->SetBoneWeights(w));
    cam->Render();
    // The second frame shows that the report is not repeated while the fault lasts.
    cam->Render();
    EXPECT_TRUE(RenderPass::drawList().empty());
    EXPECT_EQ(Errors("not drawn"), 1u);
}

// Reading materials() gives a renderer its own copy, while sharedMaterials sets the common one. A
// change made through the copy must reach neither the other figure nor the shared material.
TEST_F(SkinnedMeshes, EachFigureTakesItsOwnMaterialCopy) {
    Material* shared = Material::Create(Shader::Find("Unlit/Transparent"), "skin");
    shared->color(Color(1, 1, 1, 1));
    std::vector<SkinnedMeshRenderer*> figures;
    for (int i = 0; i < 2; ++i) {
        auto* r = SceneObject::Create("figure" + std::to_string(i))->AddComponent<SkinnedMeshRenderer>();
        r->sharedMaterials({shared});
        figures.push_back(r);
    }
    Material* own0 = figures[0]->materials().at(0);
    Material* own1 = figures[1]->materials().at(0);
    ASSERT_NE(own0, shared);
    ASSERT_NE(own0, own1);
    own0->color(Color(1, 1, 1, 0.25f));
    EXPECT_EQ(own1->color().a, 1.0f);
    EXPECT_EQ(shared->color().a, 1.0f);
    EXPECT_EQ(figures[0]->materials().at(0), own0);  // the copy is made once
}

}  // namespace
