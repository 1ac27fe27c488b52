// Moving-object occupancy (group "zones"): one refresh of 10^3 and 10^4
// entries on a 256² model grid, beside stamping the same 4 × 4 footprints
// into a fresh ByteArray (made, zeroed and stamped inside the timing).
//
// zones/RefreshGrid: the entries standing, beside zones/FreshStamp.
// zones/RefreshGridMoved: every entry moved one cell (east, then back) before
// each refresh; only the refresh is timed (the moves are the mover thread's
// work). Beside it zones/FreshStampMoved: the footprints of the same moved
// positions, timed the same way. zones/MoveAndRefresh times the moves with
// the refresh, and zones/SetNowOnly the moves alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "grids/diamond/ZoneObjects.h"

namespace {

using BF::ByteArray;
using BF::ZoneObjects;
constexpr int32_t kSide = 256;

// A terrain of kSide² walking cells, one world unit each, from the origin.
class FlatTask final : public BF::IAStartFindTask {
public:
    void CheckModelGrid() override {}
    engine::Vector2 FindNearWalkPoint(engine::Vector2 p) override { return p; }
    bool isCanWalker(engine::Vector2) override { return true; }
    engine::Vector2 RandomWalker() override { return {}; }
    void Release() override {}
    void SetDataDirty(int32_t) override {}
    bool ToPathFindPoint(engine::Vector2 p, engine::Vector2Int& cell) override {
        cell = {0, 0};
        const float x = std::floor(p.x), y = std::floor(p.y);
        if (!(x >= 0 && x < float(kSide) && y >= 0 && y < float(kSide))) return false;
        cell = {int32_t(x), int32_t(y)};
        return true;
    }
};

std::vector<engine::Vector2> Points(int64_t n) {
    std::mt19937 rng(51);
    std::vector<engine::Vector2> out(static_cast<size_t>(n));
    for (auto& p : out) p = {float(rng() % (kSide - 1)) + 0.5f, float(rng() % kSide) + 0.5f};
    return out;
}

double MinOf(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

void RefreshGrid(benchmark::State& state) {
    rt::Ref<FlatTask> task(new FlatTask);
    rt::Ref<ZoneObjects> set(new ZoneObjects(nullptr, task.get()));
    for (const auto& p : Points(state.range(0))) set->Get(p.x, p.y);
    ByteArray grid(kSide, kSide);
    set->RefreshGrid(grid);  // takes the newcomers in
    for (auto _ : state) {
        set->RefreshGrid(grid);
        benchmark::DoNotOptimize(grid.bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    set->Release();
}

// Entries at points, each moved by (step, 0) before every refresh, step
// going 1, 0, 1, ...
struct Moving {
    rt::Ref<FlatTask> task{new FlatTask};
    rt::Ref<ZoneObjects> set{new ZoneObjects(nullptr, task.get())};
    std::vector<ZoneObjects::Data*> entries;
    std::vector<engine::Vector2> points;
    ByteArray grid{kSide, kSide};
    float step = 1;

    explicit Moving(int64_t n) : points(Points(n)) {
        for (const auto& p : points) entries.push_back(set->Get(p.x, p.y));
        set->RefreshGrid(grid);  // takes the newcomers in
    }
    ~Moving() { set->Release(); }
    void Move() {
        for (size_t i = 0; i < entries.size(); ++i) entries[i]->SetNow({points[i].x + step, points[i].y});
        step = step == 1 ? 0 : 1;
    }
};

// The refresh alone, after every entry moved.
void RefreshGridMoved(benchmark::State& state) {
    Moving m(state.range(0));
    for (auto _ : state) {
        m.Move();
        const auto start = std::chrono::steady_clock::now();
        m.set->RefreshGrid(m.grid);
        benchmark::DoNotOptimize(m.grid.bytes.data());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The moves and the refresh, both timed.
void MoveAndRefresh(benchmark::State& state) {
    Moving m(state.range(0));
    for (auto _ : state) {
        m.Move();
        m.set->RefreshGrid(m.grid);
        benchmark::DoNotOptimize(m.grid.bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The moves alone.
void SetNowOnly(benchmark::State& state) {
    Moving m(state.range(0));
    for (auto _ : state) m.Move();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The footprints of points stamped into a grid made for the purpose.
void StampFresh(FlatTask& task, const std::vector<engine::Vector2>& points) {
    ByteArray grid(kSide, kSide);
    for (const auto& p : points) {
        engine::Vector2Int cell;
        if (task.ToPathFindPoint(p, cell))
            grid.AddRef(cell.x - ZoneObjects::XOffset, cell.y - ZoneObjects::YOffset, ZoneObjects::XSize,
                        ZoneObjects::YSize);
    }
    benchmark::DoNotOptimize(grid.bytes.data());
}

void FreshStamp(benchmark::State& state) {
    FlatTask task;
    const auto points = Points(state.range(0));
    for (auto _ : state) StampFresh(task, points);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The footprints RefreshGridMoved stamps (the points moved by the same
// steps), with the same timing around the stamp alone.
void FreshStampMoved(benchmark::State& state) {
    FlatTask task;
    const auto points = Points(state.range(0));
    std::vector<engine::Vector2> moved(points.size());
    float step = 1;
    for (auto _ : state) {
        for (size_t i = 0; i < points.size(); ++i) moved[i] = {points[i].x + step, points[i].y};
        step = step == 1 ? 0 : 1;
        const auto start = std::chrono::steady_clock::now();
        StampFresh(task, moved);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(RefreshGrid)->Name("zones/RefreshGrid")->Arg(1000)->Arg(10000)->ComputeStatistics("min", MinOf);
BENCHMARK(FreshStamp)->Name("zones/FreshStamp")->Arg(1000)->Arg(10000)->ComputeStatistics("min", MinOf);
BENCHMARK(RefreshGridMoved)
    ->Name("zones/RefreshGridMoved")
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->ComputeStatistics("min", MinOf);
BENCHMARK(FreshStampMoved)
    ->Name("zones/FreshStampMoved")
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->ComputeStatistics("min", MinOf);
BENCHMARK(MoveAndRefresh)
    ->Name("zones/MoveAndRefresh")
    ->Arg(1000)
    ->Arg(10000)
    ->ComputeStatistics("min", MinOf);
BENCHMARK(SetNowOnly)->Name("zones/SetNowOnly")->Arg(1000)->Arg(10000)->ComputeStatistics("min", MinOf);

}  // namespace
