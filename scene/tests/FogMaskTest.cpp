// Fog holes with fading borders (CustomMiwu) and the mask of visited cells
// drawn through a mask camera (RectTextureRenderer).
#include <gtest/gtest.h>

#include <string>

#include "TextureMeshFixture.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "scene/CustomMiwu.h"

namespace {

using BF::CustomMiwu;
using BF::xRectInt;

class FogTest : public texmeshtest::TextureMeshTest {
protected:
    CustomMiwu* Fog(int w, int h, CustomMiwu::Soft soft, bool withRenderer = true) {
        engine::SceneObject* go = engine::SceneObject::Create("fog");
        if (withRenderer) {
            auto* r = go->AddComponent<engine::MeshRenderer>();
            r->sharedMaterial(
                engine::Material::Create(BF::ShaderLoad::Shaders["Unlit/TransparentEx"].get(), "fog"));
        }
        auto* fog = go->AddComponent<CustomMiwu>();
        fog->width = w, fog->height = h, fog->softEdge = soft;
        return fog;
    }
    static int A(CustomMiwu* fog, int x, int y) { return fog->miwuTexture->GetPixel32(x, y).a; }
};

TEST_F(FogTest, HoleBordersFadeAndMeetBySquareRoot) {
    CustomMiwu* fog = Fog(64, 32, {4, 4, 4, 4});
    fog->AddRect(xRectInt(8, 8, 32, 16));  // (8, 8)-(40, 24)
    EXPECT_FALSE(fog->miwuTexture);
    Step();  // the late step rebuilds
    ASSERT_TRUE(fog->miwuTexture);
    EXPECT_FALSE(fog->isRefresh);
    EXPECT_EQ(fog->miwuTexture->format(), engine::TextureFormat::Alpha8);
    EXPECT_EQ(fog->miwuTexture->wrapModeU(), engine::TextureWrapMode::Clamp);
    EXPECT_EQ(fog->meshRenderer->sharedMaterial()->GetTexture("_Alpha"), fog->miwuTexture.get());
    const struct {
        int x, y, a;
    } cases[] = {
        {12, 12, 0},   {20, 19, 0},   {35, 19, 0},                   // interior
        {13, 9, 191},  {13, 8, 255},  {13, 23, 255}, {13, 22, 191},  // bottom and top bands
        {8, 15, 255},  {9, 15, 191},  {10, 15, 127}, {11, 15, 63},   // left band
        {39, 15, 255}, {38, 15, 191}, {36, 15, 63},                  // right band
        {10, 9, 229},  {10, 10, 179}, {11, 11, 89},  {9, 9, 255},    // corners merged
        {8, 8, 255},   {7, 15, 255},  {40, 15, 255}, {20, 24, 255},  // the edge and outside
        {0, 0, 255},   {63, 31, 255},
    };
    for (const auto& c : cases) EXPECT_EQ(A(fog, c.x, c.y), c.a) << c.x << ", " << c.y;
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(FogTest, BandsInFloat32AndTheMergeRule) {
    // Border 3, i = 1: trunc((1 − 1/3) × 255) = 169 on the left, trunc(255 − 1/3 × 255) = 170 on the right.
    CustomMiwu* fog = Fog(16, 8, {3, 3, 0, 0});
    fog->AddRect(xRectInt(2, 0, 10, 8));
    fog->Refresh();
    EXPECT_EQ(A(fog, 3, 4), 169);
    EXPECT_EQ(A(fog, 10, 4), 170);
    EXPECT_EQ(A(fog, 6, 4), 0);

    const struct {
        uint8_t a;
        int v, out;
    } merges[] = {{255, 191, 191}, {255, 0, 0}, {127, 191, 229}, {0, 0, 0}, {200, 200, 255}, {63, 63, 89}};
    for (const auto& m : merges) {
        uint8_t a = m.a;
        CustomMiwu::Alpha(a, m.v);
        EXPECT_EQ(a, m.out) << int(m.a) << " with " << m.v;
    }
}

TEST_F(FogTest, HolesAreClampedAndStoredBackAndBandsStayInsideTheirHole) {
    CustomMiwu* fog = Fog(32, 16, {4, 4, 4, 4});
    fog->AddRect(xRectInt(-5, 10, 50, 20));  // beyond every side but the bottom
    fog->AddRect(xRectInt(4, 2, 2, 2));      // narrower than its bands
    fog->AddRect(xRectInt(40, 40, 5, 5));    // wholly outside: empty
    Step();
    ASSERT_EQ(fog->rects.size(), 3u);
    const xRectInt want[] = {{0, 10, 32, 6}, {4, 2, 2, 2}, {32, 16, 0, 0}};
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(fog->rects[i].Equals(want[i])) << fog->rects[i].ToString();
    // The narrow hole: only its own 2 × 2 pixels change.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 4 && x < 6 && y >= 2 && y < 4;
            if (!inside) {
                EXPECT_EQ(A(fog, x, y), 255) << x << ", " << y;
            }
        }
    // The right band, drawn after the left one, decides both columns.
    EXPECT_EQ(A(fog, 4, 2), 191);  // right band i = 1
    EXPECT_EQ(A(fog, 5, 2), 255);  // right band i = 0
    // The clamped hole's bottom band starts at its (clamped) edge.
    EXPECT_EQ(A(fog, 16, 10), 255);
    EXPECT_EQ(A(fog, 16, 11), 191);
    EXPECT_EQ(A(fog, 16, 15), 255);  // top band i = 0
}

TEST_F(FogTest, RebuildsOnlyAfterAHoleAndRefusesUnsoundSizes) {
    CustomMiwu* fog = Fog(8, 8, {});
    Step();
    EXPECT_FALSE(fog->miwuTexture);  // no hole added yet
    fog->AddRect(xRectInt(0, 0, 4, 4));
    Step();
    ASSERT_TRUE(fog->miwuTexture);
    EXPECT_EQ(A(fog, 1, 1), 0);
    // A new size makes a new texture; the old one is gone at once.
    engine::Handle<engine::Texture2D> old = fog->miwuTexture;
    fog->width = 16;
    fog->Refresh();
    EXPECT_FALSE(old);
    EXPECT_EQ(fog->miwuTexture->width(), 16);

    const struct {
        int w, h;
        CustomMiwu::Soft soft;
        const char* error;
    } refused[] = {
        {0, 8, {}, "refused"},
        {8, -1, {}, "refused"},
        {8193, 8, {}, "refused"},
        {8, 8, {-1, 0, 0, 0}, "negative"},
        {8, 8, {0, 0, 0, -4}, "negative"},
    };
    for (const auto& c : refused) {
        log.Clear();
        CustomMiwu* bad = Fog(c.w, c.h, c.soft);
        bad->AddRect(xRectInt(0, 0, 4, 4));
        bad->Refresh();
        EXPECT_FALSE(bad->miwuTexture);
        EXPECT_EQ(log.Errors(c.error), 1u);
    }
    // Without a mesh renderer nothing happens, and nothing is logged.
    log.Clear();
    CustomMiwu* bare = Fog(8, 8, {}, false);
    bare->AddRect(xRectInt(0, 0, 4, 4));
    bare->Refresh();
    EXPECT_FALSE(bare->miwuTexture);
    EXPECT_EQ(log.Errors(), 0u);
    // Destroying the component destroys its texture at once.
    engine::Handle<engine::Texture2D> tex = fog->miwuTexture;
    engine::Object::DestroyImmediate(fog);
    EXPECT_FALSE(tex);
}

}  // namespace
