// Group "mover": walkers stepped on the mover thread, and the occupancy set.
//
// mover/Walkers/N: N walkers (100, 1,000, 5,000) on straight paths of 20 to
// 50 points (the same length, so they move in step and never block each
// other), each stamped on one occupancy set; an iteration is one frame: the
// main thread asks one step of 1/60 s of every walker, then pumps the main
// queue until every step answered. Counters: mover_ms (the mover thread's
// time for the frame's steps, from a mark queued before them to one queued
// after), main_ms (the main thread's time running the answers, onUpdate).
// Each step's blocking rule scans every other walker of the set
// (GetMinDistance), so the mover's time grows with N^2. Beside it
// mover/PlainLoop/N: the same points moved in a plain loop (distance, then
// PointPath.GetPoint) on one thread.
//
// mover/RefreshGrid/N: N entries (1,000, 10,000) on a 512^2 model grid,
// every entry moved one cell since the last refresh ("moved") or none
// ("still"); mover/SetNow/N the moves alone (each entry's position set
// under the position lock, as the mover thread does), so moved minus SetNow
// is the refresh's own share. Beside them mover/FreshStamps/N: the same
// moves written to a plain array, a fresh ByteArray cleared and every 4 x 4
// footprint stamped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "PathEnv.h"
#include "grids/diamond/ByteArray.h"
#include "grids/diamond/IAStartFindTask.h"
#include "grids/diamond/ZoneObjects.h"
#include "pathfinding/PathMoveData.h"
#include "pathfinding/PointPath.h"
#include "pathfinding/TargetMoveTask.h"

namespace {

using BF::PathMoveData;
using BF::PointPath;
using BF::TargetMoveTask;
using BF::ZoneObjects;
using engine::Vector2;
using Clock = std::chrono::steady_clock;
using Item = TargetMoveTask::Item;

double Min(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

constexpr float kDt = 1.0f / 60.0f;
constexpr float kLength = 2000;  // units: far more frames than any run steps
constexpr float kCell = 0.25f;   // units a walking cell

// Walking cells of kCell units from the origin, on any non-negative point.
class GridTask final : public BF::IAStartFindTask {
public:
    void CheckModelGrid() override {}
    Vector2 FindNearWalkPoint(Vector2 s) override { return s; }
    bool isCanWalker(Vector2) override { return true; }
    Vector2 RandomWalker() override { return {}; }
    void Release() override {}
    void SetDataDirty(int32_t) override {}
    bool ToPathFindPoint(Vector2 p, engine::Vector2Int& cell) override {
        if (!(p.x >= 0 && p.y >= 0 && p.x < 1e5f && p.y < 1e5f)) {
            cell = {0, 0};
            return false;
        }
        cell = {int32_t(p.x / kCell), int32_t(p.y / kCell)};
        return true;
    }
};

// N walkers on a square lattice one unit apart, all moving east.
struct Crowd {
    rt::Ref<TargetMoveTask> task = rt::New<TargetMoveTask>();
    rt::Ref<ZoneObjects> set = rt::New<ZoneObjects>(nullptr, rt::New<GridTask>().get());
    std::vector<PathMoveData*> orders;
    std::vector<Item*> items;
    std::vector<PointPath*> paths;

    explicit Crowd(int32_t n) {
        const auto side = int32_t(std::ceil(std::sqrt(double(n))));
        for (int32_t i = 0; i < n; ++i) {
            const Vector2 base{2.0f + float(i % side), 2.0f + float(i / side)};
            PointPath* path = PointPath::GetOrCreate();
            const int32_t count = 20 + i % 31;
            for (int32_t k = 0; k < count; ++k)
                path->points.push_back(base + Vector2(kLength * float(k) / float(count - 1), 0));
            path->ResetLength();
            PathMoveData* pmd = PathMoveData::GetOrCreate();
            pmd->SetPP(path);
            paths.push_back(path);
            orders.push_back(pmd);
        }
        task->BeginThread();
        for (int32_t i = 0; i < n; ++i)
            items.push_back(task->Add(orders[size_t(i)], nullptr,
                                      set->Get(paths[size_t(i)]->points[0].x, paths[size_t(i)]->points[0].y),
                                      1.0f));
        BF::ByteArray model(1024, 1024);
        set->RefreshGrid(model);  // every stamp joins the set
    }
    ~Crowd() {
        for (Item* it : items) it->SubRef();
        for (PathMoveData* pmd : orders) pmd->SubRef();
        for (PointPath* p : paths) p->SubRef();
        task->Release();
        set->Release();
        benchpath::GetEnv().main->Update();
    }
};

void Walkers(benchmark::State& state) {
    benchpath::Env& env = benchpath::GetEnv();
    const auto n = int32_t(state.range(0));
    Crowd crowd(n);
    double moverSeconds = 0, mainSeconds = 0;
    int32_t blocked = 0;
    std::atomic<int32_t> answered{0};
    Clock::time_point moverStart, moverEnd;
    const auto onUpdate = [&answered](Item* i) {
        answered.fetch_add(1, std::memory_order_relaxed);
        i->SubRef();
    };
    std::atomic<bool> ended{false};
    for (auto _ : state) {
        answered.store(0, std::memory_order_relaxed);
        ended.store(false, std::memory_order_relaxed);
        crowd.task->Post([&moverStart] { moverStart = Clock::now(); }, "the frame's first mark");
        for (Item* it : crowd.items) it->NormalUpdate(kDt, onUpdate);
        crowd.task->Post(
            [&moverEnd, &ended] {
                moverEnd = Clock::now();
                ended.store(true, std::memory_order_release);
            },
            "the frame's last mark");
        while (answered.load(std::memory_order_relaxed) < n || !ended.load(std::memory_order_acquire)) {
            if (env.main->Count() > 0) {
                const Clock::time_point t = Clock::now();
                env.main->Update();
                mainSeconds += std::chrono::duration<double>(Clock::now() - t).count();
            } else {
                std::this_thread::yield();
            }
        }
        moverSeconds += std::chrono::duration<double>(moverEnd - moverStart).count();
    }
    for (Item* it : crowd.items) blocked += it->state.load() != Item::Moving ? 1 : 0;
    const double frames = double(state.iterations());
    state.counters["mover_ms"] = 1e3 * moverSeconds / frames;
    state.counters["main_ms"] = 1e3 * mainSeconds / frames;
    state.counters["blocked"] = blocked;
}

void PlainLoop(benchmark::State& state) {
    const auto n = int32_t(state.range(0));
    std::vector<PointPath*> paths;
    const auto side = int32_t(std::ceil(std::sqrt(double(n))));
    for (int32_t i = 0; i < n; ++i) {
        const Vector2 base{2.0f + float(i % side), 2.0f + float(i / side)};
        PointPath* path = PointPath::GetOrCreate();
        const int32_t count = 20 + i % 31;
        for (int32_t k = 0; k < count; ++k)
            path->points.push_back(base + Vector2(kLength * float(k) / float(count - 1), 0));
        path->ResetLength();
        paths.push_back(path);
    }
    std::vector<float> dis(size_t(n), 0.0f);
    std::vector<Vector2> at(static_cast<size_t>(n)), dir(static_cast<size_t>(n));
    for (auto _ : state) {
        for (size_t i = 0; i < size_t(n); ++i) {
            dis[i] += 1.0f * kDt;
            int32_t index = 0;
            paths[i]->GetPoint(dis[i], index, at[i], dir[i]);
        }
        benchmark::DoNotOptimize(at.data());
    }
    for (PointPath* p : paths) p->SubRef();
}

// ---- the occupancy set's refresh

struct Entries {
    rt::Ref<ZoneObjects> set = rt::New<ZoneObjects>(nullptr, rt::New<GridTask>().get());
    std::vector<ZoneObjects::Data*> data;
    std::vector<Vector2> at;
    explicit Entries(int32_t n) {
        // A lattice of entries 5 cells apart (1.25 units) over the 512^2 grid.
        const int32_t perRow = 100;
        for (int32_t i = 0; i < n; ++i) {
            const Vector2 p{1.0f + 1.25f * float(i % perRow), 1.0f + 1.25f * float(i / perRow) * 0.4f};
            ZoneObjects::Data* d = set->Get(p.x, p.y);
            d->AddRef();
            data.push_back(d);
            at.push_back(p);
        }
    }
    ~Entries() {
        for (ZoneObjects::Data* d : data) d->SubRef();
        set->Release();
    }
};

void Refresh(benchmark::State& state, bool moved) {
    const auto n = int32_t(state.range(0));
    Entries e(n);
    BF::ByteArray model(512, 512);
    e.set->RefreshGrid(model);
    float shift = 0;
    for (auto _ : state) {
        if (moved) {
            shift = shift == 0 ? kCell : 0;  // one cell east, then back
            for (size_t i = 0; i < e.data.size(); ++i) e.data[i]->SetNow(e.at[i] + Vector2(shift, 0));
        }
        e.set->RefreshGrid(model);
        benchmark::DoNotOptimize(model.bytes.data());
    }
    state.counters["entries/s"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}

void SetNowOnly(benchmark::State& state) {
    const auto n = int32_t(state.range(0));
    Entries e(n);
    BF::ByteArray model(512, 512);
    e.set->RefreshGrid(model);
    float shift = 0;
    for (auto _ : state) {
        shift = shift == 0 ? kCell : 0;
        for (size_t i = 0; i < e.data.size(); ++i) e.data[i]->SetNow(e.at[i] + Vector2(shift, 0));
    }
    state.counters["entries/s"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}

void FreshStamps(benchmark::State& state) {
    const auto n = int32_t(state.range(0));
    Entries e(n);
    std::vector<Vector2> now = e.at;
    GridTask cells;
    BF::ByteArray grid(512, 512);
    float shift = 0;
    for (auto _ : state) {
        shift = shift == 0 ? kCell : 0;
        for (size_t i = 0; i < now.size(); ++i) now[i] = e.at[i] + Vector2(shift, 0);
        std::fill(grid.bytes.begin(), grid.bytes.end(), uint8_t(0));
        for (const Vector2& p : now) {
            engine::Vector2Int c;
            if (cells.ToPathFindPoint(p, c))
                grid.AddRef(c.x - ZoneObjects::XOffset, c.y - ZoneObjects::YOffset, ZoneObjects::XSize,
                            ZoneObjects::YSize);
        }
        benchmark::DoNotOptimize(grid.bytes.data());
    }
    state.counters["entries/s"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}

const bool registered = [] {
    for (int64_t n : {100, 1000, 5000}) {
        benchmark::RegisterBenchmark("mover/Walkers", Walkers)
            ->Arg(n)
            ->ComputeStatistics("min", Min)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("mover/PlainLoop", PlainLoop)
            ->Arg(n)
            ->ComputeStatistics("min", Min)
            ->Unit(benchmark::kMillisecond);
    }
    for (int64_t n : {1000, 10000}) {
        benchmark::RegisterBenchmark("mover/RefreshGrid/moved", Refresh, true)
            ->Arg(n)
            ->ComputeStatistics("min", Min)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("mover/RefreshGrid/still", Refresh, false)
            ->Arg(n)
            ->ComputeStatistics("min", Min)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("mover/SetNow", SetNowOnly)
            ->Arg(n)
            ->ComputeStatistics("min", Min)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("mover/FreshStamps", FreshStamps)
            ->Arg(n)
            ->ComputeStatistics("min", Min)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
