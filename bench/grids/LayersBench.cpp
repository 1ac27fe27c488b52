// Cell layers and position sets: rectangle fills and tests on a 4096² bit
// layer against a per-cell loop, whole-layer operations against plain byte
// loops over the same storage, and the two byte forms of a 2048² set of
// mixed runs against a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "../support/AllocCounter.h"
#include "app/host/DefaultStream.h"
#include "grids/diamond/BitPosition.h"
#include "grids/diamond/ByteBlocks.h"
#include "grids/diamond/DimaondGridData.h"
#include "grids/diamond/SpaceByteBlocks.h"

namespace {

using Layer = BF::DimaondGridData::Grid;
constexpr int32_t kSide = 4096;

struct Rect {
    int32_t x, y, w, h;
};

// Seeded rectangles inside the layer, sides 1 to maxSide.
std::vector<Rect> Rects(int32_t maxSide) {
    // The seed is fixed, so the layer and per-cell benchmarks get the same rectangles for the same
    // maxSide.
    std::mt19937 rng(45);
    std::vector<Rect> r(1024);
    for (Rect& q : r) {
        q.w = 1 + int32_t(rng() % uint32_t(maxSide));
        q.h = 1 + int32_t(rng() % uint32_t(maxSide));
        // The size is drawn first because it limits the position. maxSide must stay below kSide,
        // or a full-width rectangle would make this modulus zero. With sides up to 1024 the
        // modulus is at least 3072.
        q.x = int32_t(rng() % uint32_t(kSide - q.w));
        q.y = int32_t(rng() % uint32_t(kSide - q.h));
    }
    return r;
}

// Every figure also reports its fastest repetition.
double MinOf(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

void SetAllocs(benchmark::State& state, long before) {
    // The caller reads its starting count after warming up, so only allocations from the timed
    // loop are averaged here.
    state.counters["allocs_per_op"] =
        double(benchsupport::g_allocs.load() - before) / double(std::max<int64_t>(state.iterations(), 1));
}

// One fill and one test per rectangle, the fill alternating set and clear.
void SetRectIsAll1Layer(benchmark::State& state) {
    Layer layer(kSide, kSide);
    const auto rects = Rects(int32_t(state.range(0)));
    size_t i = 0;
    int64_t cells = 0;
    for (auto _ : state) {
        // The mask wraps the index over the 1024 rectangles, so the list length must stay a power
        // of two that matches it.
        const Rect& q = rects[i++ & 1023];
        // i has already been incremented, so the first 1023 operations set, the next 1024 clear,
        // and so on in blocks of 1024. The per-cell version uses the same expression and so does
        // the same sequence of fills.
        const bool v = (i & 1024) == 0;
        layer.Set(q.x, q.y, q.w, q.h, v);
        benchmark::DoNotOptimize(layer.isAll1(q.x, q.y, q.w, q.h));
        // Widened before multiplying, as the total over many large rectangles outgrows 32 bits.
        cells += int64_t(q.w) * q.h;
    }
    state.counters["cells_per_op"] = double(cells) / double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(SetRectIsAll1Layer)
    ->Name("cells/SetRectIsAll1/Layer")
    ->Arg(16)
    ->Arg(128)
    ->Arg(1024)
    ->ComputeStatistics("min", MinOf);

// The same work cell by cell through the single-cell calls.
void SetRectIsAll1PerCell(benchmark::State& state) {
    Layer layer(kSide, kSide);
    const auto rects = Rects(int32_t(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        const Rect& q = rects[i++ & 1023];
        const bool v = (i & 1024) == 0;
        for (int32_t y = q.y; y < q.y + q.h; ++y)
            for (int32_t x = q.x; x < q.x + q.w; ++x) layer.Set(x, y, v);
        // The test stops at the first clear cell: the break leaves the row and the outer condition
        // ends the remaining rows. After a clearing fill it therefore reads just one cell, and
        // after a setting fill it reads the whole rectangle.
        bool all = true;
        for (int32_t y = q.y; all && y < q.y + q.h; ++y)
            for (int32_t x = q.x; x < q.x + q.w; ++x)
                if (!layer.Get(x, y)) {
                    all = false;
                    break;
                }
        benchmark::DoNotOptimize(all);
    }
}
BENCHMARK(SetRectIsAll1PerCell)
    ->Name("cells/SetRectIsAll1/PerCell")
    ->Arg(16)
    ->Arg(128)
    ->Arg(1024)
    ->ComputeStatistics("min", MinOf);

// Whole-layer operations at 4096², beside the plain loop over the same bytes.
enum Whole { kAnd, kOr, kAllTrue };

// op is a template argument, so the choice of operation is a constant inside the loop and costs
// nothing per pass.
template <Whole op>
void WholeLayer(benchmark::State& state) {
    Layer a(kSide, kSide), b(kSide, kSide);
    // Sets the upper half of the rows in b, so the operand holds both ones and zeros. Repeating
    // AND or OR with the same b stops changing a after the first pass, yet each pass still covers
    // the whole layer.
    b.Set(0, 0, kSide, kSide / 2, true);
    for (auto _ : state) {
        if (op == kAnd)
            a.AND(b);
        else if (op == kOr)
            a.OR(b);
        else
            a.SetAllTrue();
        benchmark::DoNotOptimize(a.bytes.data());
        // Together with the escaped pointer above, this makes the compiler treat the bytes as
        // read, so the writes of a pass can't be dropped or merged into the next.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(a.bytes.size()));
}
template <Whole op>
void WholeBytes(benchmark::State& state) {
    Layer a(kSide, kSide), b(kSide, kSide);
    b.Set(0, 0, kSide, kSide / 2, true);
    for (auto _ : state) {
        // Works on the layer's own storage, so both versions handle the same number of bytes and
        // their throughput compares directly.
        uint8_t* d = a.bytes.data();
        const uint8_t* s = b.bytes.data();
        const size_t n = a.bytes.size();
        if (op == kAnd)
            for (size_t i = 0; i < n; ++i) d[i] &= s[i];
        else if (op == kOr)
            for (size_t i = 0; i < n; ++i) d[i] |= s[i];
        else
            std::memset(d, 0xFF, n);
        benchmark::DoNotOptimize(a.bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(a.bytes.size()));
}
BENCHMARK(WholeLayer<kAnd>)->Name("cells/AND/Layer")->ComputeStatistics("min", MinOf);
BENCHMARK(WholeBytes<kAnd>)->Name("cells/AND/ByteLoop")->ComputeStatistics("min", MinOf);
BENCHMARK(WholeLayer<kOr>)->Name("cells/OR/Layer")->ComputeStatistics("min", MinOf);
BENCHMARK(WholeBytes<kOr>)->Name("cells/OR/ByteLoop")->ComputeStatistics("min", MinOf);
BENCHMARK(WholeLayer<kAllTrue>)->Name("cells/SetAllTrue/Layer")->ComputeStatistics("min", MinOf);
BENCHMARK(WholeBytes<kAllTrue>)->Name("cells/SetAllTrue/Memset")->ComputeStatistics("min", MinOf);

// A 2048² set of mixed runs: row runs of 2 to 61 cells with gaps, lone
// cells, and lone cells stacked into columns.
const BF::BitPosition& MixedSet() {
    // Built once on first use and shared by the encode, decode and copy benchmarks, which all see
    // it as const. Their figures thus refer to the same data.
    static const rt::Ref<BF::BitPosition> set = [] {
        constexpr int32_t side = 2048;
        auto p = rt::New<BF::BitPosition>(side, side);
        std::mt19937 rng(4520);
        for (int32_t y = 0; y < side; ++y) {
            for (int32_t x = int32_t(rng() % 40); x < side;) {
                // One run in four is a lone cell. The others are 2 to 61 cells long.
                const int32_t len = rng() % 4 == 0 ? 1 : 2 + int32_t(rng() % 60);
                // Clips the run at the right edge: a run of 30 starting at x = 2040 is cut to 8
                // cells.
                p->SetRect(x, y, std::min(len, side - x), 1, 1, 1);
                // Leaves 2 to 49 clear cells before the next run, so neighbouring runs never
                // merge. A run of 5 at x = 10 covers 10 to 14, and the next starts at 17 or later.
                x += len + 2 + int32_t(rng() % 48);
            }
        }
        // Columns of lone cells every 97 columns, in rows cleared around them.
        for (int32_t x = 50; x + 1 < side; x += 97)
            for (int32_t y = 0; y < side; y += 2) {
                // Clears the cell and both its neighbours, then sets the middle one again, so the
                // order matters. Rows advance by two, which leaves the odd rows as the runs made
                // them. The loop bounds keep x - 1 and x + 1 inside the row.
                p->grid->Set(x - 1, y, 3, 1, false);
                p->grid->Set(x, y, true);
            }
        return p;
    }();
    return *set;
}

void EncodeBlocks(benchmark::State& state) {
    const BF::BitPosition& set = MixedSet();
    // Zero selects the plain form, and any other value selects the spaced form with that spacing
    // on both axes.
    const int spacing = int(state.range(0));
    size_t out = 0;
    (void)(spacing ? set.ToBytes2(spacing, spacing) : set.ToBytes());  // warm the shared encoders
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        // A new vector is made on each pass, so allocs_per_op includes the result itself, not just
        // scratch memory.
        std::vector<uint8_t> bytes = spacing ? set.ToBytes2(spacing, spacing) : set.ToBytes();
        out = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    SetAllocs(state, before);
    state.counters["form_bytes"] = double(out);
    // Throughput is measured against the layer's raw bytes, not the encoded size, so both forms
    // can be compared with the plain copy.
    state.SetBytesProcessed(state.iterations() * int64_t(set.grid->bytes.size()));
}
BENCHMARK(EncodeBlocks)
    ->Name("cells/ByteBlocks/Encode")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", MinOf);
BENCHMARK(EncodeBlocks)
    ->Name("cells/SpaceByteBlocks/Encode")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", MinOf);

template <class Blocks>
void DecodeBlocks(benchmark::State& state) {
    const BF::BitPosition& set = MixedSet();
    // The bytes must come from the encoder that matches Blocks: ToBytes for ByteBlocks, ToBytes2
    // with spacing 1 for SpaceByteBlocks.
    const std::vector<uint8_t> form =
        std::is_same_v<Blocks, BF::ByteBlocks> ? set.ToBytes() : set.ToBytes2(1, 1);
    zel::DefaultStream in = zel::DefaultStream::CreateReader(form);
    Blocks blocks;
    // Given the same dimensions as the source set, so the byte comparison at the end is
    // meaningful.
    Layer layer(set.grid->xCount, set.grid->yCount);
    in.ReadPos(0);
    blocks.Reader(in);  // warm the lists
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        // Reading moves the stream forward, so it is rewound before every pass.
        in.ReadPos(0);
        blocks.Reader(in);
        // Starts each pass from an empty layer, so cells left by the previous pass can't hide ones
        // the decoder failed to write. This clearing is part of the measured time.
        layer.SetAllFalse();
        blocks.To(layer);
        benchmark::DoNotOptimize(layer.bytes.data());
    }
    SetAllocs(state, before);
    // Checked once, outside the timed loop, on the layer from the last pass. A mismatch marks the
    // run as failed, so a fast but wrong decode isn't reported as a result.
    if (layer.bytes != set.grid->bytes) state.SkipWithError("the decoded layer differs");
    state.SetBytesProcessed(state.iterations() * int64_t(set.grid->bytes.size()));
}
BENCHMARK(DecodeBlocks<BF::ByteBlocks>)
    ->Name("cells/ByteBlocks/Decode")
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", MinOf);
BENCHMARK(DecodeBlocks<BF::SpaceByteBlocks>)
    ->Name("cells/SpaceByteBlocks/Decode")
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", MinOf);

// The baseline: a plain copy of the layer's bytes into a new array.
void CopyBytes(benchmark::State& state) {
    const BF::BitPosition& set = MixedSet();
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        // The copy is constructed inside the loop, so its allocation is timed, just as the
        // returned vector is in EncodeBlocks.
        std::vector<uint8_t> copy(set.grid->bytes);
        benchmark::DoNotOptimize(copy.data());
    }
    SetAllocs(state, before);
    state.SetBytesProcessed(state.iterations() * int64_t(set.grid->bytes.size()));
}
BENCHMARK(CopyBytes)->Name("cells/PlainCopy")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", MinOf);

}  // namespace
