// Images: the meshes of SlicedFilledImage (whole and half filled) and of a
// sliced MirrorImage beside the engine's sliced Image of the same sprite,
// over 10, 100 and 1,000 graphics; and IconAdaptive::Auto over 10,000 icons
// beside a plain map lookup of the same names. Loops count heap
// allocations inside the timed loop (allocs_per_call): 0 for the look-ups; the
// meshes share the engine's rare ones.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "../support/AllocCounter.h"
#include "core/util/IconAdaptive.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Sprite.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/Image.h"
#include "resources/assets/SpritesLoad.h"
#include "uiinput/IconAdaptiveRegistry.h"
#include "uiinput/MirrorImage.h"
#include "uiinput/SlicedFilledImage.h"

using benchsupport::g_allocs;
using namespace engine;

namespace {

// Also the upper limit for the size argument: Meshes indexes the vectors up to n - 1 without a
// check, so registering a larger size needs a larger value here.
constexpr int kMaxGraphics = 1000;
constexpr int kIcons = 10000;

// Holds what the benchmarks read: four equally long lists of graphics sharing one sprite, and the
// icon names with their plain lookup table.
struct Scene {
    ManualClock clock;
    std::unique_ptr<Player> player;
    std::vector<Image*> sliced;
    std::vector<BF::SlicedFilledImage*> filled, half;
    std::vector<BF::MirrorImage*> mirrored;
    RectTransform* iconRect = nullptr;
    std::vector<std::string> names;
    std::unordered_map<std::string, std::string> plain;

    Scene() {
        player = std::make_unique<Player>(clock);
        Screen::SetResolution(1024, 768);
        auto* root = SceneObject::CreateUI("Canvas");
        root->AddComponent<Canvas>();
        auto* tex = Texture2D::Create(64, 64);
        Sprite* s = Sprite::Create(tex, {0, 0, 64, 64});
        s->SetBorder({16, 16, 16, 16});
        // Each graphic gets the same 200 by 60 rectangle under the canvas, so differences in mesh
        // time come from the component and not from its size.
        auto child = [&](const char* name) {
            auto* go = SceneObject::CreateUI(name);
            go->transform()->SetParent(root->transform(), false);
            static_cast<RectTransform*>(go->transform())->sizeDelta = Vector2(200, 60);
            return go;
        };
        for (int i = 0; i < kMaxGraphics; ++i) {
            auto* img = child("sliced")->AddComponent<Image>();
            img->SetSprite(s);
            img->type(Image::Type::Sliced);
            sliced.push_back(img);
            // The fill amount is left at its default here, unlike the half variant below.
            auto* f = child("filled")->AddComponent<BF::SlicedFilledImage>();
            f->sprite(s);
            filled.push_back(f);
            auto* h = child("half")->AddComponent<BF::SlicedFilledImage>();
            h->sprite(s);
            h->fillAmount(0.5f);
            half.push_back(h);
            auto* m = child("mirror")->AddComponent<BF::MirrorImage>();
            m->SetSprite(s);
            m->type(Image::Type::Sliced);
            mirrored.push_back(m);
        }
        // Icons with three variants each, through the registry's slots.
        BF::IconAdaptiveRegistry::Install();
        const char* flags[] = {"小", "中", "大"};
        for (int i = 0; i < kIcons; ++i) {
            names.push_back("icon" + std::to_string(i));
            for (int v = 0; v < 3; ++v) {
                std::string path = "Assets/icons/" + names.back() + "@" + std::to_string(32 << v) + ".png";
                auto sd = std::make_shared<BF::SpritesLoadSD>(BF::SpriteInfo(path, 32 << v, 32 << v));
                BF::IconAdaptive::Add(std::string(flags[v]) + "/" + names.back(), sd);
                // The plain map keeps one path per name, the 64-pixel one, so it holds 10,000
                // entries against 30,000 variants.
                if (v == 1) plain[names.back()] = path;
            }
        }
        BF::IconAdaptive::End();
        iconRect = static_cast<RectTransform*>(child("icon")->transform());
        // Replaces the 200 by 60 set by child; 50 lies between the sizes of the 32 and 64
        // variants.
        iconRect->sizeDelta = Vector2(50, 50);
        player->Step();
    }
};

Scene& TheScene() {
    // Built on the first call, which each benchmark makes before its timed loop, so setting up
    // 4,000 graphics and 30,000 icon variants is not measured.
    static Scene s;
    return s;
}

template <class G>
void Meshes(benchmark::State& state, const std::vector<G*>& graphics) {
    const auto n = size_t(state.range(0));
    VertexHelper vh;
    size_t verts = 0;
    long allocs = 0;
    for (auto _ : state) {
        // The counter is read around the builds within each iteration and the differences are
        // summed, so allocations between iterations are left out. There is no warm-up round, so
        // any growth of vh in the first iteration is counted.
        const long before = g_allocs.load(std::memory_order_relaxed);
        for (size_t i = 0; i < n; ++i) {
            graphics[i]->BuildMesh(vh);
            // One helper serves all the graphics, so the vertex count is taken right after each
            // build.
            verts += size_t(vh.currentVertCount());
        }
        allocs += g_allocs.load(std::memory_order_relaxed) - before;
    }
    benchmark::DoNotOptimize(verts);
    // Both counters divide by iterations times n: 100 iterations over 10 graphics are 1,000
    // builds, so 5 allocations would show as 0.005.
    state.counters["verts_per_graphic"] = double(verts) / double(state.iterations() * n);
    state.counters["allocs_per_call"] =
        benchmark::Counter(double(allocs) / double(state.iterations() * n), benchmark::Counter::kDefaults);
}

void BM_EngineSliced(benchmark::State& state) {
    Meshes(state, TheScene().sliced);
}
void BM_SlicedFilledWhole(benchmark::State& state) {
    Meshes(state, TheScene().filled);
}
void BM_SlicedFilledHalf(benchmark::State& state) {
    Meshes(state, TheScene().half);
}
void BM_MirrorSliced(benchmark::State& state) {
    Meshes(state, TheScene().mirrored);
}

void BM_PlainLookup(benchmark::State& state) {
    Scene& s = TheScene();
    std::string path;
    path.reserve(64);
    size_t found = 0;
    long allocs = 0;
    for (auto _ : state) {
        const long before = g_allocs.load(std::memory_order_relaxed);
        for (const std::string& name : s.names) {
            auto it = s.plain.find(name);
            if (it != s.plain.end()) {
                // The path is copied out because Auto is also handed a string for its result, so
                // both loops deliver into a buffer of the caller.
                path.assign(it->second);
                ++found;
            }
        }
        allocs += g_allocs.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(path.data());
    }
    benchmark::DoNotOptimize(found);
    state.counters["allocs_per_call"] = double(allocs) / double(state.iterations() * s.names.size());
}

void BM_IconAuto(benchmark::State& state) {
    Scene& s = TheScene();
    std::string path;
    path.reserve(64);
    size_t found = 0;
    long allocs = 0;
    for (auto _ : state) {
        const long before = g_allocs.load(std::memory_order_relaxed);
        // Each name is looked up with the same rectangle and the same output string, whose 64
        // reserved characters exceed the longest variant path of 29.
        for (const std::string& name : s.names)
            found += BF::IconAdaptive::Auto(name, s.iconRect, path) ? 1 : 0;
        allocs += g_allocs.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(path.data());
    }
    benchmark::DoNotOptimize(found);
    state.counters["allocs_per_call"] = double(allocs) / double(state.iterations() * s.names.size());
}

}  // namespace

static double Min(const std::vector<double>& v) {
    // For an empty vector min_element returns end(), which must not be dereferenced.
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// Registered side by side per size, so a run interleaves them.
static void RegisterMeshes() {
    for (int n : {10, 100, 1000}) {
        benchmark::RegisterBenchmark("images/mesh_engine_sliced_baseline", BM_EngineSliced)
            ->Arg(n)
            ->ComputeStatistics("min", Min);
        benchmark::RegisterBenchmark("images/mesh_sliced_filled_whole", BM_SlicedFilledWhole)
            ->Arg(n)
            ->ComputeStatistics("min", Min);
        benchmark::RegisterBenchmark("images/mesh_sliced_filled_half", BM_SlicedFilledHalf)
            ->Arg(n)
            ->ComputeStatistics("min", Min);
        benchmark::RegisterBenchmark("images/mesh_mirror_sliced", BM_MirrorSliced)
            ->Arg(n)
            ->ComputeStatistics("min", Min);
    }
    // The icon benchmarks stand outside the loop because they take no size argument and go through
    // all the names in each iteration.
    benchmark::RegisterBenchmark("images/icon_plain_map_lookup_10000_baseline", BM_PlainLookup)
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("min", Min);
    benchmark::RegisterBenchmark("images/icon_adaptive_auto_10000", BM_IconAuto)
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("min", Min);
}
// The comma expression calls RegisterMeshes during static initialisation, so the benchmarks are
// known before main runs them; the 0 only gives the constant a value. Registration does not call
// the functions, so the scene is not built at that point.
[[maybe_unused]] static const int kRegistered = (RegisterMeshes(), 0);
