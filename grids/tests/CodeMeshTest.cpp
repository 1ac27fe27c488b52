// Code-built meshes: the shared scratch lists between rebuilds and after a
// failure, the late step in group 2 (and again after a failed step), and the
// picture tiles with their shared rectangle meshes and texture loads.
#include <gtest/gtest.h>

#include <stdexcept>

#include "OverlayFixture.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Texture.h"
#include "grids/CustomMeshRenderBase.h"
#include "grids/QuadRenderer.h"
#include "grids/diamond/DiamondMeshSR.h"

namespace {

using BF::CustomMeshRenderBase;
using engine::Vector3;

// Appends one triangle of its own, then fails when told to.
class Probe : public CustomMeshRenderBase {
public:
    Vector3 at;
    bool fail = false;
    // Starts at 99 so that a callback which never ran can't pass for one that found the lists
    // empty.
    size_t seenBefore = 99;

protected:
    void OnSetMesh(engine::MeshTopology& topology, std::vector<Vector3>& p, std::vector<engine::Vector2>& uv,
                   std::vector<int32_t>& idx, std::vector<engine::Color32>& col) override {
        // The four sizes are added before anything is appended, so 0 means that no earlier rebuild
        // left entries behind. After this method the lists hold 2 points, 2 colours and 2 indices,
        // which a missed clean-up would show as 6.
        seenBefore = p.size() + uv.size() + idx.size() + col.size();
        topology = engine::MeshTopology::Lines;
        p.push_back(at);
        p.push_back(at + Vector3(1, 0, 0));
        col.push_back(engine::Color32(1, 2, 3, 4));
        col.push_back(engine::Color32(1, 2, 3, 4));
        idx.push_back(0);
        idx.push_back(1);
        // Thrown only after the appends, so the lists are full at the moment of failure and the
        // caller has something to clear.
        if (fail) throw std::runtime_error("probe failed");
    }
};

// Builds an empty mesh, since only its late step matters here. The step counts itself before it
// can throw, so a failed step still shows in the total.
class Stepper : public BF::CustomMeshRenderBaseAndLateUpdate {
public:
    int steps = 0;
    bool fail = false;

protected:
    void OnSetMesh(engine::MeshTopology&, std::vector<Vector3>&, std::vector<engine::Vector2>&,
                   std::vector<int32_t>&, std::vector<engine::Color32>&) override {}
    void CustomLateUpdate() override {
        ++steps;
        if (fail) throw std::runtime_error("late step failed");
    }
};

// The lists are static members of CustomMeshRenderBase and so common to all code-built meshes. One
// entry left in any of them would end up in the next component's mesh.
bool ListsEmpty() {
    return CustomMeshRenderBase::points.empty() && CustomMeshRenderBase::uvs.empty() &&
           CustomMeshRenderBase::indexs.empty() && CustomMeshRenderBase::color32s.empty();
}

using CodeMeshes = overlaytest::OverlayTest;

TEST_F(CodeMeshes, RebuildsKeepToThemselvesAndAFailureEmptiesTheLists) {
    auto* a = engine::SceneObject::Create("a")->AddComponent<Probe>();
    auto* b = engine::SceneObject::Create("b")->AddComponent<Probe>();
    a->at = Vector3(5, 0, 0);
    b->at = Vector3(0, 7, 0);
    // Set before the first rebuild; the material made by then must already carry this colour when
    // it is read back below.
    a->mainColor = engine::Color(0.25f, 0.5f, 1, 1);
    a->UpdateMeshData();
    b->UpdateMeshData();
    // b rebuilds straight after a, so a zero here shows that a's 6 entries were gone before b's
    // callback ran.
    EXPECT_EQ(b->seenBefore, 0u);
    EXPECT_TRUE(ListsEmpty());
    ASSERT_TRUE(a->mesh && b->mesh);
    // Shared scratch lists must not mean a shared mesh: each component owns its own, and a's
    // vertices survive b's rebuild.
    EXPECT_NE(a->mesh.get(), b->mesh.get());
    EXPECT_EQ(a->mesh->vertices(), (std::vector<Vector3>{{5, 0, 0}, {6, 0, 0}}));
    EXPECT_EQ(b->mesh->vertices(), (std::vector<Vector3>{{0, 7, 0}, {1, 7, 0}}));
    EXPECT_EQ(a->mesh->GetTopology(0), engine::MeshTopology::Lines);
    EXPECT_EQ(a->mesh->GetIndices(0), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(a->mesh->colors32()[1], engine::Color32(1, 2, 3, 4));
    EXPECT_TRUE(a->mesh->isDynamic());
    EXPECT_EQ(a->meshFilter->sharedMesh(), a->mesh.get());
    ASSERT_TRUE(a->material);
    EXPECT_EQ(a->meshRenderer->sharedMaterial(), a->material.get());
    EXPECT_EQ(a->material->shader()->name(), "Unlit/Vertex TransparentEx");
    EXPECT_EQ(a->materialColor(), engine::Color(0.25f, 0.5f, 1, 1));
    a->materialColor(engine::Color(1, 0, 0, 1));
    EXPECT_EQ(a->material->color(), engine::Color(1, 0, 0, 1));

    // A failing callback: the error reaches the caller, the lists are empty
    // and the mesh keeps what it had.
    a->at = Vector3(9, 9, 0);
    // The position has changed too. If the failed rebuild had reached the mesh, vertex 0 would
    // read (9, 9, 0) and not the old (5, 0, 0).
    a->fail = true;
    EXPECT_THROW(a->UpdateMeshData(), std::runtime_error);
    EXPECT_TRUE(ListsEmpty());
    EXPECT_EQ(a->mesh->vertices()[0], Vector3(5, 0, 0));
    // Another component must be able to rebuild right after a's failure, again starting from empty
    // lists and ending with its own 2 vertices.
    b->UpdateMeshData();
    EXPECT_EQ(b->seenBefore, 0u);
    EXPECT_EQ(b->mesh->vertexCount(), 2);
}

// Each position becomes a block of 4 vertices, going round the diamond from the position itself:
// p, p + Y, p + Y + X, p + X. Two positions give 8 vertices, so the second block starts at vertex
// 4. With Quads topology the indices simply count up from 0 to 7.
TEST_F(CodeMeshes, DiamondQuadsPerPosition) {
    auto* sr = engine::SceneObject::Create("sr")->AddComponent<BF::DiamondMeshSR>();
    sr->Diamond = BF::DiamondInfo::Get(0);
    sr->positions = {Vector3(0, 0, 0), Vector3(1, 1, 0)};
    sr->UpdateMeshData();
    const BF::DiamondInfo& d = *sr->Diamond;
    const Vector3 X = d.xDir * d.size, Y = d.yDir * d.size;
    const Vector3 p(1, 1, 0);
    ASSERT_EQ(sr->mesh->vertexCount(), 8);
    EXPECT_EQ(sr->mesh->vertices()[4], p);
    EXPECT_EQ(sr->mesh->vertices()[5], p + Y);
    EXPECT_EQ(sr->mesh->vertices()[6], p + Y + X);
    EXPECT_EQ(sr->mesh->vertices()[7], p + X);
    EXPECT_EQ(sr->mesh->GetTopology(0), engine::MeshTopology::Quads);
    EXPECT_EQ(sr->mesh->GetIndices(0), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(sr->mesh->colors32().empty());
    // Without a geometry the rebuild fails to the caller and keeps the mesh.
    sr->Diamond = nullptr;
    EXPECT_THROW(sr->UpdateMeshData(), std::invalid_argument);
    EXPECT_EQ(sr->mesh->vertexCount(), 8);
    EXPECT_TRUE(ListsEmpty());
}

// Follows one registration through its life: made on enable, dropped on disable, lost after a
// throw, made anew on the next enable and ended by destruction. The expected step totals build on
// each other, so an inserted Late() or LateUpdateNow() shifts the later numbers.
TEST_F(CodeMeshes, TheLateStepRunsInGroupTwoWhileEnabledAndRegistersAgainAfterAFailure) {
    auto* s = engine::SceneObject::Create("s")->AddComponent<Stepper>();
    auto& group2 = BF::TimerMgrObj::Instance()->mTimerFrameLateUpdates[2];
    // Adding the component is enough to register it, before any frame has run.
    EXPECT_EQ(group2.Count(), 1);
    EXPECT_EQ(BF::TimerMgrObj::Instance()->mTimerFrameLateUpdates[0].Count(), 0);
    Late();
    Late();
    EXPECT_EQ(s->steps, 2);
    s->enabled(false);
    // The handle is cleared at once on disabling. The group's count is checked only after the next
    // Late().
    EXPECT_FALSE(s->lateupdate_frame);
    Late();
    EXPECT_EQ(s->steps, 2);
    EXPECT_EQ(group2.Count(), 0);
    s->enabled(true);
    // Runs the step directly, without going through the timer group, so the total goes from 2 to 3
    // with no Late() in between.
    s->LateUpdateNow();
    EXPECT_EQ(s->steps, 3);

    // A failing step is logged and dropped; the handle is forgotten.
    s->fail = true;
    Late();
    EXPECT_EQ(s->steps, 4);
    EXPECT_EQ(log.Count(engine::LogType::Exception, "late step failed"), 1u);
    EXPECT_FALSE(s->lateupdate_frame);
    // Another callback may get the pooled frame back; disabling must not
    // cancel it.
    int other = 0;
    // Returning true keeps this callback registered, so two late updates must bring it to 2. It is
    // added after the failure so that it may take over the frame the failed step gave up.
    BF::TimerMgrObj::Instance()->AddLateUpdate(2, [&]() -> bool {
        ++other;
        return true;
    });
    s->enabled(false);
    Late();
    Late();
    EXPECT_EQ(other, 2);
    // The next enable registers again.
    s->fail = false;
    // Disabling and enabling is what registers the step again after a failure; the total then goes
    // from 4 to 5.
    s->enabled(true);
    Late();
    EXPECT_EQ(s->steps, 5);
    // A destroyed component's predicate ends.
    engine::Object::DestroyImmediate(s->sceneObject());
    Late();
    Late();
    EXPECT_EQ(group2.Count(), 1);  // the other callback only
}

// The key holds the width in hundredths in its upper 32 bits and the height in the lower ones.
// Widths 2.004 and 2.001 both give 200 and share a mesh, 2.01 gets another, and swapped sides
// differ because the order counts.
TEST_F(CodeMeshes, QuadMeshesAreSharedBySizeAtHundredths) {
    using BF::QuadRenderer;
    engine::Mesh* m = QuadRenderer::GetOrCreateMesh(2.004f, 3);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(QuadRenderer::GetOrCreateMesh(2.001f, 3), m);
    EXPECT_NE(QuadRenderer::GetOrCreateMesh(2.01f, 3), m);
    EXPECT_NE(QuadRenderer::GetOrCreateMesh(3, 2.004f), m);
    EXPECT_EQ(QuadRenderer::MeshKey(2.004f, 3), (int64_t(200) << 32) | 300);
    // The mesh keeps the exact size of the request that created it, so the later caller asking for
    // 2.001 also gets a quad 2.004 wide.
    EXPECT_EQ(m->vertices(), (std::vector<Vector3>{{0, 0, 0}, {2.004f, 0, 0}, {0, 3, 0}, {2.004f, 3, 0}}));
    // Vertices run row by row, so the two triangles 0, 2, 3 and 0, 3, 1 share the diagonal from
    // vertex 0 to vertex 3.
    EXPECT_EQ(m->GetIndices(0), (std::vector<int32_t>{0, 2, 3, 0, 3, 1}));
    EXPECT_EQ(m->uv(0), (std::vector<engine::Vector2>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(m->normals()[2], Vector3(0, 0, 1));
    // Sizes the key cannot hold are refused.
    EXPECT_EQ(QuadRenderer::GetOrCreateMesh(std::numeric_limits<float>::quiet_NaN(), 1), nullptr);
    // In hundredths this is far beyond 32 bits. Like the NaN above, it yields a null mesh and one
    // logged error, so callers must expect null.
    EXPECT_EQ(QuadRenderer::GetOrCreateMesh(1e30f, 1), nullptr);
    EXPECT_EQ(log.Errors("cannot be keyed"), 2u);

    auto* go = engine::SceneObject::Create("tile");
    auto* a = go->AddComponent<QuadRenderer>();
    auto* b = engine::SceneObject::Create("tile2")->AddComponent<QuadRenderer>();
    a->Init(3, 4);
    // Init leaves the renderer off; the next test shows it on once a texture is set.
    EXPECT_FALSE(a->meshRenderer()->enabled());
    EXPECT_EQ(a->x, 3);
    a->SetSize(Vector3(10, 20, 5), 2, 1, 2.004f, 3);
    b->SetSize(Vector3(0, 0, 0), 4, 1, 2.001f, 3);
    EXPECT_EQ(go->GetComponent<engine::MeshFilter>()->sharedMesh(), m);
    EXPECT_EQ(b->sceneObject()->GetComponent<engine::MeshFilter>()->sharedMesh(), m);
    // The origin plus the tile's own offset: 10 + 2, 20 + 1, and the origin's z of 5 unchanged.
    EXPECT_EQ(go->transform()->localPosition(), Vector3(12, 21, 5));
    // The test rectangle is compared without the origin. The tile covers x from 2 to 4.004 and y
    // from 1 to 4, so a shared edge alone doesn't count as inside.
    EXPECT_TRUE(a->inContains(BF::xRect(3, 3, 1, 1)));
    EXPECT_FALSE(a->inContains(BF::xRect(4.004f, 1, 1, 1)));  // touches the right edge only
}

TEST_F(CodeMeshes, QuadTexturesShadersAndLoads) {
    using BF::QuadRenderer;
    auto* opaque = engine::Texture2D::Create(2, 2, engine::TextureFormat::ARGB32);
    auto* clear = engine::Texture2D::Create(2, 2, engine::TextureFormat::RGBA32);
    // The answer goes by a fixed sorting of formats, in which ARGB32 counts as opaque and RGBA32
    // as having alpha. It decides which shader mainTexture picks below.
    EXPECT_FALSE(QuadRenderer::IsHasAlpha(opaque));
    EXPECT_TRUE(QuadRenderer::IsHasAlpha(clear));
    for (auto f :
         {engine::TextureFormat::Alpha8, engine::TextureFormat::RGB24, engine::TextureFormat::ETC_RGB4})
        EXPECT_FALSE(QuadRenderer::IsHasAlpha(f));
    for (auto f : {engine::TextureFormat::ASTC_12x12, engine::TextureFormat::ETC2_RGBA1,
                   engine::TextureFormat::PVRTC_RGBA2, engine::TextureFormat::BGRA32})
        EXPECT_TRUE(QuadRenderer::IsHasAlpha(f));

    auto* q = engine::SceneObject::Create("tile")->AddComponent<QuadRenderer>();
    q->Init(0, 0);
    // Setting a texture chooses the material and also switches on the renderer that Init left off.
    q->mainTexture(opaque);
    engine::Material* m1 = q->meshRenderer()->sharedMaterial();
    ASSERT_NE(m1, nullptr);
    EXPECT_EQ(m1->shader()->name(), "Unlit/Texture");
    EXPECT_EQ(m1->renderQueue(), 1900);
    EXPECT_EQ(m1->mainTexture(), opaque);
    EXPECT_TRUE(q->meshRenderer()->enabled());
    q->mainTexture(clear);
    EXPECT_EQ(q->meshRenderer()->sharedMaterial()->shader()->name(), "Unlit/Transparent");
    EXPECT_EQ(q->currentTexture.get(), clear);

    // A short name missing from "Bale": false, logged by the group index, no call.
    int ends = 0;
    EXPECT_FALSE(q->SetTexture("bg/none.png", [&] { ++ends; }));
    EXPECT_EQ(log.Errors("Group:Bale name:bg/none.png not find!"), 1u);
    // A failed lookup must leave no request behind, or the full path below would be refused as a
    // second one.
    EXPECT_EQ(q->asset, nullptr);
    // A full path asks once; a second request answers false.
    EXPECT_TRUE(q->SetTexture("Assets/Bale/bg/a.png", [&] { ++ends; }));
    ASSERT_NE(q->asset, nullptr);
    EXPECT_FALSE(q->SetTexture("Assets/Bale/bg/b.png", [&] { ++ends; }));
    EXPECT_EQ(q->asset->assetPath(), "Assets/Bale/bg/a.png");
    // The load gets at most five steps, and the loop stops as soon as the callback has been heard.
    for (int i = 0; i < 5 && ends == 0; ++i) Step();
    EXPECT_EQ(ends, 1);  // the load ended (without a picture here)
    EXPECT_TRUE(q->isLoaded);
    // Another tile on the same path shares the request and hears at once.
    auto* q2 = engine::SceneObject::Create("tile2")->AddComponent<QuadRenderer>();
    EXPECT_TRUE(q2->SetTexture("Assets/Bale/bg/a.png", [&] { ++ends; }));
    // No Step() lies between the request and this check, so the callback ran inside SetTexture
    // itself.
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(q2->asset, q->asset);
    q->Release();
    q2->Release();
    EXPECT_EQ(q->asset, nullptr);
}

}  // namespace
