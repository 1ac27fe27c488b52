// Pictures through the software rasteriser: batched records look exactly
// like as many sprite renderers, and a batched shadow lies under its
// building whatever their depths. One texture pixel is one target pixel
// (100 pixels per unit, a 64 × 64 target over 0.64 × 0.64 units), sprites
// have centred pivots and no borders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "tilerender/DecorationShadow.h"
#include "tilerender/SSTexture2.h"
#include "tilerender/SpriteSRRoot.h"

namespace {

using engine::Color32;
using engine::Vector2;
using engine::Vector3;

// Fixture that renders into a small texture and hands the pixels back. Picture() draws a frame and
// copies the colours out, At() picks one of them by column and row, and Draws() counts the draw
// list entries of this camera. The sprites are all cut from the one atlas, so records made from
// them can share a texture and with it a mesh.
class BatchPictures : public enginetest::EngineTest {
protected:
    BatchPictures() {
        BF::TimerMgrObj::CreateInstance();
        auto* go = engine::SceneObject::Create("camera");
        go->transform()->position(Vector3(0, 0, -10));
        camera = go->AddComponent<engine::Camera>();
        camera->orthographic(true);
        // The orthographic size is half the visible height: 2 × 0.32 = 0.64 units over 64 rows
        // gives 0.01 unit per pixel, which matches the 100 pixels per unit in Sprite(). Changing
        // one without the other breaks the exact pixel counts below.
        camera->orthographicSize(0.32f);
        camera->clearFlags(engine::CameraClearFlags::SolidColor);
        camera->backgroundColor(engine::Color(0, 0.25f, 0.5f, 1));
        camera->targetTexture(engine::RenderTexture::Create(64, 64, 24));
        // A 16 × 16 texture of distinct pixels, its upper half half-transparent.
        atlas = engine::Texture2D::Create(16, 16);
        atlas->name("atlas");
        // Point filtering keeps neighbouring texels from mixing, so a target pixel can be
        // predicted from a single texel.
        atlas->filterMode(engine::FilterMode::Point);
        std::vector<Color32> px;
        // Rows run from y = 0 upwards with x fastest, the order that At() also uses for the
        // picture.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                px.push_back(
                    Color32(uint8_t(x * 16), uint8_t(y * 16), uint8_t(255 - x * 8), y < 8 ? 255 : 128));
        atlas->SetPixels32(px);
        atlas->Apply();
    }
    ~BatchPictures() override { BF::TimerMgrObj::Instance()->DestroySelf(); }
    // Runs a frame but not the timer manager, so a test that has added records calls RefreshNow()
    // on their root first. The surface holds four components per pixel; the i + 3 bound keeps a
    // short tail from being read past its end.
    std::vector<Color32> Picture() {
        Frame();
        const engine::RenderTexture* rt = camera->targetTexture();
        const auto& c = rt->surface().color;
        std::vector<Color32> out;
        for (size_t i = 0; i + 3 < c.size(); i += 4)
            out.push_back(Color32(c[i], c[i + 1], c[i + 2], c[i + 3]));
        return out;
    }
    static Color32 At(const std::vector<Color32>& p, int x, int y) { return p[size_t(y) * 64 + size_t(x)]; }
    // The draw list is static and may hold entries of other cameras, hence the filter on the
    // camera's id.
    size_t Draws() const {
        size_t n = 0;
        for (const auto& r : engine::RenderPass::drawList())
            if (r.cameraId == camera->GetInstanceID()) ++n;
        return n;
    }
    engine::Sprite* Sprite(engine::Rect rect, const char* name) {
        return engine::Sprite::Create(atlas, rect, {0.5f, 0.5f}, 100.0f, name);
    }

    engine::Camera* camera;
    engine::Texture2D* atlas;
    testsupport::LogCapture log;
};

TEST_F(BatchPictures, RecordsDrawExactlyAsSpriteRenderers) {
    // "low" is cut from the opaque rows 0 to 7, while "high" (rows 4 to 15) and "mid" (rows 6 to
    // 9) reach into the half-transparent rows, so blending is compared as well.
    engine::Sprite* sprites[] = {Sprite({0, 0, 8, 8}, "low"), Sprite({8, 4, 8, 12}, "high"),
                                 Sprite({2, 6, 6, 4}, "mid")};
    struct Item {
        engine::Sprite* sprite;
        Vector3 at;
        Color32 colour;
    };
    std::vector<Item> items;
    // Four columns by three rows, 15 and 16 pixels apart. No sprite is larger than 8 × 12, so none
    // overlap and the draw order cannot change the picture. Items 0, 5 and 10 are tinted, which
    // covers low, mid and high once each.
    for (int i = 0; i < 12; ++i) {
        const int col = i % 4, row = i / 4;
        items.push_back({sprites[i % 3], Vector3(-0.24f + 0.15f * float(col), -0.2f + 0.16f * float(row), 0),
                         i % 5 == 0 ? Color32(255, 128, 64, 200) : Color32(255, 255, 255, 255)});
    }
    engine::Material* material = engine::Material::Create(engine::Shader::Find("Sprites/Default"), "sprites");

    // Batched: one root, one texture, one mesh.
    BF::SpriteSRRoot* root = BF::SSTexture2::CreateRoot(nullptr, "batched");
    root->defaultMaterial = material;
    root->AddRef();
    std::vector<BF::SpriteSR::Renderer*> records;
    for (const Item& it : items) {
        records.push_back(root->Add(it.sprite, 1, it.at, 0, nullptr));
        records.back()->color = it.colour;
    }
    root->RefreshNow();
    const std::vector<Color32> batched = Picture();
    EXPECT_EQ(Draws(), 1u);
    // Hidden rather than destroyed, because the records are still freed at the end. Left active,
    // it would add a thirteenth draw and blend into the second picture.
    root->sceneObject()->SetActive(false);

    // The same as one sprite renderer each.
    for (const Item& it : items) {
        auto* go = engine::SceneObject::Create(it.sprite->name());
        go->transform()->position(it.at);
        auto* r = go->AddComponent<engine::SpriteRenderer>();
        r->sharedMaterial(material);
        r->sprite(it.sprite);
        r->color = engine::Color(it.colour);
    }
    const std::vector<Color32> plain = Picture();
    EXPECT_EQ(Draws(), items.size());
    ASSERT_EQ(batched.size(), plain.size());
    size_t differing = 0, drawn = 0;
    // The corner is free of sprites: the leftmost ones are centred on column 8 and at most 8 wide,
    // so they start at column 4.
    const Color32 background = At(plain, 0, 0);
    for (size_t i = 0; i < plain.size(); ++i) {
        if (!(batched[i] == plain[i])) ++differing;
        if (!(plain[i] == background)) ++drawn;
    }
    EXPECT_EQ(differing, 0u);
    // The three sprites appear four times each, at 8 × 8, 8 × 12 and 6 × 4 pixels: 256 + 384 + 96
    // = 736. This also stops two blank pictures from passing as equal.
    EXPECT_EQ(drawn, size_t(4 * 64 + 4 * 96 + 4 * 24)) << "every sprite is drawn whole";
    for (BF::SpriteSR::Renderer* r : records) r->custom()->Free(r);
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
}

TEST_F(BatchPictures, ABatchedShadowLiesUnderItsBuildingWhateverTheirDepths) {
    // Building: an opaque 16 × 8 sprite; shadow: 16 × 8 half-transparent, offset
    // right by 0.08, so the left half of the shadow lies under the building.
    engine::Sprite* house = Sprite({0, 0, 16, 8}, "house");
    engine::Sprite* shade = Sprite({0, 8, 16, 8}, "shade");
    auto* asset = engine::ScriptableObject::CreateInstance<BF::SSAssets>();
    asset->normal = house;
    asset->shadow = shade;
    asset->shadowOffset = Vector2(0.08f, 0);
    engine::SceneObject* scene = engine::SceneObject::Create("scene");
    engine::SceneObject* area = engine::SceneObject::Create("area");
    area->transform()->SetParent(scene->transform(), false);
    auto* deco = area->AddComponent<BF::DecorationShadow>();
    // Set() below takes its root from the building's surroundings, so the decoration must have one
    // before the building gets its asset.
    deco->Root = BF::SSTexture2::CreateRoot(area->transform(), "shadows");
    engine::SceneObject* go = engine::SceneObject::Create("house");
    go->transform()->SetParent(area->transform(), false);
    go->AddComponent<engine::SpriteRenderer>();
    auto* building = go->AddComponent<BF::SSTexture2>();
    building->Set(asset, Vector2(0, 0), 1);
    ASSERT_NE(building->shadowRecord(), nullptr);

    const std::vector<Color32> reference = [&] {
        // Pixel (28, 32) is under both; (36, 32) under the shadow alone.
        deco->Root->RefreshNow();
        return Picture();
    }();
    // The 16 × 8 building is centred on the target and starts at pixel (24, 28), so pixel (28, 32)
    // shows its texel (4, 4): red and green 4 × 16 = 64, blue 255 − 4 × 8 = 223.
    const Color32 top = At(reference, 28, 32);
    EXPECT_EQ(top, Color32(64, 64, 223, 255)) << "the building's own texel (4, 4)";
    const Color32 shadowOnly = At(reference, 36, 32);
    EXPECT_NE(shadowOnly, At(reference, 1, 1)) << "the shadow is drawn";
    struct Case {
        float buildingZ, rootZ;
    } cases[] = {{-1, 1}, {1, -1}, {0, 0}, {-3, -1}, {5, 2}};
    // The camera looks from z = −10 towards larger z. So {1, −1} and {5, 2} put the shadow nearer
    // than the building, {0, 0} ties them, and the other two put it behind. The render queue has
    // to decide the order in each case.
    for (const Case& c : cases) {
        go->transform()->localPosition(Vector3(0, 0, c.buildingZ));
        deco->Root->transform()->localPosition(Vector3(0, 0, c.rootZ));
        const std::vector<Color32> p = Picture();
        EXPECT_EQ(At(p, 28, 32), top) << c.buildingZ << " " << c.rootZ;
        EXPECT_EQ(At(p, 36, 32), shadowOnly) << c.buildingZ << " " << c.rootZ;
    }
    // Drawn first: the shadow's queue 2000 comes before the sprite's 3000.
    std::vector<int32_t> queues;
    for (const auto& r : engine::RenderPass::drawList())
        if (r.cameraId == camera->GetInstanceID()) queues.push_back(r.queue);
    // Comparing the whole list also fixes the number of draws at two.
    EXPECT_EQ(queues, (std::vector<int32_t>{2000, 3000}));
}

}  // namespace
