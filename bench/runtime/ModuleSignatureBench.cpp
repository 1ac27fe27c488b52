// Cost of the signature check the loader makes before mapping a module,
// by module size (64 KiB to 16 MiB).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "runtime/ModuleSignature.h"

namespace {

// Signs one pseudo-random image with a freshly made key before the loop, then times only the
// verification of that payload against the public key.
void BM_ModuleSignatureVerify(benchmark::State& state) {
    std::vector<uint8_t> image(size_t(state.range(0)));
    std::mt19937 rng(1);
    for (auto& b : image) b = uint8_t(rng());
    std::string error;
    auto key = rt::ModuleSignature::NewPrivateKey(error);
    auto pub = key ? rt::ModuleSignature::PublicKeyOf(*key, error) : std::nullopt;
    auto payload = key ? rt::ModuleSignature::Sign(image, *key, error) : std::nullopt;
    // Without a key both optionals stay empty, so this one test covers key creation, public key
    // and signing before either is dereferenced.
    if (!payload || !pub) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        std::span<const uint8_t> signedImage;
        bool ok = rt::ModuleSignature::Verify(*payload, *pub, signedImage, error);
        benchmark::DoNotOptimize(ok);
        if (!ok) state.SkipWithError(error.c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// A factor of 4 gives five sizes: 64 KiB, 256 KiB, 1 MiB, 4 MiB and 16 MiB.
BENCHMARK(BM_ModuleSignatureVerify)->RangeMultiplier(4)->Range(64 << 10, 16 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
