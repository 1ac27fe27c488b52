// Alpha-correct capture, in one run:
//   capture/Reconstruct    CameraRT::WhiteAndBlackToColors over 1920 x 1080
//                          (one thread; items are pixels)
//   capture/CopyBaseline   the same loop reading both pictures and writing the
//                          output with no arithmetic
//   capture/SaveNow/N      SaveNow of 60 cached 640 x 360 frames on N workers
//                          (reconstruct, encode on the main thread, write)
//   capture/SceneToTexture/S  a scene of quads rendered to an S x S picture
//                          over white and black; peak_bytes is the rise of
//                          the resident peak during the call
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/BenchFolder.h"
#include "camera/CameraRT.h"
#include "camera/SceneToTexture.h"
#include "core/tasks/CoroutineClassExtension.h"
#include "core/tasks/MainCoroutine.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/system/Screen.h"
#include "grids/QuadRenderer.h"
#include "scene/BigTextureSplit.h"
#include "scene/TextureRenderer.h"

namespace {

using engine::Color32;
using engine::SceneObject;

// A white and a black picture as a capture gives them: empty background
// around a disc of half coverage with a colour gradient and an opaque core.
struct Pair {
    std::vector<Color32> white, black;
    Pair(int w, int h) : white(size_t(w) * size_t(h)), black(size_t(w) * size_t(h)) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                const float dx = float(x - w / 2) / float(h / 2), dy = float(y - h / 2) / float(h / 2);
                const float r = dx * dx + dy * dy;
                const float a = r < 0.1f ? 1.0f : (r < 0.8f ? 0.5f : 0.0f);
                const float c = float(x) / float(w);
                const auto over = [&](float bg) { return uint8_t(255 * (c * a + bg * (1 - a)) + 0.5f); };
                black[i] = Color32(over(0), uint8_t(100 * a), uint8_t(40 * a), 255);
                white[i] =
                    Color32(over(1), uint8_t(100 * a + 255 * (1 - a)), uint8_t(40 * a + 255 * (1 - a)), 255);
            }
    }
};

void Reconstruct(benchmark::State& state) {
    const int w = 1920, h = 1080;
    const Pair p(w, h);
    std::vector<Color32> out;
    for (auto _ : state) {
        BF::CameraRT::WhiteAndBlackToColors(w, h, p.white, p.black, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}

void CopyBaseline(benchmark::State& state) {
    const int w = 1920, h = 1080;
    const Pair p(w, h);
    std::vector<Color32> out(size_t(w) * h);
    for (auto _ : state) {
        const Color32* wp = p.white.data();
        const Color32* bp = p.black.data();
        Color32* o = out.data();
        for (size_t j = 0, n = out.size(); j < n; ++j) {
            const Color32 a = wp[j], b = bp[j];
            o[j] = Color32(a.r, b.g, b.b, a.a);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}

struct World {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    World() {
        engine::Screen::SetResolution(640, 360);
        engine::RenderPass::recordDrawList = false;
        BF::TimerMgrObj::CreateInstance();
        BF::MainCoroutine::CreateInstance();
    }
    ~World() {
        player.reset();
        BF::MainCoroutine::ReleaseInstance();
        BF::TimerMgrObj::Instance()->DestroySelf();
        engine::RenderPass::recordDrawList = true;
        engine::Screen::Reset();
    }
    // One frame, the clock moved on by the real time since the last: the
    // save's stall check reads real seconds, so frames stepped faster than
    // 60 a second must not make it give up a save that is still working.
    void Frame() {
        const auto now = std::chrono::steady_clock::now();
        clock.Advance(std::chrono::duration<double>(now - last).count());
        last = now;
        player->Step();
        BF::MainCoroutine::Instance()->Update();
    }
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
};

void SaveNow(benchmark::State& state) {
    World world;
    const int w = 640, h = 360;
    const Pair p(w, h);
    auto* rt = SceneObject::Create("capture")->AddComponent<BF::CameraRT>();
    rt->workerCount = int(state.range(0));
    const std::string folder = bench::Folder() + "/save" + std::to_string(state.range(0)) + "/";
    std::error_code ec;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(folder, ec);
        for (int i = 0; i < 60; ++i) {
            auto c = std::make_shared<BF::CameraRT::Cache>();
            c->width = w;
            c->height = h;
            c->texw = p.white;
            c->texb = p.black;
            c->file = folder + std::to_string(i) + ".png";
            rt->caches.push_back(std::move(c));
        }
        state.ResumeTiming();
        bool done = false;
        BF::CoroutineClassExtension::BeginCoroutine(rt, rt->SaveNow([&] { done = true; }));
        while (!done) world.Frame();
    }
    // Every frame of the last save was written (a save given up would time nothing).
    int written = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        written += e.path().extension() == ".png";
    if (written != 60) state.SkipWithError("the save did not write its 60 frames");
    state.SetItemsProcessed(state.iterations() * 60);
}

// Resident bytes now, from /proc/self/statm.
long ResidentBytes() {
    std::ifstream in("/proc/self/statm");
    long size = 0, resident = 0;
    in >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The highest resident size seen while `run` runs, sampled every 200 us.
template <class F>
long PeakDuring(F&& run) {
    std::atomic<bool> done{false};
    std::atomic<long> peak{ResidentBytes()};
    std::thread sampler([&] {
        while (!done.load(std::memory_order_relaxed)) {
            const long r = ResidentBytes();
            if (r > peak.load(std::memory_order_relaxed)) peak.store(r, std::memory_order_relaxed);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    run();
    done = true;
    sampler.join();
    return peak.load();
}

void SceneToTextureBench(benchmark::State& state) {
    World world;
    const int side = int(state.range(0));
    SceneObject* b = SceneObject::Create("big");
    auto* big = b->AddComponent<BF::BigTextureSplit>();
    SceneObject* tile = SceneObject::Create("tile");
    tile->transform()->SetParent(b->transform(), false);
    auto* t = tile->AddComponent<BF::TextureRenderer>();
    t->width = side;
    t->height = side;
    big->childs.emplace_back(t);
    SceneObject* root = SceneObject::Create("root");
    auto* tex = engine::Texture2D::Create(1, 1);
    tex->SetPixel(0, 0, Color32(200, 100, 40, 128));
    tex->Apply();
    auto* mat = engine::Material::Create(engine::Shader::Find("Unlit/Transparent"), "q");
    mat->mainTexture(tex);
    const float units = float(side) / 100;
    for (int i = 0; i < 16; ++i) {
        SceneObject* q = SceneObject::Create("q");
        q->transform()->SetParent(root->transform(), false);
        q->transform()->localPosition({units * float(i % 4) / 4, units * float(i / 4) / 4, 0});
        q->AddComponent<engine::MeshFilter>()->sharedMesh(BF::QuadRenderer::CreateMesh(units / 3, units / 3));
        q->AddComponent<engine::MeshRenderer>()->sharedMaterial(mat);
    }
    // Large blocks go straight to the system and back, so the resident peak
    // shows what one call holds.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    engine::RenderTexture::ReleaseUnusedTemporaries();
    long peak = 0;
    for (auto _ : state) {
        const long before = ResidentBytes();
        const long high = PeakDuring([&] {
            int32_t w = 0, h = 0;
            auto px = BF::SceneToTexture::Renderer(big, root, w, h, 100);
            benchmark::DoNotOptimize(px.data());
        });
        peak = std::max(peak, high - before);
        engine::RenderTexture::ReleaseUnusedTemporaries();
    }
    state.counters["peak_bytes"] = double(peak);
    state.counters["picture_bytes"] = double(side) * side * 4;
}

}  // namespace

static double Min(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

BENCHMARK(Reconstruct)
    ->Name("capture/Reconstruct")
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Min);
BENCHMARK(CopyBaseline)
    ->Name("capture/CopyBaseline")
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Min);
BENCHMARK(SaveNow)
    ->Name("capture/SaveNow")
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Min);
BENCHMARK(SceneToTextureBench)
    ->Name("capture/SceneToTexture")
    ->Arg(1024)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->ComputeStatistics("min", Min);
