// The flat asset renderers of scene buildings: showing and hiding, the
// texture asset's shared mesh and material (kept for the same asset, swapped
// for another; tint and hide reach the mesh renderer), the batched shadow's
// colour, the building mask quad, the billboard, the registered names, and
// two pictures: an SSAssets building over its batched shadow, and a flipped
// sprite building mirrored.
#include <gtest/gtest.h>

#include <vector>

#include "BuildingFixture.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Camera.h"
#include "runtime/Registry.h"
#include "scene/Billboard.h"
#include "scene/BuildMaskRenderer.h"
#include "scene/DiamondAssetTexture.h"
#include "scene/DiamondSpriteRender.h"
#include "scene/SSAssetsRenderer2.h"

namespace {

using BF::SceneBuilding;
using engine::Color;
using engine::Color32;
using engine::Vector3;

class AssetRenderers : public buildingtest::BuildingTest {
protected:
    // A 64 × 64 sheet at one target pixel per texel: (0..20, 0..20) red on
    // its left half and green on its right, (20..40, 0..10) blue.
    void PaintSheet() {
        std::vector<Color32> px(64 * 64, Color32(0, 0, 0, 0));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                px[size_t(y * 64 + x)] = x < 10 ? Color32(255, 0, 0, 255) : Color32(0, 255, 0, 255);
        for (int y = 0; y < 10; ++y)
            for (int x = 20; x < 40; ++x) px[size_t(y * 64 + x)] = Color32(0, 0, 255, 255);
        sheet->SetPixels32(px);
        sheet->Apply();
        sheet->filterMode(engine::FilterMode::Point);
    }
    // 64 × 64 pixels over 0.64 × 0.64 units centred on the origin.
    engine::Camera* PixelCamera() {
        engine::Camera* cam = MakeCamera(Color(0, 0, 0, 1));
        cam->orthographicSize(0.32f);
        cam->targetTexture(engine::RenderTexture::Create(64, 64, 24));
        return cam;
    }
};

TEST_F(AssetRenderers, SpriteRendererHidesShowsAndTints) {
    SceneBuilding* b = Building("house");
    Show(b, SpriteOf(20, 20));
    auto* r = dynamic_cast<BF::DiamondSpriteRender*>(b->assetRenderer.get());
    ASSERT_NE(r, nullptr);
    engine::SpriteRenderer* sr = r->Get();
    r->Hide();
    EXPECT_FALSE(sr->enabled());
    r->Show();
    EXPECT_TRUE(sr->enabled());
    b->SetColor(Color(0.5f, 1, 1, 1));
    EXPECT_EQ(sr->color, Color(0.5f, 1, 1, 1));
    // Offset and scale go to the sprite's object.
    b->rendererOffset = {0.25f, 0.5f};
    b->rendererScale = 2;
    b->Refresh();
    EXPECT_EQ(r->rendererTarget()->localPosition(), Vector3(0.25f, 0.5f, 0));
    EXPECT_EQ(r->rendererTarget()->localScale(), Vector3(2, 2, 2));
}

TEST_F(AssetRenderers, TextureAssetKeepsItsSharedMeshSwapsForAnotherAndTintsItsOwnRenderer) {
    SceneBuilding* b = Building("house");
    BF::SpriteTextureAsset* first = TextureAsset("first", 40, 20);
    Show(b, first);
    auto* r = dynamic_cast<BF::DiamondAssetTexture*>(b->assetRenderer.get());
    ASSERT_NE(r, nullptr);
    BF::SpriteTexture* st = r->Get();
    engine::MeshRenderer* mr = st->meshRenderer.get();
    ASSERT_NE(mr, nullptr);
    EXPECT_EQ(st->meshFilter->sharedMesh(), first->sharedMesh());
    EXPECT_EQ(mr->sharedMaterial(), first->SharedMaterial());
    EXPECT_EQ(b->GetWidth(), 40);

    // The same asset again rebuilds nothing.
    mr->sharedMaterial(nullptr);
    Show(b, first);
    EXPECT_EQ(mr->sharedMaterial(), nullptr);
    // Another swaps both mesh and material.
    BF::SpriteTextureAsset* second = TextureAsset("second", 20, 20);
    Show(b, second);
    EXPECT_EQ(st->meshFilter->sharedMesh(), second->sharedMesh());
    EXPECT_EQ(mr->sharedMaterial(), second->SharedMaterial());
    EXPECT_EQ(b->assetRenderer.get(), r);

    // The tint goes to the renderer's property block, never the shared material.
    b->SetColor(Color(1, 0, 0, 1));
    EXPECT_EQ(r->color(), Color(1, 0, 0, 1));
    ASSERT_TRUE(mr->HasPropertyBlock());
    EXPECT_EQ(mr->propertyBlock().GetColor("_Color"), Color(1, 0, 0, 1));
    EXPECT_FALSE(second->SharedMaterial()->HasProperty("_Color") &&
                 second->SharedMaterial()->GetColor("_Color") == Color(1, 0, 0, 1));
    // Hide and Show reach the mesh renderer.
    r->Hide();
    EXPECT_FALSE(st->enabled());
    EXPECT_FALSE(mr->enabled());
    r->Show();
    EXPECT_TRUE(mr->enabled());
    // No asset: nothing drawn, and showing again does not bring it back.
    Show(b, nullptr);
    EXPECT_FALSE(mr->enabled());
    r->Hide();
    r->Show();
    EXPECT_FALSE(mr->enabled());
}

TEST_F(AssetRenderers, SSAssetsRenderer2ColoursAndHidesItsBatchedShadow) {
    SceneBuilding* b = Building("house");
    Show(b, SSAsset("ss", SpriteOf(20, 20, "normal"), SpriteOf(20, 10, "shadow")));
    auto* r = dynamic_cast<BF::SSAssetsRenderer2*>(b->assetRenderer.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->rendererTarget(), r->transform());
    EXPECT_EQ(r->Diamond().get(), b->Diamond().get());
    BF::SpriteSR::Renderer* record = r->shadowRecord();
    ASSERT_NE(record, nullptr);
    b->SetColor(Color(0, 0, 1, 1));
    EXPECT_EQ(record->color, Color32(0, 0, 255, 255));
    EXPECT_EQ(r->color(), Color(0, 0, 1, 1));
    r->Hide();
    EXPECT_FALSE(record->enabled());
    EXPECT_FALSE(r->GetComponent<engine::SpriteRenderer>()->enabled());
    r->Show();
    EXPECT_TRUE(record->enabled());
    // Left unmirrored when flipped: its own scale is the renderer scale.
    b->SetFlip(true);
    EXPECT_EQ(r->transform()->localScale(), Vector3(1, 1, 1));
}

TEST_F(AssetRenderers, BuildMaskQuadSpansTheMaskAtTheFourfoldScale) {
    SceneBuilding* b = Building("house");
    auto* mask = engine::ScriptableObject::CreateInstance<BF::TextureAlphaAsset>("mask");
    mask->alphaMask.width = 40;
    mask->alphaMask.height = 30;
    mask->alphaMask.mask = rt::ArrayOf<uint8_t>::New(150);
    b->alphaAsset = mask;
    b->alphaOffsetX = 0.25f;
    b->alphaOffsetY = -0.5f;
    BF::BuildMaskRenderer* m = BF::BuildMaskRenderer::ShowBuildMask(b);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->sceneObject()->name(), "house");
    EXPECT_EQ(m->transform()->parent(), b->transform());
    EXPECT_EQ(m->transform()->localPosition(), Vector3(0.25f, -0.5f, -0.01f));
    engine::Mesh* quad = m->quad();
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->vertices(),
              (std::vector<Vector3>{{-0.8f, -0.6f, 0}, {0.8f, -0.6f, 0}, {-0.8f, 0.6f, 0}, {0.8f, 0.6f, 0}}));
    EXPECT_EQ(quad->triangles(), (std::vector<int32_t>{0, 2, 3, 0, 3, 1}));
    auto* mr = m->GetComponent<engine::MeshRenderer>();
    ASSERT_NE(mr, nullptr);
    EXPECT_EQ(mr->sharedMaterial()->renderQueue(), 3000);
    EXPECT_EQ(mr->sharedMaterial()->mainTexture(), m->texture());
    // Its texture and quad go with it; a second Set replaces the first pair.
    engine::Handle<engine::Mesh> firstQuad(quad);
    m->Set(mask->alphaMask);
    EXPECT_FALSE(firstQuad);
    engine::Handle<engine::Texture2D> texture(m->texture());
    engine::Object::DestroyImmediate(m->sceneObject());
    EXPECT_FALSE(texture);
    // Without a mask nothing is made.
    b->alphaAsset = nullptr;
    EXPECT_EQ(BF::BuildMaskRenderer::ShowBuildMask(b), nullptr);
    EXPECT_EQ(log.Errors("no mask"), 1u);
}

TEST_F(AssetRenderers, BillboardTurnsWithTheCameraTimesItsNormal) {
    engine::Camera* cam = MakeCamera(Color(0, 0, 0, 1));
    cam->transform()->rotation(engine::Quaternion::Euler({0, 30, 0}));
    auto* board = engine::SceneObject::Create("board")->AddComponent<BF::Billboard>();
    board->Normal = {90, 0, 0};
    Frame();
    EXPECT_EQ(board->transform()->rotation(), engine::Quaternion::identity()) << "no camera yet";
    board->m_Camera = cam;
    Frame();
    const engine::Quaternion want =
        engine::Quaternion::Euler({0, 30, 0}) * engine::Quaternion::Euler({90, 0, 0});
    const engine::Quaternion got = board->transform()->rotation();
    EXPECT_NEAR(std::abs(engine::Quaternion::Dot(got, want)), 1.0f, 1e-5f);
}

TEST_F(AssetRenderers, TheTypesAreRegisteredUnderTheirNames) {
    auto& reg = rt::Registry::Instance();
    EXPECT_TRUE(reg.FrameworkErrors().empty());
    for (const char* name :
         {"BF.SceneBuilding", "BF.DiamondSpriteRender", "BF.DiamondAssetTexture", "BF.SSAssetsRenderer",
          "BF.SSAssetsRenderer2", "BF.BuildMaskRenderer", "BF.Billboard", "BF.SpineSARenderer",
          "BF.SpineAssetRenderer", "BF.SpineAssets", "BF.SBAssetFactory"})
        EXPECT_NE(reg.FindType(name), nullptr) << name;
}

TEST_F(AssetRenderers, PictureOfAnSSAssetsBuildingOverItsBatchedShadow) {
    PaintSheet();
    engine::Camera* cam = PixelCamera();
    ground->transform()->position({0, 0, 0});
    SceneBuilding* b = Building("house");
    BF::SSAssets* a =
        SSAsset("ss", engine::Sprite::Create(sheet, {0, 0, 20, 20}, {0.5f, 0.5f}, 100, "normal"),
                engine::Sprite::Create(sheet, {20, 0, 20, 10}, {0.5f, 0.5f}, 100, "shadow"));
    a->shadowOffset = {0.1f, -0.05f};
    Show(b, a);
    b->transform()->position({0, 0, 0});
    b->NotifyPosition();
    Step();
    Frame();
    // (pixel x, y from the bottom left, colour): the sprite covers x, y in
    // [22, 42), the shadow x in [32, 52), y in [22, 32).
    const struct {
        int x, y;
        Color32 colour;
        const char* what;
    } probes[] = {
        {27, 37, {255, 0, 0, 255}, "sprite, left half"},
        {37, 37, {0, 255, 0, 255}, "sprite, right half"},
        {37, 27, {0, 255, 0, 255}, "sprite over its shadow"},
        {47, 27, {0, 0, 255, 255}, "shadow alone"},
        {47, 37, {0, 0, 0, 255}, "background"},
    };
    for (auto& p : probes) EXPECT_EQ(At(cam, p.x, p.y), p.colour) << p.what;
}

TEST_F(AssetRenderers, PictureOfAFlippedSpriteBuildingMirrored) {
    PaintSheet();
    engine::Camera* cam = PixelCamera();
    SceneBuilding* b = Building("house");
    Show(b, engine::Sprite::Create(sheet, {0, 0, 20, 20}, {0.5f, 0.5f}, 100, "normal"));
    b->transform()->position({0, 0, 0});
    Frame();
    EXPECT_EQ(At(cam, 27, 32), Color32(255, 0, 0, 255));
    EXPECT_EQ(At(cam, 37, 32), Color32(0, 255, 0, 255));
    b->SetFlip(true);
    b->transform()->position({0, 0, 0});
    Frame();
    EXPECT_EQ(At(cam, 27, 32), Color32(0, 255, 0, 255)) << "green on the left once mirrored";
    EXPECT_EQ(At(cam, 37, 32), Color32(255, 0, 0, 255));
}

}  // namespace
