// Render-texture views against the plain camera render, in one run:
//   views/Direct         a 640 x 360 screen camera drawing 5000 sprites of
//                        1.2 units (43 pixels) each
//   views/Scaled/50|25   the same camera through ScaleCameraRender at 0.5 and
//                        0.25 (the hand render into the small texture, then
//                        the automatic render of the one quad)
//   views/PlainRender/N  N cameras each rendered by hand into a 320 x 180
//                        texture, every frame
//   views/CameraToRT/N   N shown views stepped by the frame-callback manager
//                        (each renders every second frame); per frame
// The view frames take no heap memory once warm (allocs_per_frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../support/AllocCounter.h"
#include "camera/CameraToRT.h"
#include "camera/ScaleCameraRender.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/RawImage.h"
#include "grids/QuadRenderer.h"

namespace {

using engine::SceneObject;

// Sets up small sprite scenes and times different ways of rendering them: straight to the screen,
// through a scaled copy, by hand into textures, and through managed views. Each benchmark starts
// with its own World, which owns the clock, player and timer manager and changes global screen and
// render settings, then puts them back when it ends. Cameras and sprites are built inside that
// lifetime. Each run renders at least one frame before timing, so first-use work is left out of
// the figures.
struct World {
    // Declared before the player, which is built from it; members are destroyed in reverse order,
    // so the clock outlives the player.
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    World() {
        engine::Screen::SetResolution(640, 360);
        // Global switch, turned off so that recording the draw list adds nothing to the measured
        // frames; the destructor turns it on again.
        engine::RenderPass::recordDrawList = false;
        BF::TimerMgrObj::CreateInstance();
    }
    ~World() {
        // The timer manager goes before the player is torn down.
        BF::TimerMgrObj::Instance()->DestroySelf();
        player.reset();
        engine::RenderPass::recordDrawList = true;
        engine::Screen::Reset();
    }
};

// Half height 5 means 10 units over the screen's 360 rows, or 36 pixels per unit. `mask` picks the
// layers drawn: -1 has every bit set, 0 has none.
engine::Camera* Cam(const char* name, engine::Vector3 at, int32_t mask) {
    SceneObject* go = SceneObject::Create(name);
    go->transform()->position(at);
    auto* c = go->AddComponent<engine::Camera>();
    c->orthographic(true);
    c->orthographicSize(5);
    c->cullingMask(mask);
    c->clearFlags(engine::CameraClearFlags::SolidColor);
    c->allowHDR = false;
    return c;
}

// `count` sprites of `size` units of a few colours spread over the view around `centre`.
void Sprites(int count, engine::Vector3 centre, int32_t layer, float size = 1.2f) {
    // All sprites of one call share this mesh and four materials, so the cost measured is drawing
    // many objects, not handling many assets.
    engine::Mesh* mesh = BF::QuadRenderer::CreateMesh(size, size);
    std::vector<engine::Material*> mats;
    for (uint8_t k = 0; k < 4; ++k) {
        auto* t = engine::Texture2D::Create(1, 1);
        // For k = 0 to 3, red is 0, 60, 120, 180 and blue is 255, 195, 135, 75, all within a byte.
        t->SetPixel(0, 0, engine::Color32(uint8_t(60 * k), 200, uint8_t(255 - 60 * k), 255));
        t->Apply();
        auto* m = engine::Material::Create(engine::Shader::Find("Unlit/Texture"));
        m->mainTexture(t);
        mats.push_back(m);
    }
    // A fixed seed gives the same layout on every call, so the benchmarks draw comparable scenes.
    uint32_t seed = 12345;
    // The shift drops the low bits, which repeat with short periods in a generator that wraps at a
    // power of two.
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int i = 0; i < count; ++i) {
        SceneObject* go = SceneObject::Create("s");
        go->layer(layer);
        // x lies in -8.5 to 8.49 and y in -4.7 to 4.69 around the centre. A 640 x 360 view reaches
        // about 8.89 and 5, so every sprite's middle is in sight.
        const float x = float(next() % 1700) / 100.0f - 8.5f, y = float(next() % 940) / 100.0f - 4.7f;
        go->transform()->position({centre.x + x, centre.y + y, float(i % 7)});
        go->AddComponent<engine::MeshFilter>()->sharedMesh(mesh);
        // Materials cycle by 4 and depths by 7, so the pairing of the two repeats only after 28
        // sprites, and neighbours in creation order never share a material.
        go->AddComponent<engine::MeshRenderer>()->sharedMaterial(mats[size_t(i) % mats.size()]);
    }
}

void Direct(benchmark::State& state) {
    World w;
    Cam("main", {0, 0, -10}, -1);
    Sprites(5000, {}, 0);
    // Warm-up frame, outside the timing.
    engine::RenderPass::RenderFrame();
    for (auto _ : state) engine::RenderPass::RenderFrame();
    state.counters["pixels"] = 640 * 360;
}

void Scaled(benchmark::State& state) {
    World w;
    engine::Camera* cam = Cam("main", {0, 0, -10}, -1);
    Sprites(5000, {}, 0);
    // The argument is a percentage: 50 becomes 0.5.
    auto* s = BF::ScaleCameraRender::Begin(cam, float(state.range(0)) / 100.0f);
    auto frame = [&] {
        // The player is not stepped here, so the late update is called by hand, ahead of the frame
        // that shows its result.
        s->LateUpdateNow();
        engine::RenderPass::RenderFrame();
    };
    frame();
    for (auto _ : state) frame();
    state.counters["pixels"] =
        double(s->copyTexture() ? s->copyTexture()->width() * s->copyTexture()->height() : 0);
}

// N cameras side by side, each over its own 1000 sprites on its own layer.
std::vector<engine::Camera*> ViewCameras(int n) {
    std::vector<engine::Camera*> cams;
    for (int i = 0; i < n; ++i) {
        // Groups sit 100 units apart and spread only about 8.5 each way, so no camera's view
        // reaches a neighbour's sprites.
        const engine::Vector3 centre{100.0f * float(i + 1), 0, 0};
        Sprites(1000, centre, 8 + i);
        // The mask has just the bit of this group's layer: i = 3 uses layer 11 and mask 1 << 11 =
        // 2048. Layers start at 8, so a 32-bit mask has room for 24 views.
        cams.push_back(Cam("view", {centre.x, 0, -10}, 1 << (8 + i)));
    }
    return cams;
}

void PlainRender(benchmark::State& state) {
    World w;
    std::vector<engine::Camera*> cams = ViewCameras(int(state.range(0)));
    for (engine::Camera* c : cams) {
        // Disabled so that the explicit Render calls below are what draws these cameras.
        c->enabled(false);
        c->targetTexture(
            engine::RenderTexture::GetTemporary(320, 180, 24, engine::RenderTextureFormat::ARGB32, 4));
    }
    auto frame = [&] {
        for (engine::Camera* c : cams) c->Render();
    };
    frame();
    long before = benchsupport::g_allocs.load();
    for (auto _ : state) frame();
    state.counters["allocs_per_frame"] =
        double(benchsupport::g_allocs.load() - before) / double(state.iterations());
}

// Builds one view per camera, each with its own image on a shared canvas, and drives them through
// the timer manager alone; RenderFrame is not called, so the screen pass is not part of the
// figure.
void ViewFrames(benchmark::State& state) {
    World w;
    auto* canvas = SceneObject::CreateUI("canvas")->AddComponent<engine::Canvas>();
    std::vector<engine::Camera*> cams = ViewCameras(int(state.range(0)));
    // One role camera serves all views; its mask of 0 selects no layer, so it adds no sprites.
    engine::Camera* role = Cam("role", {0, 0, -10}, 0);
    role->enabled(false);
    for (engine::Camera* c : cams) {
        SceneObject* img = SceneObject::CreateUI("img");
        img->transform()->SetParent(canvas->transform(), false);
        auto* raw = img->AddComponent<engine::RawImage>();
        SceneObject* go = SceneObject::Create("rtview");
        // Kept inactive while the fields are filled in, so the component finds its cameras, image
        // and size set once the object is activated.
        go->SetActive(false);
        auto* v = go->AddComponent<BF::CameraToRT>();
        v->mainCamera = c;
        v->roleCamera = role;
        v->graphic = raw;
        v->width = 320;
        v->height = 180;
        go->SetActive(true);
        v->Show();
    }
    BF::TimerMgrObj* mgr = BF::TimerMgrObj::Instance().get();
    auto frame = [&] {
        mgr->Update();
        mgr->LateUpdate();
    };
    // With each view rendering every second frame, four frames let every view render twice before
    // allocations are counted.
    for (int i = 0; i < 4; ++i) frame();
    long before = benchsupport::g_allocs.load();
    for (auto _ : state) frame();
    state.counters["allocs_per_frame"] =
        double(benchsupport::g_allocs.load() - before) / double(state.iterations());
}

// Every figure also reports its fastest repetition.
double MinOf(const std::vector<double>& v) {
    // Needs at least one value, since the end iterator of an empty vector must not be
    // dereferenced.
    return *std::min_element(v.begin(), v.end());
}

BENCHMARK(Direct)->Name("views/Direct")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", MinOf);
BENCHMARK(Scaled)
    ->Name("views/Scaled")
    ->Arg(50)
    ->Arg(25)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", MinOf);
BENCHMARK(PlainRender)
    ->Name("views/PlainRender")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", MinOf);
BENCHMARK(ViewFrames)
    ->Name("views/CameraToRT")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", MinOf);

}  // namespace
