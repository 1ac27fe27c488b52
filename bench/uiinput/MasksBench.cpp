// Soft masks: a frame of 500 graphics and 200 renderers under a mask resized
// every frame beside the same tree without a mask (allocations per frame
// after warm-up counted), a mask's Set over 2,000 graphics, and the
// soft-mask fill of a 1280 x 720 target beside the plain UI program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../support/AllocCounter.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/Image.h"
#include "resources/assets/ShaderLoad.h"
#include "uiinput/RectSoftAlphaMask.h"
#include "uiinput/SoftMaskModle.h"

using benchsupport::g_allocs;
using namespace engine;

namespace {

// Gets one value per repetition from ComputeStatistics. The empty check is needed because
// min_element would return end(), which must not be dereferenced.
double Min(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// Passes the player's two per-frame calls on to the timer manager, which nothing else in this
// benchmark drives. With no manager instance a frame passes without timer work.
class TimerDriver : public Behaviour {
protected:
    void Update() override {
        if (auto& m = BF::TimerMgrObj::Instance()) m->Update();
    }
    void LateUpdate() override {
        if (auto& m = BF::TimerMgrObj::Instance()) m->LateUpdate();
    }
};

// Builds a one-program shader source and files the result under its name in ShaderLoad's table.
// The scene registers two names with the same program, so images and renderers under the mask are
// shaded alike.
void AddShader(const std::string& name, const std::string& program) {
    BF::ShaderLoad::Shaders[name] = Shader::FromSource(
        "Shader \"" + name + "\" { Program \"" + program + "\" Tags { \"Queue\"=\"Transparent\" } }",
        "bench.shader");
}

// Size and position are set after parenting, so they are relative to the final parent.
RectTransform* UiChild(Transform* parent, const std::string& name, Vector2 size, Vector2 pos) {
    auto* go = SceneObject::CreateUI(name);
    go->transform()->SetParent(parent, false);
    auto* rt = static_cast<RectTransform*>(go->transform());
    rt->sizeDelta = size;
    rt->anchoredPosition = pos;
    return rt;
}

// One world: a 1024 x 768 overlay canvas holding two equal trees of 500
// images and 200 mesh renderers, one under a soft mask (with the renderers'
// SoftMaskModle), one without; only the measured tree is active. Pixel work
// is off: the frame's own cost, not the fill.
struct Scene {
    ManualClock clock;
    // Filled only when no player exists yet; the raw pointer below is what the code uses in both
    // cases and never owns.
    std::unique_ptr<Player> own;
    Player* player = nullptr;  // the program's player (another benchmark's, when it made one first)
    // Index 0 is the plain tree and 1 the masked one, the same numbers ResizedFrame takes.
    RectTransform* trees[2] = {nullptr, nullptr};
    BF::RectSoftAlphaMask* big = nullptr;  // 2,000 graphics, inactive, for Set

    Scene() {
        player = Player::current();
        if (!player) {
            own = std::make_unique<Player>(clock);
            player = own.get();
        }
        Screen::SetResolution(1024, 768);
        BF::TimerMgrObj::CreateInstance();
        SceneObject::Create("driver")->AddComponent<TimerDriver>();
        AddShader("UI/Default Soft Mask", "UI Soft Mask");
        AddShader("Unlit/Transparent Soft Mask", "UI Soft Mask");
        auto* cam = SceneObject::Create("Main Camera");
        // The middle of the 1024 x 768 screen; the orthographic size below is half its height, 768
        // / 2 = 384.
        cam->transform()->position({512, 384, -10});
        auto* c = cam->AddComponent<Camera>();
        c->orthographic(true);
        c->orthographicSize(384);
        auto* canvas = SceneObject::CreateUI("Canvas")->AddComponent<Canvas>();
        Mesh* quad = Mesh::Create("quad");
        // One quad of 8 x 8 units. The 400 renderers of both trees share this mesh and one
        // material.
        const Vector3 points[] = {{0, 0, 0}, {8, 0, 0}, {8, 8, 0}, {0, 8, 0}};
        const int32_t indices[] = {0, 1, 2, 3};
        quad->SetVertices(points);
        quad->SetIndices(indices, MeshTopology::Quads, 0);
        Material* shared = Material::Create(Shader::Find("Unlit/Transparent"), "shared");
        // Both trees get the same children at the same places, so the difference between the two
        // timings comes from the mask components alone.
        for (int t = 0; t < 2; ++t) {
            RectTransform* root = UiChild(canvas->transform(), t ? "masked" : "plain", {900, 700}, {0, 0});
            for (int i = 0; i < 500; ++i) {
                // The strides scatter the images without a random source, so runs are comparable.
                // For i = 22, x is 814 % 800 - 400 = -386 and y is 1166 % 600 - 300 = 266.
                // Positions stay within -400..399 and -300..299, inside the 900 x 700 root.
                RectTransform* g =
                    UiChild(root, "G", {40, 40}, {float((i * 37) % 800) - 400, float((i * 53) % 600) - 300});
                g->sceneObject()->AddComponent<Image>();
            }
            for (int i = 0; i < 200; ++i) {
                // Made with Create rather than CreateUI, so these are placed by localPosition and
                // not by an anchored position.
                SceneObject* r = SceneObject::Create("R");
                r->transform()->SetParent(root, false);
                r->transform()->localPosition({float((i * 41) % 800) - 400, float((i * 59) % 600) - 300, 0});
                r->AddComponent<MeshFilter>()->sharedMesh(quad);
                r->AddComponent<MeshRenderer>()->sharedMaterial(shared);
            }
            // Added after the 700 children, so the tree is already complete when the mask
            // components arrive.
            if (t == 1) {
                root->sceneObject()->AddComponent<BF::RectSoftAlphaMask>()->isOpenSoft = true;
                root->sceneObject()->AddComponent<BF::SoftMaskModle>();
            }
            // Both trees rest inactive; ResizedFrame switches on the one it measures and switches
            // it off again.
            root->sceneObject()->SetActive(false);
            trees[t] = root;
        }
        // Its own tree, left inactive so that its 2,000 images stay out of the frame timings.
        // BM_Set calls the mask directly.
        RectTransform* bigRoot = UiChild(canvas->transform(), "big", {900, 700}, {0, 0});
        for (int i = 0; i < 2000; ++i)
            UiChild(bigRoot, "G", {10, 10}, {})->sceneObject()->AddComponent<Image>();
        big = bigRoot->sceneObject()->AddComponent<BF::RectSoftAlphaMask>();
        bigRoot->sceneObject()->SetActive(false);
        Step();
    }
    // The clock moves first, so the frame sees 16 ms gone by.
    void Step() {
        clock.Advance(0.016);
        player->Step();
    }
};

Scene& World() {
    static Scene s;
    return s;
}

void ResizedFrame(benchmark::State& state, int tree) {
    Scene& w = World();
    // A process-wide switch, turned back on at the end because the fill benchmarks in the same
    // program measure pixel work.
    Raster::pixelWork(false);
    RectTransform* root = w.trees[tree];
    root->sceneObject()->SetActive(true);
    int flip = 0;
    auto frame = [&] {
        // The flip runs 1, 0, 1, so the width goes 901, 900, 901 and differs from the previous
        // frame each time. An unchanged size could let layout and mask work be skipped.
        root->sizeDelta = {900.0f + float(flip ^= 1), 700};
        w.Step();
    };
    for (int i = 0; i < 8; ++i) frame();  // warm-up: variants, records, scratch lists
    // Read after the eight warm-up frames, so what they allocate is not counted. They leave flip
    // at 0, and the first timed frame still changes the width, to 901.
    const long before = g_allocs.load(std::memory_order_relaxed);
    for (auto _ : state) frame();
    // kAvgIterations divides the total by the iteration count: 50 allocations over 100 frames show
    // as 0.5.
    state.counters["allocs_per_frame"] = benchmark::Counter(
        double(g_allocs.load(std::memory_order_relaxed) - before), benchmark::Counter::kAvgIterations);
    // The extra frame runs with the tree off and pixel work still disabled, so the next benchmark
    // starts with neither tree active.
    root->sceneObject()->SetActive(false);
    w.Step();
    Raster::pixelWork(true);
}

void BM_Plain(benchmark::State& state) {
    ResizedFrame(state, 0);
}
BENCHMARK(BM_Plain)
    ->Name("masks/frame_500_graphics_200_renderers_resized_no_mask_baseline")
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Min);

void BM_Masked(benchmark::State& state) {
    ResizedFrame(state, 1);
}
BENCHMARK(BM_Masked)
    ->Name("masks/frame_500_graphics_200_renderers_resized_under_mask")
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Min);

void BM_Set(benchmark::State& state) {
    BF::RectSoftAlphaMask* m = World().big;
    m->Set();  // the graphic materials are added once
    for (auto _ : state) m->Set();
}
BENCHMARK(BM_Set)
    ->Name("masks/set_2000_graphics")
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Min);

// The fill: a textured quad over a 1280 x 720 target.
struct Fill {
    RenderTexture* target = nullptr;
    Texture2D* texture = nullptr;
    std::vector<RasterVertex> quad;
    Fill() {
        // Sets up the scene first, so a player exists before the target and texture are made even
        // when a filter selects nothing but the fills.
        World();
        target = RenderTexture::Create(1280, 720);
        texture = Texture2D::Create(64, 64);
        std::vector<Color32> px(64 * 64);
        // The casts wrap at 256, so i = 37 gives a red of 259 - 256 = 3. An alpha of 220 keeps the
        // texels translucent.
        for (int i = 0; i < 64 * 64; ++i) px[size_t(i)] = Color32(uint8_t(i * 7), uint8_t(i * 13), 200, 220);
        texture->SetPixels32(px);
        texture->Apply();
        const Color c(1, 1, 1, 0.9f);
        // The last pair of each vertex is the corner in target pixels, from (0, 0) to (1280, 720).
        // The clip in FillWith uses the same units.
        quad = {{{-1, -1, 0, 1}, {0, 0}, c, {0, 0}},
                {{1, -1, 0, 1}, {4, 0}, c, {1280, 0}},
                {{1, 1, 0, 1}, {4, 3}, c, {1280, 720}},
                {{-1, 1, 0, 1}, {0, 3}, c, {0, 720}}};
    }
};

Fill& TheFill() {
    static Fill f;
    return f;
}

// The soft clip is set for both programs, so the two runs differ in the program and in nothing
// else passed to the draw.
void FillWith(benchmark::State& state, RasterProgram program) {
    Fill& f = TheFill();
    DrawState s = DrawState::For(program);
    s.mainTexture = f.texture;
    s.depthTest = false;
    // A clip 100 pixels in from every side with soft edges of 40.
    s.softMin = {100, 100};
    // The far corner follows from the inset: 1280 - 100 = 1180 and 720 - 100 = 620.
    s.softMax = {1180, 620};
    s.softEdge = {40, 40, 40, 40};
    s.openSoft = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Raster::DrawPrimitives({f.target}, f.quad, {}, MeshTopology::Quads, s));
    }
    // Counts the whole target, clipped pixels included: 921,600 pixels, or 0.9216 Mpx, per draw.
    // 100 draws in 0.5 s would show as 184.32.
    state.counters["Mpx/s"] = benchmark::Counter(double(1280 * 720) * double(state.iterations()) / 1e6,
                                                 benchmark::Counter::kIsRate);
}

void BM_FillUI(benchmark::State& state) {
    FillWith(state, RasterProgram::UI);
}
BENCHMARK(BM_FillUI)
    ->Name("masks/fill_1280x720_ui_baseline")
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Min);

void BM_FillSoft(benchmark::State& state) {
    FillWith(state, RasterProgram::UISoftMask);
}
BENCHMARK(BM_FillSoft)
    ->Name("masks/fill_1280x720_ui_soft_mask")
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Min);

}  // namespace
