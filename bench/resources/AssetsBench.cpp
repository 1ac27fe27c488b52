// Asset tables and requests: "allassets" parsing at 50k assets in 5k
// bundles, and load/release cycles of the asset manager with an unload pass.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/bundles/BundleBuilder.h"
#include "engine/content/Template.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "resources/assets/ABManager.h"
#include "resources/assets/AssetBundleLoad.h"
#include "resources/assets/AssetManager.h"
#include "resources/assets/AssetTableWriter.h"
#include "resources/assets/IntGroup.h"
#include "resources/packs/ResourcesPack.h"

namespace {

// Deals the assets round the bundles, asset a going to bundle a % bundles, so 50000 assets over
// 5000 bundles give each bundle exactly 10. With assets to place, bundles must be above zero, as
// it is the divisor.
std::vector<uint8_t> Table(int assets, int bundles) {
    std::vector<BF::AssetTableWriter::Bundle> list(static_cast<size_t>(bundles));
    for (int b = 0; b < bundles; ++b) {
        list[size_t(b)].name = "ui/bundle_" + std::to_string(b);
        // Bundle 0 depends on nothing; bundle b depends on bundle 0 and bundle b / 2, so bundle 7
        // lists 0 and 3. Both indexes are below b, which keeps the graph free of cycles. Bundle 1
        // lists bundle 0 twice, since 1 / 2 is 0.
        if (b > 0) list[size_t(b)].dependencies = {list[0].name, "ui/bundle_" + std::to_string(b / 2)};
    }
    for (int a = 0; a < assets; ++a)
        list[size_t(a % bundles)].assets.push_back("Assets/Res/Bale/ui/panel_" + std::to_string(a) + ".prefab");
    return BF::AssetTableWriter::AllAssets(list);
}

void ParseAllAssets(benchmark::State& state) {
    Log::Set(nullptr);
    // Built before the timed loop, so the cost of writing the table stays out of the figure.
    const std::vector<uint8_t> bytes = Table(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        BF::IntGroup::Clear();
        BF::ABManager::Initialize(rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(bytes)));
        benchmark::DoNotOptimize(BF::ABManager::AssetToAssetBundle.Count());
    }
    // Counts the whole table once an iteration, which turns the time into a parse rate in bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    BF::IntGroup::Clear();
    BF::ABManager::Initialize(nullptr);
}
// The first number is assets, the second bundles. Both rows give 10 assets a bundle, so they
// differ in scale and not in shape.
BENCHMARK(ParseAllAssets)
    ->Name("assets/parse_allassets")
    ->Args({5000, 500})
    ->Args({50000, 5000})
    ->Unit(benchmark::kMillisecond);

// 10,000 load/release cycles over 1,000 templates of one bundle (the first
// load of each waits for the engine over frames), then one unload pass that
// drops them all with the bundle.
void LoadReleaseCycles(benchmark::State& state) {
    Log::Set(nullptr);
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "duru-assets-XXXXXX").string();
    // mkdtemp writes the folder's final name over the X's in place, so it needs the writable
    // buffer of tmpl.
    const std::string root = mkdtemp(tmpl.data());
    constexpr int kTemplates = 1000;
    engine::ManualClock clock;
    {
        // Lives in the inner block, so it is destroyed before the clock it was built on and before
        // the folder is removed.
        engine::Player player(clock);
        BF::TimerMgrObj::CreateInstance();
        engine::bundle::Builder builder;
        BF::AssetTableWriter::Bundle row{"many", {}, {}};
        std::vector<std::string> paths;
        for (int i = 0; i < kTemplates; ++i) {
            paths.push_back("Assets/Res/Bale/t" + std::to_string(i) + ".prefab");
            builder.AddText(paths.back(), R"({"objects": [{"id": 1, "name": "T"}]})");
            row.assets.push_back(paths.back());
        }
        fs::create_directories(root + "/AB");
        // The file, the built bundle and the table's row must all carry the name "many" for an
        // asset path to lead to this file.
        builder.WriteFile(root + "/AB/many", "many");
        const auto table = BF::AssetTableWriter::AllAssets({row});
        BF::ResourcesPack::InitExterPath(root + "/");
        BF::ABManager::Initialize(rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(table)));
        BF::AssetManager::AssetCountUnload = 1 << 30;  // the pass runs by hand
        for (auto _ : state) {
            // Each path comes round 10 times an iteration: i = 2500 takes path 500, as do 500 and
            // 1500.
            for (int i = 0; i < 10000; ++i) {
                BF::IAsset* h = BF::AssetManager::Load<engine::Template>(paths[size_t(i % kTemplates)]);
                // A pending load moves on only as frames run, so this thread plays them itself:
                // clock, then player, then timers. The clock is a manual one, so no real time is
                // slept away. A handle that is already done skips the loop.
                while (!h->isDone()) {
                    clock.Advance(0.02);
                    player.Step();
                    BF::TimerMgrObj::Instance()->Update();
                }
                // Pairs with the Load above, so no cycle leaves its own reference behind when the
                // unload pass runs.
                h->SubRef();
            }
            BF::AssetManager::UnloadUnusedAssets();
        }
        BF::AssetManager::AssetCountUnload = 30;
        // The teardown runs while the player still exists, and the timer instance goes last.
        BF::AssetManager::DestroyAll();
        BF::ResourcesPack::Release();
        BF::TimerMgrObj::ReleaseInstance();
    }
    fs::remove_all(root);
}
// One iteration is all 10,000 cycles plus the unload pass, so the time for one cycle is about a
// ten-thousandth of the figure.
BENCHMARK(LoadReleaseCycles)->Name("assets/load_release_10k_cycles")->Unit(benchmark::kMillisecond);

}  // namespace
