// The grid overlays (group "scene"): a cell-wire rebuild of square blocks of
// about 10^3, 10^4 and 10^5 cells, and a filled-quad rebuild of 1,024 to
// 16,384 records, each beside filling the same arrays directly (corners and
// lines from the block's own structure, or four of each per cell with nothing
// shared; quads in a plain loop) and loading
// them into a mesh with the same engine calls; allocations per rebuild after
// a warm-up. ShowDiamondWire with nothing changed: no rebuild, no allocation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../support/AllocCounter.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Mesh.h"
#include "grids/diamond/DiamondEdges.h"
#include "grids/diamond/DiamondGrids.h"
#include "grids/diamond/DiamondsLineMesh.h"
#include "grids/diamond/DiamondsMesh.h"

namespace {

using engine::Vector2Int;
using engine::Vector3;

// Every benchmark here that builds a grid creates one World first and keeps it to the end. The
// clock is declared before the player because the player is constructed from it and must not
// outlive it.
struct World {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    ~World() { player.reset(); }
};

// Callers get a plain pointer and never delete it. The grid is side by side cells, so side 32
// gives 1,024 cells.
BF::DiamondSceneGrid* Grid(int32_t side) {
    auto* g = engine::SceneObject::Create("grid")->AddComponent<BF::DiamondSceneGrid>();
    // Has to come before the next line, which dereferences gridData.
    g->CheckGridData();
    g->gridData->Reset(side, side);
    return g;
}

// Time is per rebuild (milliseconds).
void Report(benchmark::State& state, long allocs, size_t vertices) {
    // An average over all passes, so 5 allocations in 20 rebuilds read 0.25. The floor of 1 keeps
    // the divisor from being zero when no pass ran.
    state.counters["allocs_per_rebuild"] = double(allocs) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["vertices"] = double(vertices);
}

void LineMeshOurs(benchmark::State& state) {
    const auto side = int32_t(state.range(0));
    World w;
    auto* grid = Grid(side);
    auto* lines = grid->GetChild<BF::DiamondsLineMesh>("wire", 0);
    std::vector<Vector2Int> cells;
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) cells.push_back({x, y});
    // The cells go in once, row by row; the timed loop adds nothing and only rebuilds from this
    // set.
    lines->Add(cells);
    lines->UpdateMesh();  // warm-up: scratch and mesh at their size
    // Read after the warm-up, so what setup and the first build allocate stays out of the
    // difference.
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        // Nothing changes the cells between passes, so the flag is raised by hand to ask for a
        // rebuild each time.
        lines->isDirty = true;
        lines->UpdateMesh();
        benchmark::DoNotOptimize(lines->mesh->vertexCount());
    }
    // The counter is read while the arguments are evaluated, before Report adds its entries to the
    // counter map, so those entries are not charged to the rebuilds.
    Report(state, benchsupport::g_allocs.load() - before, size_t(lines->mesh->vertexCount()));
}

// The shared-corner baseline: each corner is stored once and each edge drawn once. Side 32 gives
// 33 x 33 = 1,089 points and 2 x 32 x 33 = 2,112 lines.
void LineMeshDirect(benchmark::State& state) {
    const auto side = int32_t(state.range(0));
    World w;
    auto* grid = Grid(side);
    const BF::DiamondInfo& d = *grid->Diamond();
    engine::Mesh* mesh = engine::Mesh::Create("direct");
    mesh->MarkDynamic();
    std::vector<Vector3> points;
    std::vector<int32_t> indexs;
    auto fill = [&] {
        // Clearing a vector keeps its capacity, so after the first fill these arrays are refilled
        // without growing.
        points.clear();
        indexs.clear();
        // Points per row, one more than the cells, and so the index step from a corner to the one
        // above it in y.
        const int32_t n = side + 1;
        for (int32_t y = 0; y <= side; ++y)
            for (int32_t x = 0; x <= side; ++x) points.push_back(d.GetPosition(x, y, 1));
        for (int32_t y = 0; y <= side; ++y)
            for (int32_t x = 0; x <= side; ++x) {
                // Matches the push order of the loop above. With side 32, corner (2, 1) is 33 + 2
                // = 35, and its two lines run to 68 and 36.
                const int32_t i = y * n + x;
                // The last row has no line onward in y; without the test its second index would
                // lie past the end of points.
                if (y < side) indexs.insert(indexs.end(), {i, i + n});
                // In the last column i + 1 is the first corner of the next row, so without the
                // test a line would cut across the whole grid.
                if (x < side) indexs.insert(indexs.end(), {i, i + 1});
            }
        mesh->Clear();
        // Side 316 has 317 x 317 = 100,489 corners, more than 16-bit indices can address; side 100
        // has only 10,201. The format is set before the indices are loaded.
        mesh->indexFormat(points.size() > size_t(engine::Mesh::kMaxVertices16) ? engine::IndexFormat::UInt32
                                                                               : engine::IndexFormat::UInt16);
        mesh->SetVertices(points);
        mesh->SetIndices(indexs, engine::MeshTopology::Lines, 0, true);
    };
    // An untimed first fill grows the vectors to their final size before the allocation count
    // starts.
    fill();
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        fill();
        benchmark::DoNotOptimize(mesh->vertexCount());
    }
    Report(state, benchsupport::g_allocs.load() - before, points.size());
}

// Four corners and four lines per cell, nothing shared: arrays of the
// wire's kind without the look-ups.
void LineMeshPerCell(benchmark::State& state) {
    const auto side = int32_t(state.range(0));
    World w;
    auto* grid = Grid(side);
    const BF::DiamondInfo& d = *grid->Diamond();
    engine::Mesh* mesh = engine::Mesh::Create("direct");
    mesh->MarkDynamic();
    std::vector<Vector3> points;
    std::vector<int32_t> indexs;
    // The cell's two edge vectors are the same for every cell, so they are worked out once,
    // outside the timed fill.
    const float e = d.GetSize(1);
    const Vector3 X = d.xDir * e, Y = d.yDir * e;
    auto fill = [&] {
        points.clear();
        indexs.clear();
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x) {
                const Vector3 c0 = d.GetPosition(x, y, 1);
                // Taken before the insert, so it is the index of this cell's first corner.
                const auto i = int32_t(points.size());
                // Corner order: 0 is the cell's position, 1 is along Y, 2 along X, 3 along both.
                // The index pairs below rely on it.
                points.insert(points.end(), {c0, c0 + Y, c0 + X, c0 + Y + X});
                // The pairs 0-1, 0-2, 1-3 and 2-3 trace the four sides without a diagonal. A side
                // between two neighbouring cells is drawn twice, once by each.
                indexs.insert(indexs.end(), {i, i + 1, i, i + 2, i + 1, i + 3, i + 2, i + 3});
            }
        mesh->Clear();
        // Four points per cell reach the limit sooner than shared corners do: side 100 gives
        // 40,000 points, side 316 gives 399,424.
        mesh->indexFormat(points.size() > size_t(engine::Mesh::kMaxVertices16) ? engine::IndexFormat::UInt32
                                                                               : engine::IndexFormat::UInt16);
        mesh->SetVertices(points);
        mesh->SetIndices(indexs, engine::MeshTopology::Lines, 0, true);
    };
    fill();
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        fill();
        benchmark::DoNotOptimize(mesh->vertexCount());
    }
    Report(state, benchsupport::g_allocs.load() - before, points.size());
}

void QuadsOurs(benchmark::State& state) {
    const auto n = size_t(state.range(0));
    World w;
    auto* grid = Grid(128);
    auto* quads = grid->GetChild<BF::DiamondsMesh>("quads", 0);
    const BF::DiamondInfo& d = *grid->Diamond();
    // Records fill the 128-wide grid row by row: k = 300 lands on cell (44, 2). At most 16,384
    // records fit, which is the largest size registered.
    for (size_t k = 0; k < n; ++k)
        quads->Add(d.GetPosition(int32_t(k % 128), int32_t(k / 128), 1), engine::Color32(255, 0, 0, 128), 1);
    quads->UpdateMesh();
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        // The records stay as they are, so the flag is what requests the rebuild.
        quads->isDirty = true;
        quads->UpdateMesh();
        benchmark::DoNotOptimize(quads->mesh->vertexCount());
    }
    Report(state, benchsupport::g_allocs.load() - before, size_t(quads->mesh->vertexCount()));
}

void QuadsDirect(benchmark::State& state) {
    const auto n = size_t(state.range(0));
    World w;
    auto* grid = Grid(128);
    const BF::DiamondInfo& d = *grid->Diamond();
    // Same positions, colour and order as in QuadsOurs. They are built once, so the timing covers
    // only turning records into arrays and loading the mesh.
    std::vector<BF::DiamondsMeshData> recs;
    for (size_t k = 0; k < n; ++k)
        recs.push_back(
            {d.GetPosition(int32_t(k % 128), int32_t(k / 128), 1), engine::Color32(255, 0, 0, 128), 1});
    engine::Mesh* mesh = engine::Mesh::Create("direct");
    mesh->MarkDynamic();
    std::vector<Vector3> points;
    std::vector<engine::Color32> colors;
    std::vector<int32_t> indexs;
    auto fill = [&] {
        points.clear();
        colors.clear();
        indexs.clear();
        // One pair of edge vectors serves all records, since each of them was made with the same
        // last value, 1.
        const float e = d.GetSize(1);
        const Vector3 x = d.xDir * e, y = d.yDir * e;
        for (const auto& r : recs) {
            const auto k = int32_t(points.size());
            points.insert(points.end(), {r.start, r.start + y, r.start + x, r.start + y + x});
            colors.insert(colors.end(), {r.color, r.color, r.color, r.color});
            // Two triangles, 0-1-2 and 1-3-2, share the diagonal from corner 1 to corner 2 and
            // wind the same way, so both face the same side.
            indexs.insert(indexs.end(), {k, k + 1, k + 2, k + 1, k + 3, k + 2});
        }
        mesh->Clear();
        // The test counts indices, six per quad, not points: 4,096 records give 24,576 and stay
        // 16-bit, 16,384 give 98,304 and take 32-bit.
        mesh->indexFormat(indexs.size() >= 65536 ? engine::IndexFormat::UInt32 : engine::IndexFormat::UInt16);
        mesh->SetVertices(points);
        mesh->SetColors(colors);
        mesh->SetIndices(indexs, engine::MeshTopology::Triangles, 0, true);
    };
    fill();
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        fill();
        benchmark::DoNotOptimize(mesh->vertexCount());
    }
    Report(state, benchsupport::g_allocs.load() - before, points.size());
}

// ShowDiamondWire on an unchanged grid: the wire is looked up, compared and
// left alone. The wire's mesh is emptied after the first call, so a rebuild
// would show as vertices again.
void ShowWireUnchanged(benchmark::State& state) {
    World w;
    auto* grid = Grid(int32_t(state.range(0)));
    const engine::Color color(0, 1, 0, 0.5f);
    grid->ShowDiamondWire(color);
    // Kept for the check after the loop, which has to look at the same mesh that is emptied on the
    // next line.
    BF::DiamondEdges* wire = grid->diamond_wire.get();
    wire->mesh->Clear();
    const long before = benchsupport::g_allocs.load();
    // Same colour and same grid as in the first call, so no call has a reason to rebuild.
    for (auto _ : state) grid->ShowDiamondWire(color);
    state.counters["allocs_per_call"] =
        double(benchsupport::g_allocs.load() - before) / double(std::max<int64_t>(1, state.iterations()));
    // A flag, not a count: 1 means the emptied mesh was filled again by at least one of the calls.
    state.counters["rebuilt"] = wire->mesh->vertexCount() > 0 ? 1 : 0;
}

// The same four comparisons on plain values.
void ShowWireCompareOnly(benchmark::State& state) {
    World w;
    auto* grid = Grid(int32_t(state.range(0)));
    const engine::Color color(0, 1, 0, 0.5f);
    engine::Vector2 start = grid->gridData->posOffset;
    int32_t x = grid->gridData->GetBase()->xCount, y = grid->gridData->GetBase()->yCount;
    engine::Color kept = color;
    for (auto _ : state) {
        // Makes the compiler treat the value as unknown in each pass, so the comparison cannot be
        // worked out once and dropped.
        benchmark::DoNotOptimize(start);
        benchmark::DoNotOptimize(x);
        const auto& layer = *grid->gridData->GetBase();
        // All four comparisons hold, so && never stops early and each pass pays for the full
        // chain.
        bool same =
            start == grid->gridData->posOffset && x == layer.xCount && y == layer.yCount && kept == color;
        benchmark::DoNotOptimize(same);
    }
}

// Used as the "min" statistic over a benchmark's repetitions. An empty list gives 0, because
// min_element would return the end iterator, which must not be dereferenced.
double Least(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

void Sides(benchmark::internal::Benchmark* b) {
    // Squared, these are 1,024, 10,000 and 99,856 cells.
    for (int64_t side : {32, 100, 316}) b->Arg(side);
    b->ComputeStatistics("min", Least)->Unit(benchmark::kMillisecond);
}
void Records(benchmark::internal::Benchmark* b) {
    for (int64_t n : {1024, 4096, 16384}) b->Arg(n);
    b->ComputeStatistics("min", Least)->Unit(benchmark::kMillisecond);
}

// Interleaved: each size of ours is followed by its baseline.
BENCHMARK(LineMeshOurs)->Name("scene/DiamondsLineMesh/Ours")->Apply(Sides);
BENCHMARK(LineMeshDirect)->Name("scene/DiamondsLineMesh/DirectFill")->Apply(Sides);
BENCHMARK(LineMeshPerCell)->Name("scene/DiamondsLineMesh/DirectFillPerCell")->Apply(Sides);
// Two grid sizes far apart, so a cost that depended on the number of cells would show as a gap
// between them.
BENCHMARK(ShowWireUnchanged)
    ->Name("scene/ShowDiamondWire/unchanged")
    ->Arg(30)
    ->Arg(512)
    ->ComputeStatistics("min", Least);
BENCHMARK(ShowWireCompareOnly)
    ->Name("scene/ShowDiamondWire/compareOnly")
    ->Arg(30)
    ->Arg(512)
    ->ComputeStatistics("min", Least);
BENCHMARK(QuadsOurs)->Name("scene/DiamondsMesh/Ours")->Apply(Records);
BENCHMARK(QuadsDirect)->Name("scene/DiamondsMesh/DirectFill")->Apply(Records);

}  // namespace
