// Water pipes (group "waterpipe"): GenRandom on 9 x 9 and 15 x 15 layouts
// with 1 and 3 ends (a new seed each run, pieces pooled after the first),
// and the editor's way enumeration and search (CalculateInfos + PathFind)
// over 10, 20 and 30 connected pipe cells, where the bound on ways per end
// starts to bite.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "../support/AllocCounter.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/Image.h"
#include "grids/hexagon/HexmapInfo2.h"
#include "grids/waterpipe/HexagonLayout.h"
#include "grids/waterpipe/WaterPipeEditor.h"
#include "grids/waterpipe/WaterPipeRoot.h"

namespace {

using BF::WaterPipeAsset;

double Least(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

struct World {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    ~World() { player.reset(); }
};

rt::Ref<WaterPipeAsset::Type> Type(std::initializer_list<uint8_t> enters) {
    auto t = rt::New<WaterPipeAsset::Type>();
    t->enters = rt::ArrayOf<uint8_t>::New(enters.size());
    size_t i = 0;
    for (uint8_t e : enters) t->enters.Set(i++, e);
    return t;
}

// Straight, bend, wide bend, two junctions; then one end per opening.
WaterPipeAsset* Catalogue() {
    std::vector<rt::Ref<WaterPipeAsset::Type>> types{Type({0, 3}), Type({0, 1}), Type({0, 2}),
                                                     Type({0, 2, 4}), Type({0, 1, 3})};
    for (uint8_t d = 0; d < 6; ++d) types.push_back(Type({d}));
    auto* a = engine::ScriptableObject::CreateInstance<WaterPipeAsset>();
    a->types = rt::ArrayOf<rt::Ref<WaterPipeAsset::Type>>::New(types.size());
    for (size_t i = 0; i < types.size(); ++i) a->types.Set(i, types[i]);
    a->endStart = 5;
    return a;
}

BF::HexagonObject* Template(WaterPipeAsset* asset) {
    engine::SceneObject* go = engine::SceneObject::CreateUI("pipe");
    auto* p = go->AddComponent<BF::HexagonObject>();
    p->image = go->AddComponent<engine::Image>();
    p->asset = asset;
    return p;
}

void GenRandom(benchmark::State& state) {
    World w;
    const auto side = int32_t(state.range(0));
    const auto ends = int32_t(state.range(1));
    auto* layout = engine::SceneObject::Create("layout")->AddComponent<BF::HexagonLayout>();
    layout->InitGridData();
    layout->gridData->Reset(side, side);
    auto* root = engine::SceneObject::Create("root")->AddComponent<BF::WaterPipeRoot>();
    root->layout = layout;
    root->template_ = Template(Catalogue());
    root->startPosition = {side / 2, side - 1};
    root->startDir = 3;
    int32_t seed = 1, placed = 0, made = 0;
    root->GenRandom(ends, 10, seed);  // warm-up: working cells and pooled pieces
    for (auto _ : state) {
        made += root->GenRandom(ends, 10, ++seed);
        placed += int32_t(root->currents().size());
    }
    state.counters["pieces"] = double(placed) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["generated"] = double(made) / double(std::max<int64_t>(1, state.iterations()));
}

// A strip two cells wide of n pipe cells, the start above its first pair and
// the end below its last.
void EditorSearch(benchmark::State& state) {
    World w;
    const auto n = int32_t(state.range(0));
    const int32_t rows = n / 2 + 2;
    auto* layout = engine::SceneObject::Create("layout")->AddComponent<BF::HexagonLayout>();
    layout->InitGridData();
    layout->gridData->Reset(2, rows);
    for (int32_t y = 1; y <= n / 2; ++y)
        for (int32_t x = 0; x < 2; ++x) layout->gridData->Set(x, y, uint8_t(3));
    layout->gridData->Set(0, rows - 1, uint8_t(1));
    layout->gridData->Set(0, 0, uint8_t(2));
    auto* e = engine::SceneObject::Create("editor")->AddComponent<BF::WaterPipeEditor>();
    e->hexmap = BF::HexmapInfo2::Get(0);
    e->hexmapData = layout->gridData;
    e->layout = layout;
    e->asset = Template(Catalogue());
    size_t ways = 0;
    for (auto _ : state) {
        e->ReleaseHexagon();
        e->CalculateInfos();
        e->PathFind();
        ways = e->findPaths.empty() ? 0 : e->findPaths[0].nodes.size();
        benchmark::DoNotOptimize(ways);
    }
    state.counters["ways"] = double(ways);
}

BENCHMARK(GenRandom)
    ->Name("waterpipe/GenRandom")
    ->Args({9, 1})
    ->Args({9, 3})
    ->Args({15, 1})
    ->Args({15, 3})
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);
BENCHMARK(EditorSearch)
    ->Name("waterpipe/EditorCalculateInfosPathFind")
    ->Arg(10)
    ->Arg(20)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Least);

}  // namespace
