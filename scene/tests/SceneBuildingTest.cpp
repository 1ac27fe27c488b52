// Scene buildings: the renderer child kept, swapped or dropped as the asset
// changes, measuring, flipping, the factory's table and its replacement
// warning, the click tests, the pooled click box and the tweened effects.
#include <gtest/gtest.h>

#include <limits>

#include "BuildingFixture.h"
#include "engine/animation/Skeleton.h"
#include "engine/physics/MeshCollider.h"
#include "engine/render/Renderer.h"
#include "scene/BuildMaskRenderer.h"
#include "scene/DiamondAssetTexture.h"
#include "scene/DiamondSpriteRender.h"
#include "scene/SSAssetsRenderer.h"
#include "scene/SSAssetsRenderer2.h"
#include "scene/SpineAssets.h"

namespace {

using BF::SBAssetFactory;
using BF::SceneBuilding;
using engine::Color;
using engine::Vector2;
using engine::Vector3;

using Buildings = buildingtest::BuildingTest;

// The name of the child tells which kind of renderer was made: _asset_renderer_ for a texture
// asset and _sprite_renderer_ for a sprite. A change of kind makes a new renderer, while another
// asset of the same kind reuses the old one.
TEST_F(Buildings, TheRendererChildIsKeptForTheSameKindAndSwappedForAnother) {
    SceneBuilding* b = Building("house");
    engine::Sprite* sprite = SpriteOf(40, 20);
    BF::SpriteTextureAsset* texture = TextureAsset("picture", 40, 20);

    Show(b, texture);
    engine::SceneObject* assetChild = Child(b, "_asset_renderer_");
    ASSERT_NE(assetChild, nullptr);
    EXPECT_NE(dynamic_cast<BF::DiamondAssetTexture*>(b->assetRenderer.get()), nullptr);
    EXPECT_EQ(assetChild->transform()->localPosition(), Vector3(0, 0, -0.001f));

    // A sprite after the texture asset: the old child goes at the end of the frame.
    Show(b, sprite);
    // The new renderer is in place as soon as the asset is shown, while the old child lives on
    // until the end of the frame; for that time the building has both.
    auto* spriteRenderer = dynamic_cast<BF::DiamondSpriteRender*>(b->assetRenderer.get());
    ASSERT_NE(spriteRenderer, nullptr);
    engine::Handle<engine::SceneObject> oldChild(assetChild);
    Step();
    EXPECT_FALSE(oldChild);
    engine::SceneObject* spriteChild = Child(b, "_sprite_renderer_");
    ASSERT_NE(spriteChild, nullptr);
    EXPECT_EQ(spriteRenderer->Get()->sprite(), sprite);

    // The same sprite twice keeps the renderer and its child.
    Show(b, sprite);
    Step();
    EXPECT_EQ(b->assetRenderer.get(), spriteRenderer);
    EXPECT_EQ(Child(b, "_sprite_renderer_"), spriteChild);
    // One child in all: the old one is really gone and showing the same sprite again has not added
    // another.
    EXPECT_EQ(b->transform()->children().size(), 1u);
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(Buildings, ClearingTheAssetHidesASpriteButDropsAnSSAssetsRenderer) {
    SceneBuilding* sprited = Building("sprited");
    Show(sprited, SpriteOf(40, 20));
    auto* sr = dynamic_cast<BF::DiamondSpriteRender*>(sprited->assetRenderer.get());
    ASSERT_NE(sr, nullptr);
    // The object is fetched before the asset is cleared, so that the later checks look at the very
    // same object being switched off and on.
    engine::SceneObject* picture = sr->rendererTarget()->sceneObject();
    EXPECT_TRUE(picture->activeSelf());
    Show(sprited, nullptr);
    // For a sprite the renderer stays and only its object is made inactive, which lets the next
    // sprite reuse it.
    EXPECT_EQ(sprited->assetRenderer.get(), sr);
    EXPECT_FALSE(picture->activeSelf());
    // The next sprite shows it again.
    Show(sprited, SpriteOf(10, 10));
    EXPECT_TRUE(picture->activeSelf());

    SceneBuilding* shadowed = Building("shadowed");
    Show(shadowed, SSAsset("ss", SpriteOf(40, 20), SpriteOf(20, 10)));
    ASSERT_NE(dynamic_cast<BF::SSAssetsRenderer2*>(shadowed->assetRenderer.get()), nullptr);
    engine::Handle<engine::SceneObject> child(Child(shadowed, "_ssassets_renderer_"));
    ASSERT_TRUE(child);
    Show(shadowed, nullptr);
    // For SSAssets the building lets go of the renderer at once, but the child object is destroyed
    // with the frame, so it is checked after the Step.
    EXPECT_FALSE(shadowed->assetRenderer);
    Step();
    EXPECT_FALSE(child);
    // Measures of a building without an asset are zero, and say nothing.
    EXPECT_EQ(shadowed->GetWidth(), 0);
    EXPECT_EQ(shadowed->bounds().size(), Vector3(0, 0, 0));
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(Buildings, AnUnknownOrDestroyedAssetLeavesNoRendererAndNoFlipScale) {
    SceneBuilding* b = Building("odd");
    // A TextureAlphaAsset is a click mask, not a picture, and the factory has no renderer for it.
    // With isFlip set as well, the refresh reaches the flip with nothing to scale and must get
    // past that.
    auto* mask = engine::ScriptableObject::CreateInstance<BF::TextureAlphaAsset>("mask");
    b->isFlip = true;
    Show(b, mask);
    EXPECT_FALSE(b->assetRenderer);
    EXPECT_EQ(log.Errors("asset:TextureAlphaAsset not find!"), 1u);
    EXPECT_TRUE(b->transform()->children().empty());

    // A renderer destroyed behind the building's back is made again.
    b->isFlip = false;
    Show(b, SpriteOf(20, 20));
    // The child is destroyed directly and the building isn't told; its assetRenderer is a handle
    // and turns false by itself. Showing a sprite must then build a new renderer instead of using
    // the lost one.
    engine::Object::DestroyImmediate(Child(b, "_sprite_renderer_"));
    EXPECT_FALSE(b->assetRenderer);
    Show(b, SpriteOf(20, 20));
    EXPECT_TRUE(b->assetRenderer);
    // A destroyed asset is no asset: the sprite child is hidden.
    engine::Sprite* gone = SpriteOf(20, 20);
    Show(b, gone);
    engine::Object::DestroyImmediate(gone);
    b->Refresh();
    // The renderer is still there, as after showing a null asset; only its object has become
    // inactive.
    EXPECT_FALSE(b->assetRenderer->rendererTarget()->sceneObject()->activeSelf());
}

TEST_F(Buildings, ReplacingTheSSAssetsHandlerWarnsOnceAndTheNewOneWins) {
    // The warning names the new handler first and the replaced one second, so SSTAsset2 was the
    // handler in place before this call.
    SBAssetFactory::Reg<BF::SSAssets>(std::make_shared<SBAssetFactory::SSTAsset1>());
    EXPECT_EQ(log.Count(engine::LogType::Warning, "BF.SSAssets 使用:SSTAsset1 替换之前:SSTAsset2的!"), 1u);
    EXPECT_EQ(log.count(), 1u);
    // The default order stays, the SSAssets slot last.
    const SBAssetFactory::TypeList& types = SBAssetFactory::Types();
    ASSERT_FALSE(types.empty());
    // Replacing a handler keeps the position of its type in the table: SSAssets is still last and
    // SpineAssets just before it.
    EXPECT_EQ(types.back().first, std::type_index(typeid(BF::SSAssets)));
    EXPECT_EQ(types[types.size() - 2].first, std::type_index(typeid(BF::SpineAssets)));

    SceneBuilding* b = Building("house");
    engine::Sprite* shadow = SpriteOf(20, 10, "shadow");
    Show(b, SSAsset("ss", SpriteOf(40, 20), shadow));
    // The replaced handler made an SSAssetsRenderer2, this one makes an SSAssetsRenderer. Both use
    // the child name _ssassets_renderer_, so only the type of the renderer tells them apart.
    auto* r = dynamic_cast<BF::SSAssetsRenderer*>(b->assetRenderer.get());
    ASSERT_NE(r, nullptr);
    ASSERT_NE(Child(b, "_ssassets_renderer_"), nullptr);
    // The shadow follows the tint and the hide.
    engine::SpriteRenderer* shadowRenderer = r->Get()->shadow.get();
    ASSERT_NE(shadowRenderer, nullptr);
    b->SetColor(Color(1, 0, 0, 1));
    EXPECT_EQ(shadowRenderer->color, Color(1, 0, 0, 1));
    EXPECT_EQ(r->color(), Color(1, 0, 0, 1));
    // Hide and ShadowEnable use separate switches: Hide disables the shadow's renderer component,
    // while ShadowEnable(false) makes the shadow's whole object inactive.
    r->Hide();
    EXPECT_FALSE(shadowRenderer->enabled());
    r->ShadowEnable(false);
    EXPECT_FALSE(shadowRenderer->sceneObject()->activeSelf());

    // No handler: refused, the table keeps the one it had.
    SBAssetFactory::Reg<BF::SSAssets>(nullptr);
    EXPECT_EQ(log.Errors("no handler"), 1u);
    EXPECT_NE(dynamic_cast<SBAssetFactory::SSTAsset1*>(SBAssetFactory::Types().back().second.get()), nullptr);
}

TEST_F(Buildings, SizeIsMeasuredOnceAndTheFlippedRectSwapsItsSides) {
    SceneBuilding* before = Building("early");
    // The first call to GetWidth fixes the size, even when there is no asset yet and the result is
    // 0. Code that needs the real size must not ask before the asset is shown.
    EXPECT_EQ(before->GetWidth(), 0);
    Show(before, SpriteOf(40, 20));
    EXPECT_EQ(before->GetWidth(), 0) << "measured before the first refresh, and kept";

    SceneBuilding* b = Building("house");
    b->rendererScale = 1.5f;
    b->rendererOffset = {0.25f, 0.5f};
    Show(b, SpriteOf(41, 20));
    // Sprite pixels times rendererScale: 41 * 1.5 = 61.5 becomes 61, and 20 * 1.5 = 30. width3d
    // comes from the truncated figure, 61 / 100 = 0.61, while bounds keeps the fraction and gives
    // 0.615.
    EXPECT_EQ(b->GetWidth(), 61);  // 61.5 truncated
    EXPECT_EQ(b->GetHeight(), 30);
    EXPECT_FLOAT_EQ(b->width3d, 0.61f);
    EXPECT_FLOAT_EQ(b->height3d, 0.30f);
    const engine::Bounds bounds = b->bounds();
    EXPECT_EQ(bounds.center, Vector3(0.25f, 0.5f, 0));
    EXPECT_FLOAT_EQ(bounds.size().x, 0.615f);
    Show(b, SpriteOf(60, 60));
    EXPECT_EQ(b->GetWidth(), 61) << "kept after the asset changed";

    b->transform()->position({2, 1, 0});
    BF::xRect rect;
    b->GetCurrentRect(rect, 2);
    // Unlike GetWidth, the rect follows the current asset: half of 0.9 is 0.45, doubled by the
    // second argument to 0.9, so xMin is 2 - 0.9 = 1.1. The rendererOffset of 0.25 doesn't enter
    // into it.
    EXPECT_FLOAT_EQ(rect.xMin, 2 - 0.9f);  // the current asset: 90 × 90 pixels at scale 1.5
    SceneBuilding* wide = Building("wide");
    Show(wide, SpriteOf(40, 20));
    wide->transform()->position({2, 1, 0});
    wide->GetCurrentRect(rect, 1);
    EXPECT_FLOAT_EQ(rect.xMax - rect.xMin, 0.4f);
    EXPECT_FLOAT_EQ(rect.yMax - rect.yMin, 0.2f);
    wide->SetFlip(true);
    // A flipped building swaps the sides of its rect, 0.4 by 0.2 becoming 0.2 by 0.4, and the rect
    // stays centred on the building's position.
    wide->GetCurrentRect(rect, 1);
    EXPECT_FLOAT_EQ(rect.xMax - rect.xMin, 0.2f);
    EXPECT_FLOAT_EQ(rect.yMax - rect.yMin, 0.4f);
    EXPECT_FLOAT_EQ(rect.center().x, wide->transform()->position().x);

    EXPECT_TRUE(SceneBuilding::Overlaps(BF::xRect(0, 0, 2, 2), BF::xRect(1, 1, 2, 2)));
    EXPECT_FALSE(SceneBuilding::Overlaps(BF::xRect(0, 0, 2, 2), BF::xRect(2, 0, 2, 2)));  // edges touch
}

TEST_F(Buildings, SetFlipMirrorsFootprintAndRendererOnlyOnAChange) {
    SceneBuilding* b = Building("house", 3, 1);
    // One cell off the diagonal is marked, so the mirror can be seen: cell (1, 0) has to turn up
    // as (0, 1) after the flip.
    b->gridData->GetBase()->Set(1, 0, true);
    Show(b, SpriteOf(40, 20));
    b->SetPosition(2, 2);
    engine::Transform* r = b->assetRenderer->transform();

    b->SetFlip(false);  // unchanged
    EXPECT_EQ(r->localScale(), Vector3(1, 1, 1));
    EXPECT_TRUE(b->gridData->Get(0, 1, 0));

    b->flip(true);  // the setter only stores the flag
    EXPECT_TRUE(b->flip());
    EXPECT_EQ(r->localScale(), Vector3(1, 1, 1));
    EXPECT_TRUE(b->gridData->Get(0, 1, 0));
    // The flag must be false again before the next step. SetFlip acts only on a change, so with
    // the flag still true SetFlip(true) would do nothing.
    b->flip(false);

    // The mirror of the diamond footprint swaps its axes.
    b->SetFlip(true);
    EXPECT_EQ(r->localScale(), Vector3(-1, 1, 1));
    EXPECT_FALSE(b->gridData->Get(0, 1, 0));
    EXPECT_TRUE(b->gridData->Get(0, 0, 1));
    // The 3 by 1 footprint now takes up 1 by 3, while the grid position checked below stays at (2,
    // 2).
    EXPECT_EQ(b->GetPlaceSize(), std::make_pair(1, 3));
    ASSERT_TRUE(b->diamond_wire);
    EXPECT_EQ(b->position, engine::Vector2Int(2, 2));
}

TEST_F(Buildings, AlphaTestAtTheEdgesOfTheMask) {
    SceneBuilding* b = Building("house");
    Show(b, SpriteOf(50, 25));  // bounds (-0.25, -0.125) to (0.25, 0.125)
    b->transform()->position({2, 1, 0});
    auto* mask = engine::ScriptableObject::CreateInstance<BF::TextureAlphaAsset>("mask");
    mask->alphaMask.width = 4;
    mask->alphaMask.height = 2;
    // A mask of 4 by 2 pixels needs 8 bits, which is one byte.
    mask->alphaMask.mask = rt::ArrayOf<uint8_t>::New(1);
    mask->alphaMask.mask.Set(0, 0x01);  // only pixel (0, 0) opaque
    b->alphaAsset = mask;
    b->alphaOffsetX = 0.5f;
    // Offsets are measured from the centre of the bounds. For dx -0.125 the column is (-0.125 +
    // 0.25) / 0.5 * 4 = 1, the second; for dx 0.25 it is 4, past the last column 3. The NaN case
    // matters because NaN compares false with everything, so a plain check for less or greater
    // than the edges would let it through.
    struct Case {
        float dx, dy;
        bool transparent;
        const char* what;
    } cases[] = {
        {-0.25f, -0.125f, false, "minimum corner: the first column and row"},
        {-0.125f, -0.125f, true, "second column"},
        {-0.25f, 0.0f, true, "second row"},
        {0.25f, -0.125f, true, "maximum x edge maps past the mask"},
        {-0.25f, 0.125f, true, "maximum y edge maps past the mask"},
        {-0.3f, -0.125f, true, "left of the bounds"},
        {0.0f, -0.2f, true, "below the bounds"},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, true, "no number"},
    };
    for (const Case& c : cases) {
        // The building stands at (2, 1) and alphaOffsetX moves the mask by 0.5, so the tested
        // centre is (2.5, 1).
        const Vector2 world(2 + 0.5f + c.dx, 1 + c.dy);
        EXPECT_EQ(b->isAlphaO(world), c.transparent) << c.what;
        // With a mask set, the click test is the exact opposite of the transparency test.
        EXPECT_EQ(b->isVaildPosition(BF::SceneHit(world, engine::Ray())), !c.transparent) << c.what;
    }
    // Bounds without area (no asset): transparent everywhere, no division.
    SceneBuilding* empty = Building("empty");
    empty->alphaAsset = mask;
    EXPECT_TRUE(empty->isAlphaO({0, 0}));
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(Buildings, ClickTestWithoutAMaskRaysTheSkeletonMeshOrAcceptsAll) {
    SceneBuilding* plain = Building("plain");
    Show(plain, SpriteOf(20, 20));
    // With neither a mask nor a skeleton, even a point far outside the picture is accepted.
    EXPECT_TRUE(plain->isVaildPosition(BF::SceneHit({99, 99}, engine::Ray())));

    SceneBuilding* animated = Building("animated");
    engine::SceneObject* skeletonObject = engine::SceneObject::Create("skeleton");
    auto* skeleton = skeletonObject->AddComponent<engine::SkeletonAnimation>();
    // The mesh is a square from (-1, -1) to (1, 1). Both rays start at z -5 and run along +z: the
    // one at (0.5, 0.5) passes through it and the one at (3, 3) misses.
    skeletonObject->AddComponent<engine::MeshFilter>()->sharedMesh(
        BF::BuildMaskRenderer::CreateMesh(-1, -1, 1, 1));
    // The asset is assigned directly, without a refresh, since the click test looks at the
    // skeleton and needs no renderer child.
    animated->spriteTextureAsset = skeleton;
    const struct {
        Vector3 origin;
        bool hit;
    } rays[] = {{{0.5f, 0.5f, -5}, true}, {{3, 3, -5}, false}};
    for (auto& r : rays) {
        EXPECT_EQ(animated->isVaildPosition(
                      BF::SceneHit({r.origin.x, r.origin.y}, engine::Ray(r.origin, {0, 0, 1}))),
                  r.hit);
        // The test itself never adds a collider; the click test provides one on the skeleton's
        // object. It has to be disabled after each ray, on a miss as well as a hit, or it would
        // catch other physics rays.
        auto* collider = skeletonObject->GetComponent<engine::MeshCollider>();
        ASSERT_NE(collider, nullptr);
        EXPECT_FALSE(collider->enabled()) << "switched off again after the test";
    }
}

TEST_F(Buildings, TheClickBoxFollowsBoundsPlacementAndLifecycle) {
    SceneBuilding* b = Building("house");
    b->rendererOffset = {0, 0.5f};
    Show(b, SpriteOf(40, 20));
    b->isOpenBoxCollider(true);
    // Opening twice must not borrow a second box, so the provider has handed out exactly one.
    b->isOpenBoxCollider(true);
    ASSERT_EQ(boxes.taken.size(), 1u);
    buildingtest::FakeBox* box = boxes.taken[0].get();
    EXPECT_EQ(box->target, b->transform());
    // The centre is relative to the target transform and equals rendererOffset, not a world
    // position.
    EXPECT_EQ(box->center, Vector2(0, 0.5f));
    EXPECT_EQ(box->size, Vector2(0.4f, 0.2f));

    Show(b, SpriteOf(60, 20));
    EXPECT_EQ(box->size, Vector2(0.6f, 0.2f));
    // The count is saved first because showing assets may already have refitted the box; what
    // matters is that one SetPosition adds exactly one refit.
    const int refits = box->refits;
    b->SetPosition(1, 1);
    EXPECT_EQ(box->refits, refits + 1);

    b->enabled(false);
    EXPECT_FALSE(box->on);
    b->enabled(true);
    EXPECT_TRUE(box->on);
    engine::Object::DestroyImmediate(b->sceneObject());
    // The fake is owned by boxes.taken, so it can still be read after the building is destroyed.
    // The box must be handed back then, not just switched off.
    EXPECT_TRUE(box->freed);

    // Without a provider no box is lent, and nothing fails.
    BF::ClickBoxes::provider = nullptr;
    SceneBuilding* lone = Building("lone");
    Show(lone, SpriteOf(40, 20));
    lone->isOpenBoxCollider(true);
    // Asking for a box when none can be lent leaves the flag false, and the ResetCollider call
    // below must cope with having no box.
    EXPECT_FALSE(lone->isOpenBoxCollider());
    lone->ResetCollider();
}

TEST_F(Buildings, ColourPulseWaitsTintsHoldsAndSwingsBackForEver) {
    SceneBuilding* b = Building("house");
    Show(b, SpriteOf(40, 20));
    BF::IAssetRenderer* r = b->assetRenderer.get();
    b->DoColor(Color(0, 0, 0, 1), 0.2f);
    // (time, red): 0.3 s wait, 0.2 s tint, 0.1 s hold, then the same backwards.
    const struct {
        double at;
        float red;
    } steps[] = {{0.3, 1}, {0.5, 0}, {0.6, 0}, {0.7, 0}, {0.9, 1}, {1.2, 1}, {1.5, 1}, {1.7, 0}};
    double now = 0;
    for (auto& s : steps) {
        // The small margin absorbs rounding: nine additions of 0.1 come to just under 0.9, and
        // without it the loop would run one frame too many.
        while (now + 1e-9 < s.at) {
            Frame(0.1);
            now += 0.1;
        }
        EXPECT_NEAR(r->color().r, s.red, 1e-4) << "at " << s.at;
    }
    // A second pulse kills the first; ending it goes back to white.
    b->DoColor(Color(0, 1, 0, 1), 0.1f);
    EXPECT_EQ(BF::IAssetRendererExpent::GetAlpha(r), 1.0f);
    b->EndDoColor();
    EXPECT_EQ(r->color(), Color::white());
    EXPECT_FALSE(b->tweenColor);
    // After 0.6 s a second pulse still running, with the same wait and hold, would be at full
    // green, so white here shows that it has really ended.
    for (int i = 0; i < 6; ++i) Frame(0.1);
    EXPECT_EQ(r->color(), Color::white());
}

TEST_F(Buildings, BobThenDropInWithTheirEndStates) {
    SceneBuilding* b = Building("house");
    Show(b, SpriteOf(40, 20));
    engine::Transform* r = b->assetRenderer->transform();
    // The renderer first rises to y 1 in 0.2 s; then the endless bob takes it on to y 2 in another
    // 0.2 s.
    b->DoY(1, 0.2f, 2, 0.2f);
    Frame(0.1);
    Frame(0.1);
    EXPECT_FLOAT_EQ(r->localPosition().y, 1);
    Frame(0.1);
    Frame(0.1);
    EXPECT_FLOAT_EQ(r->localPosition().y, 2) << "the endless bob took over";
    for (int i = 0; i < 3; ++i) Frame(0.1);  // 0.05 s pause, then back down
    EXPECT_LT(r->localPosition().y, 2);
    // Ending the bob puts the renderer back at y 0 at once. The frame after it shows that no
    // leftover tween moves it again.
    b->EndDoY();
    EXPECT_EQ(r->localPosition().y, 0);
    Frame(0.1);
    EXPECT_EQ(r->localPosition().y, 0);

    int ends = 0;
    b->DoColor(Color(0, 0, 0, 1), 0.1f);
    b->DoDown([&] { ++ends; });
    EXPECT_FALSE(b->tweenColor) << "the drop-in ends the pulse";
    // The drop-in lifts the renderer to y 4 right away, before any frame has run, and leaves its
    // small z offset alone.
    EXPECT_EQ(r->localPosition().y, 4);
    EXPECT_FLOAT_EQ(r->localPosition().z, -0.001f);
    Frame(0.1);
    // The drop takes 0.3 s, so after 0.1 s the remaining height is 4 * (1 - 1/3)^3 = 4 * 8/27,
    // about 1.19.
    EXPECT_NEAR(r->localPosition().y, 4 * (8.0f / 27.0f), 1e-4);  // cubic ease-out after a third
    Frame(0.1);
    Frame(0.1);
    EXPECT_EQ(r->localPosition().y, 0);
    EXPECT_EQ(ends, 1);
    Frame(0.1);
    EXPECT_EQ(ends, 1);

    // Disabling ends the pulse and the bob, not the drop-in.
    b->DoY(1, 0.2f, 2, 0.2f);
    b->DoDown();
    // The pulse is started last because DoDown ends a running pulse; the other way round there
    // would be nothing left for the disable to stop.
    b->DoColor(Color(0, 0, 0, 1), 0.1f);
    b->enabled(false);
    EXPECT_FALSE(b->tweenColor);
    EXPECT_TRUE(b->tweenDown && b->tweenDown->IsActive());
    b->enabled(true);
    // Ending the drop-in early puts the renderer at its final height of 0 instead of leaving it in
    // mid-air.
    b->EndDoDown();
    EXPECT_EQ(r->localPosition().y, 0);

    // A building destroyed mid-effect: the frames go on quietly.
    b->DoColor(Color(0, 0, 0, 1), 0.1f);
    b->DoY(1, 0.2f, 2, 0.2f);
    // The renderer's transform goes with the building, so r must not be used below. The tweens
    // lose their target halfway and must neither fail nor log an error.
    engine::Object::DestroyImmediate(b->sceneObject());
    for (int i = 0; i < 5; ++i) Frame(0.1);
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(Buildings, WithoutARendererTheEffectsDoNothing) {
    SceneBuilding* b = Building("bare");
    b->DoColor(Color(0, 0, 0, 1), 0.1f);
    b->DoY(1, 0.1f, 2, 0.1f);
    // The end callback must not run either, not even at once as if the drop-in were finished; the
    // frames below give a late call the time to show up.
    b->DoDown([] { FAIL() << "no drop-in without a renderer"; });
    EXPECT_FALSE(b->tweenColor);
    EXPECT_FALSE(b->tweenY);
    EXPECT_FALSE(b->tweenDown);
    for (int i = 0; i < 5; ++i) Frame(0.1);
}

TEST_F(Buildings, AlphaFadeOnAnyRenderer) {
    SceneBuilding* b = Building("house");
    Show(b, SpriteOf(40, 20));
    BF::IAssetRenderer* r = b->assetRenderer.get();
    bool done = false;
    BF::IAssetRendererExpent::DOAlpha(r, 0.2f, 1.0f, 0.2f, [&] { done = true; });
    // The start value is applied by the call itself, before the first frame, so the picture never
    // flashes at its old alpha. Two frames of 0.1 s then complete the 0.2 s fade.
    EXPECT_FLOAT_EQ(BF::IAssetRendererExpent::GetAlpha(r), 0.2f);
    Frame(0.1);
    Frame(0.1);
    EXPECT_FLOAT_EQ(BF::IAssetRendererExpent::GetAlpha(r), 1.0f);
    EXPECT_TRUE(done);
    // Only alpha is faded; the red channel keeps its value.
    EXPECT_EQ(r->color().r, 1.0f);
}

}  // namespace
