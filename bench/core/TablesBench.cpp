// Data tables: loading a 20 MB configuration file through the sheet reader of
// the tests (plain and gzip; bytes of the file per second), and text tables
// by rows per second through both readers.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/tables/ConfigUtility.h"
#include "core/tables/CsvReader.h"
#include "core/tables/tests/SheetFixture.h"
#include "core/util/ResourceFiles.h"

namespace {

constexpr size_t kConfigBytes = size_t(20) << 20;

// A payload of about 20 MB: the fixture sheet's rows repeated.
std::vector<uint8_t> BigPayload(uint32_t& rows) {
    // The row bytes are sliced out of a written sheet: a payload without rows gives the length of
    // the part before them, and the slice is then repeated behind a new count.
    const sheetfixture::Sheet block = sheetfixture::MakeSheet(1000);
    sheetfixture::Sheet header = block;
    header.rows.clear();
    const auto head = sheetfixture::WritePayload(header);  // ends with the count 0 (one byte)
    const auto full = sheetfixture::WritePayload(block);
    // With a head of 51 bytes the count sits at index 50 and the rows begin at 52. A block size
    // whose count encodes to another length needs another offset here.
    const size_t rowsStart = head.size() - 1 + 2;  // the count 1000 takes two bytes
    const std::vector<uint8_t> rowBytes(full.begin() + ptrdiff_t(rowsStart), full.end());
    // Rounded up by one block, so the rows alone exceed kConfigBytes: blocks of 100,000 bytes
    // would give 209 + 1 = 210 repeats.
    const size_t repeats = kConfigBytes / rowBytes.size() + 1;
    rows = uint32_t(repeats * 1000);
    sheetfixture::PayloadWriter p;
    p.bytes().assign(head.begin(), head.end() - 1);
    p.UInt(rows);
    for (size_t i = 0; i < repeats; ++i) p.bytes().insert(p.bytes().end(), rowBytes.begin(), rowBytes.end());
    return std::move(p.bytes());
}

// Borrowed from a local vector of ConfigFile, so it is valid only while that run lasts.
const std::vector<uint8_t>* g_file = nullptr;

rt::Ref<rt::Stream> OpenFile(const std::string&) {
    return rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(*g_file));
}

void ConfigFile(benchmark::State& state) {
    const uint8_t flag = uint8_t(state.range(0));
    uint32_t rows = 0;
    // Built once for the process, so only the first run sets rows; later runs and the gzip case
    // reuse the same payload.
    static const std::vector<uint8_t> payload = BigPayload(rows);
    rows = 0;
    const std::vector<uint8_t> file = sheetfixture::WithFlag(flag, payload);
    g_file = &file;
    const auto previous = BF::ResourceFiles::Install({&OpenFile, nullptr, nullptr, nullptr, nullptr});
    size_t read = 0;
    for (auto _ : state) {
        BF::ConfigUtility::Init([&](rt::BinaryReader& r) {
            sheetfixture::Sheet sheet;
            sheetfixture::ReadSheet(r, sheet, false);
            read = sheet.rows.size();
        });
        benchmark::DoNotOptimize(read);
    }
    BF::ResourceFiles::Install(previous);
    // Counts the unpacked payload plus the flag byte in both cases, so plain and gzip rates
    // compare directly; file_MB shows the stored size.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload.size() + 1));
    state.counters["file_MB"] = double(file.size()) / double(1 << 20);
}
BENCHMARK(ConfigFile)->Name("tables/ConfigFile")->ArgName("gzip")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

std::string CsvText(int64_t rows) {
    std::string text = "id\tname\tlevel\tcost\tlist\tnote\tflag\tscale\n";
    // Row 100 starts with 100, item_3 and 40. The \\n in the note is a backslash and a letter, so
    // each row stays on one line.
    for (int64_t i = 0; i < rows; ++i)
        text += std::to_string(i) + "\titem_" + std::to_string(i % 97) + "\t" + std::to_string(i % 60) +
                "\t1500\t1|2|3|4\tsome words here\\nand there\ttrue\t0.25\n";
    return text;
}

void CsvByChars(benchmark::State& state) {
    const std::string text = CsvText(state.range(0));
    BF::CsvReader r;
    for (auto _ : state) {
        r.LoadByText(text, '\t', false);
        benchmark::DoNotOptimize(r.m_dataList.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (state.range(0) + 1));
}
BENCHMARK(CsvByChars)->Name("tables/CsvRows/chars")->Arg(1000)->Arg(100000);

void CsvByLines(benchmark::State& state) {
    const std::string text = CsvText(state.range(0));
    BF::CsvReader r;
    for (auto _ : state) {
        // Reading uses the stream up, so each iteration needs a new one, and its copy of the text
        // is part of the measured time.
        std::istringstream in(text);
        r.Load(in, '\t', false);
        benchmark::DoNotOptimize(r.m_dataList.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (state.range(0) + 1));
}
BENCHMARK(CsvByLines)->Name("tables/CsvRows/lines")->Arg(1000)->Arg(100000);

}  // namespace
