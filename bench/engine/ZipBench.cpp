// Zip archives: opening 100 to 10,000 entries, reading deflated entries of
// 1 KiB to 1 MiB, and opening an archive whose last directory record runs past
// the end of the file, each from a file and from memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/files/ZipArchive.h"
#include "engine/files/ZipWriter.h"
#include "engine/log/Report.h"

namespace {

namespace fs = std::filesystem;

std::string Scratch(const std::string& name) {
    return (fs::temp_directory_path() / ("bench_zip_" + std::to_string(::getpid()) + "_" + name)).string();
}

std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void Quiet() {
    static bool done = [] {
        engine::SetReportSink([](engine::LogType, std::string_view) {});
        return true;
    }();
    (void)done;
}

// An archive of `n` small entries; half stored, half deflated.
std::string Archive(int64_t n) {
    std::string path = Scratch("entries_" + std::to_string(n) + ".zip");
    engine::ZipWriter w;
    w.Open(path);
    for (int64_t i = 0; i < n; ++i)
        w.Add("assets/Data/file" + std::to_string(i) + ".bytes", std::string(64, char('a' + i % 26)), i % 2);
    w.Close();
    return path;
}

std::unique_ptr<engine::ZipArchive> Open(const std::string& path, const std::vector<uint8_t>& bytes,
                                         bool fromFile) {
    return fromFile ? engine::ZipArchive::OpenFile(path) : engine::ZipArchive::OpenMemory(bytes);
}

void BM_ZipOpen(benchmark::State& state) {
    Quiet();
    std::string path = Archive(state.range(0));
    std::vector<uint8_t> bytes = Bytes(path);
    for (auto _ : state) {
        auto zip = Open(path, bytes, state.range(1));
        benchmark::DoNotOptimize(zip->entries().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetLabel(state.range(1) ? "file" : "memory");
    fs::remove(path);
}
BENCHMARK(BM_ZipOpen)->ArgsProduct({{100, 1000, 10000}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_ZipReadAllDeflated(benchmark::State& state) {
    Quiet();
    std::string path = Scratch("read_" + std::to_string(state.range(0)) + ".zip");
    std::string text;
    while (text.size() < static_cast<size_t>(state.range(0))) text += "line " + std::to_string(text.size()) + "\n";
    text.resize(static_cast<size_t>(state.range(0)));
    {
        engine::ZipWriter w;
        w.Open(path);
        w.Add("entry.txt", text, true);
        w.Close();
    }
    std::vector<uint8_t> bytes = Bytes(path);
    auto zip = Open(path, bytes, state.range(1));
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (!zip->ReadAll(zip->entries()[0], out)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetLabel(state.range(1) ? "file" : "memory");
    fs::remove(path);
}
BENCHMARK(BM_ZipReadAllDeflated)
    ->ArgsProduct({{1 << 10, 1 << 14, 1 << 17, 1 << 20}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The library reads such a record's extra field a few bytes at a time up to
// 64 KiB past the end; from a file that must cost no more than from memory.
void BM_ZipOpenRecordPastTheEnd(benchmark::State& state) {
    Quiet();
    std::string path = Archive(10);
    std::vector<uint8_t> bytes = Bytes(path);
    size_t record = 0;
    for (size_t i = 0; i + 4 < bytes.size(); ++i)
        if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 1 && bytes[i + 3] == 2) record = i;
    bytes[record + 30] = bytes[record + 31] = 0xFF;  // extra field length
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    for (auto _ : state) {
        auto zip = Open(path, bytes, state.range(0));
        benchmark::DoNotOptimize(zip->ok());
    }
    state.SetLabel(state.range(0) ? "file" : "memory");
    fs::remove(path);
}
BENCHMARK(BM_ZipOpenRecordPastTheEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
