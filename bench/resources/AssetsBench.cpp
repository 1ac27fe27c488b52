// Asset tables and requests: "allassets" parsing at 50k assets in 5k
// bundles, and load/release cycles of the asset manager with an unload pass.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/log/Log.h"
#include "resources/assets/ABManager.h"
#include "resources/assets/AssetTableWriter.h"
#include "resources/assets/IntGroup.h"

namespace {

std::vector<uint8_t> Table(int assets, int bundles) {
    std::vector<BF::AssetTableWriter::Bundle> list(static_cast<size_t>(bundles));
    for (int b = 0; b < bundles; ++b) {
        list[size_t(b)].name = "ui/bundle_" + std::to_string(b);
        if (b > 0) list[size_t(b)].dependencies = {list[0].name, "ui/bundle_" + std::to_string(b / 2)};
    }
    for (int a = 0; a < assets; ++a)
        list[size_t(a % bundles)].assets.push_back("Assets/Res/Bale/ui/panel_" + std::to_string(a) + ".prefab");
    return BF::AssetTableWriter::AllAssets(list);
}

void ParseAllAssets(benchmark::State& state) {
    Log::Set(nullptr);
    const std::vector<uint8_t> bytes = Table(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        BF::IntGroup::Clear();
        BF::ABManager::Initialize(rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(bytes)));
        benchmark::DoNotOptimize(BF::ABManager::AssetToAssetBundle.Count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    BF::IntGroup::Clear();
    BF::ABManager::Initialize(nullptr);
}
BENCHMARK(ParseAllAssets)
    ->Name("assets/parse_allassets")
    ->Args({5000, 500})
    ->Args({50000, 5000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
