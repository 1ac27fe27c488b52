// Hexagon fog (group "hexagon"): a fog rebuild over views of 50 x 50 to
// 200 x 200 hidden cells beside filling the same mesh arrays directly (the
// six corners, uvs and four triangles per cell in a plain loop, loaded with
// the same engine calls), with heap allocations per rebuild once warm; and
// the ring walk of a reveal with targetSize 10.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../support/AllocCounter.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Mesh.h"
#include "engine/render/Shader.h"
#include "grids/hexagon/HexagonGridBase.h"
#include "grids/hexagon/HexagonGridMesh.h"
#include "grids/hexagon/HexmapInfo.h"
#include "resources/assets/ShaderLoad.h"

namespace {

using engine::Vector2;
using engine::Vector2Int;
using engine::Vector3;

double Least(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

// Sets up the engine state a benchmark needs and takes it down in a fixed order. The clock is
// declared before the player because the player is constructed from it and must be destroyed
// first. Each benchmark declares its World before its Fog, so the player, timer manager and
// shaders exist when the fog is built.
struct World {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    World() {
        // Created in the constructor body, when the player member already exists.
        BF::TimerMgrObj::CreateInstance();
        // Both shaders are made from a short inline source and stored under their names in the
        // static table.
        for (const char* name : {"Unlit/Vertex TransparentEx", "Unlit/TransparentEx"})
            BF::ShaderLoad::Shaders[name] = engine::Shader::FromSource(
                std::string("Shader \"") + name + "\" { Program \"Transparent\" }", "bench.shader");
    }
    ~World() {
        // The hook captured a pointer to a Fog, which is destroyed before this World. Clearing it
        // first means no later teardown step can call through that pointer.
        BF::CameraShowRect::GetMainCameraAndShowRect = nullptr;
        BF::TimerMgrObj::Instance()->DestroySelf();
        player.reset();
        // The table is static and would otherwise carry its entries into the next benchmark.
        BF::ShaderLoad::Shaders.clear();
    }
};

// A 256 x 256 fog, all hidden, and a view of side x side cells from (20, 20).
struct Fog {
    // These point to components created through AddComponent. Fog has no destructor and deletes
    // neither of them.
    BF::HexagonTerrain* terrain;
    BF::HexagonGridMesh* fog;
    BF::xRect view;
    // The range is half open: lo is included and hi is not. The largest view, 200, ends at 220,
    // inside the 256-cell grid.
    Vector2Int lo{20, 20}, hi;

    explicit Fog(int32_t side) : hi{20 + side, 20 + side} {
        terrain = engine::SceneObject::Create("terrain")->AddComponent<BF::HexagonTerrain>();
        // gridData is used only after this call, and it is sized and filled before InitAStar and
        // before the terrain is handed to the fog.
        terrain->InitGridData();
        terrain->gridData->Reset(256, 256);
        terrain->gridData->SetAllTrue();
        terrain->InitAStar();
        const Vector3 a = terrain->toWorldPos(lo), b = terrain->toWorldPos(hi);
        view = BF::xRect(a.x, a.y, b.x - a.x, b.y - a.y);
        // The hook answers with the fixed view and no camera, whatever float it gets. It captures
        // this, so a Fog must stay where it was constructed and must not be copied or moved while
        // the hook is set.
        BF::CameraShowRect::GetMainCameraAndShowRect = [this](BF::xRect& r, float) -> engine::Camera* {
            r = view;
            return nullptr;
        };
        fog = engine::SceneObject::Create("fog")->AddComponent<BF::HexagonGridMesh>();
        fog->Begin(terrain, nullptr, nullptr);
        // False means hidden. This comes after Begin, so the whole grid starts hidden for the
        // rebuild.
        fog->grid->SetAllFalse();
    }
};

void Report(benchmark::State& state, long allocs, int32_t vertices) {
    // The floor of one iteration keeps the division from ever being by zero.
    state.counters["allocs_per_rebuild"] = double(allocs) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["vertices"] = double(vertices);
}

void FogRebuild(benchmark::State& state) {
    World w;
    Fog f(int32_t(state.range(0)));
    f.fog->isForceUpdate = true;
    f.fog->LateUpdateNow();  // warm-up: the scratch lists and the mesh at their size
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        // Set again before every update so that each timed pass asks for a full rebuild.
        f.fog->isForceUpdate = true;
        f.fog->LateUpdateNow();
        benchmark::DoNotOptimize(f.fog->mesh->vertexCount());
    }
    Report(state, benchsupport::g_allocs.load() - before, f.fog->mesh->vertexCount());
}

void FogDirectFill(benchmark::State& state) {
    World w;
    Fog f(int32_t(state.range(0)));
    const BF::HexmapInfo& map = *BF::HexmapInfo::Get(0);
    // Corner offsets and uvs are listed in the same order, a to f. The index pattern in the fill
    // refers to corners by this order, so all three must change together.
    const Vector2 corners[6] = {map.a(), map.b(), map.c(), map.d(), map.e(), map.f()};
    const Vector2 cornerUvs[6] = {BF::HexmapInfo::a_uv, BF::HexmapInfo::b_uv, BF::HexmapInfo::c_uv,
                                  BF::HexmapInfo::d_uv, BF::HexmapInfo::e_uv, BF::HexmapInfo::f_uv};
    engine::Mesh* mesh = engine::Mesh::Create("direct");
    mesh->MarkDynamic();
    std::vector<Vector3> points;
    std::vector<Vector2> uvs;
    std::vector<int32_t> indexs;
    const BF::HexagonGridData& grid = *f.fog->grid;
    // Clearing keeps the lists' capacity, so a warm fill reuses their memory. A 50 x 50 view gives
    // 2500 cells, 15000 vertices and 30000 indices.
    auto fill = [&] {
        points.clear();
        uvs.clear();
        indexs.clear();
        for (int32_t y = f.lo.y; y < f.hi.y; ++y)
            for (int32_t x = f.lo.x; x < f.hi.x; ++x) {
                // Mirrors the fog's meaning of the grid, where a true cell is revealed and gets no
                // geometry.
                if (grid.Get(x, y)) continue;
                const Vector2 c = map.GetStart(x, y);
                // The index of this cell's first corner, read before its six corners are added.
                // The second cell gets n = 6, so its first triangle is 6, 9, 7.
                const auto n = int32_t(points.size());
                for (int i = 0; i < 6; ++i) {
                    points.emplace_back(c.x + corners[i].x, c.y + corners[i].y, 0);
                    uvs.push_back(cornerUvs[i]);
                }
                // Six corners need four triangles, so each cell adds twelve indices.
                indexs.insert(indexs.end(),
                              {n, n + 3, n + 1, n, n + 4, n + 3, n, n + 2, n + 4, n + 3, n + 4, n + 5});
            }
        mesh->Clear();
        // Chosen before the indices are loaded. A 200 x 200 view has 240000 vertices, more than
        // 16-bit indices can reach.
        mesh->indexFormat(points.size() > size_t(engine::Mesh::kMaxVertices16) ? engine::IndexFormat::UInt32
                                                                               : engine::IndexFormat::UInt16);
        mesh->SetVertices(points);
        mesh->SetUVs(0, uvs);
        mesh->SetIndices(indexs, engine::MeshTopology::Triangles, 0, true);
    };
    fill();
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        fill();
        benchmark::DoNotOptimize(mesh->vertexCount());
    }
    Report(state, benchsupport::g_allocs.load() - before, mesh->vertexCount());
}

// The walk of one reveal with targetSize 10 (331 cells) in the middle of the grid.
void RingWalk(benchmark::State& state) {
    World w;
    Fog f(10);
    f.fog->targetSize = int32_t(state.range(0));
    int64_t cells = 0;
    // Counts the cells in a separate untimed walk, so the counting adds nothing to the timed loop.
    // For targetSize 10 the count is one centre cell plus rings of 6, 12 and so on up to 60, which
    // makes 331.
    f.fog->ForEachRect({128, 128}, [&](int32_t, int32_t) { ++cells; });
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        int64_t sum = 0;
        // Summing both coordinates gives the callback a result that is used, so the walk can't be
        // optimised away.
        f.fog->ForEachRect({128, 128}, [&](int32_t x, int32_t y) { sum += x + y; });
        benchmark::DoNotOptimize(sum);
    }
    state.counters["cells"] = double(cells);
    state.counters["allocs_per_walk"] =
        double(benchsupport::g_allocs.load() - before) / double(std::max<int64_t>(1, state.iterations()));
}

void Views(benchmark::internal::Benchmark* b) {
    b->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least);
}

// Interleaved: each size of ours is followed by its baseline.
BENCHMARK(FogRebuild)->Name("hexagon/FogRebuild/Ours")->Apply(Views);
BENCHMARK(FogDirectFill)->Name("hexagon/FogRebuild/DirectFill")->Apply(Views);
// The argument becomes targetSize, so this compares a small reveal with a large one.
BENCHMARK(RingWalk)->Name("hexagon/RingWalk")->Arg(2)->Arg(10)->ComputeStatistics("min", Least);

}  // namespace
