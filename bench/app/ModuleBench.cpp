// Reading and registering a hot module of about 1 MiB (scrambled file form):
// the file read alone, and the read with the loader's checks, mapping and
// registration. Each load maps a new copy that stays mapped, so the load
// runs a fixed, small number of times.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/startup/hot/hotMgr.h"
#include "runtime/Registry.h"

namespace {

#ifdef DURU_BINARY_DIR
const char* kLargeModule = DURU_BINARY_DIR "/modules/flag2/Large.dll";
#else
const char* kLargeModule = "";
#endif

const std::vector<uint8_t>& LargeFile() {
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in(kLargeModule, std::ios::binary);
        return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }();
    return bytes;
}

rt::Ref<rt::Stream> Open() { return rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(LargeFile())); }

void ReadModule(benchmark::State& state) {
    if (LargeFile().empty()) {
        state.SkipWithError("the large test module is not built");
        return;
    }
    for (auto _ : state) {
        auto bytes = zel::hotMgr::GetDllBytes(Open());
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(LargeFile().size()));
}

void ReadAndRegisterModule(benchmark::State& state) {
    if (LargeFile().empty()) {
        state.SkipWithError("the large test module is not built");
        return;
    }
    rt::Registry::Instance().Framework();
    for (auto _ : state) {
        auto bytes = zel::hotMgr::GetDllBytes(Open());
        rt::LoadResult loaded = rt::Registry::Instance().Load(*bytes);
        if (!loaded) {
            state.SkipWithError(loaded.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(loaded.module->Types().size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(LargeFile().size()));
    state.counters["file bytes"] = double(LargeFile().size());
}

}  // namespace

BENCHMARK(ReadModule)->Name("frame/module/read_1MiB")->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadAndRegisterModule)->Name("frame/module/read_and_register_1MiB")->Unit(benchmark::kMillisecond)->Iterations(20);
