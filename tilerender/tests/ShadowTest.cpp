// Building shadows: batched shadow records in the roots their surroundings
// supply (or one of their own), re-parenting, hiding, colours and the shared
// default material; the shadow sprite under the scene-wide shadow root; and
// a building platform drawn through a real batching root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Shader.h"
#include "grids/diamond/BuildingPlatform.h"
#include "resources/assets/ShaderLoad.h"
#include "tilerender/DecorationShadow.h"
#include "tilerender/SSTexture.h"
#include "tilerender/SSTexture2.h"

namespace {

using BF::DecorationShadow;
using BF::SpriteSRRoot;
using BF::SSAssets;
using BF::SSTexture;
using BF::SSTexture2;
using engine::Vector2;
using engine::Vector3;

// Fixture with a scene object, one texture holding a house and its shadow, and an asset that joins
// them with an offset. Area() supplies surroundings with or without a batching root, and
// Building() puts a component below them. Mesh rebuilds are queued in the timer manager, so a test
// changes something, calls Step() and then looks at the mesh.
class Shadows : public enginetest::EngineTest {
protected:
    Shadows() {
        BF::TimerMgrObj::CreateInstance();
        // The shader table is static, so the destructor empties it again for later tests.
        BF::ShaderLoad::Shaders["Unlit/Transparent"] = engine::Shader::FromSource(
            "Shader \"Unlit/Transparent\" { Program \"Transparent\" }", "test.shader");
        scene = engine::SceneObject::Create("scene");
        texture = engine::Texture2D::Create(64, 64);
        texture->name("shadows");
        normal = engine::Sprite::Create(texture, {0, 0, 32, 32}, {0.5f, 0.5f}, 100.0f, "house");
        shadowSprite = engine::Sprite::Create(texture, {32, 0, 32, 16}, {0.5f, 0.5f}, 100.0f, "house_shadow");
        asset = engine::ScriptableObject::CreateInstance<SSAssets>();
        asset->normal = normal;
        asset->shadow = shadowSprite;
        asset->shadowOffset = Vector2(0.5f, -0.25f);
    }
    ~Shadows() override {
        BF::TimerMgrObj::Instance()->DestroySelf();
        BF::ShaderLoad::Shaders.clear();
    }
    // The timer manager is driven by hand after the frame. LateUpdate carries out the queued
    // rebuilds; until then the mesh still shows the old state.
    void Step() {
        Frame(0.1);
        BF::TimerMgrObj::Instance()->Update();
        BF::TimerMgrObj::Instance()->LateUpdate();
    }
    // Rebuilds waiting for the next LateUpdate. Several changes to one root should leave this at
    // 1.
    int32_t LateCallbacks() { return BF::TimerMgrObj::Instance()->mTimerFrameLateUpdates[0].Count(); }
    // An area under the scene whose DecorationShadow supplies a root of its own.
    DecorationShadow* Area(const char* name, bool withRoot = true) {
        engine::SceneObject* go = engine::SceneObject::Create(name);
        go->transform()->SetParent(scene->transform(), false);
        auto* d = go->AddComponent<DecorationShadow>();
        // The root hangs below the area itself, so record positions are in the area's space.
        // Without it Root stays empty, which the error tests use.
        if (withRoot) d->Root = SSTexture2::CreateRoot(go->transform(), std::string(name) + " shadows");
        return d;
    }
    // With a null parent the building stays outside the scene, the state in which it holds neither
    // a record nor a root.
    template <class T>
    T* Building(const char* name, engine::Transform* parent) {
        engine::SceneObject* go = engine::SceneObject::Create(name);
        if (parent) go->transform()->SetParent(parent, false);
        go->AddComponent<engine::SpriteRenderer>();
        return go->AddComponent<T>();
    }
    static SpriteSRRoot* RootOf(DecorationShadow* d) { return d->Root.get(); }
    // Needs a root that has been given a record at some time, because at(0) fails without a group.
    // The group stays when its records are gone, with an empty mesh.
    static engine::Mesh* MeshOf(SpriteSRRoot* root) { return root->groups().at(0)->sr->mesh(); }

    engine::SceneObject* scene;
    engine::Texture2D* texture;
    engine::Sprite *normal, *shadowSprite;
    SSAssets* asset;
    testsupport::LogCapture log;
};

TEST_F(Shadows, TwoBuildingsUnderOneDecorationShareOneMeshRebuiltOnceAfterAMove) {
    DecorationShadow* area = Area("area");
    area->transform()->position(Vector3(10, 0, 0));
    SSTexture2* a = Building<SSTexture2>("a", area->transform());
    SSTexture2* b = Building<SSTexture2>("b", area->transform());
    a->Set(asset, Vector2(1, 2), 1);
    // The shadow offset grows with the building's scale: at scale 2 the shadow stands at (3 + 0.5
    // × 2, 4 − 0.25 × 2) = (4, 3.5), while the first building at scale 1 gets the plain offset.
    b->Set(asset, Vector2(3, 4), 2);
    ASSERT_NE(a->shadowRecord(), nullptr);
    EXPECT_EQ(a->shadowRoot(), RootOf(area));
    EXPECT_EQ(a->sprite->sprite(), normal);
    // World (11.5, 1.75) in the root's space (the root sits on the area).
    EXPECT_EQ(a->shadowRecord()->localPosition, Vector3(1.5f, 1.75f, 0));
    EXPECT_EQ(b->shadowRecord()->localPosition, Vector3(4, 3.5f, 0));
    Step();
    SpriteSRRoot* root = RootOf(area);
    ASSERT_EQ(root->groups().size(), 1u);
    // Two shadows at four vertices each.
    EXPECT_EQ(MeshOf(root)->vertexCount(), 8);
    EXPECT_EQ(root->refCount, 3) << "two holders and the decoration";

    SpriteSRRoot::Renderer* g = root->groups()[0].get();
    int builds = 0;
    // Takes a copy of the stored function before it is replaced. With a reference, the wrapper
    // would end up calling itself.
    auto size = g->getSize();
    g->getSize() = [&, size](BF::SpriteSR::Renderer* r) {
        ++builds;
        return size(r);
    };
    a->transform()->localPosition(Vector3(5, 5, 0));
    a->OnSetPosition();
    // The position is reported twice on purpose: the second report must find the rebuild already
    // queued and not add another.
    a->OnSetPosition();
    EXPECT_EQ(LateCallbacks(), 1);
    Step();
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(a->shadowRecord()->localPosition, Vector3(5.5f, 4.75f, 0));
    EXPECT_EQ(MeshOf(root)->vertexCount(), 8);
    // The decoration's root outlives its holders.
    engine::Object::DestroyImmediate(a->sceneObject());
    engine::Object::DestroyImmediate(b->sceneObject());
    // The records are freed with their buildings, but the mesh loses their vertices in the rebuild
    // that this step runs.
    Step();
    EXPECT_TRUE(engine::IsAlive(root));
    // What remains is the decoration's own count, which keeps the root alive for later buildings.
    EXPECT_EQ(root->refCount, 1);
    EXPECT_EQ(MeshOf(root)->vertexCount(), 0);
}

TEST_F(Shadows, ADefaultRootLivesAndDiesWithItsBuilding) {
    // This parent has no DecorationShadow, so the building has to make a root for itself.
    engine::SceneObject* plain = engine::SceneObject::Create("plain");
    plain->transform()->SetParent(scene->transform(), false);
    SSTexture2* a = Building<SSTexture2>("a", plain->transform());
    a->Set(asset, Vector2(0, 0), 1);
    // Held by a handle so that the end of the test can tell whether the root was destroyed.
    engine::Handle<SpriteSRRoot> root = a->shadowRoot();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->sceneObject()->name(), "默认阴影");
    EXPECT_EQ(root->transform()->parent(), nullptr);
    EXPECT_EQ(root->defaultMaterial.get(), SSTexture2::DefaultMaterial());
    // A new Set takes a new record and keeps the root.
    a->Set(asset, Vector2(1, 0), 1);
    EXPECT_EQ(a->shadowRoot(), root.get());
    // Setting an asset again must not add a second count, or the root would outlive its building.
    EXPECT_EQ(root->refCount, 1);
    engine::Object::DestroyImmediate(a->sceneObject());
    Step();
    EXPECT_FALSE(root);
}

TEST_F(Shadows, NoRecordBeforePlacementAndOneInTheNewRootAfterEachReparenting) {
    DecorationShadow* first = Area("first");
    DecorationShadow* second = Area("second");
    SSTexture2* a = Building<SSTexture2>("a", nullptr);
    // Set() is called while the building has no parent. It keeps the asset and the scale but takes
    // no record until the building is placed.
    a->Set(asset, Vector2(0, 0), 2);
    EXPECT_EQ(a->shadowRecord(), nullptr);
    EXPECT_EQ(a->shadowRoot(), nullptr);
    // Parenting alone brings the record; Set() is not called again.
    a->transform()->SetParent(first->transform(), false);
    ASSERT_NE(a->shadowRecord(), nullptr);
    EXPECT_EQ(a->shadowRoot(), RootOf(first));
    Step();
    EXPECT_EQ(MeshOf(RootOf(first))->vertexCount(), 4);
    // The scale of the building's first placement sizes the shadow: 32 × 16 px × 2.
    const auto& v = MeshOf(RootOf(first))->vertices();
    // Vertices 0 and 1 are the ends of a horizontal edge, so their distance is the shadow's width:
    // 32 pixels × 2 / 100 = 0.64.
    EXPECT_FLOAT_EQ(v[1].x - v[0].x, 0.64f);
    a->transform()->SetParent(second->transform(), false);
    ASSERT_NE(a->shadowRecord(), nullptr);
    EXPECT_EQ(a->shadowRoot(), RootOf(second));
    // The building gave its count back when it moved, leaving the decoration's. The second root
    // now counts its decoration and the building.
    EXPECT_EQ(RootOf(first)->refCount, 1);
    EXPECT_EQ(RootOf(second)->refCount, 2);
    Step();
    // The old mesh has to be rebuilt as well, otherwise a shadow would stay behind in the first
    // area.
    EXPECT_EQ(MeshOf(RootOf(first))->vertexCount(), 0);
    EXPECT_EQ(MeshOf(RootOf(second))->vertexCount(), 4);
    // Taken out of the scene: no record, no root.
    a->transform()->SetParent(nullptr, false);
    EXPECT_EQ(a->shadowRecord(), nullptr);
    EXPECT_EQ(a->shadowRoot(), nullptr);
    EXPECT_EQ(RootOf(second)->refCount, 1);
}

TEST_F(Shadows, DisablingHidesTheRecordAndEnablingShowsIt) {
    DecorationShadow* area = Area("area");
    SSTexture2* a = Building<SSTexture2>("a", area->transform());
    a->Set(asset, Vector2(0, 0), 1);
    BF::SpriteSR::Renderer* r = a->shadowRecord();
    Step();
    ASSERT_EQ(MeshOf(RootOf(area))->vertexCount(), 4);
    a->sceneObject()->SetActive(false);
    // The record is kept while the building is hidden and just marked as disabled, so showing it
    // again needs no new record.
    EXPECT_EQ(a->shadowRecord(), r);
    EXPECT_FALSE(r->enabled());
    Step();
    EXPECT_EQ(MeshOf(RootOf(area))->vertexCount(), 0);
    a->sceneObject()->SetActive(true);
    EXPECT_TRUE(r->enabled());
    Step();
    EXPECT_EQ(MeshOf(RootOf(area))->vertexCount(), 4);
    // With its root gone, hiding hands the record back to the pool.
    engine::Object::DestroyImmediate(RootOf(area)->sceneObject());
    a->enabled(false);
    EXPECT_EQ(a->shadowRecord(), nullptr);
}

TEST_F(Shadows, ShadowColourChangesOnlyTheRecordWithOneRebuild) {
    DecorationShadow* area = Area("area");
    SSTexture2* a = Building<SSTexture2>("a", area->transform());
    a->Set(asset, Vector2(0, 0), 1);
    Step();
    a->SetShadowColor(engine::Color(0, 0, 0, 0.5f));
    // The second colour replaces the first before a rebuild has run, so one late callback covers
    // both. An alpha of 0.5 is 127.5 of 255 and is stored as 128.
    a->SetShadowColor(engine::Color(0, 0, 1, 0.5f));
    EXPECT_EQ(a->shadowRecord()->color, engine::Color32(0, 0, 255, 128));
    EXPECT_EQ(LateCallbacks(), 1);
    Step();
    EXPECT_EQ(MeshOf(RootOf(area))->colors32()[0], engine::Color32(0, 0, 255, 128));
    // The building's own sprite keeps its white; tinting a shadow must not touch it.
    EXPECT_EQ(a->sprite->color, engine::Color(1, 1, 1, 1));
}

TEST_F(Shadows, OneDefaultMaterialForEveryRoot) {
    engine::Material* m = SSTexture2::DefaultMaterial();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->shader()->name(), "Sprites/Default");
    // Queue 2000 puts the shadows before sprites drawn in the transparent queue 3000, so depth
    // does not decide which of them lies on top.
    EXPECT_EQ(m->renderQueue(), 2000);
    SpriteSRRoot* r1 = SSTexture2::CreateRoot(nullptr, "r1");
    SpriteSRRoot* r2 = SSTexture2::CreateRoot(scene->transform(), "r2");
    EXPECT_EQ(r1->defaultMaterial.get(), m);
    EXPECT_EQ(r2->defaultMaterial.get(), m);
    EXPECT_EQ(r2->transform()->parent(), scene->transform());
    EXPECT_EQ(SSTexture2::DefaultMaterial(), m);
    // The material is cached and handed to each new root, so a destroyed one has to be noticed and
    // made again with the same queue.
    engine::Object::DestroyImmediate(m);
    engine::Material* again = SSTexture2::DefaultMaterial();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->renderQueue(), 2000);
}

TEST_F(Shadows, AShadowParentWithoutARootGivesNoRecordAndOneError) {
    // A decoration is present but has no root. The building must not fall back to a default root
    // here, since that would hide the faulty setup.
    DecorationShadow* area = Area("bare", false);
    SSTexture2* a = Building<SSTexture2>("a", area->transform());
    a->Set(asset, Vector2(0, 0), 1);
    EXPECT_EQ(a->shadowRecord(), nullptr);
    EXPECT_EQ(a->shadowRoot(), nullptr);
    EXPECT_EQ(log.Count(engine::LogType::Error, "supplies no batching root"), 1u);
    // Both counts refer to the same message, which names the object that lacks the root.
    EXPECT_EQ(log.Count(engine::LogType::Error, "bare"), 1u);
}

TEST_F(Shadows, AnAssetWithoutShadowGivesNoRecord) {
    DecorationShadow* area = Area("area");
    SSTexture2* a = Building<SSTexture2>("a", area->transform());
    a->Set(asset, Vector2(0, 0), 1);
    ASSERT_NE(a->shadowRecord(), nullptr);
    SSAssets* bare = engine::ScriptableObject::CreateInstance<SSAssets>();
    bare->normal = normal;
    // Setting an asset without a shadow frees the old record, so the previous asset's shadow does
    // not linger.
    a->Set(bare, Vector2(0, 0), 1);
    EXPECT_EQ(a->shadowRecord(), nullptr);
    EXPECT_EQ(a->shadowRoot(), RootOf(area)) << "the root is kept for the next Set";
    // A null asset is logged and does not raise.
    a->Set(nullptr, Vector2(0, 0), 1);
    EXPECT_EQ(log.Count(engine::LogType::Error, "no asset"), 1u);
}

// The shadow sprite under the scene-wide root -------------------------------

TEST_F(Shadows, SpriteShadowsLieUnderTheSharedRootAndFollowTheBuilding) {
    SSTexture* a = Building<SSTexture>("a", scene->transform());
    // The scene is moved before Set(), so the shadow position must come from the building's world
    // position and not from its local one.
    scene->transform()->position(Vector3(10, 0, 0));
    a->Set(asset, Vector2(1, 2), 2);
    engine::Transform* root = SSTexture::GetRoot();
    EXPECT_EQ(root->sceneObject()->name(), "建筑阴影");
    // The shared root stands at the top of the hierarchy, so a shadow's local position can be read
    // as a world position.
    EXPECT_EQ(root->parent(), nullptr);
    engine::Transform* st = a->shadowTransform();
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->parent(), root);
    EXPECT_EQ(st->sceneObject()->name(), "house_shadow");
    EXPECT_EQ(a->shadow->sprite(), shadowSprite);
    EXPECT_EQ(a->sprite->sprite(), normal);
    EXPECT_EQ(st->localScale(), Vector3(2, 2, 2));
    EXPECT_EQ(st->localPosition(), Vector3(12, 1.5f, 0));  // (10 + 1 + 0.5 × 2, 2 − 0.25 × 2)
    a->transform()->localPosition(Vector3(0, 0, 0));
    a->OnSetPosition();
    // The scale of 2 given to Set() still applies: (10 + 0 + 0.5 × 2, 0 − 0.25 × 2).
    EXPECT_EQ(st->localPosition(), Vector3(11, -0.5f, 0));
    // The shadow is not a child of its building and would stay visible on its own, so disabling
    // the building has to switch it off.
    a->enabled(false);
    EXPECT_FALSE(st->sceneObject()->activeSelf());
    a->enabled(true);
    EXPECT_TRUE(st->sceneObject()->activeSelf());
    // A second building shares the root; an asset without a shadow keeps the old one.
    SSTexture* b = Building<SSTexture>("b", scene->transform());
    b->Set(asset, Vector2(0, 0), 1);
    EXPECT_EQ(b->shadowTransform()->parent(), root);
    SSAssets* bare = engine::ScriptableObject::CreateInstance<SSAssets>();
    bare->normal = normal;
    a->Set(bare, Vector2(0, 0), 1);
    // This differs from SSTexture2, which gives up its record when the new asset has no shadow.
    EXPECT_EQ(a->shadowTransform(), st);
    EXPECT_EQ(a->shadow->sprite(), shadowSprite);
    // The shadow goes with its building.
    engine::Handle<engine::Transform> kept(st);
    engine::Object::DestroyImmediate(a->sceneObject());
    Step();
    EXPECT_FALSE(kept);
    engine::Object::DestroyImmediate(root->sceneObject());
    EXPECT_NE(SSTexture::GetRoot(), nullptr) << "made again once destroyed";
}

// A building platform through a real root -----------------------------------

TEST_F(Shadows, ABuildingPlatformDrawsThroughTheDecorationsRoot) {
    engine::Material* platformMaterial = SSTexture2::DefaultMaterial();
    // Whatever id the platform asks for, it gets the one shared material. The hook is static and
    // captures a local by reference, so the last line of the test must reset it before that local
    // is gone.
    BF::SharedSpriteMaterial::get = [&](int32_t) { return platformMaterial; };
    DecorationShadow* area = Area("area");
    engine::SceneObject* go = engine::SceneObject::Create("platform");
    go->transform()->SetParent(area->transform(), false);
    go->transform()->localPosition(Vector3(2, 3, 4));
    auto* p = go->AddComponent<BF::BuildingPlatform>();
    // The sprite is given first, since Enable(true) is the call that takes the record.
    p->sprite = shadowSprite;
    p->Enable(true);
    ASSERT_NE(p->sprite_sr, nullptr);
    Step();
    SpriteSRRoot* root = RootOf(area);
    ASSERT_EQ(root->groups().size(), 1u);
    EXPECT_EQ(MeshOf(root)->vertexCount(), 4);
    // The sprite is 32 pixels wide, so its left edge lies 0.16 to the left of the platform's x of
    // 2.
    EXPECT_FLOAT_EQ(MeshOf(root)->vertices()[0].x, 2 - 0.16f);
    // The platform stands at z = 4, yet the vertex has z 0: its own depth is not carried into the
    // shared mesh.
    EXPECT_FLOAT_EQ(MeshOf(root)->vertices()[0].z, 0);
    engine::Object::DestroyImmediate(go);
    Step();
    EXPECT_EQ(MeshOf(root)->vertexCount(), 0);
    // The platform took a count on the root as a building does, and it has to give it back when
    // destroyed.
    EXPECT_EQ(root->refCount, 1);
    // Under a shadow parent without a root: no record, one error.
    DecorationShadow* bare = Area("bare", false);
    engine::SceneObject* lone = engine::SceneObject::Create("lone");
    lone->transform()->SetParent(bare->transform(), false);
    auto* q = lone->AddComponent<BF::BuildingPlatform>();  // enabled: one try
    EXPECT_EQ(q->sprite_sr, nullptr);
    EXPECT_EQ(log.Count(engine::LogType::Error, "of lone supplies no batching root"), 1u);
    q->sprite = shadowSprite;
    // A failed try is not remembered, so enabling again looks for a root once more and logs a
    // second error.
    q->Enable(true);
    EXPECT_EQ(q->sprite_sr, nullptr);
    EXPECT_EQ(log.Count(engine::LogType::Error, "of lone supplies no batching root"), 2u);
    BF::SharedSpriteMaterial::get = nullptr;
}

}  // namespace
