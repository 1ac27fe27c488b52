// The repeated ground tile: drawing its one combined mesh beside drawing the
// same quads as one renderer each (the same pixels, one camera into a
// 128 x 128 target), and rebuilding the combined mesh.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/timers/TimerMgrObj.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "grids/SpriteTextureAsset.h"
#include "grids/terrain/CustomTile.h"

namespace {

// Cover sizes giving about 10^3 and 10^4 tiles.
struct Cover {
    float width, height;
};
// The argument only selects a cover: 1,000 takes 40 x 25 and 10,000 takes 130 x 85. The real
// number of tiles is reported as "copies".
Cover CoverFor(int64_t n) { return n <= 1000 ? Cover{40, 25} : Cover{130, 85}; }

struct Scene {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player;
    engine::Camera* cam = nullptr;
    BF::CustomTile* tile = nullptr;

    explicit Scene(int64_t n) : player(std::make_unique<engine::Player>(clock)) {
        // Any timer manager left by an earlier scene is released first, so each scene starts with
        // a new one.
        BF::TimerMgrObj::ReleaseInstance();
        BF::TimerMgrObj::CreateInstance();
        const Cover c = CoverFor(n);
        auto* camGo = engine::SceneObject::Create("camera");
        camGo->transform()->position(engine::Vector3(0, 0, -10));
        cam = camGo->AddComponent<engine::Camera>();
        cam->orthographic(true);
        // Half the cover's height plus a margin of 3: 15.5 for the small cover, 45.5 for the large
        // one.
        cam->orthographicSize(c.height / 2 + 3);
        cam->clearFlags(engine::CameraClearFlags::SolidColor);
        cam->targetTexture(engine::RenderTexture::Create(128, 128, 24));
        cam->enabled(false);  // drawn on demand only
        auto* asset = engine::ScriptableObject::CreateInstance<BF::SpriteTextureAsset>("ground");
        auto* tex = engine::Texture2D::Create(16, 8, engine::TextureFormat::RGB24);
        asset->texture = tex;
        asset->width = 187;  // about one cell wide and high
        asset->height = 131;
        tile = engine::SceneObject::Create("tile")->AddComponent<BF::CustomTile>();
        tile->asset = asset;
        // Asset and size are set before Refresh, which builds the mesh that copies() and
        // SplitIntoRenderers read.
        tile->show_width = c.width;
        tile->show_height = c.height;
        tile->Refresh();
    }
    ~Scene() {
        // The player goes first, while the timer manager still exists for whatever its teardown
        // runs.
        player.reset();
        BF::TimerMgrObj::Instance()->DestroySelf();
    }
    // Each copy is a quad of four vertices.
    int64_t copies() const { return tile->mesh->vertexCount() / 4; }
    // The same quads as one mesh renderer each; the combined tile switched off.
    void SplitIntoRenderers() {
        // One quad mesh and one material are shared by all the renderers, so they differ only in
        // position.
        engine::Mesh* quad = tile->asset->simpleMesh();
        engine::Material* mat = tile->asset->SharedMaterial();
        const auto& v = tile->mesh->vertices();
        // Steps from quad to quad and uses the first vertex of each as the object's position. The
        // reference v stays usable because the tile is not refreshed in the loop.
        for (size_t i = 0; i < v.size(); i += 4) {
            auto* go = engine::SceneObject::Create("q");
            go->transform()->position(v[i]);
            go->AddComponent<engine::MeshFilter>()->sharedMesh(quad);
            go->AddComponent<engine::MeshRenderer>()->sharedMaterial(mat);
        }
        // Otherwise the same quads would be drawn twice. The combined mesh itself stays, as
        // copies() still counts its vertices.
        tile->meshRenderer->enabled(false);
    }
};

void Draw(benchmark::State& state, bool combined) {
    Scene scene(state.range(0));
    if (!combined) scene.SplitIntoRenderers();
    // Shared by all render passes, so it is switched off for the timing and back on after the
    // loop.
    engine::RenderPass::recordDrawList = false;
    // One untimed step after the scene is complete; the loop then renders without stepping the
    // player.
    scene.player->Step();
    for (auto _ : state) {
        scene.clock.AdvanceTicks(166'666);
        // The camera is disabled, so this explicit call does the drawing that is timed.
        scene.cam->Render();
    }
    engine::RenderPass::recordDrawList = true;
    state.counters["copies"] = double(scene.copies());
    // Makes the rate copies drawn per second, comparable between the two ways of drawing.
    state.SetItemsProcessed(state.iterations() * scene.copies());
}

void CombinedDraw(benchmark::State& state) { Draw(state, true); }
// The baseline: one renderer per copy.
void OneRendererPerCopy(benchmark::State& state) { Draw(state, false); }

void Rebuild(benchmark::State& state) {
    Scene scene(state.range(0));
    // Size and asset never change, so each pass rebuilds the same mesh.
    for (auto _ : state) scene.tile->Refresh();
    state.counters["copies"] = double(scene.copies());
    state.SetItemsProcessed(state.iterations() * scene.copies());
}

BENCHMARK(CombinedDraw)->Name("terrain/CustomTile/Draw")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(OneRendererPerCopy)
    ->Name("terrain/OneRendererPerCopy/Draw")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Rebuild)->Name("terrain/CustomTile/Refresh")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
