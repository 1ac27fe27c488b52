#pragma once
// Scene buildings on a ground grid: the texture-mesh fixture (manual clock,
// frame callbacks, table shaders, a 32 × 32 camera) plus the sprite shaders,
// a recording click-box provider, small sprites and assets made in code, and
// the factory's handlers put back after each test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TextureMeshFixture.h"
#include "engine/content/ScriptableObject.h"
#include "engine/render/Sprite.h"
#include "grids/SpriteTextureAsset.h"
#include "grids/diamond/SceneDiamond.h"
#include "scene/SBAssetFactory.h"
#include "scene/SceneBuilding.h"
#include "tilerender/ClickBoxes.h"
#include "tilerender/SSAssets.h"

namespace buildingtest {

// Records what the building asks of its box.
class FakeBox final : public BF::ClickBox {
public:
    engine::Transform* target = nullptr;
    engine::Vector2 center, size;
    int refits = 0;
    bool on = true, freed = false;
    void Refit(engine::SpriteRenderer*) override { ++refits; }
    void Refit(engine::Transform* t, engine::Vector2 c, engine::Vector2 s) override {
        if (freed) return;
        target = t, center = c, size = s;
        ++refits;
    }
    void SetEnabled(bool v) override {
        if (!freed) on = v;
    }
    bool enabled() const override { return on; }
    void Free() override {
        freed = true;
        on = false;
    }
    bool isFree() const override { return freed; }
};

class FakeBoxes final : public BF::IClickBoxProvider {
public:
    std::vector<rt::Ref<FakeBox>> taken;
    BF::ClickBoxRef Take(engine::SpriteRenderer*) override { return nullptr; }
    BF::ClickBoxRef Take(engine::Transform* t, engine::Vector2 c, engine::Vector2 s) override {
        auto b = rt::New<FakeBox>();
        b->target = t, b->center = c, b->size = s;
        taken.push_back(b);
        return b;
    }
};

class BuildingTest : public texmeshtest::TextureMeshTest {
protected:
    BuildingTest() {
        Add("Sprites/Default", "Program \"Transparent\" Tags { \"Queue\"=\"Transparent\" }");
        Add("Unlit/Transparent", "Program \"Transparent\" Tags { \"Queue\"=\"Transparent\" }");
        BF::ClickBoxes::provider = &boxes;
        ground = engine::SceneObject::Create("ground")->AddComponent<BF::SceneDiamond>();
        ground->CheckGridData();
        ground->gridData->Reset(8, 8);
        sheet = engine::Texture2D::Create(64, 64, engine::TextureFormat::RGBA32, "sheet");
    }
    ~BuildingTest() override {
        BF::ClickBoxes::provider = nullptr;
        BF::SBAssetFactory::ResetTypes();
    }
    // A building of w × h cells on the ground.
    BF::SceneBuilding* Building(const char* name, int w = 2, int h = 1) {
        auto* go = engine::SceneObject::Create(name);
        go->transform()->SetParent(ground->transform(), false);
        auto* b = go->AddComponent<BF::SceneBuilding>();
        b->CheckGridData();
        b->gridData->Reset(w, h);
        return b;
    }
    // A sprite of w × h pixels (100 to a unit), pivot in the middle.
    engine::Sprite* SpriteOf(float w, float h, const char* name = "sprite") {
        return engine::Sprite::Create(sheet, {0, 0, w, h}, {0.5f, 0.5f}, 100.0f, name);
    }
    BF::SpriteTextureAsset* TextureAsset(const char* name, int w, int h) {
        auto* a = engine::ScriptableObject::CreateInstance<BF::SpriteTextureAsset>(name);
        a->texture = sheet;
        a->width = w, a->height = h;
        const engine::Vector3 v[] = {{0, 0, 0}, {w * 0.01f, 0, 0}, {0, h * 0.01f, 0}};
        const engine::Vector2 uv[] = {{0, 0}, {1, 0}, {0, 1}};
        const uint16_t t[] = {0, 2, 1};
        a->spriteMesh = BF::SpriteMesh::From(v, uv, t);
        return a;
    }
    BF::SSAssets* SSAsset(const char* name, engine::Sprite* normal, engine::Sprite* shadow) {
        auto* a = engine::ScriptableObject::CreateInstance<BF::SSAssets>(name);
        a->normal = normal;
        a->shadow = shadow;
        a->shadowOffset = {0.5f, -0.25f};
        return a;
    }
    static void Show(BF::SceneBuilding* b, engine::Object* asset) {
        b->spriteTextureAsset = asset;
        b->Refresh();
    }
    // The direct child of `b` named name, or null.
    static engine::SceneObject* Child(BF::SceneBuilding* b, const std::string& name) {
        for (engine::Transform* t : b->transform()->children())
            if (t->sceneObject()->name() == name) return t->sceneObject();
        return nullptr;
    }

    FakeBoxes boxes;
    BF::SceneDiamond* ground = nullptr;
    engine::Texture2D* sheet = nullptr;
};

}  // namespace buildingtest
