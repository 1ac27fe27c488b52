// Skeleton buildings shown from a SpineAssets: the skeleton playing "1",
// the shadow and platform records in the decoration provider's root (none
// without a provider), the shared root "阴影&平台" out of fixed z, grey
// copies of the skeleton's materials, clearing the asset, and measuring a
// skeleton once per asset name.
#include <gtest/gtest.h>

#include "BuildingFixture.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/animation/Skeleton.h"
#include "engine/render/Material.h"
#include "grids/diamond/ISpriteSRRoot.h"
#include "resources/assets/ShaderLoad.h"
#include "scene/SpineAssetRenderer.h"
#include "scene/SpineAssets.h"
#include "scene/SpineSARenderer.h"
#include "tilerender/DecorationShadow.h"
#include "tilerender/SSTexture2.h"

namespace {

using BF::SceneBuilding;
using BF::SpineAssetRenderer;
using engine::Vector3;

// Two placements set the tests apart. A building made with Building() has no decoration provider
// above it, while one made with InArea() stands under "area", whose DecorationShadow supplies the
// root that takes its shadow and platform records.
class SkeletonBuildings : public buildingtest::BuildingTest {
protected:
    // Parenting "area" with false keeps its local values instead of its world pose. The root is
    // created under the area's transform, so record positions can be checked in the area's own
    // space.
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
        // The region starts at x -25 and is 50 wide, so it runs from -25 to 25 around the origin
        // and from 0 to 75 upwards. The tests that check size rely on these numbers: 75 pixels
        // come out as 0.75 units.
        engine::SkeletonDataAsset* d = engine::SkeletonDataAsset::Create(name);
        d->material(normal);
        EXPECT_TRUE(d->AddRegion({"body", -25, 0, 50, 75, 0, 0, 1, 1, 0}));
        EXPECT_TRUE(d->AddAnimation({"1", 1.0f, {{0, 0, 0, 0, 1}}}));
        return d;
    }
    // The name goes to both the SpineAssets and its skeleton data. Pass false for withSprites
    // where a test concerns the skeleton alone, so that no shadow or platform sprite is set.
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
    // Parent the building before calling Show on it: the renderer then finds the area's provider
    // during its first refresh.
    SceneBuilding* InArea(const char* name) {
        SceneBuilding* b = Building(name);
        b->transform()->SetParent(area->transform(), false);
        return b;
    }
    // The cast gives null when the building has no renderer or one of another kind, so a null
    // check on the result also checks which kind was built.
    static SpineAssetRenderer* RendererOf(SceneBuilding* b) {
        return dynamic_cast<SpineAssetRenderer*>(b->assetRenderer.get());
    }
    BF::SpriteSRRoot* AreaRoot() { return area->GetComponent<BF::DecorationShadow>()->Root.get(); }

    engine::Material* normal = nullptr;
    engine::SceneObject* area = nullptr;
};

// The same asset is shown twice, first without a provider and then under one, so the difference in
// records can come from the placement alone.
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
    // The single region is one quad, hence four vertices. No frame has been stepped yet, so the
    // mesh has to come from Show itself.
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
    // The record holds the tint as bytes, so the float colour (1, 0, 0, 1) arrives as (255, 0, 0,
    // 255).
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

// Reference counts trace the hand-over: a renderer leaving fixed z gives up its hold on the area's
// root and takes one on the shared root, and going back reverses both.
TEST_F(SkeletonBuildings, OutOfFixedZTwoRenderersShareOneRootUnderTheLast) {
    SceneBuilding* a = InArea("a");
    SceneBuilding* b = InArea("b");
    Show(a, Asset("tower"));
    Show(b, Asset("tower"));
    SpineAssetRenderer *ra = RendererOf(a), *rb = RendererOf(b);
    // Taken after both buildings are shown, so it already includes a hold for each renderer. The
    // checks below compare against it instead of a fixed number.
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
    // Changing roots must leave the renderer with a usable record: the pointer is set and has its
    // custom object again, now under the shared root.
    ASSERT_NE(ra->shadow_tr, nullptr);
    EXPECT_EQ(ra->shadow_tr->customObject() != nullptr, true);

    rb->EnableFixedZ(false);
    EXPECT_EQ(SpineAssetRenderer::sharedRoot(), shared);
    // The second renderer reuses the same root but pulls it under its own transform, so the parent
    // is whichever renderer left fixed z last, while the count of 2 covers both.
    EXPECT_EQ(shared->transform()->parent(), rb->transform());
    EXPECT_EQ(shared->refCount, 2);

    // Both back in fixed z: the shared root is kept, off and detached.
    ra->EnableFixedZ(true);
    rb->EnableFixedZ(true);
    // The root outlives its last user so that it can be used again. Detaching it matters because a
    // root left under a renderer would share that renderer's fate.
    EXPECT_EQ(SpineAssetRenderer::sharedRoot(), shared);
    EXPECT_FALSE(shared->sceneObject()->activeSelf());
    EXPECT_EQ(shared->transform()->parent(), nullptr);
    EXPECT_EQ(ra->shadow_root.get(), AreaRoot());
    EXPECT_EQ(AreaRoot()->refCount, areaUsers);
}

// Grey works on copies so that the source material, which other skeletons may share, never gets
// the keyword. The test follows one copy from creation, through a rebuild, to its release.
TEST_F(SkeletonBuildings, GreyCopiesAreMadeAtOnceSwitchedOffAndDroppedOnTheNextBuild) {
    SceneBuilding* b = Building("house");
    Show(b, Asset("tower", false));
    SpineAssetRenderer* r = RendererOf(b);
    r->grey(false);  // unchanged: nothing
    EXPECT_EQ(r->greyCopies(), 0);

    r->grey(true);
    ASSERT_EQ(r->greyCopies(), 1) << "no copies existed: the update ran at once";
    // The renderer now draws with the copy. GetMaterial maps the source to that same copy, which
    // is how a later rebuild finds it instead of making another.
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

    // The handle turns false once the material is destroyed, so it can be tested at a point where
    // the raw pointer may no longer be used.
    engine::Handle<engine::Material> kept(copy);
    // Switching off has two stages. The keyword is cleared at once, so the copy stops drawing
    // grey, but the copy itself stays until the next mesh update puts the source material back.
    r->grey(false);
    EXPECT_FALSE(copy->IsKeywordEnabled("_GREY"));
    EXPECT_TRUE(kept) << "kept until the next materials update";
    r->Advance(0.1f);
    r->LateUpdateMesh();
    EXPECT_FALSE(kept);
    EXPECT_EQ(r->greyCopies(), 0);
    EXPECT_EQ(r->meshRenderer->sharedMaterial(), normal);
}

// Reparenting is only noted when it happens, and the records move in the late step. Until then the
// renderer still holds the old provider's root.
TEST_F(SkeletonBuildings, ARendererMovedUnderAnotherProviderRebuildsItsRecordsOnceLate) {
    SceneBuilding* b = InArea("house");
    Show(b, Asset("tower"));
    SpineAssetRenderer* r = RendererOf(b);
    auto* other = engine::SceneObject::Create("other");
    other->transform()->SetParent(ground->transform(), false);
    auto* d = other->AddComponent<BF::DecorationShadow>();
    d->Root = BF::SSTexture2::CreateRoot(other->transform(), "other shadows");
    const int32_t users = AreaRoot()->refCount;
    // Two moves in one frame: one rebuild in the late step.
    r->transform()->SetParent(other->transform(), false);
    r->transform()->SetParent(area->transform(), false);
    r->transform()->SetParent(other->transform(), false);
    EXPECT_EQ(r->shadow_root.get(), AreaRoot()) << "not yet";
    Step();
    EXPECT_EQ(r->shadow_root.get(), d->Root.get());
    // Exactly one hold is given up although the parent changed three times. A release for each
    // move would drop the count too far and take the root from its other users.
    EXPECT_EQ(AreaRoot()->refCount, users - 1);
    ASSERT_NE(r->shadow_tr, nullptr);
    EXPECT_EQ(r->shadow_tr->customObject() != nullptr, true);
    // Flipped, the skeleton is not mirrored (only the footprint is).
    b->SetFlip(true);
    EXPECT_EQ(r->transform()->localScale(), Vector3(1, 1, 1));
}

// Clearing keeps the renderer object for reuse but switches it off. Its records and its hold on
// the area's root must go at once, or the root would keep drawing a shadow for a building that
// shows nothing.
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
    // Two logs are searched and their counts added, so the message has to appear exactly once in
    // total, whichever log receives it.
    EXPECT_EQ(log.Errors("has no skeleton data asset") + Errors("has no skeleton data asset"), 1u);
}

TEST_F(SkeletonBuildings, ASkeletonIsMeasuredOncePerAssetName) {
    // The measurements are static and outlive a single test. Erasing the entry makes the first
    // Show below measure afresh, whatever ran before.
    BF::SBAssetFactory::SpineAssetBase::Datas.erase("measured");
    SceneBuilding* a = Building("a");
    a->rendererScale = 2;
    Show(a, Asset("measured", false));
    // The scale multiplies the measured pixels: 50 × 2 gives 100 and 75 × 2 gives 150.
    EXPECT_EQ(a->GetWidth(), 100);
    EXPECT_EQ(a->GetHeight(), 150);
    const engine::Bounds bounds = a->bounds();
    // At scale 2 the skeleton reaches from 0 to 1.5 units, so its middle lies at 0.75.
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
    // The cached size is kept without the scale: "a" read 150 at scale 2, and "b", which sets no
    // scale, reads 75. The drawn mesh still comes from the new data, 150 pixels or 1.5 units high,
    // so the reported and drawn heights differ here.
    EXPECT_EQ(b->GetHeight(), 75);
    EXPECT_FLOAT_EQ(RendererOf(b)->currentMesh()->bounds().size().y, 1.5f);
}

// The argument becomes the render queue, and asking again with the same value returns the same
// object. Both classes hand out that one material, so a change made through either reaches
// everything drawn with it.
TEST_F(SkeletonBuildings, TheGridsSharedSpriteMaterialIsTheRenderersOwn) {
    engine::Material* m = SpineAssetRenderer::GetMaterial(1999);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->renderQueue(), 1999);
    EXPECT_EQ(SpineAssetRenderer::GetMaterial(1999), m);
    EXPECT_EQ(BF::SharedSpriteMaterial::GetMaterial(1999), m);
}

// ---- bare skeleton data

class BareSkeletons : public SkeletonBuildings {
protected:
    // shadowZ is static, so a value set by one test would reach the next. Resetting it in the
    // destructor also covers a test that a failed ASSERT ends early.
    ~BareSkeletons() override { BF::SpineSARenderer::shadowZ = 0; }
    // Data with "1" and the given shadow animations (a lower region each).
    engine::SkeletonDataAsset* WithShadows(const char* name, std::initializer_list<const char*> shadows) {
        engine::SkeletonDataAsset* d = Data(name);
        EXPECT_TRUE(d->AddRegion({"shade", -30, -10, 60, 20, 0, 0, 1, 1, 0}));
        for (const char* s : shadows) EXPECT_TRUE(d->AddAnimation({s, 0.5f, {{0, 1, 0, 0, 1}}}));
        return d;
    }
    // Other code may register in this group too, so compare the count with one taken earlier in
    // the same test.
    int32_t GroupTwoCallbacks() { return BF::TimerMgrObj::Instance()->mTimerFrameLateUpdates[2].Count(); }
    static BF::SpineSARenderer* BareOf(SceneBuilding* b) {
        return dynamic_cast<BF::SpineSARenderer*>(b->assetRenderer.get());
    }
};

// The preference lies in the renderer, not in the order of the data. In the first two cases the
// losing name is added first, yet "ying" wins over "yinying" and "yingzi" over "yinyeng".
TEST_F(BareSkeletons, TheShadowAnimationIsTheFirstOfTheListTheDataHas) {
    const struct {
        std::initializer_list<const char*> shadows;
        const char* chosen;
    } cases[] = {
        {{"yinying", "ying"}, "ying"},
        {{"yinyeng", "yingzi"}, "yingzi"},
        {{"yinying"}, "yinying"},
    };
    for (auto& c : cases)
        EXPECT_EQ(BF::SpineSARenderer::GetShadowName(WithShadows("case", c.shadows)), c.chosen);
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(BF::SpineSARenderer::GetShadowName(WithShadows("plain", {})), "");
    EXPECT_EQ(log.Errors("plain没有对应的影子动画!"), 1u);

    // Data without any animation: both lacks are logged, the building stands.
    SceneBuilding* b = Building("bare");
    Show(b, engine::SkeletonDataAsset::Create("empty"));
    ASSERT_NE(BareOf(b), nullptr);
    EXPECT_EQ(Errors("has no animation \"1\""), 1u);
    EXPECT_EQ(log.Errors("empty没有对应的影子动画!"), 1u);
    // The shadow child may be switched off or may lack data; what must not happen is an active
    // child that has data to draw. The Step that follows runs a late frame over a renderer in this
    // state.
    EXPECT_FALSE(BareOf(b)->shadowRenderer->sceneObject()->activeSelf() &&
                 BareOf(b)->shadowRenderer->currentData);
    Step();
}

// Distinct values for ground height, offset, scale and building depth show which of them reaches
// the shadow's position.
TEST_F(BareSkeletons, TheShadowChildIsABakedFramePinnedToTheGround) {
    // Set before Show, because the shadow is already placed on the ground during the refresh,
    // without waiting for a late frame.
    BF::SpineSARenderer::shadowZ = 0.5f;
    SceneBuilding* b = Building("tower");
    auto* platform = engine::SceneObject::Create("platform");
    platform->AddComponent<engine::SpriteRenderer>()->sortingOrder(7);
    b->platform = platform;
    b->rendererScale = 2;
    b->rendererOffset = {0.25f, 0};
    b->transform()->position({1, 1, 3});
    Show(b, WithShadows("tower", {"ying"}));
    BF::SpineSARenderer* r = BareOf(b);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sceneObject()->name(), "_spine_renderer_");
    engine::SkeletonAnimation* skeleton = r->Get();
    EXPECT_EQ(skeleton->animationName, "1");
    EXPECT_EQ(r->rendererTarget(), skeleton->transform());
    ASSERT_NE(skeleton->currentMesh(), nullptr);

    BF::SpineMeshRenderer* shadow = r->shadowRenderer.get();
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->sceneObject()->name(), "shadow");
    EXPECT_EQ(shadow->transform()->parent(), r->transform());
    EXPECT_EQ(shadow->spineName, "ying");
    EXPECT_TRUE(shadow->sceneObject()->activeSelf());
    EXPECT_EQ(shadow->transform()->localScale(), Vector3(2, 2, 2));
    // At the skeleton's world x, y on the ground plane.
    const Vector3 at = shadow->transform()->position();
    // Building x 1 plus renderer offset 0.25 gives 1.25. The depth is shadowZ, 0.5, and not the
    // building's 3.
    EXPECT_FLOAT_EQ(at.x, 1.25f);
    EXPECT_FLOAT_EQ(at.z, 0.5f);
    // The platform rides under the shadow at z 0.01, scaled back to 1.
    EXPECT_EQ(platform->transform()->parent(), shadow->transform());
    EXPECT_FLOAT_EQ(platform->transform()->localPosition().z, 0.01f);
    // The platform's parent has scale 2, so a local scale of 0.5 brings it back to 1 in the world.
    EXPECT_FLOAT_EQ(platform->transform()->localScale().x, 0.5f);

    // Each late frame puts it back on the ground after the building moved.
    b->transform()->position({3, 1, 3});
    Step();
    // The new building x 3 plus the offset 0.25 gives 3.25, while z returns to 0.5.
    EXPECT_FLOAT_EQ(shadow->transform()->position().x, 3.25f);
    EXPECT_FLOAT_EQ(shadow->transform()->position().z, 0.5f);
    EXPECT_EQ(platform->GetComponent<engine::SpriteRenderer>()->sortingOrder(), 0);
    r->Hide();
    EXPECT_FALSE(shadow->meshRenderer->enabled());
    EXPECT_FALSE(r->meshRenderer->enabled());
    r->Show();
    EXPECT_TRUE(shadow->meshRenderer->enabled());
    // Hide switches off the mesh renderers and leaves the objects active, whereas
    // ShadowEnable(false) switches off the whole shadow child.
    r->ShadowEnable(false);
    EXPECT_FALSE(shadow->sceneObject()->activeSelf());
}

// One late callback serves all renderers in fixed z. It has to last while any of them needs it and
// end with the last one, so the two are switched off one after the other with the count checked
// between.
TEST_F(BareSkeletons, FixedZOffOnTheOnlyActiveRendererCancelsTheSharedCallback) {
    const int32_t before = GroupTwoCallbacks();
    SceneBuilding* a = Building("a");
    Show(a, WithShadows("a", {"ying"}));
    SceneBuilding* b = Building("b");
    Show(b, WithShadows("b", {"ying"}));
    EXPECT_EQ(GroupTwoCallbacks(), before + 1) << "one callback for both";
    BareOf(b)->EnableFixedZ(false);
    EXPECT_EQ(GroupTwoCallbacks(), before + 1);
    BF::SpineSARenderer* r = BareOf(a);
    r->EnableFixedZ(false);
    Step();  // cancelled registrations are dropped by the walk
    EXPECT_EQ(GroupTwoCallbacks(), before);
    EXPECT_FALSE(BF::SpineSARenderer::UpdateST);
    // Out of fixed z the shadow gets a small constant local depth under the renderer, so it
    // follows the building through its parent with no callback.
    EXPECT_FLOAT_EQ(r->shadowTarget->localPosition().z, 0.01f);
    // The shadow now rides with the building.
    a->transform()->position({4, 0, 0});
    Step();
    EXPECT_FLOAT_EQ(r->shadowTarget->position().x, 4);
    // Called twice on purpose: the second call must add neither another callback nor a second
    // entry in Actives. "b" is still out of fixed z, so one entry is right.
    r->EnableFixedZ(true);
    r->EnableFixedZ(true);
    EXPECT_EQ(GroupTwoCallbacks(), before + 1);
    EXPECT_EQ(BF::SpineSARenderer::Actives.size(), 1u);
}

// Show is called three times with the new kind: the first lets go of the old renderer, the second
// comes before the frame has ended and still builds nothing, and the third, after Step, succeeds.
TEST_F(BareSkeletons, SwitchingBetweenTheTwoSkeletonKindsLeavesAGapUntilAfterTheFrame) {
    SceneBuilding* b = Building("house");
    Show(b, WithShadows("tower", {"ying"}));
    ASSERT_NE(BareOf(b), nullptr);
    // Both kinds use the child "_spine_renderer_": the old one still stands.
    Show(b, Asset("spine"));
    EXPECT_FALSE(b->assetRenderer);
    Show(b, Asset("spine"));
    EXPECT_FALSE(b->assetRenderer) << "until the end of the frame";
    Step();
    Show(b, Asset("spine"));
    EXPECT_NE(RendererOf(b), nullptr);
}

// The platform moves under the shadow while the bare skeleton is shown, so its life is tied to a
// child of the renderer. The test checks that it gets back to the building before that child goes.
TEST_F(BareSkeletons, ClearedItDrawsNoShadowAndSwitchedAwayItHandsThePlatformBack) {
    SceneBuilding* b = Building("house");
    auto* platform = engine::SceneObject::Create("platform");
    platform->AddComponent<engine::SpriteRenderer>();
    platform->transform()->SetParent(b->transform(), false);
    platform->transform()->localPosition({0.5f, 0.25f, 0});
    b->platform = platform;
    Show(b, WithShadows("tower", {"ying"}));
    BF::SpineSARenderer* r = BareOf(b);
    ASSERT_NE(r, nullptr);
    engine::SceneObject* shadow = r->shadowTarget->sceneObject();
    ASSERT_EQ(platform->transform()->parent(), r->shadowTarget.get());

    // No asset: the skeleton's shadow goes with the skeleton.
    Show(b, nullptr);
    // Clearing keeps the same renderer, so showing a skeleton again switches the same shadow
    // object back on.
    EXPECT_EQ(BareOf(b), r);
    EXPECT_FALSE(shadow->activeSelf());
    Show(b, WithShadows("tower", {"ying"}));
    EXPECT_TRUE(shadow->activeSelf());

    // Another kind replaces the renderer: the building keeps its platform,
    // where it stood.
    const Vector3 at = platform->transform()->position();
    Show(b, SpriteOf(20, 20));
    Step();
    // The Step above lets the old renderer go. A platform still hanging under its shadow would go
    // too, and this handle would then be empty.
    ASSERT_TRUE(b->platform);
    EXPECT_EQ(platform->transform()->parent(), b->transform());
    EXPECT_EQ(platform->transform()->position(), at);
    EXPECT_EQ(log.Errors(), 0u);
}

// The second data has "yingzi" but not "ying", so the reused shadow child must take the new data
// and look up the animation name again; the earlier name would match nothing.
TEST_F(BareSkeletons, AnotherSkeletonOnTheSameRendererBringsItsOwnShadow) {
    SceneBuilding* b = Building("house");
    Show(b, WithShadows("first", {"ying"}));
    BF::SpineSARenderer* r = BareOf(b);
    BF::SpineMeshRenderer* shadow = r->shadowRenderer.get();
    engine::SkeletonDataAsset* second = WithShadows("second", {"yingzi"});
    Show(b, second);
    EXPECT_EQ(BareOf(b), r);
    EXPECT_EQ(r->shadowRenderer.get(), shadow) << "one shadow child";
    EXPECT_EQ(shadow->skeletonDataAsset.get(), second);
    EXPECT_EQ(shadow->spineName, "yingzi");
}

TEST_F(BareSkeletons, GreyCopiesOfTheSkeletonsMaterials) {
    SceneBuilding* b = Building("house");
    Show(b, WithShadows("tower", {"ying"}));
    BF::SpineSARenderer* r = BareOf(b);
    r->grey(true);
    ASSERT_EQ(r->greyCopies(), 1);
    engine::Material* copy = r->meshRenderer->sharedMaterial();
    EXPECT_TRUE(copy->IsKeywordEnabled("_GREY"));
    // A refresh makes a fresh skeleton, which stays grey.
    b->Refresh();
    // The copy belongs to the renderer, not to the skeleton that was replaced, so the fresh
    // skeleton is given the same copy instead of a new one.
    EXPECT_EQ(BareOf(b)->meshRenderer->sharedMaterial(), copy);
    r->grey(false);
    EXPECT_FALSE(copy->IsKeywordEnabled("_GREY"));
    // The rebuild drops the unused copy, so the raw pointer must not be read after this.
    r->ForceUpdate();
    EXPECT_EQ(r->greyCopies(), 0);
}

// Grey is remembered as a state of the renderer and not just applied to the copies at hand.
// Otherwise setting it while there is nothing to copy would be lost.
TEST_F(BareSkeletons, GreyBeforeAnyCopyCarriesOverToTheNextSkeleton) {
    // Data without a material gives nothing to copy when grey is set.
    SceneBuilding* b = Building("house");
    engine::SkeletonDataAsset* bare = WithShadows("bare", {"ying"});
    // Takes away the material that Data() assigned, so that grey finds no source to copy.
    bare->material(nullptr);
    Show(b, bare);
    BF::SpineSARenderer* r = BareOf(b);
    r->grey(true);
    EXPECT_EQ(r->greyCopies(), 0);
    // The next skeleton has a material: it is drawn grey.
    Show(b, WithShadows("tower", {"ying"}));
    // The renderer has to be the same one, as it is what carries the grey state from the first
    // skeleton to the second.
    ASSERT_EQ(BareOf(b), r);
    engine::Material* drawn = r->meshRenderer->sharedMaterial();
    ASSERT_NE(drawn, nullptr);
    EXPECT_NE(drawn, normal);
    EXPECT_TRUE(drawn->IsKeywordEnabled("_GREY"));
}

}  // namespace
