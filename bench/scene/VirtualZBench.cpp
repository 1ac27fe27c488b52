// The depth sort (group "vz"): one pass over 10^3, 10^4 and 10^5 registered
// objects (y spread over the view, 10 % of them in it) and over 2 × 10^4
// objects on 50 y values, each beside the same pass keyed into a probing
// table (a key takes the first free entry at or above it; the table is
// walked from the highest entry written down to the lowest). Both use the
// same records, objects and placing step; the baseline keeps the first
// pass's scan (a copied handle per record, the pause asked before the
// rectangle, no fetching ahead), the project's pass its own.
// Allocations per pass after a warm-up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../support/AllocCounter.h"
#include "core/geometry/UtilityGeometry.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "scene/VirtualZUpdate.h"

using BF::VirtualZUpdate;

// Objects of the sort, made in another file so that neither pass sees their
// class (as in the program, where they are components elsewhere).
std::unique_ptr<BF::IVirtualZ> MakeObject(float x, float y);

namespace {

// The probing table of the pass as first written.
struct ProbingTable {
    std::vector<int32_t> entries = std::vector<int32_t>(VirtualZUpdate::SortData::Size, 0);
    std::vector<int32_t> hass;
    int32_t minIndex = 0, maxIndex = 0;

    void Add(int32_t value, int32_t key) {
        const int32_t size = int32_t(entries.size());
        int32_t k = key;
        while (k < size && entries[size_t(k)] != 0) ++k;
        if (k < size)
            entries[size_t(k)] = value;
        else
            k = key;
        hass.push_back(k);
        minIndex = std::min(minIndex, k);
        maxIndex = std::max(maxIndex, k);
    }
};

struct Scene {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    engine::Camera* camera = nullptr;
    std::vector<std::unique_ptr<BF::IVirtualZ>> objects;
    ProbingTable probing;

    // `visibleYs` > 0: every object visible, on that many y values.
    Scene(int32_t count, int32_t visibleYs) {
        auto* go = engine::SceneObject::Create("Camera");
        go->transform()->position({0, 0, -300});
        camera = go->AddComponent<engine::Camera>();
        camera->orthographic(true);
        camera->orthographicSize(5);
        camera->targetTexture(engine::RenderTexture::Create(100, 100, 24));
        // The sorted rectangle is 12 × 12 around the origin.
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        for (int32_t i = 0; i < count; ++i) {
            float y, x = 0;
            if (visibleYs > 0) {
                y = -5.5f + 11.0f * float(i % visibleYs) / float(visibleYs);
            } else {
                y = -5.5f + 11.0f * next();
                if (i % 10 != 0) x = 20 + next();  // outside the view
            }
            objects.push_back(MakeObject(x, y));
            VirtualZUpdate::Add(objects.back().get());
        }
        hassReserve(count);
    }
    void hassReserve(int32_t count) { probing.hass.reserve(size_t(count)); }
    ~Scene() {
        VirtualZUpdate::Release();
        VirtualZUpdate::Alls.Clear();
        objects.clear();
        player.reset();
    }

    void ProbingPass() {
        Utility::UpdateCameraRect(camera, VirtualZUpdate::cameraRect, 1.2f);
        VirtualZUpdate::StartY = VirtualZUpdate::cameraRect.yMin - 20;
        ProbingTable& t = probing;
        t.hass.clear();
        t.minIndex = int32_t(t.entries.size());
        t.maxIndex = 0;
        VirtualZUpdate::Alls.ForEach([&t](int32_t slot, const rt::Ref<VirtualZUpdate::Data>& d) {
            if (d->isDead()) return;
            BF::IVirtualZ* z = d->z;
            if (z->isVZPause() || !d->isContain(VirtualZUpdate::cameraRect) || !d->CalculateSort()) return;
            t.Add(slot + 1, d->sortIndex);
        });
        VirtualZUpdate::__foreach__ = VirtualZUpdate::ForEachState{};
        for (int32_t k = t.maxIndex; k >= t.minIndex; --k) {
            const int32_t p = t.entries[size_t(k)];
            if (p == 0) continue;
            t.entries[size_t(k)] = 0;
            const rt::Ref<VirtualZUpdate::Data>& d = VirtualZUpdate::Alls.GetIndex(p - 1);
            if (d && d->z) VirtualZUpdate::__foreach__.Place(*d->z);
        }
    }
};

void Run(benchmark::State& state, int32_t count, int32_t ys, bool probing) {
    Scene s(count, ys);
    auto pass = [&] {
        if (probing)
            s.ProbingPass();
        else
            VirtualZUpdate::ManualUpdate(s.camera);
    };
    pass();  // warm-up: lists reach their size
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        pass();
        benchmark::DoNotOptimize(s.objects.front()->sortingOrder());
    }
    state.counters["allocs_per_pass"] =
        double(benchsupport::g_allocs.load() - before) / double(std::max<int64_t>(1, state.iterations()));
}

void BM_VZ_Pass(benchmark::State& state) {
    Run(state, int32_t(state.range(0)), 0, false);
}
void BM_VZ_Pass_Probing(benchmark::State& state) {
    Run(state, int32_t(state.range(0)), 0, true);
}
void BM_VZ_Pass50Y(benchmark::State& state) {
    Run(state, int32_t(state.range(0)), 50, false);
}
void BM_VZ_Pass50Y_Probing(benchmark::State& state) {
    Run(state, int32_t(state.range(0)), 50, true);
}

double Min(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

// Project and baseline side by side at each size; "min" beside the median.
BENCHMARK(BM_VZ_Pass)->Arg(1000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Min);
BENCHMARK(BM_VZ_Pass_Probing)->Arg(1000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Min);
BENCHMARK(BM_VZ_Pass)->Arg(10000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Min);
BENCHMARK(BM_VZ_Pass_Probing)->Arg(10000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Min);
BENCHMARK(BM_VZ_Pass)->Arg(100000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Min);
BENCHMARK(BM_VZ_Pass_Probing)->Arg(100000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Min);
BENCHMARK(BM_VZ_Pass50Y)->Arg(20000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Min);
BENCHMARK(BM_VZ_Pass50Y_Probing)->Arg(20000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Min);

}  // namespace
