// The desktop launcher's check of an unchanged client folder: launcher/check
// verifies 1,000 files against their manifest (size, then SHA-256) and their
// CRC-32, launcher/read_once only reads the same files once.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "resources/transfer/Crc32.h"
#include "resources/update/UpdateManifest.h"

namespace {

namespace fs = std::filesystem;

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
            std::ofstream((dir / name).string(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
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

void Check(benchmark::State& state) {
    Folder& f = Files();
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        std::string error;
        bool ok = f.manifest.Matches(f.dir.string(), error);
        for (const std::string& name : f.files) {
            BF::Crc32 crc;
            std::ifstream in((f.dir / name).string(), std::ios::binary);
            while (in) {
                in.read(buffer.data(), std::streamsize(buffer.size()));
                crc.Update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(buffer.data()), size_t(in.gcount())));
            }
            ok = ok && crc.Value() != 0;
        }
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(Check)->Name("launcher/check_1000")->Unit(benchmark::kMillisecond);

void ReadOnce(benchmark::State& state) {
    Folder& f = Files();
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& name : f.files) {
            std::ifstream in((f.dir / name).string(), std::ios::binary);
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
