// Translation lookups per second through a translation table of 10^3 to 10^6
// entries held in memory: texts already read (hash and map), texts the table
// does not hold, and first lookups that read their record from the file.
// Also Lang::To through the current language, and the text hash alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/lang/ILang.h"
#include "core/lang/KVString.h"
#include "core/lang/Lang.h"
#include "core/util/BinaryWRExtensions.h"
#include "core/util/ByteStream.h"

namespace {

// One generated table: sources[i] is the lookup key of entry i, and bytes is the serialized form
// that Open hands to KVString.
struct Table {
    std::vector<std::string> sources;
    std::vector<uint8_t> bytes;
};

// The prefix counts UTF-8 bytes, not characters: "任务 123 已完成" is 6 + 1 + 3 + 1 + 9 = 20 bytes, so
// 20 is written before it.
void WriteText(BF::ByteWriter& w, const std::string& s) {
    BF::BinaryWRExtensions::Write7BitEncodedInt(w, int32_t(s.size()));
    for (char c : s) w.Write(uint8_t(c));
}

// n source texts of the game's kind ("任务 123 已完成") with one translation each.
const Table& MakeTable(size_t n) {
    // Tables are kept for the whole run, one per size, because the library may call a benchmark
    // function several times. Holding them by unique_ptr keeps returned references valid when the
    // vector grows.
    static std::vector<std::unique_ptr<Table>> cache;
    for (auto& t : cache)
        if (t->sources.size() == n) return *t;
    auto t = std::make_unique<Table>();
    // index and area are built side by side because each index entry needs the position of its
    // record. The result is the entry count, then a hash and an offset per entry, then all
    // records.
    BF::ByteWriter index, area;
    BF::BinaryWRExtensions::Write7BitEncodedInt(index, int32_t(n));
    for (size_t i = 0; i < n; ++i) {
        std::string s = "任务 " + std::to_string(i) + " 已完成";
        const int32_t h = BF::KVString::GetHashCode(s);
        // The hash is stored low byte first in four fixed bytes: 0x11223344 becomes 44 33 22 11.
        for (int b = 0; b < 4; ++b) index.Write(uint8_t(uint32_t(h) >> (8 * b)));
        // Must run before the record is appended, since the current size of area is where that
        // record starts. Record 0 takes 1 count byte, 1 length byte and 18 text bytes, so the
        // offsets begin 0, 20.
        BF::BinaryWRExtensions::Write7BitEncodedInt(index, int32_t(area.bytes.size()));
        BF::BinaryWRExtensions::Write7BitEncodedInt(area, 1);
        WriteText(area, "任務 " + std::to_string(i) + " 已完成");
        t->sources.push_back(std::move(s));
    }
    t->bytes = std::move(index.bytes);
    // Offsets count from the start of area, so they stay right whatever length the variable-width
    // index reaches.
    t->bytes.insert(t->bytes.end(), area.bytes.begin(), area.bytes.end());
    cache.push_back(std::move(t));
    return *cache.back();
}

// Gives a new KVString on which no text has been looked up yet. The stream is made from a span
// over t.bytes, which stays valid because MakeTable keeps its tables until the program ends.
std::unique_ptr<BF::KVString> Open(const Table& t) {
    auto kv = std::make_unique<BF::KVString>();
    kv->Init(rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(t.bytes)), "bench");
    return kv;
}

// Arguments 1000, 10000, 100000 and 1000000, shared by the KVString benchmarks that depend on
// table size.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n = 1000; n <= 1000000; n *= 10) b->Arg(n);
}

void CachedLookups(benchmark::State& state) {
    const Table& t = MakeTable(size_t(state.range(0)));
    auto kv = Open(t);
    // Looks up every text once before timing, so the loop measures only repeated lookups.
    for (const auto& s : t.sources) kv->To(s);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kv->To(t.sources[i]));
        // Wraps by comparison, which keeps a division out of the timed loop; the table sizes are
        // not powers of two, so a mask would not do.
        if (++i == t.sources.size()) i = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(CachedLookups)->Name("tables/KVString.To/read")->Apply(Sizes);

void MissingLookups(benchmark::State& state) {
    const Table& t = MakeTable(size_t(state.range(0)));
    auto kv = Open(t);
    std::vector<std::string> others;
    // The keys are built up front so that no string formatting is timed. They start with different
    // characters from the texts in MakeTable, so none equals a source.
    for (size_t i = 0; i < 1024; ++i) others.push_back("没有的文本 " + std::to_string(i));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kv->To(others[i]));
        // The mask works because there are 1024 keys: after 1023 the index returns to 0.
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(MissingLookups)->Name("tables/KVString.To/missing")->Apply(Sizes);

// Each text once, so every lookup reads its record: the table is opened
// again (outside the timing) when all were read.
void FirstLookups(benchmark::State& state) {
    const Table& t = MakeTable(size_t(state.range(0)));
    auto kv = Open(t);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kv->To(t.sources[i]));
        if (++i == t.sources.size()) {
            state.PauseTiming();
            // Replacing kv also destroys the old table, so both costs fall inside the pause.
            // Without the reopening, a second pass would measure repeated lookups instead.
            kv = Open(t);
            i = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(FirstLookups)->Name("tables/KVString.To/first")->Apply(Sizes);

void IndexLoad(benchmark::State& state) {
    const Table& t = MakeTable(size_t(state.range(0)));
    // The opened table is a temporary, so its destruction is timed along with Init.
    for (auto _ : state) benchmark::DoNotOptimize(Open(t));
    // Items are table entries, not opens: one iteration at size 1000 counts as 1000.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.bytes.size()));
}
BENCHMARK(IndexLoad)->Name("tables/KVString.Init")->Apply(Sizes)->Unit(benchmark::kMillisecond);

// Lang::To through the current language, the path the UI takes.
class TableLang final : public BF::ILang {
public:
    // Takes ownership of a table that is already initialized, which is why isDone can return true
    // at once.
    explicit TableLang(std::unique_ptr<BF::KVString> kv) : kv_(std::move(kv)) {}
    std::string code() const override { return "bench"; }
    std::string To(std::string_view value) override { return kv_->To(value); }
    bool isDone() const override { return true; }
    void Release() override { kv_->Release(); }
    engine::SystemLanguage systemLanguage() const override { return engine::SystemLanguage::ChineseTraditional; }
    int32_t index() const override { return 1; }

private:
    std::unique_ptr<BF::KVString> kv_;
};

void LangTo(benchmark::State& state) {
    const Table& t = MakeTable(100000);
    // SetLang changes state shared by the whole process, so the default language is put back after
    // the loop.
    BF::Lang::SetLang(std::make_shared<TableLang>(Open(t)));
    // As in CachedLookups, every text is looked up once first, so the difference between the two
    // at 100000 entries is the cost of going through Lang and ILang.
    for (const auto& s : t.sources) BF::Lang::To(s);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BF::Lang::To(t.sources[i]));
        if (++i == t.sources.size()) i = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    BF::Lang::SetLang(BF::Lang::defaultLang());
}
BENCHMARK(LangTo)->Name("tables/Lang.To");

void Hash(benchmark::State& state) {
    // Built before the loop, so only hashing is timed; reporting bytes makes the three lengths
    // comparable as throughput.
    const std::string text(size_t(state.range(0)), 'x');
    for (auto _ : state) benchmark::DoNotOptimize(BF::KVString::GetHashCode(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(Hash)->Name("tables/KVString.GetHashCode")->Arg(16)->Arg(256)->Arg(4096);

}  // namespace
