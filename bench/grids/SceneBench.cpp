// The scene grid (group "scene"): FindCanPlace on square layers of 128² to
// 512² with an 8 × 8 footprint, without a fit and with one fit in the far
// corner, beside the same ring walk testing each footprint cell by cell;
// and Find under 1,000 child grids beside a plain loop over their
// rectangles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/geometry/UtilityGeometry.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "grids/diamond/SceneDiamond.h"

namespace {

using engine::Vector2Int;

struct World {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    ~World() { player.reset(); }
};

// A side² ground whose every 8th row and column is blocked, so no 8 × 8
// footprint fits; with `corner`, the far 8 × 8 corner block is freed.
BF::SceneDiamond* Ground(int32_t side, bool corner) {
    // The result is a plain pointer that callers do not delete.
    auto* sd = engine::SceneObject::Create("ground")->AddComponent<BF::SceneDiamond>();
    sd->CheckGridData();
    sd->gridData->Reset(side, side);
    BF::IDiamondGrid& g = *sd->gridData->grids[0];
    g.SetAllTrue();
    // Blocked lines are 7, 15, 23 and so on. Any 8 consecutive columns contain exactly one of
    // them: a footprint starting at x = 3 covers 3 to 10 and hits 7.
    for (int32_t i = 7; i < side; i += 8) {
        g.Set(i, 0, 1, side, false);
        g.Set(0, i, side, 1, false);
    }
    if (corner) g.Set(side - 8, side - 8, 8, 8, true);
    return sd;
}

// The ring walk of FindCanPlace, each candidate's footprint read cell by cell.
bool NaiveFind(const BF::IDiamondGrid& g, Vector2Int p, Vector2Int size, Vector2Int& pos) {
    auto fits = [&](int32_t x, int32_t y) {
        // Checked before any cell is read, so Get stays inside the layer. For 128 columns and a
        // width of 8, the last accepted x is 120.
        if (x < 0 || y < 0 || x + size.x > g.xCount || y + size.y > g.yCount) return false;
        for (int32_t j = 0; j < size.y; ++j)
            for (int32_t i = 0; i < size.x; ++i)
                if (!g.Get(x + i, y + j)) return false;
        return true;
    };
    // The requested cell wins if it fits, and no ring is walked. When nothing fits anywhere, pos
    // keeps its old value.
    if (fits(p.x, p.y)) {
        pos = p;
        return true;
    }
    // The largest distance from p to an edge of the layer, so the rings reach every cell. From (0,
    // 0) on a 128 layer it is 128.
    const int32_t d = std::max({g.xCount - p.x, p.x, g.yCount - p.y, p.y});
    bool found = false;
    // The callback returns true to go on to the next candidate and false to stop at the first fit.
    Utility::ForEachRect(p.x, p.y, d, [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x > g.xCount || y > g.yCount || !fits(x, y)) return true;
        pos = {x, y};
        found = true;
        return false;
    });
    return found;
}

// A template argument of FindCanPlace, so the finder is chosen at compile time.
enum Mode { kOurs, kWalk, kNaive };

template <Mode mode, bool corner>
void FindCanPlace(benchmark::State& state) {
    World w;
    const int32_t side = int32_t(state.range(0));
    BF::SceneDiamond* sd = Ground(side, corner);
    // The search starts at the corner opposite the freed block, so the one fit lies as far away as
    // the layer allows.
    const Vector2Int p{0, 0}, size{8, 8};
    Vector2Int pos;
    // An untimed check of the layer itself: the cell-by-cell search must find a place exactly when
    // the corner was freed, or the benchmark is skipped with an error.
    bool expected = NaiveFind(*sd->gridData->grids[0], p, size, pos);
    if (expected != corner) state.SkipWithError("unexpected layer");
    for (auto _ : state) {
        bool r = false;
        // Only the call for the chosen mode is compiled in, so no mode test is timed.
        if constexpr (mode == kOurs) r = sd->FindCanPlace(p, size, pos);
        if constexpr (mode == kWalk) r = sd->FindCanPlaceByWalk(p, size, pos);
        if constexpr (mode == kNaive) r = NaiveFind(*sd->gridData->grids[0], p, size, pos);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(pos);
    }
}

// Needs at least one value.
double MinOf(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

void Sides(benchmark::internal::Benchmark* b) {
    for (int64_t s : {128, 256, 512}) b->Arg(s);
    b->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", MinOf);
}

BENCHMARK(FindCanPlace<kOurs, false>)->Name("scene/FindCanPlace/noFit/Ours")->Apply(Sides);
BENCHMARK(FindCanPlace<kNaive, false>)->Name("scene/FindCanPlace/noFit/NaiveCells")->Apply(Sides);
BENCHMARK(FindCanPlace<kWalk, false>)->Name("scene/FindCanPlace/noFit/RingWalkIsAll1")->Apply(Sides);
BENCHMARK(FindCanPlace<kOurs, true>)->Name("scene/FindCanPlace/farCorner/Ours")->Apply(Sides);
BENCHMARK(FindCanPlace<kNaive, true>)->Name("scene/FindCanPlace/farCorner/NaiveCells")->Apply(Sides);
BENCHMARK(FindCanPlace<kWalk, true>)->Name("scene/FindCanPlace/farCorner/RingWalkIsAll1")->Apply(Sides);

// Covers x up to but not including x + w, and the same in y.
struct Rect {
    int32_t x, y, w, h;
};

// A 128² ground with n 2 × 2 child grids on a lattice of 2-cell gaps.
struct Children {
    // Declared first, so the player exists before the constructor creates any object and is
    // destroyed after the other members.
    World w;
    BF::SceneDiamond* ground = nullptr;
    std::vector<Rect> rects;
    explicit Children(int32_t n) {
        ground = Ground(128, false);
        for (int32_t i = 0; i < n; ++i) {
            auto* go = engine::SceneObject::Create("child");
            go->transform()->SetParent(ground->transform(), false);
            auto* g = go->AddComponent<BF::DiamondSceneGrid>();
            g->CheckGridData();
            g->gridData->Reset(2, 2);
            // 32 children per row, 4 cells apart: i = 33 sits at (4, 4). With 1,000 children the
            // last is at (28, 124), still inside the 128 ground.
            g->position = {(i % 32) * 4, (i / 32) * 4};
            // The plain loop reads these copies, so both benchmarks search the same layout.
            rects.push_back({g->position.x, g->position.y, 2, 2});
        }
    }
};

void FindChildren(benchmark::State& state) {
    Children c(int32_t(state.range(0)));
    int hits = 0;
    for (auto _ : state) {
        c.ground->Find(40, 40, 24, 24, [&](BF::IDiamondGridBase*) {
            ++hits;
            return true;
        });
        benchmark::DoNotOptimize(hits);
    }
}

void FindPlainLoop(benchmark::State& state) {
    Children c(int32_t(state.range(0)));
    int hits = 0;
    const int32_t x = 40, y = 40, xs = 24, ys = 24;
    for (auto _ : state) {
        // Strict comparisons leave out rectangles that only touch the window. With 1,000 children,
        // x and y from 40 to 60 in steps of 4 match, 6 x 6 = 36 hits a pass; with 100, the rows
        // end at y = 12 and none match.
        for (const Rect& r : c.rects)
            if (r.x < x + xs && r.x + r.w > x && r.y < y + ys && r.y + r.h > y) ++hits;
        benchmark::DoNotOptimize(hits);
    }
}

BENCHMARK(FindChildren)
    ->Name("scene/Find/Grids")
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", MinOf);
BENCHMARK(FindPlainLoop)
    ->Name("scene/Find/PlainLoop")
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", MinOf);

}  // namespace
