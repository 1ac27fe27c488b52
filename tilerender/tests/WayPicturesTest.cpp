// Pictures of one 6 × 6 layout drawn by the software rasteriser: the sprite
// form and the batched form of the ways, and of the random ground (sorted by
// height), give the same pixels; the batched forms draw one item per
// texture run.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "WayFixture.h"
#include "engine/render/Camera.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "tilerender/WayRandomRenderer.h"
#include "tilerender/WayRenderer.h"
#include "tilerender/WayRenderer2.h"

namespace {

using engine::Vector3;

class WayPictures : public waytest::WayTest {
protected:
    WayPictures() {
        engine::Raster::Reset();
        // 6 × 6 units at 16 pixels per unit: one texel per pixel.
        auto* go = engine::SceneObject::Create("camera");
        go->transform()->position(Vector3(3, 3, -10));
        cam = go->AddComponent<engine::Camera>();
        cam->orthographic(true);
        cam->orthographicSize(3);
        cam->clearFlags(engine::CameraClearFlags::SolidColor);
        cam->backgroundColor(engine::Color(0, 0, 0, 1));
        cam->targetTexture(engine::RenderTexture::Create(96, 96, 24));
        material = engine::Material::Create(engine::Shader::Find("Sprites/Default"), "shared");
    }
    ~WayPictures() override {
        engine::RenderTexture::active(nullptr);
        player.reset();
        engine::RenderPass::Reset();
        engine::Raster::Reset();
    }
    std::vector<uint8_t> Shot() {
        Frame();
        return cam->targetTexture()->surface().color;
    }
    // Draw items of this frame whose owner is one of `owners`.
    static size_t Draws(const std::set<std::string>& owners) {
        size_t n = 0;
        for (const auto& r : engine::RenderPass::drawList())
            if (owners.contains(r.owner)) ++n;
        return n;
    }
    static size_t Lit(const std::vector<uint8_t>& px) {
        size_t n = 0;
        for (size_t i = 0; i < px.size(); i += 4) n += (px[i] | px[i + 1] | px[i + 2]) != 0;
        return n;
    }
    template <class R>
    R* Make(const char* name) {
        auto* r = engine::SceneObject::Create(name)->AddComponent<R>();
        r->transform()->SetParent(gridObject->transform(), false);
        r->parent = grid;
        r->material = material;
        return r;
    }
    engine::Camera* cam;
    engine::Material* material;
};

// Every cell of the 6 × 6 area but a few, so every mask turns up.
BF::CellKeySet Layout() {
    BF::CellKeySet s;
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x)
            if ((x * 7 + y * 3) % 5 != 0) s.insert(BF::CellKey(x, y));
    return s;
}

TEST_F(WayPictures, BothWayFormsDrawTheSameLayout) {
    BF::WayResources* set = Ways();
    const BF::CellKeySet layout = Layout();
    auto* sprites = Make<BF::WayRenderer>("ways1");
    sprites->asset = set;
    sprites->Refresh(layout);
    const std::vector<uint8_t> one = Shot();
    EXPECT_EQ(Draws({"tile"}), layout.size());
    EXPECT_EQ(Lit(one), layout.size() * 256) << "each cell covers its 16 × 16 pixels";
    sprites->sceneObject()->SetActive(false);

    auto* batched = Make<BF::WayRenderer2>("ways2");
    batched->asset = set;
    batched->Refresh(layout);
    const std::vector<uint8_t> two = Shot();
    // Masks with bit 1 on one texture, the rest on the other: two runs.
    EXPECT_EQ(Draws({"ways2", "depth:0", "depth:1"}), 2u);
    EXPECT_EQ(Draws({"tile"}), 0u);
    ASSERT_EQ(one.size(), two.size());
    size_t differ = 0;
    for (size_t i = 0; i < one.size(); ++i) differ += one[i] != two[i];
    EXPECT_EQ(differ, 0u);
}

TEST_F(WayPictures, BothGroundFormsDrawTheSameLayoutSortedByHeight) {
    // Two variants on two textures; for 1 × 1 blocks the variant is y mod 2,
    // so the texture changes from row to row: six runs under the y sort.
    auto* a = engine::ScriptableObject::CreateInstance<BF::WayRandomAsset>("rows");
    for (const char* t : {"R0", "R1"}) {
        auto info = rt::New<BF::WayRandomAsset::SpriteInfo>();
        info->sprite = Sprite(Texture(t, 1), 0, t);
        info->size = {1, 1};
        info->offset = {0.5f, 0.5f};
        waytest::Append(a->sprites, info);
    }
    a->needSorted = true;
    const BF::CellKeySet layout = Layout();
    auto* sprites = Make<BF::WayRandomRenderer>("ground1");
    sprites->asset = a;
    sprites->sizeX = sprites->sizeY = 1;
    sprites->Refresh(layout);
    const std::vector<uint8_t> one = Shot();
    EXPECT_EQ(Draws({"tile"}), layout.size());
    EXPECT_EQ(Lit(one), layout.size() * 256);
    sprites->sceneObject()->SetActive(false);

    auto* batched = Make<BF::WayRandomRenderer2>("ground2");
    batched->asset = a;
    batched->sizeX = batched->sizeY = 1;
    batched->Refresh(layout);
    const std::vector<uint8_t> two = Shot();
    std::set<std::string> owners{"ground2"};
    for (int i = 0; i < 8; ++i) owners.insert("depth:" + std::to_string(i));
    EXPECT_EQ(Draws(owners), 6u);
    ASSERT_EQ(one.size(), two.size());
    size_t differ = 0;
    for (size_t i = 0; i < one.size(); ++i) differ += one[i] != two[i];
    EXPECT_EQ(differ, 0u);
}

}  // namespace
