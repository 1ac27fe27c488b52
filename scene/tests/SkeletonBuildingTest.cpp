// Skeleton buildings shown from a SpineAssets: the skeleton playing "1",
// the shadow and platform records in the decoration provider's root (none
// without a provider), the shared root "阴影&平台" out of fixed z, grey
// copies of the skeleton's materials, clearing the asset, and measuring a
// skeleton once per asset name.
#include <gtest/gtest.h>

#include "BuildingFixture.h"
#include "engine/animation/Skeleton.h"
#include "engine/render/Material.h"
#include "grids/diamond/ISpriteSRRoot.h"
#include "resources/assets/ShaderLoad.h"
#include "scene/SpineAssetRenderer.h"
#include "scene/SpineAssets.h"
#include "tilerender/DecorationShadow.h"
#include "tilerender/SSTexture2.h"

namespace {

using BF::SceneBuilding;
using BF::SpineAssetRenderer;
using engine::Vector3;

class SkeletonBuildings : public buildingtest::BuildingTest {
protected:
    SkeletonBuildings() {
        normal = engine::Material::Create(BF::ShaderLoad::Find("Sprites/Default"), "skeleton");
        area = engine::SceneObject::Create("area");
        area->transform()->SetParent(ground->transform(), false);
        auto* d = area->AddComponent<BF::DecorationShadow>();
        d->Root = BF::SSTexture2::CreateRoot(area->transform(), "area shadows");
    }
    // A skeleton of one 50 × 75 pixel region standing on its origin, with
    // the animation "1".
    engine::SkeletonDataAsset* Data(const char* name) {
        engine::SkeletonDataAsset* d = engine::SkeletonDataAsset::Create(name);
        d->material(normal);
        EXPECT_TRUE(d->AddRegion({"body", -25, 0, 50, 75, 0, 0, 1, 1, 0}));
        EXPECT_TRUE(d->AddAnimation({"1", 1.0f, {{0, 0, 0, 0, 1}}}));
        return d;
    }
    BF::SpineAssets* Asset(const char* name, bool withSprites = true) {
        auto* a = engine::ScriptableObject::CreateInstance<BF::SpineAssets>(name);
        a->asset = Data(name);
        if (withSprites) {
            a->shadow = SpriteOf(20, 10, "shadow");
            a->shadow_offset = {0.5f, -0.25f};
            a->platform = SpriteOf(30, 10, "platform");
            a->platform_offset = {0, -0.5f};
        }
        return a;
    }
    SceneBuilding* InArea(const char* name) {
        SceneBuilding* b = Building(name);
        b->transform()->SetParent(area->transform(), false);
        return b;
    }
    static SpineAssetRenderer* RendererOf(SceneBuilding* b) {
        return dynamic_cast<SpineAssetRenderer*>(b->assetRenderer.get());
    }
    BF::SpriteSRRoot* AreaRoot() { return area->GetComponent<BF::DecorationShadow>()->Root.get(); }

    engine::Material* normal = nullptr;
    engine::SceneObject* area = nullptr;
};

TEST_F(SkeletonBuildings, RecordsGoToTheProvidersRootAndNoneWithoutAProvider) {
    SceneBuilding* alone = Building("alone");
    Show(alone, Asset("tower"));
    SpineAssetRenderer* r = RendererOf(alone);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sceneObject()->name(), "_spine_renderer_");
    EXPECT_EQ(r->animationName, "1");
    EXPECT_TRUE(r->loop);
    EXPECT_TRUE(r->singleSubmesh) << "no blend-mode materials";
    ASSERT_NE(r->currentMesh(), nullptr);
    EXPECT_EQ(r->currentMesh()->vertexCount(), 4) << "built in the refresh";
    EXPECT_EQ(r->shadow_tr, nullptr);
    EXPECT_EQ(r->platform_tr, nullptr);

    SceneBuilding* b = InArea("placed");
    b->transform()->localPosition({1, 2, 0});
    Show(b, Asset("tower"));
    r = RendererOf(b);
    ASSERT_NE(r->shadow_tr, nullptr);
    ASSERT_NE(r->platform_tr, nullptr);
    EXPECT_EQ(r->shadow_root.get(), AreaRoot());
    EXPECT_TRUE(r->isEnableFixedZ());
    // The offsets from the building's space into the root's (the area's).
    EXPECT_EQ(r->shadow_tr->localPosition, Vector3(1.5f, 1.75f, 0));
    EXPECT_EQ(r->platform_tr->localPosition, Vector3(1, 1.5f, 0));
    // Hide takes the shadow away, not the platform.
    r->Hide();
    EXPECT_FALSE(r->shadow_tr->enabled());
    EXPECT_TRUE(r->platform_tr->enabled());
    EXPECT_FALSE(r->meshRenderer->enabled());
    r->Show();
    EXPECT_TRUE(r->shadow_tr->enabled());
    // The tint reaches the skeleton's property block and the shadow record.
    b->SetColor(engine::Color(1, 0, 0, 1));
    EXPECT_EQ(r->meshRenderer->propertyBlock().GetColor("_Color"), engine::Color(1, 0, 0, 1));
    EXPECT_EQ(r->shadow_tr->color, engine::Color32(255, 0, 0, 255));
    // Disabled, both hide; enabled again, both show.
    r->enabled(false);
    EXPECT_FALSE(r->shadow_tr->enabled());
    EXPECT_FALSE(r->platform_tr->enabled());
    r->enabled(true);
    EXPECT_TRUE(r->shadow_tr->enabled());
    EXPECT_TRUE(r->platform_tr->enabled());
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(SkeletonBuildings, OutOfFixedZTwoRenderersShareOneRootUnderTheLast) {
    SceneBuilding* a = InArea("a");
    SceneBuilding* b = InArea("b");
    Show(a, Asset("tower"));
    Show(b, Asset("tower"));
    SpineAssetRenderer *ra = RendererOf(a), *rb = RendererOf(b);
    const int32_t areaUsers = AreaRoot()->refCount;

    ra->EnableFixedZ(true);  // already fixed: nothing happens
    EXPECT_EQ(ra->shadow_root.get(), AreaRoot());

    ra->EnableFixedZ(false);
    BF::SpriteSRRoot* shared = SpineAssetRenderer::sharedRoot();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->sceneObject()->name(), "阴影&平台");
    EXPECT_EQ(shared->transform()->parent(), ra->transform());
    EXPECT_EQ(AreaRoot()->refCount, areaUsers - 1);
    EXPECT_FALSE(ra->isEnableFixedZ());
    ASSERT_NE(ra->shadow_tr, nullptr);
    EXPECT_EQ(ra->shadow_tr->customObject() != nullptr, true);

    rb->EnableFixedZ(false);
    EXPECT_EQ(SpineAssetRenderer::sharedRoot(), shared);
    EXPECT_EQ(shared->transform()->parent(), rb->transform());
    EXPECT_EQ(shared->refCount, 2);

    // Both back in fixed z: the shared root is kept, off and detached.
    ra->EnableFixedZ(true);
    rb->EnableFixedZ(true);
    EXPECT_EQ(SpineAssetRenderer::sharedRoot(), shared);
    EXPECT_FALSE(shared->sceneObject()->activeSelf());
    EXPECT_EQ(shared->transform()->parent(), nullptr);
    EXPECT_EQ(ra->shadow_root.get(), AreaRoot());
    EXPECT_EQ(AreaRoot()->refCount, areaUsers);
}

TEST_F(SkeletonBuildings, GreyCopiesAreMadeAtOnceSwitchedOffAndDroppedOnTheNextBuild) {
    SceneBuilding* b = Building("house");
    Show(b, Asset("tower", false));
    SpineAssetRenderer* r = RendererOf(b);
    r->grey(false);  // unchanged: nothing
    EXPECT_EQ(r->greyCopies(), 0);

    r->grey(true);
    ASSERT_EQ(r->greyCopies(), 1) << "no copies existed: the update ran at once";
    engine::Material* copy = r->meshRenderer->sharedMaterial();
    ASSERT_NE(copy, normal);
    EXPECT_TRUE(copy->IsKeywordEnabled("_GREY"));
    EXPECT_FALSE(normal->IsKeywordEnabled("_GREY"));
    EXPECT_EQ(r->GetMaterial(normal), copy);
    // Each rebuild puts the grey copy back in place of the source.
    r->ForceUpdate();
    r->Advance(0.1f);
    r->LateUpdateMesh();
    EXPECT_EQ(r->meshRenderer->sharedMaterial(), copy);

    engine::Handle<engine::Material> kept(copy);
    r->grey(false);
    EXPECT_FALSE(copy->IsKeywordEnabled("_GREY"));
    EXPECT_TRUE(kept) << "kept until the next materials update";
    r->Advance(0.1f);
    r->LateUpdateMesh();
    EXPECT_FALSE(kept);
    EXPECT_EQ(r->greyCopies(), 0);
    EXPECT_EQ(r->meshRenderer->sharedMaterial(), normal);
}

TEST_F(SkeletonBuildings, ClearingTheAssetFreesTheRecordsOfTheEarlierOne) {
    SceneBuilding* b = InArea("house");
    Show(b, Asset("tower"));
    SpineAssetRenderer* r = RendererOf(b);
    ASSERT_NE(r->shadow_tr, nullptr);
    const int32_t users = AreaRoot()->refCount;
    Show(b, nullptr);
    EXPECT_EQ(b->assetRenderer.get(), r);
    EXPECT_FALSE(r->sceneObject()->activeSelf());
    EXPECT_EQ(r->shadow_tr, nullptr);
    EXPECT_EQ(r->platform_tr, nullptr);
    EXPECT_EQ(AreaRoot()->refCount, users - 1);
    // With nothing to consult, the slots do nothing and fail nothing.
    r->Show();
    r->Hide();
    r->ShadowEnable(true);
    EXPECT_EQ(r->shadow_tr, nullptr);
    // A SpineAssets without skeleton data is reported, not shown.
    BF::SpineAssets* empty = Asset("empty");
    empty->asset = nullptr;
    Show(b, empty);
    EXPECT_EQ(log.Errors("has no skeleton data asset") + Errors("has no skeleton data asset"), 1u);
}

TEST_F(SkeletonBuildings, ASkeletonIsMeasuredOncePerAssetName) {
    BF::SBAssetFactory::SpineAssetBase::Datas.erase("measured");
    SceneBuilding* a = Building("a");
    a->rendererScale = 2;
    Show(a, Asset("measured", false));
    EXPECT_EQ(a->GetWidth(), 100);
    EXPECT_EQ(a->GetHeight(), 150);
    const engine::Bounds bounds = a->bounds();
    EXPECT_FLOAT_EQ(bounds.center.y, 0.75f);  // (0 to 0.75) at scale 2
    ASSERT_EQ(BF::SBAssetFactory::SpineAssetBase::Datas.count("measured"), 1u);

    // Another asset of the same name, twice as tall: the first measure stays.
    BF::SpineAssets* taller = Asset("measured", false);
    taller->asset = engine::SkeletonDataAsset::Create("measured");
    taller->asset->material(normal);
    ASSERT_TRUE(taller->asset->AddRegion({"body", -25, 0, 50, 150, 0, 0, 1, 1, 0}));
    ASSERT_TRUE(taller->asset->AddAnimation({"1", 1.0f, {{0, 0, 0, 0, 1}}}));
    SceneBuilding* b = Building("b");
    Show(b, taller);
    EXPECT_EQ(b->GetHeight(), 75);
    EXPECT_FLOAT_EQ(RendererOf(b)->currentMesh()->bounds().size().y, 1.5f);
}

TEST_F(SkeletonBuildings, TheGridsSharedSpriteMaterialIsTheRenderersOwn) {
    engine::Material* m = SpineAssetRenderer::GetMaterial(1999);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->renderQueue(), 1999);
    EXPECT_EQ(SpineAssetRenderer::GetMaterial(1999), m);
    EXPECT_EQ(BF::SharedSpriteMaterial::GetMaterial(1999), m);
}

}  // namespace
