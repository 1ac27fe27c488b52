// Group "codec": QuickLZ level 1 both ways on text, random and mixed data
// from 512 B to 1 MiB, beside zlib level 1 on the same inputs in the same run.
// Bytes per second are the input (uncompressed) bytes; allocs_per_call must
// stay 0 for QuickLZ (its tables and buffers are made once).
//
// "codec/traffic_1m": 1 MiB of mixed traffic (JSON-like records, tables of
// numbers, 5 % random noise) through QuickLZ level 1, zlib level 1 and, where
// liblz4 is found, LZ4 (default acceleration), both ways on the same buffer.
#include <benchmark/benchmark.h>

#include <zlib.h>
#if DURU_HAVE_LZ4
#include <lz4.h>
#endif

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../support/AllocCounter.h"
#include "net/codec/QuickLZ.h"

using benchsupport::g_allocs;
using BF::Network::QuickLZ;

namespace {

// The least of the repetitions, reported beside the median.
double Least(const std::vector<double>& v) {
    // Dereferences the iterator at once, so the list must hold at least one value; the benchmark
    // library passes one value per repetition.
    return *std::min_element(v.begin(), v.end());
}

// The value is used three ways: as the first benchmark argument, as part of the seed in Make, and
// as the index into kKindNames, so the names below must stay in the same order as the enumerators.
enum Kind : int64_t { Text, Random, Mixed };
const char* const kKindNames[] = {"text", "random", "mixed"};

// Returns exactly n bytes that depend only on kind and n. QuickLZ and zlib, packing and unpacking,
// therefore all see the same input for the same arguments.
std::vector<uint8_t> Make(int64_t kind, size_t n) {
    std::mt19937 rng(uint32_t(17 + kind));
    static const char* words[] = {"player ",       "level ", "gold ",   "42 ",      "item_id ", "guild ",
                                  "\xe6\x88\x98 ", "quest ", "reward ", "{\"hp\":", "100,",     "\"name\":"};
    std::vector<uint8_t> out;
    out.reserve(n);
    while (out.size() < n) {
        int64_t k = kind;
        // About one chunk in three of mixed data is noise and the others are words. A chunk's
        // length is drawn from 64 to 575 bytes, while the pure kinds ask for all n bytes at once.
        if (kind == Mixed) k = (rng() % 3 == 0) ? Random : Text;
        const size_t chunk = kind == Mixed ? 64 + rng() % 512 : n;
        for (size_t i = 0; i < chunk && out.size() < n; ++i) {
            if (k == Random) {
                out.push_back(uint8_t(rng()));
            } else {
                // The word loop advances i for each byte and the outer loop adds one more after
                // each word, so "gold " writes 5 bytes but uses up 6 of the chunk. A pass over
                // text thus ends short of n, and the while loop above runs again until the buffer
                // is full.
                for (const char* w = words[rng() % std::size(words)]; *w && out.size() < n; ++w, ++i)
                    out.push_back(uint8_t(*w));
            }
        }
    }
    return out;
}

// Registers 15 runs, each kind with each of five sizes. In the benchmarks, range(0) is then the
// kind and range(1) the input size.
void Args(benchmark::internal::Benchmark* b) {
    for (int64_t kind : {Text, Random, Mixed})
        for (int64_t n : {512, 1024, 4096, 65536, 1 << 20}) b->Args({kind, n});
}

// Called once the timed loop has ended. The caller reads allocsBefore just before its loop, so the
// difference leaves out the buffers made during preparation.
void Label(benchmark::State& state, size_t in, size_t block, long allocsBefore) {
    const long allocs = g_allocs.load(std::memory_order_relaxed) - allocsBefore;
    state.SetLabel(kKindNames[state.range(0)]);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in));
    // Packed size over input size, so lower is better: 4096 bytes packed into 1024 give 0.25.
    state.counters["ratio"] = double(block) / double(in);
    // kAvgIterations makes the library divide the total by the iteration count.
    state.counters["allocs_per_call"] =
        benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
}

void QuickLZCompress(benchmark::State& state) {
    const auto in = Make(state.range(0), size_t(state.range(1)));
    QuickLZ q;
    // Sized for the worst case before timing starts, so the loop can write through a span and has
    // no vector to grow.
    std::vector<uint8_t> block(QuickLZ::CompressBound(in.size()));
    size_t size = 0;
    const long before = g_allocs.load(std::memory_order_relaxed);
    for (auto _ : state) {
        // The input never changes, so the size left by the last pass serves for the ratio.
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
    // Cut to the packed length, so that Decompress is handed the block and no spare bytes behind
    // it.
    block.resize(size);
    std::vector<uint8_t> out(in.size());
    const long before = g_allocs.load(std::memory_order_relaxed);
    for (auto _ : state) {
        benchmark::DoNotOptimize(q.Decompress(block, std::span<uint8_t>(out)).size);
        benchmark::DoNotOptimize(out.data());
    }
    // Compared after the loop to keep the check out of the timing. It sees the output of the last
    // pass.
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
        // compress2 reads size as the room available and overwrites it with the packed length.
        // Without this reset the second pass would be offered only as much room as the first
        // result took.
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
    // Packs once outside the timing. From here size is the real packed length, while block keeps
    // its larger worst-case size, so the loop passes size and not block.size().
    compress2(block.data(), &size, in.data(), uLong(in.size()), 1);
    std::vector<uint8_t> out(in.size());
    const long before = g_allocs.load(std::memory_order_relaxed);
    for (auto _ : state) {
        // uncompress also takes the room and returns the length through one variable, so it is set
        // anew for each pass.
        uLongf outSize = uLongf(out.size());
        uncompress(out.data(), &outSize, block.data(), size);
        benchmark::DoNotOptimize(out.data());
    }
    Label(state, in.size(), size, before);
}
BENCHMARK(ZlibDecompress)->Name("codec/zlib1_decompress")->Apply(Args);

// Records as a game server sends them, interleaved with tables of numbers and
// runs of random bytes that make up 5 % of the buffer.
std::vector<uint8_t> MakeTraffic(size_t n) {
    // A constant seed keeps the buffer the same from run to run, so figures of different runs can
    // be compared.
    std::mt19937 rng(4242);
    static const char* names[] = {"arrow", "knight", "mage", "\xe5\x89\x91\xe5\xa3\xab", "rogue", "healer"};
    static const char* keys[] = {"\"hp\":", "\"mp\":", "\"gold\":", "\"exp\":", "\"x\":", "\"y\":"};
    std::vector<uint8_t> out;
    // The last record or table and its noise may run past n before the final cut; the extra 1024
    // bytes take that overshoot without a reallocation.
    out.reserve(n + 1024);
    auto put = [&](const std::string& s) { out.insert(out.end(), s.begin(), s.end()); };
    size_t noise = 0;
    while (out.size() < n) {
        // Out of 100 draws about 55 give a record and 40 a table. The remaining 5 add nothing of
        // their own and go straight to the noise check.
        const uint32_t pick = rng() % 100;
        if (pick < 55) {
            std::string r = "{\"id\":" + std::to_string(100000 + rng() % 5000) + ",\"name\":\"" +
                            names[rng() % std::size(names)] + std::to_string(rng() % 100) + "\"";
            // Adds two to five fields. Keys are drawn independently, so one record may hold the
            // same key twice.
            for (int k = 0, m = 2 + int(rng() % 4); k < m; ++k)
                r += std::string(",") + keys[rng() % std::size(keys)] + std::to_string(rng() % 10000);
            put(r + "}\n");
        } else if (pick < 95) {
            for (int k = 0; k < 16; ++k) {
                // Multiplication binds first: 1000, plus 0 to 63 times 16, plus the column k,
                // which gives 1000 to 2023. The numbers look alike but seldom repeat exactly.
                const uint32_t v = 1000 + rng() % 64 * 16 + uint32_t(k);
                // Lowest byte first: 1000 is written as E8 03 00 00, so a table of 16 numbers
                // takes 64 bytes.
                for (int b = 0; b < 4; ++b) out.push_back(uint8_t(v >> (8 * b)));
            }
        }
        // Noise tops the buffer up to 5 % of what is written so far.
        while (noise * 20 < out.size()) {
            // Noise bytes count towards out.size() too. After a first table of 64 bytes the loop
            // adds 4 of them: 3 * 20 is below 67, but 4 * 20 is not below 68.
            out.push_back(uint8_t(rng()));
            ++noise;
        }
    }
    // Cuts the overshoot, so the last record or table may end in the middle.
    out.resize(n);
    return out;
}

const std::vector<uint8_t>& Traffic() {
    // Built on the first call and kept until the program ends, so every traffic benchmark reads
    // the same buffer and may hold a reference to it.
    static const std::vector<uint8_t> t = MakeTraffic(1 << 20);
    return t;
}

void TrafficLabel(benchmark::State& state, size_t block) {
    const size_t in = Traffic().size();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in));
    state.counters["ratio"] = double(block) / double(in);
}

void TrafficQlz(benchmark::State& state) {
    const auto& in = Traffic();
    QuickLZ q;
    std::vector<uint8_t> block(QuickLZ::CompressBound(in.size()));
    // Packed once before the loop in both directions: decoding needs the result as input, and both
    // report its size as the ratio.
    const size_t size = q.Compress(in, std::span<uint8_t>(block)).size;
    // Decoding reads its own trimmed copy, separate from block, which is the target when the loop
    // compresses.
    std::vector<uint8_t> packed(block.begin(), block.begin() + ptrdiff_t(size));
    std::vector<uint8_t> out(in.size());
    // One function serves both directions; the argument is read once, outside the loop.
    const bool decode = state.range(0) != 0;
    for (auto _ : state) {
        if (decode)
            benchmark::DoNotOptimize(q.Decompress(packed, std::span<uint8_t>(out)).size);
        else
            benchmark::DoNotOptimize(q.Compress(in, std::span<uint8_t>(block)).size);
        // Makes the compiler assume that memory is read here, so it cannot drop the writes to the
        // output buffers.
        benchmark::ClobberMemory();
    }
    // When compressing, out still holds its initial zeros, so the comparison only means something
    // after decoding.
    if (decode && out != in) state.SkipWithError("round trip differs");
    TrafficLabel(state, size);
}
// Argument 0 measures compression and 1 decompression. "min" is added to the statistics the
// library reports over repetitions.
BENCHMARK(TrafficQlz)
    ->Name("codec/traffic_1m/qlz1")
    ->ComputeStatistics("min", Least)
    ->ArgName("decode")
    ->Arg(0)
    ->Arg(1);

void TrafficZlib(benchmark::State& state) {
    const auto& in = Traffic();
    std::vector<uint8_t> block(compressBound(uLong(in.size())));
    uLongf size = uLongf(block.size());
    compress2(block.data(), &size, in.data(), uLong(in.size()), 1);
    const std::vector<uint8_t> packed(block.begin(), block.begin() + ptrdiff_t(size));
    std::vector<uint8_t> out(in.size());
    const bool decode = state.range(0) != 0;
    for (auto _ : state) {
        if (decode) {
            // Room going in, length coming out, so n is made anew in each pass; the branch below
            // does the same for packing.
            uLongf n = uLongf(out.size());
            uncompress(out.data(), &n, packed.data(), uLong(packed.size()));
        } else {
            uLongf n = uLongf(block.size());
            compress2(block.data(), &n, in.data(), uLong(in.size()), 1);
        }
        benchmark::ClobberMemory();
    }
    if (decode && out != in) state.SkipWithError("round trip differs");
    TrafficLabel(state, size);
}
BENCHMARK(TrafficZlib)
    ->Name("codec/traffic_1m/zlib1")
    ->ComputeStatistics("min", Least)
    ->ArgName("decode")
    ->Arg(0)
    ->Arg(1);

#if DURU_HAVE_LZ4
void TrafficLz4(benchmark::State& state) {
    const auto& in = Traffic();
    // LZ4 takes its sizes as int, which the 1 MiB buffer fits easily.
    std::vector<char> block(size_t(LZ4_compressBound(int(in.size()))));
    const char* src = reinterpret_cast<const char*>(in.data());
    const int size = LZ4_compress_default(src, block.data(), int(in.size()), int(block.size()));
    const std::vector<char> packed(block.begin(), block.begin() + size);
    std::vector<uint8_t> out(in.size());
    const bool decode = state.range(0) != 0;
    for (auto _ : state) {
        // Needs the exact packed length as well as the room in out, hence size and not
        // block.size().
        if (decode)
            benchmark::DoNotOptimize(LZ4_decompress_safe(packed.data(), reinterpret_cast<char*>(out.data()),
                                                         size, int(out.size())));
        else
            benchmark::DoNotOptimize(
                LZ4_compress_default(src, block.data(), int(in.size()), int(block.size())));
        benchmark::ClobberMemory();
    }
    if (decode && out != in) state.SkipWithError("round trip differs");
    TrafficLabel(state, size_t(size));
}
BENCHMARK(TrafficLz4)
    ->Name("codec/traffic_1m/lz4")
    ->ComputeStatistics("min", Least)
    ->ArgName("decode")
    ->Arg(0)
    ->Arg(1);
#endif

}  // namespace
