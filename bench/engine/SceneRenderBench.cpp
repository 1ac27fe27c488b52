// The render pass over a scene of sprites: culling, sorting, resolving
// materials and rasterising, one camera with a 256 x 256 target.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"

namespace {

// N sprites of 16 x 16 texels at 100 pixels per unit, spread over a view
// of 10 x 10 units (25.6 pixels per unit), in four sorting orders.
void SpriteScene(benchmark::State& state) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    auto* camGo = engine::SceneObject::Create("camera");
    camGo->transform()->position(engine::Vector3(0, 0, -10));
    auto* cam = camGo->AddComponent<engine::Camera>();
    cam->orthographic(true);
    cam->orthographicSize(5);
    cam->clearFlags(engine::CameraClearFlags::SolidColor);
    cam->targetTexture(engine::RenderTexture::Create(256, 256, 24));
    auto* tex = engine::Texture2D::Create(16, 16);
    std::vector<engine::Color32> px(256, engine::Color32(200, 120, 40, 200));
    tex->SetPixels32(px);
    tex->Apply();
    engine::Sprite* sprite = engine::Sprite::Create(tex, engine::Rect(0, 0, 16, 16), {0.5f, 0.5f}, 100);
    const int64_t n = state.range(0);
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int64_t i = 0; i < n; ++i) {
        auto* go = engine::SceneObject::Create("s");
        go->transform()->position(engine::Vector3(next() * 10 - 5, next() * 10 - 5, 0));
        auto* r = go->AddComponent<engine::SpriteRenderer>();
        r->sprite(sprite);
        r->sortingOrder(int32_t(i % 4));
    }
    engine::RenderPass::recordDrawList = false;
    player->Step();
    for (auto _ : state) {
        clock.AdvanceTicks(166'666);
        cam->Render();
    }
    engine::RenderPass::recordDrawList = true;
    state.SetItemsProcessed(state.iterations() * n);
    player.reset();
}
BENCHMARK(SpriteScene)->Name("render/Scene/Sprites256")->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
