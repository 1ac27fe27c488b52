// Group "task": the terrain search task and the router on its path thread.
//
// task/Unreachable/*: an end walled in on a 256^2 walking grid, so the task
// searches twice (with walls, then without; each search runs to the finder's
// search limit) before it gives [start, end]; one request an iteration (the
// time for 1,000 is a thousand times the figure). Beside it the bare
// PathFinderFast on the same cells (read as one array), two searches a
// request. Counters: expanded cells a search (bare), searches/s.
//
// task/Latency/60fps/*: 1,000 requests to a router over three terrains of
// 64^2 walking cells (15 % blocked, joined by ports through the waypoint
// graph), the main queue pumped once a frame at 60 frames a second. "burst"
// queues all 1,000 at once; "stream" posts them over 240 frames (4 s), a few
// a frame; "stream_edit1s" also marks one terrain's layers changed once a
// second, so its next search waits for the main thread's copy (at the next
// frame) and results made before it are searched again. Counters:
// post-to-callback latency (p50, p99, max, ms) and the frames run. Beside
// them task/Latency/direct: the same 1,000 routes on the benchmark's thread,
// no queue and no frames (the cost of the routing itself).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "PathEnv.h"
#include "astar/PathFinderFast.h"
#include "grids/diamond/DiamondInfo.h"
#include "grids/diamond/DimaondGridData.h"
#include "pathfinding/AStartFindTask.h"
#include "pathfinding/Navigate.h"
#include "pathfinding/PointPath.h"
#include "pathfinding/STLFindPathTask.h"

namespace {

using BF::AStartFindTask;
using BF::STLFindPathTask;
using engine::Vector2;
using Clock = std::chrono::steady_clock;
using benchpath::Env;
using benchpath::GetEnv;

double Min(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

// A terrain's search task over a walking grid of side x side cells; scene
// cells from (x0, 0).
rt::Ref<AStartFindTask> MakeTask(int32_t side, int32_t x0, rt::Ref<BF::DimaondGridData::Grid>& walk,
                                 std::vector<BF::SceneDiamondPort> ports = {}) {
    walk = rt::New<BF::DimaondGridData::Grid>(side, side);
    walk->multiple = 2;
    walk->SetAllTrue();
    BF::AStartFindTaskArgs args;
    args.walkGrid = walk;
    args.diamond = BF::DiamondInfo::Get(0);
    args.sourcePosition = args.diamond->GetPosition2D(x0, 0, 1);
    args.ports = &ports;
    return rt::New<AStartFindTask>(args);
}

// ---- an unreachable end on 256^2

constexpr int32_t kSide = 256;
constexpr int kRequests = 1000;
const AStar::Point2D kStart(10, 10), kEnd(200, 200);

// The end's ring: the cells at Chebyshev distance 3 from it.
template <class F>
void ForRing(F&& f) {
    for (int32_t dy = -3; dy <= 3; ++dy)
        for (int32_t dx = -3; dx <= 3; ++dx)
            if (std::max(std::abs(dx), std::abs(dy)) == 3) f(kEnd.X + dx, kEnd.Y + dy);
}

struct Bare final : AStar::IPathData {
    std::vector<uint8_t> cells = std::vector<uint8_t>(size_t(kSide) * kSide, 1);
    int32_t x() const override { return kSide; }
    int32_t y() const override { return kSide; }
    uint8_t operator()(int32_t x, int32_t y) const override { return cells[size_t(y) * kSide + size_t(x)]; }
    const uint8_t* Cells() const override { return cells.data(); }
};

void UnreachableTask(benchmark::State& state) {
    GetEnv();
    rt::Ref<BF::DimaondGridData::Grid> walk;
    rt::Ref<AStartFindTask> task = MakeTask(kSide, 0, walk);
    ForRing([&](int32_t x, int32_t y) { walk->Set(x, y, false); });
    const Vector2 s = task->ToWorldPos(kStart.X, kStart.Y), e = task->ToWorldPos(kEnd.X, kEnd.Y);
    std::vector<Vector2> points;
    task->FindPath(points, s, e);  // warm
    if (points.size() != 2) state.SkipWithError("the end is reachable");
    for (auto _ : state) {
        points.clear();
        task->FindPath(points, s, e);
        benchmark::DoNotOptimize(points.data());
    }
    state.counters["searches/s"] = benchmark::Counter(2.0, benchmark::Counter::kIsIterationInvariantRate);
    task->Release();
}

void UnreachableBare(benchmark::State& state) {
    Bare grid;
    ForRing([&](int32_t x, int32_t y) { grid.cells[size_t(y) * kSide + size_t(x)] = 0; });
    AStar::PathFinderFast finder(&grid);
    if (finder.FindPath(kStart, kEnd) != nullptr) state.SkipWithError("the end is reachable");
    const double expanded = double(finder.closeNodeCounter());
    for (auto _ : state) {
        benchmark::DoNotOptimize(finder.FindPath(kStart, kEnd));  // with walls
        benchmark::DoNotOptimize(finder.FindPath(kStart, kEnd));  // and without
    }
    state.counters["expanded"] = expanded;
    state.counters["searches/s"] = benchmark::Counter(2.0, benchmark::Counter::kIsIterationInvariantRate);
}

// ---- queued requests over three terrains

constexpr int32_t kTerrainSide = 64;  // walking cells; 32 scene cells
constexpr int32_t kTerrainStep = 40;  // scene cells from one terrain to the next

struct Scene {
    rt::Ref<STLFindPathTask> router;
    std::vector<STLFindPathTask::TerrainRef> terrains;
    std::vector<rt::Ref<BF::DimaondGridData::Grid>> walks;
    std::vector<std::pair<Vector2, Vector2>> pairs;

    static BF::SceneDiamondPort Port(int32_t link) {
        BF::SceneDiamondPort p;
        p.linkIndex = link;
        return p;
    }
    explicit Scene(bool start) {
        std::mt19937 rng(51);
        router = rt::New<STLFindPathTask>();
        rt::Ref<BF::DiamondInfo> info = BF::DiamondInfo::Get(0);
        // Waypoints 0, 1, 2: the ports at the terrains' centres; 3 and 4 between them.
        std::vector<engine::Vector3> points(5);
        for (int32_t k = 0; k < 3; ++k) {
            rt::Ref<BF::DimaondGridData::Grid> walk;
            rt::Ref<AStartFindTask> task = MakeTask(kTerrainSide, k * kTerrainStep, walk, {Port(k)});
            for (int32_t y = 0; y < kTerrainSide; ++y)
                for (int32_t x = 0; x < kTerrainSide; ++x)
                    if (rng() % 100 < 15) walk->Set(x, y, false);
            const int32_t c = kTerrainSide / 2;
            walk->Set(c - 2, c - 2, 5, 5, true);  // the port stands free
            const Vector2 port = task->ToWorldPos(c, c);
            points[size_t(k)] = {port.x, port.y, 0};
            auto t = rt::New<BF::SceneTerrainList::Terrain>();
            t->id = k + 1;
            t->size = {k * kTerrainStep, 0, k * kTerrainStep + kTerrainSide / 2, kTerrainSide / 2};
            t->startFindTask = task;
            terrains.push_back(t);
            walks.push_back(walk);
        }
        for (int32_t k = 0; k < 2; ++k) {
            const Vector2 mid = info->GetPosition2D(k * kTerrainStep + kTerrainStep - 4, kTerrainSide / 4, 1);
            points[size_t(3 + k)] = {mid.x, mid.y, 0};
        }
        std::vector<BF::PointNodes::Path> paths = {{0, 3}, {3, 1}, {1, 4}, {4, 2}};
        router->Reset(terrains, points, paths, {}, info, {0, 0});
        // Seeded pairs of cells on seeded terrains (a third on one terrain).
        for (int i = 0; i < kRequests; ++i) {
            auto cell = [&](int32_t k) {
                auto& task = static_cast<AStartFindTask&>(*terrains[size_t(k)]->startFindTask);
                return task.ToWorldPos(int32_t(rng() % kTerrainSide), int32_t(rng() % kTerrainSide));
            };
            const int32_t a = int32_t(rng() % 3);
            const int32_t b = i % 3 == 0 ? a : int32_t(rng() % 3);
            pairs.push_back({cell(a), cell(b)});
        }
        if (start) router->BeginThread();
    }
    ~Scene() {
        router->Release();
        for (auto& t : terrains) t->startFindTask->Release();
        GetEnv().main->Update();
    }
    AStartFindTask& Task(size_t k) { return static_cast<AStartFindTask&>(*terrains[k]->startFindTask); }
};

double Percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

enum class Load { Burst, Stream, StreamEdits };
constexpr int32_t kStreamFrames = 240;  // a stream posts its requests over 4 s

void Latency(benchmark::State& state, Load load) {
    Env& env = GetEnv();
    Scene scene(true);
    const auto frame = std::chrono::microseconds(16667);
    std::vector<Clock::time_point> posted(kRequests);
    std::vector<double> latency(kRequests);
    double frames = 0, p50 = 0, p99 = 0, worst = 0;
    for (auto _ : state) {
        std::atomic<int> done{0};
        int sent = 0;
        auto post = [&](int upTo) {
            for (; sent < upTo; ++sent) {
                const int i = sent;
                const auto& [s, e] = scene.pairs[size_t(i)];
                posted[size_t(i)] = Clock::now();
                scene.router->FindPath(s, e, [&, i](BF::PointPath*) {
                    latency[size_t(i)] =
                        std::chrono::duration<double, std::milli>(Clock::now() - posted[size_t(i)]).count();
                    ++done;
                });
            }
        };
        if (load == Load::Burst) post(kRequests);
        int32_t n = 0;
        Clock::time_point next = Clock::now();
        while (done.load() < kRequests && n < 60 * 60) {
            // One frame: this frame's requests, a grid edit once a second, the main queue.
            if (load != Load::Burst)
                post(std::min(kRequests, int((n + 1) * int64_t(kRequests) / kStreamFrames)));
            if (load == Load::StreamEdits && n % 60 == 30)
                scene.Task(size_t(n / 60) % 3).SetDataDirty(BF::IAStartFindTask::AStar);
            env.main->Update();
            ++n;
            next += frame;
            std::this_thread::sleep_until(next);
        }
        if (done.load() < kRequests) state.SkipWithError("requests left unanswered after a minute");
        frames = n;
        p50 = Percentile(latency, 0.5);
        p99 = Percentile(latency, 0.99);
        worst = *std::max_element(latency.begin(), latency.end());
    }
    state.counters["frames"] = frames;
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
    state.counters["max_ms"] = worst;
}

void LatencyDirect(benchmark::State& state) {
    GetEnv();
    Scene scene(true);  // the flags of a running router; its thread stays idle
    std::vector<Vector2> points;
    for (auto _ : state)
        for (const auto& [s, e] : scene.pairs) {
            BF::Navigate* nav = BF::Navigate::GetOrCreate();
            points.clear();
            scene.router->FindPath(s, e, points, *nav);
            benchmark::DoNotOptimize(points.data());
            BF::Navigate::Recycle(nav);
        }
    state.counters["routes/s"] = benchmark::Counter(kRequests, benchmark::Counter::kIsIterationInvariantRate);
}

const bool registered = [] {
    benchmark::RegisterBenchmark("task/Unreachable/AStartFindTask/256", UnreachableTask)
        ->ComputeStatistics("min", Min)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("task/Unreachable/PathFinderFast/256", UnreachableBare)
        ->ComputeStatistics("min", Min)
        ->Unit(benchmark::kMillisecond);
    for (auto [name, load] :
         {std::pair{"burst", Load::Burst}, {"stream", Load::Stream}, {"stream_edit1s", Load::StreamEdits}})
        benchmark::RegisterBenchmark((std::string("task/Latency/60fps/") + name).c_str(), Latency, load)
            ->ComputeStatistics("min", Min)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("task/Latency/direct", LatencyDirect)
        ->ComputeStatistics("min", Min)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
