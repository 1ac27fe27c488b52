// The start-up update: comparing the installed and the server's file lists,
// and merging patches into one pack.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/BenchFolder.h"
#include "resources/packs/Archive.h"
#include "resources/packs/PackCheck.h"
#include "resources/transfer/FileList.h"
#include "resources/update/PatchUnite.h"
#include "runtime/Stream.h"

namespace {

namespace fs = std::filesystem;

using bench::Folder;

// Two lists of n entries: the same names, one in ten changed, one in twenty
// only on either side.
void CompareLists(benchmark::State& state) {
    const int64_t n = state.range(0);
    BF::FileList local, server;
    for (int64_t i = 0; i < n; ++i) {
        const std::string name = "Data/file_" + std::to_string(i) + ".bytes";
        if (i % 20 != 1) local.Add(name, BF::FileList::Info(int32_t(i), uint32_t(i), 0, 0));
        if (i % 20 != 2) server.Add(name, BF::FileList::Info(int32_t(i), uint32_t(i % 10 ? i : i + 1), 0, 0));
    }
    for (auto _ : state) {
        int64_t same = 0, changed = 0, selfOnly = 0, otherOnly = 0;
        local.Compare(
            server,
            [&](const BF::FileList::Entry& a, const BF::FileList::Entry& b) {
                (a.second->crc32 == b.second->crc32 ? same : changed)++;
            },
            [&](const BF::FileList::Entry&) { ++selfOnly; }, [&](const BF::FileList::Entry&) { ++otherOnly; });
        benchmark::DoNotOptimize(same + changed + selfOnly + otherOnly);
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
}
BENCHMARK(CompareLists)->Name("update/compare_lists")->Arg(100000)->Unit(benchmark::kMillisecond);

// Three patches of n entries each (64 bytes, half the names shared with the
// next patch) merged over a source pack of n entries.
void MergePatches(benchmark::State& state) {
    const int64_t n = state.range(0);
    const std::string dir = Folder() + "/merge";
    fs::create_directories(dir);
    std::vector<uint8_t> buffer(1 << 16);
    auto make = [&](const std::string& file, int64_t first) {
        std::vector<BF::Archive::Item> items;
        items.reserve(size_t(n));
        const std::vector<uint8_t> bytes(64, uint8_t(first));
        for (int64_t i = 0; i < n; ++i)
            items.push_back({"AB/e_" + std::to_string(first + i) + ".ab", rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(bytes))});
        BF::Archive::Generate(file, items, buffer);
    };
    make(dir + "/source", 0);
    for (auto _ : state) {
        state.PauseTiming();
        for (int p = 0; p < 3; ++p) make(dir + "/p" + std::to_string(p), (p + 1) * n / 2);
        BF::PatchUnite pu;
        for (int p = 0; p < 3; ++p) pu.AddPatch(dir + "/p" + std::to_string(p), "");
        state.ResumeTiming();
        auto task = pu.Start(dir + "/merged", {dir + "/source"});
        while (task.MoveNext()) {
        }
        if (!pu.isDone()) state.SkipWithError("merge failed");
    }
    state.SetItemsProcessed(state.iterations() * n * 3);
}
BENCHMARK(MergePatches)->Name("update/merge_3_patches")->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

namespace {

// The check of a merged pack's stored CRC-32s at start (PackCheck::Verify),
// for packs of 16 entries and 1 to 64 MiB, against one fread of the same
// data with zlib's crc32 (the least any check must read). The demo's merged
// pack is about 0.3 MiB.
std::string CheckedPack(int64_t bytes) {
    const std::string file = Folder() + "/checked_" + std::to_string(bytes) + ".awb";
    if (fs::exists(file)) return file;
    const std::string patch = Folder() + "/check_patch.wp";
    std::vector<BF::Archive::Item> items;
    std::vector<std::vector<uint8_t>> data(16, std::vector<uint8_t>(size_t(bytes / 16)));
    for (size_t i = 0; i < data.size(); ++i) {
        for (size_t j = 0; j < data[i].size(); ++j) data[i][j] = uint8_t(i * 31 + j * 7);
        items.push_back({"Data/e_" + std::to_string(i),
                         rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(data[i]))});
    }
    std::vector<uint8_t> buffer(1 << 16);
    BF::Archive::Generate(patch, items, buffer);
    BF::PatchUnite pu;  // writes the "crc32" entry
    pu.AddPatch(patch, "");
    auto task = pu.Start(file, {});
    while (task.MoveNext()) {
    }
    return file;
}

void VerifyPack(benchmark::State& state) {
    const std::string file = CheckedPack(state.range(0));
    BF::Archive archive(file, 0);
    archive.InitDefault();
    for (auto _ : state) benchmark::DoNotOptimize(BF::PackCheck::Verify(archive));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(VerifyPack)
    ->Name("update/pack_check")
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMillisecond);

void FreadCrc(benchmark::State& state) {
    const std::string file = CheckedPack(state.range(0));
    std::vector<uint8_t> buffer(1 << 20);
    for (auto _ : state) {
        FILE* f = std::fopen(file.c_str(), "rb");
        uLong crc = crc32(0L, Z_NULL, 0);
        for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;)
            crc = crc32(crc, buffer.data(), uInt(n));
        std::fclose(f);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FreadCrc)
    ->Name("update/pack_check_baseline_fread_crc32")
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
