// Group "codec": QuickLZ level 1 both ways on text, random and mixed data
// from 512 B to 1 MiB, beside zlib level 1 on the same inputs in the same run.
// Bytes per second are the input (uncompressed) bytes; allocs_per_call must
// stay 0 for QuickLZ (its tables and buffers are made once).
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../support/AllocCounter.h"
#include "net/codec/QuickLZ.h"

using benchsupport::g_allocs;
using BF::Network::QuickLZ;

namespace {

enum Kind : int64_t { Text, Random, Mixed };
const char* const kKindNames[] = {"text", "random", "mixed"};

std::vector<uint8_t> Make(int64_t kind, size_t n) {
    std::mt19937 rng(uint32_t(17 + kind));
    static const char* words[] = {"player ", "level ", "gold ", "42 ", "item_id ", "guild ", "\xe6\x88\x98 ",
                                  "quest ", "reward ", "{\"hp\":", "100,", "\"name\":"};
    std::vector<uint8_t> out;
    out.reserve(n);
    while (out.size() < n) {
        int64_t k = kind;
        if (kind == Mixed) k = (rng() % 3 == 0) ? Random : Text;
        const size_t chunk = kind == Mixed ? 64 + rng() % 512 : n;
        for (size_t i = 0; i < chunk && out.size() < n; ++i) {
            if (k == Random) {
                out.push_back(uint8_t(rng()));
            } else {
                for (const char* w = words[rng() % std::size(words)]; *w && out.size() < n; ++w, ++i)
                    out.push_back(uint8_t(*w));
            }
        }
    }
    return out;
}

void Args(benchmark::internal::Benchmark* b) {
    for (int64_t kind : {Text, Random, Mixed})
        for (int64_t n : {512, 1024, 4096, 65536, 1 << 20}) b->Args({kind, n});
}

void Label(benchmark::State& state, size_t in, size_t block, long allocsBefore) {
    const long allocs = g_allocs.load(std::memory_order_relaxed) - allocsBefore;
    state.SetLabel(kKindNames[state.range(0)]);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in));
    state.counters["ratio"] = double(block) / double(in);
    state.counters["allocs_per_call"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
}

void QuickLZCompress(benchmark::State& state) {
    const auto in = Make(state.range(0), size_t(state.range(1)));
    QuickLZ q;
    std::vector<uint8_t> block(QuickLZ::CompressBound(in.size()));
    size_t size = 0;
    const long before = g_allocs.load(std::memory_order_relaxed);
    for (auto _ : state) {
        size = q.Compress(in, std::span<uint8_t>(block)).size;
        benchmark::DoNotOptimize(block.data());
    }
    Label(state, in.size(), size, before);
}
BENCHMARK(QuickLZCompress)->Name("codec/qlz_compress")->Apply(Args);

void QuickLZDecompress(benchmark::State& state) {
    const auto in = Make(state.range(0), size_t(state.range(1)));
    QuickLZ q;
    std::vector<uint8_t> block;
    const size_t size = q.Compress(in, block).size;
    block.resize(size);
    std::vector<uint8_t> out(in.size());
    const long before = g_allocs.load(std::memory_order_relaxed);
    for (auto _ : state) {
        benchmark::DoNotOptimize(q.Decompress(block, std::span<uint8_t>(out)).size);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != in) state.SkipWithError("round trip differs");
    Label(state, in.size(), size, before);
}
BENCHMARK(QuickLZDecompress)->Name("codec/qlz_decompress")->Apply(Args);

void ZlibCompress(benchmark::State& state) {
    const auto in = Make(state.range(0), size_t(state.range(1)));
    std::vector<uint8_t> block(compressBound(uLong(in.size())));
    uLongf size = 0;
    const long before = g_allocs.load(std::memory_order_relaxed);
    for (auto _ : state) {
        size = uLongf(block.size());
        compress2(block.data(), &size, in.data(), uLong(in.size()), 1);
        benchmark::DoNotOptimize(block.data());
    }
    Label(state, in.size(), size, before);
}
BENCHMARK(ZlibCompress)->Name("codec/zlib1_compress")->Apply(Args);

void ZlibDecompress(benchmark::State& state) {
    const auto in = Make(state.range(0), size_t(state.range(1)));
    std::vector<uint8_t> block(compressBound(uLong(in.size())));
    uLongf size = uLongf(block.size());
    compress2(block.data(), &size, in.data(), uLong(in.size()), 1);
    std::vector<uint8_t> out(in.size());
    const long before = g_allocs.load(std::memory_order_relaxed);
    for (auto _ : state) {
        uLongf outSize = uLongf(out.size());
        uncompress(out.data(), &outSize, block.data(), size);
        benchmark::DoNotOptimize(out.data());
    }
    Label(state, in.size(), size, before);
}
BENCHMARK(ZlibDecompress)->Name("codec/zlib1_decompress")->Apply(Args);

}  // namespace
