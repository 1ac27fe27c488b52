// The desktop launcher's check of an unchanged client folder: launcher/check
// verifies 1,000 files against their manifest (size, then SHA-256) and takes
// their CRC-32 from the same read, launcher/read_once only reads the same
// files once (on one thread).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "resources/update/UpdateManifest.h"

namespace {

namespace fs = std::filesystem;

// Both benchmarks work on one static Folder, built on first use with 1,000 files of 16 KiB and
// removed at exit. The manifest is taken after the last file is written, so the check compares the
// folder with its own unchanged state. The thread limit is a static of UpdateManifest, which Check
// sets before its loop and puts back to 0 afterwards.
struct Folder {
    fs::path dir = fs::temp_directory_path() / "duru-launcher-bench";
    BF::UpdateManifest manifest;
    std::vector<std::string> files;
    Folder() {
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        std::mt19937 rng(7);
        std::vector<char> bytes(16 * 1024);
        for (int i = 0; i < 1000; ++i) {
            for (char& c : bytes) c = char(rng());
            const std::string name = "data/f" + std::to_string(i) + ".bin";
            // The temporary stream closes at the end of this statement, so the bytes are in the
            // file before OfFolder reads it.
            std::ofstream((dir / name).string(), std::ios::binary)
                .write(bytes.data(), std::streamsize(bytes.size()));
            files.push_back(name);
        }
        std::string error;
        manifest = *BF::UpdateManifest::OfFolder(dir.string(), error);
    }
    ~Folder() { fs::remove_all(dir); }
};

Folder& Files() {
    static Folder f;
    return f;
}

// Arg: the threads the check reads on at most (0: by the machine).
void Check(benchmark::State& state) {
    Folder& f = Files();
    BF::UpdateManifest::readers = int(state.range(0));
    std::map<std::string, uint32_t> crcs;
    for (auto _ : state) {
        std::string error;
        // Without clearing, CRCs from the previous iteration could hide a file this one missed.
        crcs.clear();
        bool ok = f.manifest.Matches(f.dir.string(), error, &crcs);
        // A CRC of 0 counts as missing. Real data gives 0 about once in 2^32 files, and the fixed
        // seed keeps the outcome the same on every run.
        for (const auto& [name, crc] : crcs) ok = ok && crc != 0;
        if (!ok || crcs.size() != f.files.size()) state.SkipWithError("the unchanged folder does not check");
        benchmark::DoNotOptimize(ok);
    }
    BF::UpdateManifest::readers = 0;
    state.SetLabel(state.range(0) == 0 ? "threads by the machine"
                                       : std::to_string(state.range(0)) + " thread(s)");
}
BENCHMARK(Check)->Name("launcher/check_1000")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void ReadOnce(benchmark::State& state) {
    Folder& f = Files();
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& name : f.files) {
            std::ifstream in((f.dir / name).string(), std::ios::binary);
            // The 64 KiB buffer is larger than a file, so the first read hits the end and stops
            // the loop, while gcount still reports its 16,384 bytes.
            while (in) {
                in.read(buffer.data(), std::streamsize(buffer.size()));
                total += size_t(in.gcount());
            }
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(ReadOnce)->Name("launcher/read_once_1000")->Unit(benchmark::kMillisecond);

}  // namespace
