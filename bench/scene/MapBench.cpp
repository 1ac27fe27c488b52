// The terrain list's nearest-fit search (group "map"): FindCanPlace on a
// blocked terrain of 128², 256² and 512² cells whose one free 2 x 2 spot
// lies in a corner, searched from the centre, beside the reference walk
// that tests the footprint at every ring cell in turn.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "scene/SceneTerrainList.h"

namespace {

using engine::Vector2Int;

struct Map {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    BF::SceneTerrainList* list = nullptr;
    BF::SceneDiamond* terrain = nullptr;

    explicit Map(int n) {
        list = engine::SceneObject::Create("terrains")->AddComponent<BF::SceneTerrainList>();
        terrain = engine::SceneObject::Create("1")->AddComponent<BF::SceneDiamond>();
        terrain->CheckGridData();
        terrain->gridData->Reset(n, n);
        terrain->transform()->SetParent(list->transform(), false);
        list->Init();  // no path finding here: logged, not needed
        BF::IDiamondGrid& place = *terrain->gridData->grids[0];
        place.SetAllFalse();
        place.Set(0, 0, 2, 2, true);
    }
    ~Map() { player.reset(); }
};

double Least(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

template <bool Walk>
void Search(benchmark::State& state) {
    const int n = int(state.range(0));
    Map m(n);
    const Vector2Int p{n / 2, n / 2}, size{2, 2};
    Vector2Int pos;
    for (auto _ : state) {
        const bool ok = Walk ? m.list->FindCanPlaceByWalk(p, size, pos) : m.list->FindCanPlace(p, size, pos);
        benchmark::DoNotOptimize(ok);
        if (!ok || pos != Vector2Int{0, 0}) state.SkipWithError("the free spot was not found");
    }
}

void BM_Map_FindCanPlace(benchmark::State& state) {
    Search<false>(state);
}
void BM_Map_FindCanPlaceScanEveryCell(benchmark::State& state) {
    Search<true>(state);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Least);
}

BENCHMARK(BM_Map_FindCanPlace)->Apply(Sizes);
BENCHMARK(BM_Map_FindCanPlaceScanEveryCell)->Apply(Sizes);

}  // namespace
