// Bundles: a bundle of many small assets opened from a pack file at an
// offset, and all of it read.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "../support/BenchFolder.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/BundleBuilder.h"
#include "engine/log/Report.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/render/ImageCodec.h"

namespace {

namespace fs = std::filesystem;

using bench::Folder;

constexpr uint64_t kOffset = 4096;  // the bundle sits inside a pack

// n small assets, a third each of texts, templates and 4 x 4 pictures.
const std::string& BundleOf(int64_t n) {
    // Keeps one pack file for each n, so both benchmarks share it and build it once. The returned
    // reference stays good when other sizes are added, because std::map does not move its
    // elements.
    static std::map<int64_t, std::string> made;
    if (auto it = made.find(n); it != made.end()) return it->second;
    // 4 x 4 pixels at 4 bytes each make the 64 bytes.
    engine::PixelImage image{4, 4, std::vector<uint8_t>(64, 0x7F)};
    std::string error;
    const std::vector<uint8_t> png = engine::EncodePng(image, error);
    engine::bundle::Builder b;
    for (int64_t i = 0; i < n; ++i) {
        const std::string stem = "Assets/Res/item" + std::to_string(i);
        // With n = 1000 this gives 334 texts, 333 templates and 333 pictures, the spare asset
        // going to case 0.
        switch (i % 3) {
            case 0: b.AddText(stem + ".txt", "a small text asset of a few bytes"); break;
            case 1:
                b.AddText(stem + ".prefab", R"({"objects": [{"id": 1, "name": "Item", "transform": {"id": 2}}]})");
                break;
            default: b.Add(stem + ".png", png); break;
        }
    }
    const std::vector<uint8_t> bytes = b.Build("bench");
    const std::string path = Folder() + "/pack" + std::to_string(n) + ".bin";
    std::ofstream out(path, std::ios::binary);
    // Filler of exactly kOffset bytes, so the bundle's first byte lies where the benchmarks tell
    // LoadFromFile to start.
    const std::string before(kOffset, 'p');
    out.write(before.data(), std::streamsize(before.size()));
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The stream is closed as the function returns, so the caller finds the file fully written
    // out.
    return made.emplace(n, path).first->second;
}

struct Engine {
    Engine() {
        // Drops the engine's reports, so printing them does not add to the times. The sink is not
        // put back when an Engine goes.
        engine::SetReportSink([](engine::LogType, std::string_view) {});
        player = std::make_unique<engine::Player>(clock);
    }
    // Declared before player so that it is destroyed after it; the player is built on this clock.
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player;
};

void OpenBundle(benchmark::State& state) {
    // Makes the pack file on first use, outside the timed loop.
    const std::string& path = BundleOf(state.range(0));
    Engine e;
    for (auto _ : state) {
        engine::AssetBundle* b = engine::AssetBundle::LoadFromFile(path, 0, kOffset);
        benchmark::DoNotOptimize(b);
        b->Unload(true);
        e.player->Step();  // frees what was destroyed
    }
    // Items are the assets in the opened bundles, though this benchmark loads none of them.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(OpenBundle)->Name("assets/bundle_open")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void OpenAndReadBundle(benchmark::State& state) {
    const std::string& path = BundleOf(state.range(0));
    Engine e;
    for (auto _ : state) {
        engine::AssetBundle* b = engine::AssetBundle::LoadFromFile(path, 0, kOffset);
        auto all = b->LoadAllAssets();
        // Guards the figure against a partial read. SkipWithError does not leave the loop body, so
        // the unload and the step below still run.
        if (all.size() != size_t(state.range(0))) state.SkipWithError("not every asset loaded");
        b->Unload(true);
        // Stepping inside the timed loop frees this round's assets before the next, so they do not
        // pile up over the iterations.
        e.player->Step();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(OpenAndReadBundle)->Name("assets/bundle_open_and_read")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
