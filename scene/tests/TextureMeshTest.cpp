// The texture mesh renderers: the plain rectangle at 100 pixels a unit, the
// centred and scaled rectangle, render queues, who destroys which material,
// the strip of copies, the tiled picture's queue, the tinted member's hit
// test, the several-rectangle member, prepared meshes and bad sizes; and
// pictures drawn by the rasteriser.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "TextureMeshFixture.h"
#include "engine/objects/World.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/MeshCollider.h"
#include "scene/BigTextureSplit.h"
#include "scene/TCMeshRender.h"
#include "scene/TMRenderer.h"
#include "scene/TextureMeshRender.h"
#include "scene/TextureRenderer.h"
#include "scene/TexturesMeshRender.h"

namespace {

using engine::Color32;
using engine::TextureFormat;
using engine::Vector2;
using engine::Vector3;
using Verts = std::vector<Vector3>;

using TextureMeshes = texmeshtest::TextureMeshTest;

// Alpha is 255 in each, because At returns all four channels and the comparisons include it.
const Color32 kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255);

// A texture that reports a size of 0 (no engine texture can be made so; one
// from outside could still arrive).
class EmptyTexture final : public engine::Texture {
public:
    EmptyTexture() : Texture("empty") {}
    int32_t width() const noexcept override { return 0; }
    int32_t height() const noexcept override { return 0; }
    const uint8_t* drawPixels() const noexcept override { return nullptr; }
};
// The world takes ownership of the texture, so the returned pointer must not be deleted by the
// caller.
engine::Texture* MakeEmptyTexture() {
    return static_cast<engine::Texture*>(
        engine::detail::World::Get().AdoptObject(std::make_unique<EmptyTexture>()));
}

// Puts the component on a new scene object of its own. The name matters where a test looks for it
// in a log message.
template <class T>
T* Make(const char* name = "r") {
    return engine::SceneObject::Create(name)->AddComponent<T>();
}

TEST_F(TextureMeshes, PlainMembersDrawTheTextureAtAHundredPixelsAUnit) {
    // 256 × 128 pixels: 2.56 × 1.28 units from the lower left corner.
    auto* tex = engine::Texture2D::Create(256, 128, TextureFormat::RGBA32);
    auto* tmr = Make<BF::TMR>("tmr");
    auto* tmrGrid = Make<BF::TextureMeshRender>("grid child");
    auto* tc = Make<BF::TCMeshRender>("tc");
    // The three members are checked through their common base. The casts give the braced list a
    // single element type.
    for (BF::TextureRectParts* p :
         {static_cast<BF::TextureRectParts*>(tmr), static_cast<BF::TextureRectParts*>(tmrGrid),
          static_cast<BF::TextureRectParts*>(tc)}) {
        // Created without a texture: hidden, but material and mesh made.
        ASSERT_TRUE(p->meshRenderer && p->sharedMaterial && p->mesh);
        EXPECT_FALSE(p->meshRenderer->enabled());
        EXPECT_TRUE(p->mesh->isDynamic());
        p->texture = tex;
    }
    tmr->Refresh();
    tmrGrid->Refresh();
    tc->Refresh();
    for (BF::TextureRectParts* p :
         {static_cast<BF::TextureRectParts*>(tmr), static_cast<BF::TextureRectParts*>(tmrGrid),
          static_cast<BF::TextureRectParts*>(tc)}) {
        // No size was given, so Refresh has filled both fields from the texture.
        EXPECT_EQ(p->width, 256);
        EXPECT_EQ(p->height, 128);
        // The corners run lower left, lower right, upper left, upper right, at a hundredth of a
        // unit per pixel: 256 pixels make 2.56 units.
        EXPECT_EQ(p->mesh->vertices(), (Verts{{0, 0, 0}, {2.56f, 0, 0}, {0, 1.28f, 0}, {2.56f, 1.28f, 0}}));
        EXPECT_EQ(p->mesh->uv(0), (std::vector<Vector2>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
        // Both triangles share the diagonal from corner 0 to corner 3 and run clockwise as seen
        // from negative z, the side the test camera stands on.
        EXPECT_EQ(p->mesh->GetIndices(0), (std::vector<int32_t>{0, 2, 3, 0, 3, 1}));
        EXPECT_EQ(p->meshFilter->sharedMesh(), p->mesh.get());
        EXPECT_TRUE(p->meshRenderer->enabled());
        EXPECT_EQ(p->sharedMaterial->mainTexture(), tex);
        EXPECT_EQ(p->meshRenderer->sharedMaterial(), p->SharedMaterial());
    }
    EXPECT_EQ(tmr->sharedMaterial->shader()->name(), "Unlit/TransparentEx");
    EXPECT_EQ(tc->sharedMaterial->shader()->name(), "Unlit/TransparentZ");
    // A size given in pixels wins; `show` off keeps the renderer as it is.
    tmr->width = 50;
    tmr->show = false;
    // Switched off by hand, so a Refresh that wrongly turned it on again would be noticed.
    tmr->meshRenderer->enabled(false);
    tmr->Refresh();
    // Only the width was overridden: 50 pixels give 0.5 units, while the height keeps the 128
    // pixels filled in earlier.
    EXPECT_EQ(tmr->mesh->vertices()[3], Vector3(0.5f, 1.28f, 0));
    EXPECT_FALSE(tmr->meshRenderer->enabled());
    // Without a texture the renderer is hidden.
    tmrGrid->texture = nullptr;
    tmrGrid->Refresh();
    EXPECT_FALSE(tmrGrid->meshRenderer->enabled());
}

TEST_F(TextureMeshes, TextureRendererCentresAndScalesButItsRectDoesNot) {
    auto* r = Make<BF::TextureRenderer>("tr");
    // Moved away from the origin to tell the two spaces apart: the vertices below stay local,
    // while rect() includes the position.
    r->transform()->position({3, 4, 0});
    r->texture = engine::Texture2D::Create(100, 50, TextureFormat::RGBA32);
    r->isCenter = true;
    r->scale = 2;
    r->Refresh();
    const auto& v = r->mesh->vertices();
    ASSERT_EQ(v.size(), 4u);
    // 100 x 50 pixels at scale 2 make 2 x 1 units. Centred, they reach from -1 to 1 across and
    // from -0.5 to 0.5 upwards.
    EXPECT_EQ(v[0], Vector3(-1, -0.5f, 0));
    EXPECT_EQ(v[3], Vector3(1, 0.5f, 0));
    // The bounds must follow the vertices, since culling relies on them and a stale box could hide
    // a visible mesh.
    EXPECT_EQ(r->mesh->bounds().min(), Vector3(-1, -0.5f, 0));
    // The rectangle stays the unscaled one from the object's position.
    const BF::xRect rect = r->rect();
    EXPECT_FLOAT_EQ(rect.xMin, 3);
    EXPECT_FLOAT_EQ(rect.yMin, 4);
    // Scale 2 would give a width of 2 and centring would move xMin to 2 or below, so 1 and the 3
    // above show that both are ignored.
    EXPECT_FLOAT_EQ(rect.width(), 1);
    EXPECT_FLOAT_EQ(rect.height(), 0.5f);
    r->isCenter = false;
    r->scale = 1;
    // UpdateMesh alone is enough for changed placement fields; no full Refresh is needed.
    r->UpdateMesh();
    EXPECT_EQ(r->mesh->vertices()[0], Vector3(0, 0, 0));
    EXPECT_EQ(r->mesh->vertices()[3], Vector3(1, 0.5f, 0));
}

TEST_F(TextureMeshes, TextureRendererQueueAndShaderFollowTheFieldsAndTheFormat) {
    struct Case {
        TextureFormat format;
        bool forceRGB;
        // The value set on the component. Only a positive one overrides the shader's queue; the
        // member queue below is what the material must end up with.
        int32_t renderQueue;
        const char* shader;
        int32_t queue;
    };
    const Case cases[] = {
        {TextureFormat::RGBA32, false, -1, "Unlit/TransparentEx", 3000},  // the shader's queue
        {TextureFormat::RGBA32, false, 2100, "Unlit/TransparentEx", 2100},
        {TextureFormat::RGBA32, false, 0, "Unlit/TransparentEx", 3000},  // not positive: the shader's
        {TextureFormat::ARGB32, false, -1, "Unlit/TextureEx", 2000},     // ARGB 32 counts as opaque
        {TextureFormat::RGBA32, true, 2100, "Unlit/TextureEx", 2100},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh renderer, because a material survives from one Refresh to the
        // next, as the switch further down shows.
        auto* r = Make<BF::TextureRenderer>("tr");
        r->texture = engine::Texture2D::Create(4, 4, c.format);
        r->isFourceRGB = c.forceRGB;
        r->renderQueue = c.renderQueue;
        r->Refresh();
        ASSERT_TRUE(r->sharedMaterial);
        EXPECT_EQ(r->sharedMaterial->shader()->name(), c.shader) << c.renderQueue;
        EXPECT_EQ(r->sharedMaterial->renderQueue(), c.queue) << c.shader << " " << c.renderQueue;
    }
    // A later texture without alpha switches the material's shader in place.
    auto* r = Make<BF::TextureRenderer>("switch");
    r->texture = engine::Texture2D::Create(4, 4, TextureFormat::RGBA32);
    r->renderQueue = 2100;
    r->Refresh();
    engine::Material* m = r->sharedMaterial.get();
    r->texture = engine::Texture2D::Create(4, 4, TextureFormat::RGB24);
    r->Refresh();
    // The same material object is kept, so whoever already refers to it sees the new shader
    // without being rebound.
    EXPECT_EQ(r->sharedMaterial.get(), m);
    EXPECT_EQ(m->shader()->name(), "Unlit/TextureEx");
    // The override must outlive the shader swap; falling back to the opaque shader's own queue
    // would give 2000 here.
    EXPECT_EQ(m->renderQueue(), 2100);
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(TextureMeshes, TextureRendererDestroysOnlyTheMaterialItMade) {
    engine::Material* outside = engine::Material::Create(engine::Shader::Find("Unlit/Texture"), "outside");
    auto* given = Make<BF::TextureRenderer>("given");
    // Assigned before the first Refresh, which must then adopt it instead of making and owning a
    // material.
    given->sharedMaterial = outside;
    given->texture = engine::Texture2D::Create(4, 4, TextureFormat::RGB24);
    given->Refresh();
    EXPECT_FALSE(given->isOwnerMaterial);
    EXPECT_EQ(given->meshRenderer->sharedMaterial(), outside);
    // A handle reads as false once its object is destroyed, so it can be tested after the
    // component that owned the mesh is gone.
    engine::Handle<engine::Mesh> givenMesh = given->mesh;

    auto* own = Make<BF::TextureRenderer>("own");
    own->texture = engine::Texture2D::Create(4, 4, TextureFormat::RGB24);
    own->Refresh();
    ASSERT_TRUE(own->isOwnerMaterial);
    engine::Handle<engine::Material> ownMaterial = own->sharedMaterial;

    // Destroys at once and not at the end of the frame, so the checks can follow directly. The
    // pointers given and own must not be used after this.
    engine::Object::DestroyImmediate(given->sceneObject());
    engine::Object::DestroyImmediate(own->sceneObject());
    EXPECT_TRUE(engine::Handle<engine::Material>(outside));
    // The mesh goes even though the material was given from outside: ownership of the material
    // does not decide over the mesh.
    EXPECT_FALSE(givenMesh);
    EXPECT_FALSE(ownMaterial);
}

TEST_F(TextureMeshes, TexturesMeshRenderDrawsOneRectanglePerEntry) {
    auto* go = engine::SceneObject::Create("many");
    // Added before the renderer, because the renderer looks for its collider when it is created.
    auto* collider = go->AddComponent<engine::MeshCollider>();
    auto* r = go->AddComponent<BF::TexturesMeshRender>();
    EXPECT_EQ(r->meshCollider.get(), collider);
    r->texture = engine::Texture2D::Create(100, 200, TextureFormat::RGBA32);
    // No entries: hidden even with a texture.
    r->Refresh();
    EXPECT_FALSE(r->meshRenderer->enabled());
    r->Add({0, 0, 0}, false);
    r->Add({5, 1, 0.5f}, true);
    // Add only records the entry and marks the mesh as out of date; nothing is built until
    // Refresh.
    EXPECT_TRUE(r->isDirty);
    r->Refresh();
    EXPECT_FALSE(r->isDirty);
    EXPECT_TRUE(r->meshRenderer->enabled());
    // Each entry gives four corners moved by its offset. The texture is 1 x 2 units, so the entry
    // at (5, 1, 0.5) ends at (6, 3, 0.5).
    EXPECT_EQ(r->mesh->vertices(), (Verts{{0, 0, 0},
                                          {1, 0, 0},
                                          {0, 2, 0},
                                          {1, 2, 0},
                                          {5, 1, 0.5f},
                                          {6, 1, 0.5f},
                                          {5, 3, 0.5f},
                                          {6, 3, 0.5f}}));
    // The flag of the second entry mirrors the picture by swapping u between 0 and 1. The
    // positions stay as they are, so the winding does not flip.
    EXPECT_EQ(r->mesh->uv(0),
              (std::vector<Vector2>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}, {1, 1}, {0, 1}}));
    // The second rectangle repeats the pattern of the first with 4 added, the number of vertices
    // before it.
    EXPECT_EQ(r->mesh->GetIndices(0), (std::vector<int32_t>{0, 2, 3, 0, 3, 1, 4, 6, 7, 4, 7, 5}));
    EXPECT_EQ(r->meshFilter->sharedMesh(), r->mesh.get());
    // The collider takes the very mesh that is drawn, so hits agree with what is seen.
    EXPECT_EQ(collider->sharedMesh(), r->mesh.get());
    r->Clear();
    EXPECT_TRUE(r->isDirty);
    r->Refresh();
    EXPECT_FALSE(r->meshRenderer->enabled());
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(TextureMeshes, MissingCollidersAreLoggedOnceAndTheRestWorks) {
    auto* many = Make<BF::TexturesMeshRender>("no mesh collider");
    many->texture = engine::Texture2D::Create(100, 100, TextureFormat::RGBA32);
    many->Add({0, 0, 0}, false);
    many->Refresh();
    // Refreshed twice on purpose: the second pass must not log the missing collider again.
    many->Refresh();
    EXPECT_TRUE(many->meshRenderer->enabled());
    EXPECT_EQ(many->mesh->vertexCount(), 4);
    EXPECT_EQ(log.Errors("TexturesMeshRender 'no mesh collider': no MeshCollider"), 1u);

    auto* tc = Make<BF::TCMeshRender>("no box");
    tc->texture = engine::Texture2D::Create(100, 100, TextureFormat::RGBA32);
    tc->Refresh();
    tc->Refresh();
    EXPECT_TRUE(tc->meshRenderer->enabled());
    EXPECT_EQ(tc->mesh->vertexCount(), 4);
    // The hit test works without a box. No alpha mask is set either, so lying inside the 1 x 1
    // rectangle is enough.
    EXPECT_TRUE(tc->isVaildPosition(0.5f, 0.5f));
    EXPECT_EQ(log.Errors("TCMeshRender 'no box': no BoxCollider"), 1u);
    EXPECT_EQ(log.Errors(), 2u);
    // Colliders added later are taken at the next refresh.
    auto* box = tc->sceneObject()->AddComponent<engine::BoxCollider>();
    tc->Refresh();
    // The picture is flat, so the box gets no depth.
    EXPECT_EQ(box->size(), Vector3(1, 1, 0));
    auto* meshCollider = many->sceneObject()->AddComponent<engine::MeshCollider>();
    many->Refresh();
    EXPECT_EQ(meshCollider->sharedMesh(), many->mesh.get());
    EXPECT_EQ(log.Errors(), 2u);
}

TEST_F(TextureMeshes, TCMeshRenderTintsSizesItsBoxAndSkipsTransparentTexels) {
    auto* go = engine::SceneObject::Create("tc");
    auto* box = go->AddComponent<engine::BoxCollider>();
    go->transform()->position({1, 2, 3});
    auto* tc = go->AddComponent<BF::TCMeshRender>();
    EXPECT_EQ(tc->boxCollider.get(), box);
    EXPECT_EQ(tc->sharedMaterial->color(), engine::Color(1, 1, 1, 1));
    tc->texture = engine::Texture2D::Create(200, 100, TextureFormat::RGBA32);
    tc->color = engine::Color(1, 0, 0, 0.5f);
    tc->Refresh();
    EXPECT_EQ(tc->sharedMaterial->color(), engine::Color(1, 0, 0, 0.5f));
    // The box centre is local, half of 2 x 1 units, while centerPosition below adds the object's
    // position: (1 + 1, 2 + 0.5, 3).
    EXPECT_EQ(box->center(), Vector3(1, 0.5f, 0));
    EXPECT_EQ(box->size(), Vector3(2, 1, 0));
    EXPECT_EQ(tc->centerPosition(), Vector3(2, 2.5f, 3));

    // A 2 × 1 mask: the left texel opaque, the right one transparent.
    tc->alphaMask.width = 2;
    tc->alphaMask.height = 1;
    // One bit per texel, so a single byte covers both. The lowest bit is the left texel; the next
    // one stays clear for the right.
    tc->alphaMask.mask = rt::ArrayOf<uint8_t>::New(1);
    tc->alphaMask.mask.Set(0, 0x01);
    struct Case {
        float x, y;
        bool valid;
    };
    // The points are world positions with the object at (1, 2). For x = 1.5, u is 0.5 / 2 = 0.25,
    // which falls on texel 0; x = 2.5 gives 0.75 and texel 1.
    const Case cases[] = {
        {1, 2, true},         // the lower left edge, on the opaque texel
        {1, 3, false},        // the top edge: v = 1 lies past the mask
        {1.5f, 2.5f, true},   // inside the opaque texel
        {2.5f, 2.5f, false},  // inside the transparent texel
        {0.99f, 2.5f, false}, {1.5f, 3.01f, false}, {std::numeric_limits<float>::quiet_NaN(), 2.5f, false},
    };
    // The NaN point must come out as a miss; it must never be turned into a texel index.
    for (const Case& c : cases) EXPECT_EQ(tc->isVaildPosition(c.x, c.y), c.valid) << c.x << ", " << c.y;
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(TextureMeshes, TMRendererStepsItsCopiesAndKeepsQueue1000) {
    auto* r = Make<BF::TMRenderer>("strip");
    r->count = 3;
    r->offsetX = 1;
    r->t2d = engine::Texture2D::Create(50, 20, TextureFormat::RGBA32);
    Step();  // Init and Refresh before the first frame
    ASSERT_TRUE(r->mesh && r->material);
    const auto& v = r->mesh->vertices();
    ASSERT_EQ(v.size(), 12u);
    for (int i = 0; i < 3; ++i) {
        // Copy i is centred on i times offsetX. At 0.5 units wide, copy 1 runs from 0.75 to 1.25.
        EXPECT_FLOAT_EQ((v[size_t(i) * 4].x + v[size_t(i) * 4 + 2].x) / 2, float(i)) << i;
        // Copies are centred upwards too: 20 pixels are 0.2 units, so the lower edge lies at -0.1.
        EXPECT_FLOAT_EQ(v[size_t(i) * 4].y, -0.1f) << i;
        EXPECT_FLOAT_EQ(v[size_t(i) * 4 + 2].x - v[size_t(i) * 4].x, 0.5f) << i;
    }
    // Here vertex 2 is the upper right corner, unlike the rectangles above, where it is vertex 3.
    // The index order differs for that reason.
    EXPECT_EQ(r->mesh->uv(0)[2], Vector2(1, 1));
    EXPECT_EQ(r->mesh->GetIndices(0)[0], 0);
    EXPECT_EQ(r->mesh->GetIndices(0)[1], 3);
    EXPECT_EQ(r->mesh->GetIndices(0)[2], 1);
    // These lists are static and shared by every strip, so a build must leave them empty or the
    // next strip would start with its leftovers.
    EXPECT_TRUE(BF::TMRenderer::Vertexs.empty() && BF::TMRenderer::Uvs.empty() &&
                BF::TMRenderer::Indexs.empty());
    EXPECT_EQ(r->material->shader()->name(), "Unlit/Transparent");
    EXPECT_EQ(r->material->renderQueue(), 1000);
    EXPECT_TRUE(r->meshRenderer()->enabled());
    // An opaque texture swaps the shader; the queue stays 1000.
    r->mainTexture(engine::Texture2D::Create(50, 20, TextureFormat::RGB24));
    // No Refresh is called in between: the texture setter applies the change itself.
    EXPECT_EQ(r->material->shader()->name(), "Unlit/Texture");
    EXPECT_EQ(r->material->renderQueue(), 1000);
    // A count no strip can hold draws nothing, logged.
    r->count = BF::TMRenderer::kMaxCount + 1;
    r->Refresh();
    EXPECT_FALSE(r->meshRenderer()->enabled());
    // The old strip must go as well. The limit is 16384 copies, which at four vertices each is
    // 65536 vertices.
    EXPECT_EQ(r->mesh->vertexCount(), 0);
    EXPECT_EQ(log.Errors("a count of 16385"), 1u);
    r->mainTexture(nullptr);
    EXPECT_FALSE(r->meshRenderer()->enabled());
}

// Offsets that put copies at no number (or past the float range) draw
// nothing, with one error naming the offset; the strip's lists stay empty.
TEST_F(TextureMeshes, TMRendererOffsetsThatAreNoNumbersDrawNothing) {
    struct Case {
        float x, y;
    };
    // Copies stand at 0, 1 and 2 times the offset. With the largest float the second copy still
    // fits, but twice that value becomes infinite, so checking the offset alone would not be
    // enough.
    const Case cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0},
                          {0, std::numeric_limits<float>::infinity()},
                          {std::numeric_limits<float>::max(), 0}};  // the third copy lies past the range
    for (const Case& c : cases) {
        auto* r = Make<BF::TMRenderer>("strip");
        r->count = 3;
        r->t2d = engine::Texture2D::Create(50, 20, TextureFormat::RGBA32);
        Step();
        // The strip must be visible first, or the check after the bad offset would prove nothing.
        ASSERT_TRUE(r->meshRenderer()->enabled());
        // The log collects over all cases, so each case counts only the errors added since here.
        const size_t before = log.Errors();
        r->offsetX = c.x;
        r->offsetY = c.y;
        r->Refresh();
        EXPECT_FALSE(r->meshRenderer()->enabled()) << c.x << ", " << c.y;
        EXPECT_EQ(r->mesh->vertexCount(), 0);
        EXPECT_EQ(log.Errors() - before, 1u) << c.x << ", " << c.y;
        // The failing path must empty the shared lists too, including copies already written
        // before the bad one.
        EXPECT_TRUE(BF::TMRenderer::Vertexs.empty() && BF::TMRenderer::Uvs.empty() &&
                    BF::TMRenderer::Indexs.empty());
    }
    EXPECT_EQ(log.Errors("TMRenderer 'strip': an offset of"), 3u);
}

TEST_F(TextureMeshes, BigTextureSplitSetsEveryTileQueueFromItsDepth) {
    auto* split = Make<BF::BigTextureSplit>("split");
    // Without tiles: no size, the zero rectangle, white.
    EXPECT_EQ(split->Size(), engine::Vector2Int(0, 0));
    EXPECT_EQ(split->sceneRect().width(), 0);
    EXPECT_EQ(split->color(), engine::Color(1, 1, 1, 1));
    for (int i = 0; i < 2; ++i) {
        auto* tile = Make<BF::TextureRenderer>("tile");
        tile->transform()->SetParent(split->transform(), false);
        // The tiles stand 2 units apart, exactly the width of 200 pixels, so they meet without a
        // gap and together span 0 to 4.
        tile->transform()->localPosition({float(i) * 2.0f, 0, 0});
        tile->texture = engine::Texture2D::Create(200, 100, TextureFormat::RGBA32);
        tile->Refresh();
        split->childs.push_back(tile);
    }
    split->renderQueue(4);
    // The getter returns the depth that was set, not the queue worked out from it, which only the
    // tiles hold.
    EXPECT_EQ(split->renderQueue(), 4);
    for (auto& t : split->childs) {
        EXPECT_EQ(t->renderQueue, 1920);
        EXPECT_EQ(t->sharedMaterial->renderQueue(), 3000);  // applied at the next Refresh
        t->Refresh();
        EXPECT_EQ(t->sharedMaterial->renderQueue(), 1920);
    }
    // Size counts pixels and sceneRect counts units: 400 x 100 pixels are the 4 x 1 units checked
    // next.
    EXPECT_EQ(split->Size(), engine::Vector2Int(400, 100));
    EXPECT_FLOAT_EQ(split->sceneRect().xMax, 4);
    EXPECT_FLOAT_EQ(split->sceneRect().yMax, 1);
    split->color(engine::Color(0, 1, 0, 1));
    // The colour reaches the tile's material at once, while a queue waits for the tile's Refresh.
    EXPECT_EQ(split->childs[1]->sharedMaterial->color(), engine::Color(0, 1, 0, 1));
    EXPECT_EQ(split->color(), engine::Color(0, 1, 0, 1));
    // A depth whose queue the engine cannot take (and one that would
    // overflow) changes nothing.
    split->renderQueue(700);
    split->renderQueue(std::numeric_limits<int32_t>::max());
    // A refused depth must leave both the stored depth and the tiles' queues alone, so the two
    // never disagree.
    EXPECT_EQ(split->renderQueue(), 4);
    EXPECT_EQ(split->childs[0]->renderQueue, 1920);
    EXPECT_EQ(log.Errors("BigTextureSplit 'split': depth"), 2u);
    // A tile at a point that is no number is left out of the size.
    split->childs[1]->transform()->localPosition({std::numeric_limits<float>::quiet_NaN(), 0, 0});
    // Only the first tile still counts. Letting the NaN into the minimum and maximum could spoil
    // the whole rectangle.
    EXPECT_EQ(split->Size(), engine::Vector2Int(200, 100));
    EXPECT_EQ(log.Errors("left out of the size"), 1u);
}

TEST_F(TextureMeshes, BadSizesMakeNoMeshAndSaySo) {
    // A texture that reports a size of 0.
    engine::Texture* empty = MakeEmptyTexture();
    auto* tmr = Make<BF::TMR>("tmr");
    tmr->texture = empty;
    tmr->Refresh();
    EXPECT_FALSE(tmr->meshRenderer->enabled());
    // The mesh object stays but holds no vertices, so nothing stale can be drawn if the renderer
    // is enabled.
    EXPECT_EQ(tmr->mesh->vertexCount(), 0);
    EXPECT_EQ(log.Errors("TMR 'tmr': a size of 0 x 0 units makes no mesh"), 1u);

    auto* strip = Make<BF::TMRenderer>("strip");
    // No frame has run for this strip, so the setter alone has to get as far as checking the size.
    strip->mainTexture(empty);
    EXPECT_FALSE(strip->meshRenderer()->enabled());
    EXPECT_EQ(log.Errors("TMRenderer 'strip': a size of 0 x 0"), 1u);

    // Scales that give negative or non-finite sizes.
    for (float scale :
         {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        auto* r = Make<BF::TextureRenderer>("scaled");
        r->texture = engine::Texture2D::Create(10, 10, TextureFormat::RGBA32);
        r->scale = scale;
        r->Refresh();
        // A scale of -1 would make 10 pixels into -0.1 units. It is refused just like the scales
        // that give no finite size.
        EXPECT_EQ(r->mesh->vertexCount(), 0) << scale;
        EXPECT_FALSE(r->meshRenderer->enabled()) << scale;
    }
    EXPECT_EQ(log.Errors("TextureRenderer 'scaled': a size of"), 3u);
}

// ---- pictures ------------------------------------------------------------------

TEST_F(TextureMeshes, AMarkerTexelLandsAtTheLowerLeft) {
    auto* cam = MakeCamera(engine::Color(0, 0, 0, 1));
    auto* tmr = Make<BF::TMR>("picture");
    // The first texel is the marker. Texture rows start at the bottom, so it belongs in the lower
    // left corner.
    tmr->texture = Picture(2, 2, TextureFormat::RGBA32, kGreen, kRed);
    tmr->width = tmr->height = 400;  // 4 units: pixels 16 .. 32 of the target
    tmr->Refresh();
    // The camera draws during the frame, so the target is read only after this.
    Step();
    EXPECT_EQ(At(cam, 17, 17), kRed);
    // Each of the 2 x 2 texels covers 8 x 8 target pixels. 23 is the last one of the marker, and
    // its pure red shows that point sampling does not blend across the edge.
    EXPECT_EQ(At(cam, 23, 23), kRed);
    EXPECT_EQ(At(cam, 25, 17), kGreen);
    EXPECT_EQ(At(cam, 17, 25), kGreen);
    EXPECT_EQ(At(cam, 30, 30), kGreen);
    // One pixel outside the corner is still background, so the rectangle starts exactly at the
    // object's position.
    EXPECT_EQ(At(cam, 15, 15), Color32(0, 0, 0, 255));
}

TEST_F(TextureMeshes, TransparencyFollowsTheTextureFormat) {
    auto* cam = MakeCamera(engine::Color(0, 0, 1, 1));
    // Red at alpha 0: an RGBA 32 texture is drawn transparent and shows the
    // blue background; an ARGB 32 one is drawn opaque.
    const Color32 clearRed(255, 0, 0, 0);
    auto* see = Make<BF::TextureRenderer>("rgba");
    see->texture = Picture(2, 2, TextureFormat::RGBA32, clearRed, clearRed);
    see->width = see->height = 400;
    // Four units to the left puts this picture on target pixels 0 to 15 and leaves 16 to 31 to the
    // other, so neither covers the other.
    see->transform()->position({-4, 0, 0});
    see->Refresh();
    auto* solid = Make<BF::TextureRenderer>("argb");
    solid->texture = Picture(2, 2, TextureFormat::ARGB32, clearRed, clearRed);
    solid->width = solid->height = 400;
    solid->Refresh();
    Step();
    // At alpha 0 blending adds nothing of the red, so the background comes through unchanged.
    EXPECT_EQ(At(cam, 4, 20), kBlue);
    // The texels are the same as in the other picture; only the format differs. Full red without
    // any blue means that the alpha of 0 was not used for blending.
    EXPECT_EQ(At(cam, 20, 20).r, 255);
    EXPECT_EQ(At(cam, 20, 20).b, 0);
}

}  // namespace
