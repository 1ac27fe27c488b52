// Hexagon layouts: the cell under a point, beside a loop that only sums the
// same points, and the block outline beside outlining every cell on its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "../support/AllocCounter.h"
#include "grids/hexagon/HexmapInfo.h"
#include "grids/hexagon/HexmapInfo2.h"

namespace {

using engine::Vector2;
using engine::Vector3;

const std::vector<Vector2>& Points() {
    // Built once on first use and then shared by both layouts and the baseline, so they all walk
    // the same points. Callers take the reference before they read the allocation counter.
    static std::vector<Vector2> points = [] {
        std::mt19937 rng(240);
        std::uniform_real_distribution<float> d(-60.0f, 60.0f);
        std::vector<Vector2> p(1000000);
        // Braced initialisation evaluates left to right, so x is drawn before y and the fixed seed
        // gives the same sequence on each run of a build.
        for (Vector2& v : p) v = {d(rng), d(rng)};
        return p;
    }();
    return points;
}

double Least(const std::vector<double>& v) {
    // Needs a non-empty list. The library passes in one value per repetition.
    return *std::min_element(v.begin(), v.end());
}

void Report(benchmark::State& state, size_t n, long allocs) {
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
    // This flag multiplies by the iteration count itself, so only the points of one iteration are
    // passed. With n = 10000 and 100 iterations in 5 ms, the rate is 1000000 / 0.005 s, which
    // inverts to 5 ns per point.
    state.counters["per_point"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Divided by the iterations, so a single allocation in a long run shows as a small fraction.
    // Call this after the timing loop, when the iteration count is known and not zero.
    state.counters["allocs"] = double(allocs) / double(state.iterations());
}

// L is a layout class with a static Get(int) and a PositionToIndex taking one point. Sharing one
// body keeps the loop the same for both layouts.
template <class L>
void PositionToIndex(benchmark::State& state) {
    const L& info = *L::Get(0);
    const size_t n = size_t(state.range(0));
    const std::vector<Vector2>& points = Points();
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        int64_t sum = 0;
        for (size_t i = 0; i < n; ++i) {
            const engine::Vector2Int c = info.PositionToIndex(points[i]);
            // Both coordinates go into the sum, so the compiler can't drop the work for either of
            // them.
            sum += c.x + c.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    Report(state, n, benchsupport::g_allocs.load() - before);
}

// The baseline: the same walk over the points with only a sum of their
// truncated coordinates.
void SumPoints(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    const std::vector<Vector2>& points = Points();
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        int64_t sum = 0;
        // The casts cut toward zero, so -3.7 counts as -3. That is not the floor a cell lookup
        // would need, but here the values only have to be used.
        for (size_t i = 0; i < n; ++i) sum += int32_t(points[i].x) + int32_t(points[i].y);
        benchmark::DoNotOptimize(sum);
    }
    Report(state, n, benchsupport::g_allocs.load() - before);
}

// The multiplier of 10 yields 10000, 100000 and 1000000 points. The last is the full length of the
// shared vector, so the range can't grow unless Points() does.
BENCHMARK(PositionToIndex<BF::HexmapInfo>)
    ->Name("cells/Hexagon/PositionToIndex/Pointy")
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);
BENCHMARK(PositionToIndex<BF::HexmapInfo2>)
    ->Name("cells/Hexagon/PositionToIndex/Flat")
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);
BENCHMARK(SumPoints)
    ->Name("cells/Hexagon/PositionToIndex/SumPointsBaseline")
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);

// The pointy-top block outline: every corner and edge once.
void AddPoint(benchmark::State& state) {
    const BF::HexmapInfo& info = *BF::HexmapInfo::Get(0);
    const int32_t side = int32_t(state.range(0));
    std::vector<Vector3> points;
    std::vector<int32_t> indexs;
    // An untimed first call grows both lists to their final size. The clear() calls in the loop
    // keep that capacity, so allocations counted later are not growth of these lists.
    info.AddPoint({0, 0}, side, side, points, indexs);  // the lists keep their capacity
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        points.clear();
        indexs.clear();
        info.AddPoint({0, 0}, side, side, points, indexs);
        benchmark::DoNotOptimize(points.data());
    }
    // Items are cells, so the rate compares directly with the per-cell baseline. The product
    // starts with an int64_t, which keeps the whole multiplication in 64 bits.
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
    // Two indices make one line. The lists still hold the last iteration's outline here.
    state.counters["lines"] = double(indexs.size() / 2);
    state.counters["allocs"] = double(benchsupport::g_allocs.load() - before) / double(state.iterations());
}

// The baseline: each cell's outline on its own (six corners, six lines a cell).
void AddEdgePerCell(benchmark::State& state) {
    const BF::HexmapInfo& info = *BF::HexmapInfo::Get(0);
    const int32_t side = int32_t(state.range(0));
    std::vector<Vector3> points;
    std::vector<int32_t> indexs;
    // Appends the outline of every cell in the block and clears nothing, so each caller must empty
    // the lists first or they would grow on every pass.
    auto all = [&] {
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x) info.AddEdge(info.GetStart(x, y), points, indexs);
    };
    all();
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        points.clear();
        indexs.clear();
        all();
        benchmark::DoNotOptimize(points.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
    // An edge shared by two cells is counted twice here. At side 16 that is 256 cells with six
    // lines each, or 1536 lines.
    state.counters["lines"] = double(indexs.size() / 2);
    state.counters["allocs"] = double(benchsupport::g_allocs.load() - before) / double(state.iterations());
}

// The multiplier of 4 gives sides 16, 64 and 256, so each step handles 16 times as many cells:
// 256, 4096 and 65536.
BENCHMARK(AddPoint)
    ->Name("cells/Hexagon/AddPoint/Pointy")
    ->RangeMultiplier(4)
    ->Range(16, 256)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);
BENCHMARK(AddEdgePerCell)
    ->Name("cells/Hexagon/AddPoint/AddEdgePerCellBaseline")
    ->RangeMultiplier(4)
    ->Range(16, 256)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);

}  // namespace
