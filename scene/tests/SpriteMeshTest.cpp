// Prepared cut-out meshes: the record's checks, the renderer that draws one,
// the picture asset's component with its mesh collider (a ray hit and a miss
// in a cut-out part), and the sprite arrow's lists.
#include <gtest/gtest.h>

#include <vector>

#include "TextureMeshFixture.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/ScriptableObject.h"
#include "engine/content/Template.h"
#include "engine/physics/MeshCollider.h"
#include "engine/render/Sprite.h"
#include "grids/SpriteMesh.h"
#include "grids/SpriteTextureAsset.h"
#include "runtime/Registry.h"
#include "scene/CustomArrowRenderer.h"
#include "scene/SpriteMeshRender.h"
#include "scene/SpriteTexture.h"
#include "scene/TMRenderer.h"
#include "scene/TextureMeshRender.h"
#include "scene/TextureRenderer.h"

namespace {

using engine::TextureFormat;
using engine::Vector2;
using engine::Vector3;

using SpriteMeshes = texmeshtest::TextureMeshTest;

// An L of two triangles over a 2 × 2 unit square: the lower left half
// (below the diagonal from (0, 2) to (2, 0)) is drawn, the upper right cut out.
BF::SpriteMesh Ell() {
    const Vector3 v[] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    const Vector2 uv[] = {{0, 0}, {1, 0}, {0, 1}};
    const uint16_t t[] = {0, 2, 1};
    return BF::SpriteMesh::From(v, uv, t);
}

TEST_F(SpriteMeshes, TheRecordFillsAMeshOrIsRefusedWithItsFault) {
    engine::Mesh* m = engine::Mesh::Create("m");
    ASSERT_TRUE(Ell().UpdateMesh(m));
    EXPECT_EQ(m->vertexCount(), 3);
    EXPECT_EQ(m->GetIndices(0), (std::vector<int32_t>{0, 2, 1}));
    EXPECT_EQ(m->uv(0)[1], Vector2(1, 0));
    EXPECT_EQ(m->bounds().max(), Vector3(2, 2, 0));
    struct Case {
        const char* what;
        std::vector<Vector3> v;
        std::vector<Vector2> uv;
        std::vector<uint16_t> t;
        const char* error;
    };
    const Case cases[] = {
        {"index past the vertices",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         {{0, 0}, {1, 0}, {0, 1}},
         {0, 1, 3},
         "index 3 at 2 reaches past the 3 vertices"},
        {"fewer coordinates",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         {{0, 0}, {1, 0}},
         {0, 1, 2},
         "2 texture coordinates for 3 vertices"},
        {"part of a triangle",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         {{0, 0}, {1, 0}, {0, 1}},
         {0, 1},
         "2 indices are no whole number"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Ell().UpdateMesh(m));
        EXPECT_FALSE(BF::SpriteMesh::From(c.v, c.uv, c.t).UpdateMesh(m)) << c.what;
        EXPECT_EQ(m->vertexCount(), 0) << c.what;
        EXPECT_TRUE(m->GetIndices(0).empty()) << c.what;
        EXPECT_EQ(log.Errors(c.error), 1u) << c.what;
    }
    EXPECT_EQ(log.Errors(), 3u);
}

TEST_F(SpriteMeshes, SpriteMeshRenderShowsExactlyWithATextureAndFeedsItsCollider) {
    auto* go = engine::SceneObject::Create("sprite mesh");
    auto* collider = go->AddComponent<engine::MeshCollider>();
    collider->convex(true);
    auto* r = go->AddComponent<BF::SpriteMeshRender>();
    EXPECT_FALSE(r->mesh);  // it waits for its owner's Refresh
    r->spriteMesh = Ell();
    r->Refresh();
    ASSERT_TRUE(r->mesh);
    EXPECT_TRUE(r->mesh->isDynamic());
    EXPECT_EQ(r->mesh->vertexCount(), 3);
    EXPECT_EQ(r->meshFilter->sharedMesh(), r->mesh.get());
    EXPECT_FALSE(r->meshRenderer->enabled());
    EXPECT_EQ(collider->sharedMesh(), r->mesh.get());
    EXPECT_FALSE(collider->convex());
    auto* tex = engine::Texture2D::Create(4, 4, TextureFormat::RGBA32);
    r->texture = tex;
    engine::Mesh* first = r->mesh.get();
    r->Refresh();
    EXPECT_EQ(r->mesh.get(), first);  // made once
    EXPECT_TRUE(r->meshRenderer->enabled());
    EXPECT_EQ(r->sharedMaterial->mainTexture(), tex);
    EXPECT_EQ(r->sharedMaterial->shader()->name(), "Unlit/TransparentEx");
    // Without a collider it draws all the same, and says nothing.
    auto* bare = engine::SceneObject::Create("bare")->AddComponent<BF::SpriteMeshRender>();
    bare->spriteMesh = Ell();
    bare->texture = tex;
    bare->Refresh();
    EXPECT_TRUE(bare->meshRenderer->enabled());
    EXPECT_EQ(log.Errors(), 0u);
    // Its mesh goes with it, at the end of the frame.
    engine::Handle<engine::Mesh> mesh = bare->mesh;
    engine::Object::DestroyImmediate(bare->sceneObject());
    Step();
    EXPECT_FALSE(mesh);
}

TEST_F(SpriteMeshes, SpriteTextureShowsTheAssetAndItsColliderHitsOnlyTheDrawnPart) {
    auto* asset = engine::ScriptableObject::CreateInstance<BF::SpriteTextureAsset>("ell");
    asset->texture = engine::Texture2D::Create(8, 8, TextureFormat::RGBA32);
    asset->width = asset->height = 200;
    asset->spriteMesh = Ell();
    auto* go = engine::SceneObject::Create("building");
    auto* st = go->AddComponent<BF::SpriteTexture>();
    // Woken without an asset: the renderer is off and has no material.
    ASSERT_TRUE(st->meshRenderer);
    EXPECT_FALSE(st->meshRenderer->enabled());
    EXPECT_EQ(st->meshRenderer->sharedMaterial(), nullptr);
    EXPECT_FALSE(st->openCollider());

    st->Asset(asset);
    EXPECT_EQ(st->meshFilter->sharedMesh(), asset->sharedMesh());
    EXPECT_EQ(asset->sharedMesh()->vertexCount(), 3);
    EXPECT_TRUE(st->meshRenderer->enabled());
    EXPECT_EQ(st->meshRenderer->sharedMaterial(), asset->SharedMaterial());
    // The same asset again changes nothing; another swaps mesh and material.
    st->meshRenderer->sharedMaterial(nullptr);
    st->Asset(asset);
    EXPECT_EQ(st->meshRenderer->sharedMaterial(), nullptr);
    st->Refresh();

    st->openCollider(true);
    ASSERT_TRUE(st->meshCollider);
    EXPECT_TRUE(st->openCollider());
    engine::MeshRaycastHit hit;
    EXPECT_TRUE(st->meshCollider->Raycast(engine::Ray({0.5f, 0.5f, -5}, {0, 0, 1}), hit, 100));
    EXPECT_FLOAT_EQ(hit.distance, 5);
    EXPECT_FALSE(st->meshCollider->Raycast(engine::Ray({1.5f, 1.5f, -5}, {0, 0, 1}), hit, 100));  // cut out
    st->openCollider(false);
    EXPECT_FALSE(st->openCollider());
    EXPECT_FALSE(st->meshCollider->Raycast(engine::Ray({0.5f, 0.5f, -5}, {0, 0, 1}), hit, 100));

    // The stored colour is reported, and reaches nothing drawn.
    st->color(engine::Color(1, 0, 0, 1));
    EXPECT_EQ(st->color(), engine::Color(1, 0, 0, 1));
    // No asset: nothing drawn.
    st->Asset(nullptr);
    EXPECT_FALSE(st->meshRenderer->enabled());

    // A record the mesh refuses leaves the asset's mesh empty, logged.
    auto* bad = engine::ScriptableObject::CreateInstance<BF::SpriteTextureAsset>("bad");
    const Vector3 v[] = {{0, 0, 0}};
    const Vector2 uv[] = {{0, 0}};
    const uint16_t t[] = {0, 0, 5};
    bad->spriteMesh = BF::SpriteMesh::From(v, uv, t);
    EXPECT_EQ(bad->sharedMesh()->vertexCount(), 0);
    EXPECT_EQ(log.Errors("SpriteTextureAsset 'bad': its cut-out mesh was refused"), 1u);
    asset->Release();
}

TEST_F(SpriteMeshes, ArrowListsStartAfreshAtEveryUpdate) {
    auto* arrow = engine::SceneObject::Create("arrow")->AddComponent<BF::CustomArrowRenderer>();
    arrow->Init();
    ASSERT_TRUE(arrow->mesh && arrow->sharedMaterial);
    EXPECT_FALSE(arrow->meshRenderer->enabled());
    EXPECT_EQ(arrow->sharedMaterial->shader()->name(), "Unlit/TransparentEx");
    auto* tex = engine::Texture2D::Create(64, 64, TextureFormat::RGBA32);
    // 20 × 40 pixels at the lower left of the texture, pivot in the middle.
    arrow->first = engine::Sprite::Create(tex, engine::Rect(0, 0, 20, 40), {0.5f, 0.5f});
    arrow->end = engine::Sprite::Create(tex, engine::Rect(32, 32, 32, 32), {0.5f, 0.5f});
    arrow->UpdateMesh(3);
    ASSERT_EQ(arrow->vertexs.size(), 8u);
    EXPECT_EQ(arrow->vertexs[0], Vector3(-0.1f, -0.2f, 0));
    EXPECT_EQ(arrow->vertexs[3], Vector3(0.1f, 0.2f, 0));
    // The tip: raised by 3 - 32 × 0.005.
    EXPECT_FLOAT_EQ(arrow->vertexs[4].y, 3 - 0.16f - 0.16f);
    EXPECT_FLOAT_EQ(arrow->vertexs[7].y, 3 - 0.16f + 0.16f);
    EXPECT_EQ(arrow->uvs[3], Vector2(20.0f / 64, 40.0f / 64));
    EXPECT_EQ(arrow->uvs[4], Vector2(0.5f, 0.5f));
    EXPECT_EQ(arrow->indexs, (std::vector<uint16_t>{0, 2, 3, 0, 3, 1, 4, 6, 7, 4, 7, 5}));
    // Again: the same lists, not twice as long.
    arrow->UpdateMesh(3);
    EXPECT_EQ(arrow->vertexs.size(), 8u);
    EXPECT_EQ(arrow->indexs.size(), 12u);
    // Its late step runs and leaves mesh and lists alone; the renderer stays off.
    Step();
    Step();
    EXPECT_EQ(arrow->vertexs.size(), 8u);
    EXPECT_EQ(arrow->mesh->vertexCount(), 0);
    EXPECT_FALSE(arrow->meshRenderer->enabled());
    EXPECT_TRUE(arrow->lateupdate_frame);
    // A missing sprite adds nothing.
    arrow->end = nullptr;
    arrow->UpdateMesh(3);
    EXPECT_EQ(arrow->vertexs.size(), 4u);
    EXPECT_EQ(log.Errors("a sprite is missing"), 1u);
}

// The stored forms: a picture asset with its cut-out mesh, and a template
// whose texture renderers keep their sizes and queue.
TEST_F(SpriteMeshes, StoredFormsAndNames) {
    const char* asset = R"({"type": "BF.SpriteTextureAsset", "fields": {"width": 200, "height": 200,
        "spriteMesh": {"vertices": [{"x": 0, "y": 0, "z": 0}, {"x": 2, "y": 0, "z": 0}, {"x": 0, "y": 2, "z": 0}],
                       "uv": [{"x": 0, "y": 0}, {"x": 1, "y": 0}, {"x": 0, "y": 1}],
                       "triangles": [0, 2, 1]}}})";
    auto* a =
        dynamic_cast<BF::SpriteTextureAsset*>(engine::ScriptableObject::FromJson(asset, "ell.asset", "ell"));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->sharedMesh()->vertexCount(), 3);
    EXPECT_EQ(a->sharedMesh()->vertices()[1], Vector3(2, 0, 0));
    EXPECT_EQ(a->sharedMesh()->GetIndices(0), (std::vector<int32_t>{0, 2, 1}));

    const char* doc = R"({"objects": [{"id": 1, "name": "Pictures", "components": [
        {"id": 2, "type": "BF.TMR", "fields": {"width": 300, "height": 100, "show": false}},
        {"id": 3, "type": "BF.TextureRenderer", "fields": {"renderQueue": 2100, "scale": 2, "isCenter": true}},
        {"id": 4, "type": "BF.TMRenderer", "fields": {"count": 4, "offsetX": 1.5}}]}]})";
    engine::Template* t = engine::Template::Load(doc, "pictures.prefab");
    ASSERT_NE(t, nullptr);
    engine::SceneObject* root = engine::Instantiate(t);
    auto* tmr = root->GetComponent<BF::TMR>();
    ASSERT_NE(tmr, nullptr);
    EXPECT_EQ(tmr->width, 300);
    EXPECT_FALSE(tmr->show);
    auto* tr = root->GetComponent<BF::TextureRenderer>();
    ASSERT_NE(tr, nullptr);
    EXPECT_EQ(tr->renderQueue, 2100);
    EXPECT_TRUE(tr->isCenter);
    auto* strip = root->GetComponent<BF::TMRenderer>();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->count, 4);
    EXPECT_FLOAT_EQ(strip->offsetX, 1.5f);

    auto& reg = rt::Registry::Instance();
    EXPECT_TRUE(reg.FrameworkErrors().empty());
    for (const char* name :
         {"BF.TextureRenderer", "BF.TextureMeshRender", "BF.TMR", "BF.TCMeshRender", "BF.TexturesMeshRender",
          "BF.TMRenderer", "BF.SpriteMeshRender", "BF.SpriteMesh", "BF.BigTextureSplit", "BF.SpriteTexture",
          "BF.CustomArrowRenderer", "OrrinEngine.MeshCollider"})
        EXPECT_NE(reg.FindType(name), nullptr) << name;
    EXPECT_NE(reg.FindType("BF.SpriteTexture")->GetMethod("set_Asset"), nullptr);
    EXPECT_NE(reg.FindType("BF.TexturesMeshRender")->GetMethod("Add"), nullptr);
    EXPECT_EQ(log.Errors(), 0u);
}

}  // namespace
