// Scene buildings (group "buildings"): Refresh of 10^2 and 10^3 buildings
// whose asset stays the same (the renderer is kept and re-applied) beside
// the same buildings switching between a sprite and a texture asset on
// every pass (the renderer child is destroyed and a new one made each
// time). The end-of-frame destruction of the old children runs outside the
// timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/timers/TimerMgrObj.h"
#include "engine/content/ScriptableObject.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "grids/SpriteTextureAsset.h"
#include "grids/diamond/SceneDiamond.h"
#include "resources/assets/ShaderLoad.h"
#include "scene/SceneBuilding.h"

namespace {

// Town builds the scene that both benchmarks walk: a ground grid, a sprite and a texture asset,
// and `count` buildings that start out showing the sprite. Each benchmark makes its Town before
// the loop and then calls Refresh on every building, either with the asset left alone or after
// assigning the other one. Frame advances the clock and steps the player, which the switching case
// needs between passes to let old renderer children go.
struct Town {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    std::vector<BF::SceneBuilding*> buildings;
    engine::Sprite* sprite = nullptr;
    BF::SpriteTextureAsset* picture = nullptr;

    explicit Town(int count) {
        BF::TimerMgrObj::CreateInstance();
        // Shaders is static and outlives a Town, so the destructor clears what is added here
        // before another Town fills it again.
        for (const char* n : {"Unlit/TransparentEx", "Unlit/TextureEx"})
            BF::ShaderLoad::Shaders[n] = engine::Shader::FromSource(
                std::string("Shader \"") + n + "\" { Program \"Transparent\" }", "b.shader");
        auto* ground = engine::SceneObject::Create("ground")->AddComponent<BF::SceneDiamond>();
        ground->CheckGridData();
        ground->gridData->Reset(64, 64);
        engine::Texture2D* sheet = engine::Texture2D::Create(64, 64, engine::TextureFormat::RGBA32, "sheet");
        sprite = engine::Sprite::Create(sheet, {0, 0, 32, 32}, {0.5f, 0.5f}, 100.0f, "house");
        picture = engine::ScriptableObject::CreateInstance<BF::SpriteTextureAsset>("picture");
        picture->texture = sheet;
        picture->width = picture->height = 32;
        // The triangle's legs are 0.32 units, the size the sprite has too: 32 pixels at 100 pixels
        // per unit.
        const engine::Vector3 v[] = {{0, 0, 0}, {0.32f, 0, 0}, {0, 0.32f, 0}};
        const engine::Vector2 uv[] = {{0, 0}, {1, 0}, {0, 1}};
        const uint16_t t[] = {0, 2, 1};
        picture->spriteMesh = BF::SpriteMesh::From(v, uv, t);
        for (int i = 0; i < count; ++i) {
            auto* go = engine::SceneObject::Create("building");
            go->transform()->SetParent(ground->transform(), false);
            auto* b = go->AddComponent<BF::SceneBuilding>();
            b->CheckGridData();
            b->gridData->Reset(2, 2);
            b->spriteTextureAsset = sprite;
            b->Refresh();
            buildings.push_back(b);
        }
        // One frame runs here so that work left over from creation doesn't land in the first timed
        // pass.
        Frame();
    }
    ~Town() {
        // Destroyed at once and not at the end of a frame, since no further frame is stepped. The
        // buildings go before the timer instance and the shaders they were set up with.
        for (BF::SceneBuilding* b : buildings) engine::Object::DestroyImmediate(b->sceneObject());
        BF::TimerMgrObj::Instance()->DestroySelf();
        BF::ShaderLoad::Shaders.clear();
    }
    void Frame() {
        // The clock moves first so that the step sees the new time; 0.016 is about one frame at 60
        // per second.
        clock.Advance(0.016);
        player->Step();
    }
};

void BM_RefreshUnchanged(benchmark::State& state) {
    Town town(int(state.range(0)));
    for (auto _ : state)
        for (BF::SceneBuilding* b : town.buildings) b->Refresh();
    // An item is one building refreshed: 50 passes over 100 buildings count as 5,000.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RefreshSwitchingKind(benchmark::State& state) {
    Town town(int(state.range(0)));
    // The buildings start with the sprite, so the first pass must pick the texture asset to be a
    // real switch.
    bool toPicture = true;
    for (auto _ : state) {
        engine::Object* asset = toPicture ? static_cast<engine::Object*>(town.picture) : town.sprite;
        for (BF::SceneBuilding* b : town.buildings) {
            b->spriteTextureAsset = asset;
            b->Refresh();
        }
        toPicture = !toPicture;
        // Paused once per pass and not per building, which keeps the cost of stopping the timer
        // small beside the pass.
        state.PauseTiming();
        town.Frame();  // the old children go
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// min_element returns end() for an empty list, which must not be dereferenced, hence the 0.
double Min(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

BENCHMARK(BM_RefreshUnchanged)
    ->Name("buildings/Refresh/unchanged")
    ->RangeMultiplier(10)
    ->Range(100, 1000)
    ->ComputeStatistics("min", Min);
BENCHMARK(BM_RefreshSwitchingKind)
    ->Name("buildings/Refresh/switching_kind")
    ->RangeMultiplier(10)
    ->Range(100, 1000)
    ->ComputeStatistics("min", Min);

}  // namespace
