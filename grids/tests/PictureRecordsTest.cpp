// The picture records: a picture asset's drawing resources made once from
// its texture and kept, the quad shared by size, the blended formats, the
// missing texture reported once; both records stored and reached by name.
#include <gtest/gtest.h>

#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/log/Log.h"
#include "engine/content/ScriptableObject.h"
#include "grids/QuadRenderer.h"
#include "grids/SpriteTextureAsset.h"
#include "grids/TextureData.h"
#include "runtime/Registry.h"

namespace {

using BF::SpriteTextureAsset;
using engine::TextureFormat;

class PictureRecords : public enginetest::EngineTest {
protected:
    // Captures what is logged while a test runs, so a test can demand an exact number of lines as
    // well as their text.
    testsupport::LogCapture log;
};

TEST_F(PictureRecords, DrawingResourcesAreMadeOnceFromTheTexture) {
    auto* a = engine::ScriptableObject::CreateInstance<SpriteTextureAsset>("house");
    ASSERT_NE(a, nullptr);
    a->texture = engine::Texture2D::Create(64, 32, TextureFormat::RGBA32);
    a->width = 250;
    a->height = 120;
    engine::Sprite* s = a->sprite();
    ASSERT_NE(s, nullptr);
    // The sprite covers the texture's own 64 x 32 pixels; the asset's width and height of 250 x
    // 120 do not enter into it.
    EXPECT_EQ(s->rect(), engine::Rect(0, 0, 64, 32));
    EXPECT_EQ(s->normalizedPivot(), engine::Vector2(0.5f, 0.5f));
    EXPECT_EQ(a->sprite(), s);
    engine::Mesh* q = a->simpleMesh();
    ASSERT_NE(q, nullptr);
    // The quad measures the asset's size divided by 100: 250 x 120 gives 2.5 x 1.2. Vertex 0 sits
    // at the origin and vertex 3 at the opposite corner, the diagonal both triangles share.
    EXPECT_EQ(q->vertices()[3], engine::Vector3(2.5f, 1.2f, 0));
    EXPECT_EQ(q->vertices()[0], engine::Vector3(0, 0, 0));
    EXPECT_EQ(q->triangles(), (std::vector<int32_t>{0, 2, 3, 0, 3, 1}));
    // Another asset of the same size shares the quad.
    auto* b = engine::ScriptableObject::CreateInstance<SpriteTextureAsset>("other");
    b->width = 250;
    b->height = 120;
    EXPECT_EQ(b->simpleMesh(), q);
    b->height = 121;
    // A height of 121 instead of 120 differs by only 0.01 here and must still select another quad,
    // while one size asked for twice gives the same pointer.
    EXPECT_EQ(BF::QuadRenderer::GetOrCreateMesh(2.5f, 1.21f),
              BF::QuadRenderer::GetOrCreateMesh(2.5f, 1.21f));
    EXPECT_NE(BF::QuadRenderer::GetOrCreateMesh(2.5f, 1.21f), q);

    engine::Material* m = a->SharedMaterial();
    ASSERT_NE(m, nullptr);
    // The shader follows the texture's format: RGBA32 gets the transparent one, RGB24 further down
    // the plain one.
    EXPECT_EQ(m->shader()->name(), "Unlit/Transparent");
    EXPECT_EQ(m->mainTexture(), a->texture.get());
    EXPECT_EQ(a->SharedMaterial(), m);
    auto* opaque = engine::ScriptableObject::CreateInstance<SpriteTextureAsset>("ground");
    opaque->texture = engine::Texture2D::Create(4, 4, TextureFormat::RGB24);
    EXPECT_EQ(opaque->SharedMaterial()->shader()->name(), "Unlit/Texture");

    // Release destroys the sprite and material at once; the next read makes new ones.
    engine::Handle<engine::Sprite> oldSprite(s);
    // A handle turns false once its object is destroyed, so the checks after Release need not
    // touch the raw pointers.
    engine::Handle<engine::Material> oldMaterial(m);
    a->Release();
    EXPECT_FALSE(oldSprite);
    EXPECT_FALSE(oldMaterial);
    EXPECT_NE(a->sprite(), nullptr);
    // Release leaves the quad alone, because it belongs to every asset of that size.
    EXPECT_EQ(a->simpleMesh(), q);
    EXPECT_EQ(Errors(), 0u);
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(PictureRecords, BlendedFormatsAreTheAlphaOnes) {
    struct Case {
        TextureFormat format;
        // Narrower than having an alpha channel: ARGB32, Alpha8 and DXT5Crunched are expected to
        // be false.
        bool alpha;
    } cases[] = {{TextureFormat::RGBA32, true},        {TextureFormat::ARGB4444, true},
                 {TextureFormat::ETC2_RGBA8, true},    {TextureFormat::ASTC_6x6, true},
                 {TextureFormat::BC7, true},           {TextureFormat::ARGB32, false},
                 {TextureFormat::Alpha8, false},       {TextureFormat::RGB24, false},
                 {TextureFormat::DXT5Crunched, false}, {TextureFormat::ETC_RGB4, false}};
    for (const Case& c : cases) EXPECT_EQ(BF::QuadRenderer::IsHasAlpha(c.format), c.alpha) << int(c.format);
}

TEST_F(PictureRecords, WithoutATextureNothingIsMadeAndItIsSaidOnce) {
    auto* a = engine::ScriptableObject::CreateInstance<SpriteTextureAsset>("empty");
    EXPECT_EQ(a->sprite(), nullptr);
    EXPECT_EQ(a->SharedMaterial(), nullptr);
    EXPECT_NE(a->simpleMesh(), nullptr);  // a quad of size 0 × 0
    EXPECT_EQ(log.Count(engine::LogType::Error, "SpriteTextureAsset 'empty' has no texture"), 1u);
    // Both the sprite and the material found no texture, so a total of 1 shows that the second
    // read stayed silent and that the quad needs no texture.
    EXPECT_EQ(log.count(), 1u);
}

TEST_F(PictureRecords, StoredAndReachedByName) {
    const char* doc = R"({"type": "BF.SpriteTextureAsset", "fields": {"width": 1024, "height": 512}})";
    // The type name in the document decides which class is built; the cast yields null for any
    // other.
    auto* a = dynamic_cast<SpriteTextureAsset*>(engine::ScriptableObject::FromJson(doc, "a.asset", "a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->width, 1024);
    EXPECT_EQ(a->height, 512);
    const rt::Type* t = rt::Registry::Instance().FindType("BF.SpriteTextureAsset");
    ASSERT_NE(t, nullptr);
    for (const char* name : {"get_sprite", "get_simpleMesh", "get_SharedMaterial"})
        EXPECT_NE(t->GetMethod(name), nullptr) << name;
    const rt::Type* d = rt::Registry::Instance().FindType("BF.TextureData");
    ASSERT_NE(d, nullptr);
    for (const char* name : {"resName", "width", "height"}) EXPECT_NE(d->GetField(name), nullptr) << name;
    BF::TextureData record{"forest01.jpg", 2500, 1100};
    rt::Object boxed(record);
    EXPECT_EQ(d->GetField("width")->GetValue(boxed).As<int32_t>(), 2500);
}

}  // namespace
