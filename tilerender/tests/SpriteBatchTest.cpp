// Sprite batching: records written into quad batches, batching roots and
// their per-frame rebuilds, and the shared meshes of SRRenderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Shader.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Registry.h"
#include "tilerender/SRRenderer.h"
#include "tilerender/SpriteSR.h"
#include "tilerender/SpriteSRRoot.h"

namespace {

using BF::SpriteSR;
using BF::SpriteSRHelper;
using BF::SpriteSRRoot;
using Record = SpriteSR::Renderer;
using engine::Vector2;
using engine::Vector3;

// Base fixture for driving the batching code without a root. Records made with Rec stay in
// `records` until the destructor releases them, so a test that hands one back earlier must first
// take it out of that list. `asked` grows over successive Build calls, and a test that checks it
// twice clears it in between.
class SpriteBatchTest : public enginetest::EngineTest {
protected:
    SpriteBatchTest() {
        // Roots schedule their rebuilds on this instance and Step drives it, so it has to exist
        // before a test touches either.
        BF::TimerMgrObj::CreateInstance();
        BF::ShaderLoad::Shaders["Unlit/Transparent"] = engine::Shader::FromSource(
            "Shader \"Unlit/Transparent\" { Program \"Transparent\" }", "test.shader");
        // The scratch buffers are static and outlive a test. Shrinking them here gives each test
        // the same start, which the 1024 expected by the scratch test depends on.
        SpriteSR::ShrinkScratch();
    }
    ~SpriteBatchTest() override {
        // Each listed record goes back to the pool exactly once here. One that was already pooled
        // elsewhere and still listed would be released twice.
        for (Record* r : records) r->Release();
        BF::TimerMgrObj::Instance()->DestroySelf();
        BF::ShaderLoad::Shaders.clear();
    }
    // One frame with the frame callbacks stepped as the application does.
    void Step() {
        // The engine frame runs first, then the Update callbacks, then the LateUpdate ones.
        // Pending root rebuilds run in that last call, so after one Step the meshes show the
        // changes made before it.
        Frame(0.1);
        BF::TimerMgrObj::Instance()->Update();
        BF::TimerMgrObj::Instance()->LateUpdate();
    }
    // The fixed 64 × 64 size keeps the expected UVs simple: a rectangle 32 pixels wide spans 32 /
    // 64 = 0.5 of u.
    engine::Texture2D* Texture(const char* name) {
        engine::Texture2D* t = engine::Texture2D::Create(64, 64);
        t->name(name);
        return t;
    }
    // A sprite of the texture's rectangle (x, y, w, h) at 100 pixels per unit.
    engine::Sprite* MakeSprite(engine::Texture2D* t, engine::Rect rect, const char* name) {
        return engine::Sprite::Create(t, rect, {0.5f, 0.5f}, 100.0f, name);
    }
    // A bare batch on its own object, with the mesh filter and renderer already in place when
    // SpriteSR is added. Init gets two nulls, so no texture or material is involved in these
    // tests.
    SpriteSR* Batch() {
        engine::SceneObject* go = engine::SceneObject::Create("batch");
        go->AddComponent<engine::MeshFilter>();
        go->AddComponent<engine::MeshRenderer>();
        SpriteSR* b = go->AddComponent<SpriteSR>();
        b->Init(nullptr, nullptr);
        return b;
    }
    // Takes a record from the pool and lists it for release by the fixture. Setting the sprite
    // also fills in the instance ids used by the sorts, which is why a test that overrides those
    // ids does so after this call.
    Record* Rec(engine::Sprite* s, Vector3 p, bool shown = true) {
        Record* r = Record::Create();
        r->sprite(s);
        r->localPosition = p;
        r->enabled(shown);
        records.push_back(r);
        return r;
    }
    // Builds `list` into `batches` (batch index → batches[index]) with the
    // comparison; the getSR indices asked go to `asked`; every quad is 1 × 1
    // unless the sprite is `big` (2 × 0.5).
    void Build(const std::vector<Record*>& list, SpriteSR::Comparison cmp,
               const std::vector<SpriteSR*>& batches, engine::Sprite* big = nullptr) {
        // Releasing first empties the batches and turns them off. Refresh reaches a batch only
        // through the callback below, so one it never asks for would otherwise keep its previous
        // quads.
        for (SpriteSR* b : batches) b->Release();
        SpriteSRHelper::Refresh(
            list, cmp,
            [&](int32_t index, Record*) -> SpriteSR* {
                asked.push_back(index);
                // An index past the end of `batches` yields null, while `asked` still records that
                // the batch was requested.
                return size_t(index) < batches.size() ? batches[size_t(index)] : nullptr;
            },
            [&](Record* r) { return r->sprite() == big ? Vector2(2, 0.5f) : Vector2(1, 1); });
    }
    static std::vector<int32_t> Indices(SpriteSR* b) { return b->mesh()->GetIndices(0); }

    std::vector<Record*> records;  // released by the fixture
    std::vector<int32_t> asked;
    testsupport::LogCapture log;
};

// One sprite on one texture gives a single run: 3 records × 4 vertices = 12. `s` is also passed as
// `big`, so the quads are 2 × 0.5 and a swapped width and height would show.
TEST_F(SpriteBatchTest, ThreeRecordsOfOneSpriteMakeTwelveVerticesAsQuads) {
    engine::Texture2D* t = Texture("T");
    engine::Sprite* s = MakeSprite(t, {0, 0, 32, 64}, "S");
    SpriteSR* b = Batch();
    Build({Rec(s, {0, 0, 0}), Rec(s, {1, 0, 0}), Rec(s, {2, 0, 0})}, SpriteSR::SortLocalPositionY(), {b}, s);
    engine::Mesh* m = b->mesh();
    ASSERT_EQ(m->vertexCount(), 12);
    // Vertices are stored as TL, TR, BL, BR, but a quad's indices must walk round its edge. Hence
    // 0, 1, 3, 2, then the same pattern shifted by 4 for each further quad.
    EXPECT_EQ(Indices(b), (std::vector<int32_t>{0, 1, 3, 2, 4, 5, 7, 6, 8, 9, 11, 10}));
    EXPECT_EQ(m->GetTopology(0), engine::MeshTopology::Quads);
    EXPECT_TRUE(b->meshRenderer->enabled());
    // Every quad: the sprite's UVs (u 0..0.5, v 0..1) in TL, TR, BL, BR order and its 2 × 0.5 size.
    const auto& uv = m->uv(0);
    const auto& v = m->vertices();
    std::vector<float> xs;
    for (int q = 0; q < 3; ++q) {
        EXPECT_EQ(uv[size_t(q * 4)], Vector2(0, 1));
        EXPECT_EQ(uv[size_t(q * 4 + 1)], Vector2(0.5f, 1));
        EXPECT_EQ(uv[size_t(q * 4 + 2)], Vector2(0, 0));
        EXPECT_EQ(uv[size_t(q * 4 + 3)], Vector2(0.5f, 0));
        const Vector3 tl = v[size_t(q * 4)], br = v[size_t(q * 4 + 3)];
        EXPECT_FLOAT_EQ(br.x - tl.x, 2);
        EXPECT_FLOAT_EQ(tl.y - br.y, 0.5f);
        // A quad is 2 wide and centred on its record, so its left edge plus 1 gives back the
        // record's x.
        xs.push_back(tl.x + 1);
    }
    // All three records have y = 0 and tie under the sort, so their order is not part of the
    // expectation. Sorting the centres checks only that each record was written once.
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(m->colors32()[0], Record::DefaultColor);
}

// Records go in as y = 1, 3, 2 and come out as 3, 2, 1, which puts S1 and S2 next to each other.
// They share T1 and so share a batch, 2 × 4 = 8 vertices, while S3 on T2 opens the second one.
TEST_F(SpriteBatchTest, SpriteChangesMakeRunsAndTextureChangesMakeBatches) {
    engine::Texture2D* t1 = Texture("T1");
    engine::Texture2D* t2 = Texture("T2");
    engine::Sprite* s1 = MakeSprite(t1, {0, 0, 32, 32}, "S1");
    engine::Sprite* s2 = MakeSprite(t1, {32, 0, 32, 32}, "S2");
    engine::Sprite* s3 = MakeSprite(t2, {0, 32, 32, 32}, "S3");
    SpriteSR* b0 = Batch();
    SpriteSR* b1 = Batch();
    // Sorted by y: A, B, C.
    Build({Rec(s3, {0, 1, 0}), Rec(s1, {0, 3, 0}), Rec(s2, {0, 2, 0})}, SpriteSR::SortLocalPositionY(),
          {b0, b1}, s2);
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 1}));
    ASSERT_EQ(b0->mesh()->vertexCount(), 8);
    ASSERT_EQ(b1->mesh()->vertexCount(), 4);
    const auto& uv0 = b0->mesh()->uv(0);
    const auto& v0 = b0->mesh()->vertices();
    // A: S1's left half, 1 × 1; B: S2's right half, 2 × 0.5.
    EXPECT_EQ(uv0[0], Vector2(0, 0.5f));
    // Vertex 3 is the bottom right corner. S1 covers pixels 0 to 32 of 64, so that corner lies at
    // u = 0.5, v = 0.
    EXPECT_EQ(uv0[3], Vector2(0.5f, 0));
    EXPECT_FLOAT_EQ(v0[3].x - v0[0].x, 1);
    EXPECT_EQ(uv0[4], Vector2(0.5f, 0.5f));
    EXPECT_EQ(uv0[7], Vector2(1, 0));
    EXPECT_FLOAT_EQ(v0[7].x - v0[4].x, 2);
    EXPECT_FLOAT_EQ(v0[4].y - v0[7].y, 0.5f);
    // S3's rectangle starts at pixel row 32 and is 32 high, so its top edge is at v = 64 / 64 = 1.
    EXPECT_EQ(b1->mesh()->uv(0)[0], Vector2(0, 1));
    // The record sits at y = 1 and its quad is 1 high, which puts the top at 1 + 0.5.
    EXPECT_EQ(b1->mesh()->vertices()[0].y, 1.5f);
}

// Sorted by y the textures run T1, T2, T1. Batches are cut wherever the texture changes in that
// order, so the two T1 records must not be merged, as that would draw one of them out of its
// place.
TEST_F(SpriteBatchTest, AlternatingTexturesUnderTheYSortUseThreeBatches) {
    engine::Texture2D* t1 = Texture("T1");
    engine::Texture2D* t2 = Texture("T2");
    engine::Sprite* s1 = MakeSprite(t1, {0, 0, 32, 32}, "S1");
    engine::Sprite* s2 = MakeSprite(t2, {0, 0, 32, 32}, "S2");
    SpriteSR* b0 = Batch();
    SpriteSR* b1 = Batch();
    SpriteSR* b2 = Batch();
    Build({Rec(s1, {0, 1, 0}), Rec(s2, {0, 2, 0}), Rec(s1, {0, 3, 0})}, SpriteSR::SortLocalPositionY(),
          {b0, b1, b2});
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 1, 2}));
    for (SpriteSR* b : {b0, b1, b2}) EXPECT_EQ(b->mesh()->vertexCount(), 4);
    // The first batch holds the highest record: y = 3 plus half of the quad's height. The last
    // holds y = 1, with its top at 1.5.
    EXPECT_FLOAT_EQ(b0->mesh()->vertices()[0].y, 3.5f);
    EXPECT_FLOAT_EQ(b2->mesh()->vertices()[0].y, 1.5f);
}

// The hidden record lies between two shown ones in the sorted order and has a different sprite.
// Its UVs would reach from 0.5 to 1, so the u limit below shows that none of its vertices were
// written.
TEST_F(SpriteBatchTest, HiddenRecordsAreSkippedWithoutBreakingARun) {
    engine::Texture2D* t = Texture("T");
    engine::Sprite* s1 = MakeSprite(t, {0, 0, 32, 32}, "S1");
    engine::Sprite* s2 = MakeSprite(t, {32, 0, 32, 32}, "S2");
    SpriteSR* b = Batch();
    Build({Rec(s1, {0, 3, 0}), Rec(s2, {0, 2, 0}, false), Rec(s1, {0, 1, 0})}, SpriteSR::SortLocalPositionY(),
          {b});
    ASSERT_EQ(b->mesh()->vertexCount(), 8);
    for (const Vector2& uv : b->mesh()->uv(0)) EXPECT_LE(uv.x, 0.5f);  // S1's half only
    EXPECT_TRUE(b->meshRenderer->enabled());
}

TEST_F(SpriteBatchTest, NothingShownLeavesTheBatchesOffAndAsksNoBatch) {
    engine::Texture2D* t = Texture("T");
    engine::Sprite* s = MakeSprite(t, {0, 0, 32, 32}, "S");
    SpriteSR* b = Batch();
    Build({Rec(s, {0, 0, 0})}, SpriteSR::SortLocalPositionY(), {b});
    ASSERT_TRUE(b->meshRenderer->enabled());
    // Build only appends to `asked`, so the index from the first build has to go before checking
    // that the second asks for nothing.
    asked.clear();
    records[0]->enabled(false);
    // The same record is built again, now hidden. The batch still holds a quad from the first
    // build, so this also covers clearing old contents.
    Build({records[0]}, SpriteSR::SortLocalPositionY(), {b});
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(b->meshRenderer->enabled());
    EXPECT_EQ(b->mesh()->vertexCount(), 0);
    Build({}, SpriteSR::SortSpriteInstance(), {b});
    EXPECT_TRUE(asked.empty());
}

// Scratch size counts vertices: 1024 is enough for 256 quads, and 300 records need 300 × 4 = 1200.
TEST_F(SpriteBatchTest, ScratchGrowsToExactlyTheCountAndNeverShrinks) {
    engine::Texture2D* t = Texture("T");
    engine::Sprite* s = MakeSprite(t, {0, 0, 32, 32}, "S");
    SpriteSR* b = Batch();
    ASSERT_EQ(SpriteSR::ScratchSize(), 1024);
    std::vector<Record*> list;
    for (int i = 0; i < 300; ++i) list.push_back(Rec(s, {float(i), 0, 0}));
    Build(list, SpriteSR::SortSpriteInstance(), {b});
    EXPECT_EQ(SpriteSR::ScratchSize(), 1200);
    EXPECT_EQ(b->mesh()->vertexCount(), 1200);
    // Ten records need only 40 vertices. The scratch stays at 1200, but the mesh must take just
    // the part that was filled, not the stale rest.
    list.resize(10);
    Build(list, SpriteSR::SortSpriteInstance(), {b});
    EXPECT_EQ(SpriteSR::ScratchSize(), 1200);
    EXPECT_EQ(b->mesh()->vertexCount(), 40);
}

// 16384 quads use vertices 0 to 65535, the full range of a 16-bit index. The one extra record
// starts at vertex 65536 and forces 32-bit indices.
TEST_F(SpriteBatchTest, ARunPastSixteenBitIndicesIsDrawnWhole) {
    engine::Texture2D* t = Texture("T");
    engine::Sprite* s = MakeSprite(t, {0, 0, 32, 32}, "S");
    SpriteSR* b = Batch();
    std::vector<Record*> list;
    for (int i = 0; i < 16385; ++i) list.push_back(Rec(s, {float(i), 0, 0}));
    Build(list, SpriteSR::SortSpriteInstance(), {b});
    engine::Mesh* m = b->mesh();
    ASSERT_EQ(m->vertexCount(), 65540);
    EXPECT_EQ(m->indexFormat(), engine::IndexFormat::UInt32);
    const std::vector<int32_t> ix = Indices(b);
    ASSERT_EQ(ix.size(), 65540u);
    // The last quad's indices would wrap round to 0, 1, 3, 2 if they were cut to 16 bits, and the
    // first quad would be drawn twice.
    EXPECT_EQ((std::vector<int32_t>(ix.end() - 4, ix.end())),
              (std::vector<int32_t>{65536, 65537, 65539, 65538}));
    EXPECT_EQ((std::vector<int32_t>(ix.begin(), ix.begin() + 4)), (std::vector<int32_t>{0, 1, 3, 2}));
    // Back under the limit: 16-bit indices again.
    list.resize(2);
    Build(list, SpriteSR::SortSpriteInstance(), {b});
    EXPECT_EQ(m->indexFormat(), engine::IndexFormat::UInt16);
    EXPECT_EQ(Indices(b), (std::vector<int32_t>{0, 1, 3, 2, 4, 5, 7, 6}));
}

TEST_F(SpriteBatchTest, TheThreeOrdersAreDescendingForAnyKeys) {
    // Enough records for the keyed sort (and few enough for the short one),
    // keys of both signs, zeros and repeats. Record k sits at x = k, so the
    // written quads tell the order.
    engine::Texture2D* t = Texture("T");
    engine::Sprite* s = MakeSprite(t, {0, 0, 32, 32}, "S");
    SpriteSR* b = Batch();
    struct Case {
        const char* name;
        SpriteSR::Comparison cmp;
        double (*key)(const Record*);
    } cases[] = {
        {"y", SpriteSR::SortLocalPositionY(), [](const Record* r) { return double(r->localPosition.y); }},
        {"texture", SpriteSR::SortTextureInstance(),
         [](const Record* r) { return double(r->textureInstance); }},
        {"sprite", SpriteSR::SortSpriteInstance(), [](const Record* r) { return double(r->spriteInstance); }},
    };
    // A fixed seed makes the keys the same on each run, so a failing order can be reproduced.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        // Dropping the lowest bit leaves a value from 0 to INT32_MAX, which can be negated without
        // overflow.
        return int32_t(seed >> 1);
    };
    for (size_t n : {size_t(5), size_t(700)}) {
        for (const Case& c : cases) {
            std::vector<Record*> list;
            for (size_t k = 0; k < n; ++k) {
                Record* r = Rec(s, {float(k), 0, 0});
                const int32_t v = next();
                // For example, k = 7 gives 0, k = 5 a negative key, k = 3 a value below 1000 and k
                // = 1 one from nearly the whole positive range. The zeros give certain ties in the
                // long list.
                const int32_t key = k % 7 == 0 ? 0 : (k % 5 == 0 ? -v : v % (k % 3 == 0 ? 1000 : INT32_MAX));
                // Negative zero is mixed with the ordinary zeros from the key above. The two
                // compare equal but differ in their bits, so a sort working on raw bits has to
                // treat them alike.
                if (c.cmp == SpriteSR::SortLocalPositionY())
                    r->localPosition.y = k % 11 == 0 ? -0.0f : float(key) * 0.001f;
                // The run stays one sprite: only the sorted-on ids differ.
                if (c.cmp == SpriteSR::SortTextureInstance()) r->textureInstance = key;
                if (c.cmp == SpriteSR::SortSpriteInstance()) r->spriteInstance = key;
                list.push_back(r);
            }
            // Keys taken while collecting, after it, or first for another order.
            for (int mode = 0; mode < 3; ++mode) {
                // This loop calls the helper directly instead of the fixture's Build, so it has to
                // empty the batch itself between modes.
                b->Release();
                if (mode == 0) SpriteSRHelper::Begin(c.cmp);
                if (mode == 1) SpriteSRHelper::Begin();
                if (mode == 2)
                    SpriteSRHelper::Begin(c.cmp == SpriteSR::SortLocalPositionY()
                                              ? SpriteSR::SortSpriteInstance()
                                              : SpriteSR::SortLocalPositionY());
                for (Record* r : list) SpriteSRHelper::Collect(r);
                SpriteSRHelper::Build(
                    c.cmp, [&](int32_t, Record*) { return b; }, [](Record*) { return Vector2(1, 1); });
                const auto& v = b->mesh()->vertices();
                ASSERT_EQ(v.size(), 4 * n) << c.name << " " << mode;
                std::vector<double> keys;
                // Quads are 1 wide, so the left edge of record k is at k - 0.5. Adding 0.5 and
                // rounding turns each written quad back into its list index, and from there into
                // its key.
                for (size_t q = 0; q < n; ++q)
                    keys.push_back(c.key(list[size_t(std::lround(v[q * 4].x + 0.5f))]));
                // Ascending when read backwards means descending, with equal keys allowed in
                // either order.
                EXPECT_TRUE(std::is_sorted(keys.rbegin(), keys.rend())) << c.name << " " << n << " " << mode;
                // The helper's list is still filled after the build and is left in sorted order,
                // so its first entry carries the largest key.
                ASSERT_EQ(SpriteSRHelper::sRenderers.size(), n);
                EXPECT_EQ(c.key(SpriteSRHelper::sRenderers.front()), keys.front());
            }
        }
    }
    // A comparison of the caller's own is used as given.
    std::vector<Record*> list;
    // y repeats every ten records while x rises steadily, so falling back to the built-in y order
    // would give a visibly different result.
    for (int k = 0; k < 100; ++k) list.push_back(Rec(s, {float(k), float(k % 10), 0}));
    Build(list, [](const Record* a, const Record* b) { return a->localPosition.x < b->localPosition.x; },
          {b});
    // Ascending x puts record 1 in the second quad, with its left edge at 1 - 0.5. Vertex 396
    // begins quad 99, at 99 - 0.5.
    EXPECT_FLOAT_EQ(b->mesh()->vertices()[4].x, 0.5f);
    EXPECT_FLOAT_EQ(b->mesh()->vertices()[396].x, 98.5f);
}

TEST_F(SpriteBatchTest, TheBoundsHoldEveryQuad) {
    engine::Texture2D* t = Texture("T");
    engine::Sprite* s1 = MakeSprite(t, {0, 0, 32, 32}, "S1");
    engine::Sprite* s2 = MakeSprite(t, {32, 0, 32, 32}, "S2");
    SpriteSR* b = Batch();
    Build({Rec(s1, {-3, 1, 2}), Rec(s2, {4, -2, -1}), Rec(s1, {0, 5, 0})}, SpriteSR::SortLocalPositionY(),
          {b}, s2);
    const engine::Bounds& box = b->mesh()->bounds();
    // s1 is 1 × 1, s2 2 × 0.5.
    EXPECT_EQ(box.min(), Vector3(-3.5f, -2.25f, -1));
    // The right limit is the wide quad's 4 + 1, the top is the last record's 5 + 0.5, and z = 2
    // belongs to the first record.
    EXPECT_EQ(box.max(), Vector3(5, 5.5f, 2));
}

TEST_F(SpriteBatchTest, RecordToString) {
    engine::Texture2D* t = Texture("T");
    Record* r = Rec(MakeSprite(t, {0, 0, 32, 32}, "S"), {1, 2, 3});
    r->enabled(false);
    EXPECT_EQ(r->ToString(), "S localPosition:(1, 2, 3) color:RGBA(255, 255, 255, 255) enabled:False");
}

// Roots ---------------------------------------------------------------------

class SpriteRootTest : public SpriteBatchTest {
protected:
    // The base constructor has already run, so the timer instance and the shader are there when
    // the root and its material are made.
    SpriteRootTest() {
        rootObject = engine::SceneObject::Create("root");
        root = rootObject->AddComponent<SpriteSRRoot>();
        // The fixture counts as the root's first holder. Tests that drop the root rely on the
        // count being exactly one here.
        root->AddRef();
        shared = engine::Material::Create(BF::ShaderUtils::Unlit_Transparent(), "shared");
        root->defaultMaterial = shared;
        t1 = Texture("T1");
        t2 = Texture("T2");
        s1 = MakeSprite(t1, {0, 0, 32, 32}, "S1");
        s2 = MakeSprite(t1, {32, 0, 32, 32}, "S2");
        s3 = MakeSprite(t2, {0, 0, 64, 16}, "S3");
    }
    // The record belongs to the root's group and is also listed for release by the fixture. A test
    // that frees it through the group must call Forget first, because the rebuild then returns it
    // to the pool.
    Record* Add(engine::Sprite* s, float scale, Vector3 p) {
        Record* r = root->Add(s, scale, p, 0, nullptr);
        records.push_back(r);
        return r;
    }
    engine::Mesh* MeshOf(engine::Texture2D* t) { return root->GroupOfTexture(t)->sr->mesh(); }
    // The number of late-frame callbacks still waiting, used by the tests as the count of
    // scheduled rebuilds.
    int32_t LateCallbacks() { return BF::TimerMgrObj::Instance()->mTimerFrameLateUpdates[0].Count(); }
    // Takes a record out of the fixture's list (its holder pools it).
    void Forget(Record* r) { std::erase(records, r); }

    engine::SceneObject* rootObject;
    SpriteSRRoot* root;
    engine::Material* shared;
    engine::Texture2D *t1, *t2;
    engine::Sprite *s1, *s2, *s3;
};

// Adding records only schedules work: the groups exist at once, but their meshes stay empty until
// the late frame. Three Adds over two textures still leave one callback, as the root rebuilds its
// groups together.
TEST_F(SpriteRootTest, GroupsByTextureAndRebuildsInTheLateFrame) {
    Add(s1, 1, {0, 0, 0});
    Add(s2, 1, {1, 0, 0});
    Add(s3, 1, {2, 0, 0});
    ASSERT_EQ(root->groups().size(), 2u);
    EXPECT_EQ(root->groups()[0]->sr->sceneObject()->name(), "T1");
    EXPECT_EQ(root->groups()[1]->sr->sceneObject()->name(), "T2");
    EXPECT_EQ(root->groups()[0]->sr->transform()->parent(), rootObject->transform());
    EXPECT_EQ(MeshOf(t1)->vertexCount(), 0);
    EXPECT_EQ(LateCallbacks(), 1);
    Step();
    EXPECT_EQ(MeshOf(t1)->vertexCount(), 8);
    EXPECT_EQ(MeshOf(t2)->vertexCount(), 4);
    // S3: 64 × 16 pixels at 100 per unit.
    const auto& v = MeshOf(t2)->vertices();
    EXPECT_FLOAT_EQ(v[1].x - v[0].x, 0.64f);
    EXPECT_FLOAT_EQ(v[0].y - v[2].y, 0.16f);
    // The batch shares no material: the texture rides in its property block.
    SpriteSR* b = root->groups()[0]->sr.get();
    EXPECT_EQ(b->meshRenderer->propertyBlock().GetTexture("_MainTex"), t1);
    EXPECT_EQ(b->meshRenderer->sharedMaterial(), shared);
    EXPECT_FALSE(b->materialIsDestroy);
    // Without any material the batch makes its own, texture set on it.
    root->defaultMaterial.reset();
    engine::Texture2D* t3 = Texture("T3");
    Add(MakeSprite(t3, {0, 0, 8, 8}, "S4"), 1, {0, 0, 0});
    SpriteSR* own = root->GroupOfTexture(t3)->sr.get();
    ASSERT_NE(own->material.get(), nullptr);
    EXPECT_NE(own->material.get(), shared);
    EXPECT_TRUE(own->materialIsDestroy);
    EXPECT_EQ(own->material->mainTexture(), t3);
    // A handle reads as null once its object is destroyed, so it can be checked after the batch
    // that owned the material is gone.
    engine::Handle<engine::Material> made = own->material;
    engine::Object::DestroyImmediate(rootObject);
    EXPECT_FALSE(made.get()) << "a batch destroys the material it made";
    EXPECT_TRUE(engine::IsAlive(shared));
}

// S3 is 64 pixels wide, so scale 2 gives 0.64 × 2 = 1.28. The second Add passes scale 1 for the
// same sprite and must not change the size already stored.
TEST_F(SpriteRootTest, ASpriteKeepsTheScaleItWasFirstSeenWith) {
    Add(s3, 2, {0, 0, 0});
    Add(s3, 1, {5, 0, 0});
    root->RefreshNow();
    const auto& v = MeshOf(t2)->vertices();
    ASSERT_EQ(v.size(), 8u);
    for (int q = 0; q < 2; ++q) EXPECT_FLOAT_EQ(v[size_t(q * 4 + 1)].x - v[size_t(q * 4)].x, 1.28f);
    EXPECT_FALSE(root->refresh_update) << "RefreshNow cancels the pending rebuild";
    Step();
    EXPECT_EQ(LateCallbacks(), 0);
}

TEST_F(SpriteRootTest, TenSetDirtyOneRebuildAndOneMoreFromInsideTheRebuild) {
    Record* r = Add(s1, 1, {0, 0, 0});
    Step();
    SpriteSRRoot::Renderer* g = root->groups()[0].get();
    int builds = 0;
    bool again = true;
    // The original size function is copied out before being replaced, so the wrapper calls the
    // copy and not itself.
    auto size = g->getSize();
    g->getSize() = [&, size](Record* rec) {
        // The group has a single record, so one size request stands for one rebuild.
        ++builds;
        if (again) root->SetDirty();
        again = false;
        return size(rec);
    };
    for (int i = 0; i < 10; ++i) {
        r->localPosition.x = float(i);
        g->SetDirty();
    }
    EXPECT_EQ(LateCallbacks(), 1);
    Step();
    EXPECT_EQ(builds, 1);
    // Only the last position counts: x = 9, less half of the 0.32 wide quad.
    EXPECT_FLOAT_EQ(MeshOf(t1)->vertices()[0].x, 9 - 0.16f);
    EXPECT_EQ(LateCallbacks(), 1) << "a SetDirty during the rebuild schedules the next";
    // A rebuild is already waiting from inside the previous one, so this call adds no second
    // callback, and the next Step raises the count by one only.
    g->SetDirty();
    Step();
    EXPECT_EQ(builds, 2);
    Step();
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(LateCallbacks(), 0);
}

TEST_F(SpriteRootTest, AllHiddenTurnsTheBatchOff) {
    Record* r = Add(s1, 1, {0, 0, 0});
    Step();
    SpriteSR* b = root->groups()[0]->sr.get();
    ASSERT_TRUE(b->meshRenderer->enabled());
    r->enabled(false);
    // custom() is the group that holds the record. Marking it dirty schedules the rebuild that
    // finds nothing left to show.
    r->custom()->SetDirty();
    Step();
    EXPECT_FALSE(b->meshRenderer->enabled());
    EXPECT_EQ(b->mesh()->vertexCount(), 0);
}

TEST_F(SpriteRootTest, FreeThenDropTheRoot) {
    root->AddRef();  // a second holder keeps the root
    Record* r = Add(s1, 1, {0, 0, 0});
    Add(s1, 1, {1, 0, 0});
    Step();
    // From here the group is responsible for pooling the record, so the fixture must not release
    // it as well.
    Forget(r);
    r->custom()->Free(r);
    EXPECT_EQ(r->custom(), nullptr);
    // Two holders were counted, so this drop leaves one and the root stays.
    EXPECT_FALSE(root->SubRefNow());
    Step();  // the rebuild pools the freed record
    EXPECT_EQ(MeshOf(t1)->vertexCount(), 4);
    EXPECT_EQ(root->groups()[0]->renderers.size(), 1u);
    Record* again = Record::Create();
    EXPECT_EQ(again, r) << "the freed record is back in the pool";
    again->Release();
    // The last holder: freeing and dropping at once pools the record with the root.
    Record* last = records.back();
    Forget(last);
    last->custom()->Free(last);
    // The count reaches zero and the root goes at once. The record freed just before is still
    // waiting for a rebuild that will not come, so the root has to pool it on the way out.
    EXPECT_TRUE(root->SubRefNow());
    Record* pooled = Record::Create();
    EXPECT_EQ(pooled, last);
    pooled->Release();
    Step();
    EXPECT_EQ(LateCallbacks(), 0);
}

// Here the record was never freed through its group. Destroying the root only detaches it,
// custom() turning null, and returning it to the pool remains the holder's job.
TEST_F(SpriteRootTest, RootDestroyedFirstLeavesTheRecordToItsHolder) {
    Record* r = Add(s1, 1, {0, 0, 0});
    EXPECT_EQ(LateCallbacks(), 1);
    engine::Object::DestroyImmediate(rootObject);
    EXPECT_EQ(r->custom(), nullptr);
    Step();  // the pending rebuild was cancelled; nothing runs
    EXPECT_EQ(LateCallbacks(), 0);
    Forget(r);
    r->Release();  // the holder pools it itself
    Record* again = Record::Create();
    EXPECT_EQ(again, r);
    again->Release();
}

TEST_F(SpriteRootTest, ARecordOfAnUnknownSpriteIsSkippedWithOneError) {
    Record* a = Add(s1, 1, {0, 0, 0});
    Add(s1, 1, {1, 0, 0});
    engine::Sprite* stranger = MakeSprite(t1, {0, 32, 32, 32}, "Stranger");
    // The stranger shares T1, but it was never passed to the root's Add, so the group has no size
    // stored for it. Only the other record's 4 vertices are written.
    a->sprite(stranger);
    a->custom()->SetDirty();
    Step();
    EXPECT_EQ(MeshOf(t1)->vertexCount(), 4);
    EXPECT_EQ(log.Count(engine::LogType::Error, "Stranger"), 1u);
    a->custom()->SetDirty();
    Step();
    EXPECT_EQ(MeshOf(t1)->vertexCount(), 4);
    // The second rebuild skips the record again without logging, so a bad record does not fill the
    // log frame after frame.
    EXPECT_EQ(log.Count(engine::LogType::Error, "Stranger"), 1u);
}

TEST_F(SpriteRootTest, ASpriteWithoutTextureMakesNoRecord) {
    engine::Sprite* late = engine::Sprite::CreateLateBound("Late", "atlas", {32, 32});
    // The root is called directly, as the fixture's Add would list the null result and the
    // destructor would then call Release through it.
    EXPECT_EQ(root->Add(late, 1, {0, 0, 0}, 0, nullptr), nullptr);
    EXPECT_EQ(log.Count(engine::LogType::Error, "Late"), 1u);
    EXPECT_TRUE(root->groups().empty());
}

TEST_F(SpriteRootTest, SubRefRunsTheHookInsteadOfDestroying) {
    int hooks = 0;
    // With a hook set, a drop that leaves no holders runs the hook and keeps the root alive. The
    // second call, made when the count is already used up, runs it again.
    root->onSubRef = [&] { ++hooks; };
    EXPECT_TRUE(root->SubRefNow());
    EXPECT_TRUE(root->SubRefNow());
    EXPECT_EQ(hooks, 2);
    EXPECT_TRUE(engine::IsAlive(root));
}

// Goes through a record's whole life using only names looked up in the registry, as hot code
// would. The record is not listed in the fixture, because Free through its group pools it.
TEST_F(SpriteRootTest, HotCodeReachesRecordsAndGroupsByName) {
    auto& reg = rt::Registry::Instance();
    const rt::Type* rootType = reg.FindType("BF.SpriteSRRoot");
    const rt::Type* recordType = reg.FindType("BF.SpriteSR+Renderer");
    const rt::Type* groupType = reg.FindType("BF.SpriteSRRoot+Renderer");
    ASSERT_NE(rootType, nullptr);
    ASSERT_NE(recordType, nullptr);
    ASSERT_NE(groupType, nullptr);
    // Calls by name take the instance as a boxed object, and sprites and materials are passed as
    // handles to match the parameter types.
    const rt::Object rootObj = engine::Box(root);
    rt::Object rec =
        rootType->GetMethod("Add")->Call(rootObj, engine::Handle<engine::Sprite>(s1), 1.0f, Vector3(1, 2, 3),
                                         0.0f, engine::Handle<engine::Material>());
    ASSERT_FALSE(rec.IsNull());
    EXPECT_EQ(rec.GetType(), recordType);
    auto* r = rec.As<Record*>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(recordType->GetField("localPosition")->GetValue(rec).As<Vector3>(), Vector3(1, 2, 3));
    EXPECT_EQ(recordType->GetProperty("sprite")->GetValue(rec).As<engine::Handle<engine::Sprite>>().get(),
              s1);
    EXPECT_EQ(recordType->GetMethod("ToString")->Call(rec).As<std::string>(), r->ToString());
    // The holder's steps: move, hide through the group, free through it.
    recordType->GetField("localPosition")->SetValue(rec, rt::Object(Vector3(4, 0, 0)));
    const rt::Object group = recordType->GetProperty("custom")->GetValue(rec);
    ASSERT_EQ(group.GetType(), groupType);
    groupType->GetMethod("SetDirty")->Call(group);
    Step();
    EXPECT_FLOAT_EQ(MeshOf(t1)->vertices()[0].x, 4 - 0.16f);
    recordType->GetProperty("enabled")->SetValue(rec, rt::Object(false));
    EXPECT_FALSE(r->enabled());
    groupType->GetMethod("Free")->Call(group, rec);
    EXPECT_TRUE(recordType->GetProperty("custom")->GetValue(rec).IsNull());
    EXPECT_FALSE(rec.IsNull()) << "held until the group's next rebuild";
    Step();
    EXPECT_TRUE(rec.IsNull()) << "pooled: the reference reads as null";
    // A record taken from the pool again is a new reference.
    rt::Object again = recordType->GetMethod("Create")->Call(rt::Object());
    EXPECT_FALSE(again.IsNull());
    // The pool may hand out the same record again, yet the old reference must stay null and not
    // come back to life for its new user.
    EXPECT_TRUE(rec.IsNull());
    recordType->GetMethod("Release")->Call(again);
    EXPECT_TRUE(again.IsNull());
}

// Shared sprite meshes ------------------------------------------------------

TEST_F(SpriteBatchTest, SRRenderersOfOneSpriteShareOneMesh) {
    engine::Texture2D* t = Texture("T");
    engine::Sprite* s = MakeSprite(t, {0, 0, 32, 64}, "S");
    engine::Sprite* other = MakeSprite(t, {32, 0, 32, 64}, "O");
    auto make = [&] {
        engine::SceneObject* go = engine::SceneObject::Create("sr");
        go->AddComponent<engine::MeshFilter>();
        go->AddComponent<engine::MeshRenderer>();
        BF::SRRenderer* r = go->AddComponent<BF::SRRenderer>();
        r->sprite = s;
        r->Refresh();
        return r;
    };
    BF::SRRenderer* a = make();
    BF::SRRenderer* b = make();
    ASSERT_NE(a->meshData, nullptr);
    EXPECT_EQ(a->meshData, b->meshData);
    engine::Handle<engine::Mesh> mesh = a->meshData->mesh;
    EXPECT_EQ(mesh->name(), "S 1");
    EXPECT_EQ(a->meshFilter->sharedMesh(), mesh.get());
    EXPECT_EQ(mesh->GetIndices(0), (std::vector<int32_t>{0, 1, 3, 2}));
    // The mesh is centred on the pivot: 32 × 64 pixels at 100 per unit is 0.32 × 0.64, so the
    // right edge is at 0.16 and the top at 0.32.
    EXPECT_FLOAT_EQ(mesh->vertices()[1].x, 0.16f);
    EXPECT_FLOAT_EQ(mesh->vertices()[0].y, 0.32f);
    EXPECT_EQ(a->meshRenderer->propertyBlock().GetColor("_RendererColor"), engine::Color(1, 1, 1, 1));
    a->sprite = other;
    a->Refresh();
    EXPECT_TRUE(mesh.get()) << "the other renderer still holds it";
    EXPECT_EQ(a->meshData->mesh->name(), "O 2");
    b->sprite = nullptr;
    b->Refresh();
    // The last user has moved to no sprite, so the mesh is destroyed and its entry leaves the map.
    // Only the entry for the other sprite remains.
    EXPECT_FALSE(mesh.get());
    EXPECT_FALSE(b->meshRenderer->enabled());
    EXPECT_EQ(BF::SRRenderer::SpriteToMeshs.size(), 1u);
    // Destroying a renderer's object must also give up its share of the mesh, or the static map
    // would keep the entry for good.
    engine::Object::DestroyImmediate(a->sceneObject());
    EXPECT_TRUE(BF::SRRenderer::SpriteToMeshs.empty());
}

}  // namespace
