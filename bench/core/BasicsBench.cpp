// Checksums, varints and pools: throughput by input size and per operation.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/util/BinaryWRExtensions.h"
#include "core/containers/Buff.h"
#include "core/util/ByteStream.h"
#include "core/handlers/HandlerFactory.h"
#include "core/util/Md5.h"

namespace {

// Times small building blocks on generated input: digests and checksums over byte buffers,
// variable-length integers both ways, object pools and a callback handler. Inputs come from
// generators with fixed seeds and are built before the timed loop, so runs see the same data and
// its creation is not measured. Results go to DoNotOptimize where the compiler could otherwise
// drop the work. Byte benchmarks report bytes per second, the others items per second.
std::vector<uint8_t> RandomBytes(size_t n) {
    std::vector<uint8_t> v(n);
    std::mt19937 rng(42);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// Gives 1, 8, 64 and 512 KiB, then 4 and 32 MiB.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n = 1 << 10; n <= (int64_t(64) << 20); n *= 8) b->Arg(n);
    // Multiplying by 8 steps from 32 to 256 MiB and misses 64 MiB, so that size is added by
    // itself.
    b->Arg(int64_t(64) << 20);
}

void Md5(benchmark::State& state) {
    auto data = RandomBytes(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(BF::Md5::GetMd5(data));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(Md5)->Name("basics/Md5")->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// The same digest through OpenSSL, in the same run.
void Md5OpenSsl(benchmark::State& state) {
    auto data = RandomBytes(size_t(state.range(0)));
    // Sized for the largest digest OpenSSL can return; MD5 fills 16 bytes of it.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// Our digest without its text form, as the baseline gives it.
void Md5Digest(benchmark::State& state) {
    auto data = RandomBytes(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(BF::Md5::ComputeMd5(data));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// Uses the same two sizes as the OpenSSL run below, so the rows can be compared directly.
BENCHMARK(Md5Digest)->Name("basics/Md5_digest")->Arg(8 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(Md5OpenSsl)->Name("basics/Md5_openssl")->Arg(8 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void Crc32(benchmark::State& state) {
    auto data = RandomBytes(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(BF::Md5::GetCrc32Int(data));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(Crc32)->Name("basics/Crc32")->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// Values of every length from 1 to 5 bytes, in equal shares.
std::vector<int32_t> VarintValues(size_t n) {
    std::vector<int32_t> v(n);
    std::mt19937 rng(7);
    for (size_t i = 0; i < n; ++i) {
        // An upper limit on the value's width: i % 5 = 0 gives 1 to 7 bits, 1 gives 8 to 14, and 4
        // gives 29 to 35. For i = 6 and a draw of 3 it is 7 + 3 + 1 = 11, so the mask is 2047.
        const int bits = 7 * int(i % 5) + int(rng() % 7) + 1;
        // Widths of 32 and more take the full mask, because shifting a 32-bit value by 32 or more
        // is undefined. Such values can come out negative.
        v[i] = int32_t(rng() & ((bits >= 32) ? ~0u : ((1u << bits) - 1)));
    }
    return v;
}

void VarintEncode(benchmark::State& state) {
    auto values = VarintValues(size_t(state.range(0)));
    BF::ByteWriter w;
    // A 32-bit value at 7 bits per byte needs at most 5 bytes, so the buffer never grows in the
    // loop; clear() keeps the capacity.
    w.bytes.reserve(values.size() * 5);
    for (auto _ : state) {
        w.bytes.clear();
        for (int32_t v : values) ::BinaryWRExtensions::Write7BitEncodedInt(w, v);
        benchmark::DoNotOptimize(w.bytes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(VarintEncode)->Name("basics/VarintEncode")->Arg(1 << 10)->Arg(1 << 16);

// Strict picks the reader at compile time: the one in BF when true, the one in the global
// namespace when false. Both read bytes from the same writer, so only the reader differs.
template <bool Strict>
void VarintDecode(benchmark::State& state) {
    auto values = VarintValues(size_t(state.range(0)));
    BF::ByteWriter w;
    for (int32_t v : values) ::BinaryWRExtensions::Write7BitEncodedInt(w, v);
    for (auto _ : state) {
        // A new reader each round starts again at the first byte.
        BF::ByteReader r(w.bytes);
        // 64 bits wide, because 65536 values of up to 31 bits can overflow an int.
        int64_t sum = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            if constexpr (Strict) sum += BF::BinaryWRExtensions::Read7BitEncodedInt(r);
            else sum += ::BinaryWRExtensions::Read7BitEncodedInt(r);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(VarintDecode<false>)->Name("basics/VarintDecodeTolerant")->Arg(1 << 10)->Arg(1 << 16);
BENCHMARK(VarintDecode<true>)->Name("basics/VarintDecodeStrict")->Arg(1 << 10)->Arg(1 << 16);

struct Plain : BF::IFree {
    void Free() override { value = 0; }
    int value = 0;
};
struct Locked : BF::IFree {
    // Plain has no such flag and runs on one thread; Locked is run with 1, 2, 4 and 8 threads
    // sharing its pool, timed by wall clock.
    static constexpr bool kLockedPool = true;
    void Free() override { value = 0; }
    int value = 0;
};

template <class T>
void PoolGetFree(benchmark::State& state) {
    for (auto _ : state) {
        auto p = BF::Buff<T>::Get();
        p->value = 1;
        // The move gives the handle back to the pool, so p must not be used afterwards.
        BF::Buff<T>::Free(std::move(p));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(PoolGetFree<Plain>)->Name("basics/PoolGetFree");
BENCHMARK(PoolGetFree<Locked>)->Name("basics/PoolGetFreeLocked")->ThreadRange(1, 8)->UseRealTime();

void FrameHandlerCreateCall(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        // The trailing 1 is the argument the callback receives, so n grows by one per call. The
        // lambda holds n by reference, and n outlives every handler call here.
        auto h = BF::HandlerFactory::Create<int>([&n](int v) { n += v; }, 1);
        h->OnCall();
    }
    benchmark::DoNotOptimize(n);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(FrameHandlerCreateCall)->Name("basics/HandlerCreateCallRecycle");

}  // namespace
