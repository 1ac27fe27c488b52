// Point-to-cell conversion of the diamond geometry, beside a loop that only
// reads and sums the same points (the floor of any per-point work).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "../support/AllocCounter.h"
#include "grids/diamond/DiamondInfo.h"

namespace {

using engine::Vector2;

// Points spread over a 1024 × 1024 walking grid of the default preset.
const std::vector<Vector2>& Points() {
    // The first caller builds the million points and later calls return the same vector, so both
    // benchmarks read identical data. They fetch it before reading the allocation counter, which
    // keeps this large allocation out of their figures.
    static std::vector<Vector2> points = [] {
        const BF::DiamondInfo& d = *BF::DiamondInfo::Get(0);
        std::mt19937 rng(20261227);
        std::uniform_real_distribution<float> cell(0.0f, 1024.0f);
        std::vector<Vector2> p(1000000);
        const float e = d.GetSize(2);
        // Each point is a mix of the two cell directions, each scaled by up to 1024 edges of size
        // 2. PositionToIndex is called with the same size 2, so the points and the conversion
        // agree on the cell edge.
        for (auto& v : p) v = d.xDir2 * (cell(rng) * e) + d.yDir2 * (cell(rng) * e);
        return p;
    }();
    return points;
}

void Report(benchmark::State& state, size_t n, long allocs) {
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
    // Seconds per point (printed with its prefix: "31n" is 31 ns).
    state.counters["per_point"] = benchmark::Counter(
        double(state.iterations()) * double(n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // This is the total over all iterations, not a per-iteration figure.
    state.counters["allocs"] = double(allocs);
}

void PositionToIndex(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    const auto& points = Points();
    const BF::DiamondInfo& d = *BF::DiamondInfo::Get(0);
    const Vector2 start{0, 0};
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        int64_t sum = 0;
        for (size_t i = 0; i < n; ++i) {
            const engine::Vector2Int c = d.PositionToIndex(start, points[i], 2);
            sum += c.x + c.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    Report(state, n, benchsupport::g_allocs.load() - before);
}

void SumPoints(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    const auto& points = Points();
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        float sum = 0;
        for (size_t i = 0; i < n; ++i) {
            Vector2 p = points[i];
            // Forces every point to be really loaded, so the loop can't be folded into a wide sum
            // that skips per-point work.
            benchmark::DoNotOptimize(p);
            sum += p.x + p.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    Report(state, n, benchsupport::g_allocs.load() - before);
}

double Least(const std::vector<double>& v) {
    // An empty list gives 0, because min_element would return the end iterator, which must not be
    // dereferenced.
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

void Sizes(benchmark::internal::Benchmark* b) {
    // The largest size equals the length of the vector in Points(). A bigger one would index past
    // its end.
    for (int64_t n : {1000, 10000, 100000, 1000000}) b->Arg(n);
    b->ComputeStatistics("min", Least);
}

BENCHMARK(PositionToIndex)->Name("cells/PositionToIndex")->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(SumPoints)
    ->Name("cells/PositionToIndex_baseline_SumPoints")
    ->Apply(Sizes)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
