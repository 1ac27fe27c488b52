// The tile-map cell map's dynamic window: the player walks one cell a frame
// across a painted tile map, each frame showing the window's new cells and
// freeing those left behind. Pooled cells beside the same walk with every
// freed cell destroyed (each shown cell made anew), with heap allocations
// per frame once warm.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../support/AllocCounter.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/tilemap/Tilemap.h"
#include "grids/diamond/DiamondInfo.h"
#include "grids/terrain/BloodMapCell.h"
#include "grids/terrain/BloodTileMap.h"

namespace {

struct Walk {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player;
    rt::Ref<BF::BloodTileMap> map;
    int32_t side;
    int32_t x = 8;
    int32_t dx = 1;

    explicit Walk(int32_t n) : player(std::make_unique<engine::Player>(clock)), side(n) {
        const BF::DiamondInfo& d = *BF::DiamondInfo::tile_info();
        auto* gridObject = engine::SceneObject::Create("Grid");
        auto* grid = gridObject->AddComponent<engine::Grid>();
        grid->cellLayout(engine::GridCellLayout::Isometric);
        grid->cellSize({2 * d.size * d.cosA, 2 * d.size * d.sinA, 1});
        auto* mapObject = engine::SceneObject::Create("ground");
        mapObject->transform()->SetParent(gridObject->transform(), false);
        auto* tilemap = mapObject->AddComponent<engine::Tilemap>();
        auto* tile = engine::Tile::Create(
            engine::Sprite::Create(engine::Texture2D::Create(8, 8), engine::Rect(0, 0, 8, 8)));
        std::vector<engine::Vector2Int> all;
        all.reserve(size_t(n) * size_t(n));
        for (int32_t y = 0; y < n; ++y)
            for (int32_t cx = 0; cx < n; ++cx) {
                tilemap->SetTile({cx, y, 0}, tile);
                all.push_back({cx, y});
            }
        map = rt::New<BF::BloodTileMap>();
        map->Init("ground", tilemap);
        map->isDynamic = true;
        map->InitDynamicGrid(&all);
    }
    ~Walk() {
        map->OnFree();
        BF::BloodCellPool::OnRelease();
        player.reset();
    }
    // One cell along the middle row, turning at the map's edges.
    void Step() {
        if (x + dx < 8 || x + dx >= side - 8) dx = -dx;
        x += dx;
        map->DynamicDistributeGrid({x, side / 2}, 0, 0, 0, 0);
    }
    // The baseline: nothing kept for later.
    static void DropPool() {
        while (BF::BloodCellPool::Count() > 0)
            if (BF::BloodMapCell* c = BF::BloodCellPool::GetMapCell())
                engine::Object::DestroyImmediate(c->sceneObject());
    }
};

void Run(benchmark::State& state, bool pooled) {
    Walk walk(int32_t(state.range(0)));
    for (int i = 0; i < 64; ++i) {  // warm-up: the pool and the tables reach their size
        walk.Step();
        if (!pooled) Walk::DropPool();
    }
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        walk.Step();
        if (!pooled) Walk::DropPool();
    }
    state.counters["allocs_per_frame"] =
        double(benchsupport::g_allocs.load() - before) / double(std::max<int64_t>(state.iterations(), 1));
    state.counters["shown"] = double(walk.map->ShownCount());
}

double MinOf(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

void Pooled(benchmark::State& state) {
    Run(state, true);
}
void MadeAnew(benchmark::State& state) {
    Run(state, false);
}

}  // namespace

BENCHMARK(Pooled)
    ->Name("terrain/BloodTileMap/WalkPooled")
    ->Arg(64)
    ->Arg(256)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", MinOf);
BENCHMARK(MadeAnew)
    ->Name("terrain/BloodTileMap/WalkMadeAnew")
    ->Arg(64)
    ->Arg(256)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", MinOf);
