// The tagged serializer: writing and reading a 20-field object, a list of
// 10 000 ints and a dictionary of 1 000 string keys, in bytes and objects
// per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/host/BinarySerializable.h"
#include "runtime/Builder.h"
#include "runtime/Collections.h"

namespace {

// The values mix signs, sizes and an empty string, so the varint and text paths see both short and
// long encodings instead of one uniform case.
class Twenty : public rt::Instance {
public:
    int32_t i0 = 1, i1 = -2, i2 = 300, i3 = 40000, i4 = 7;
    float f0 = 1.5f, f1 = -2.25f, f2 = 3.0f;
    double d0 = 0.125, d1 = 1e10;
    int64_t l0 = 1234567890123, l1 = -5;
    bool b0 = true, b1 = false;
    std::string s0 = "hero", s1 = "a somewhat longer text", s2 = "x", s3 = "";
    uint8_t u0 = 200;
    int16_t h0 = -300;
};

// The function-local static makes registration run once, however often the benchmark library calls
// a benchmark while it settles on an iteration count. Later calls return the same pointer.
const rt::Type* TwentyType() {
    static const rt::Type* type = [] {
        rt::ModuleBuilder m("SerializerBench");
        rt::Class<Twenty>(m, "Bench.Twenty")
            .Serializable()
            .Field("i0", &Twenty::i0).Field("i1", &Twenty::i1).Field("i2", &Twenty::i2).Field("i3", &Twenty::i3)
            .Field("i4", &Twenty::i4).Field("f0", &Twenty::f0).Field("f1", &Twenty::f1).Field("f2", &Twenty::f2)
            .Field("d0", &Twenty::d0).Field("d1", &Twenty::d1).Field("l0", &Twenty::l0).Field("l1", &Twenty::l1)
            .Field("b0", &Twenty::b0).Field("b1", &Twenty::b1).Field("s0", &Twenty::s0).Field("s1", &Twenty::s1)
            .Field("s2", &Twenty::s2).Field("s3", &Twenty::s3).Field("u0", &Twenty::u0).Field("h0", &Twenty::h0);
        auto r = rt::Registry::Instance().Add(std::move(m));
        return r.module->FindType("Bench.Twenty");
    }();
    return type;
}

struct Fixture {
    const rt::Type* type;
    rt::Object value;
};

// Braced initialisers run left to right, so TwentyType() has registered the class before rt::New
// creates an instance. Keep the type first.
Fixture Object20() { return {TwentyType(), rt::Object(rt::New<Twenty>())}; }
Fixture List10k() {
    auto list = rt::ListOf<int32_t>::New(10000);
    // The values run from -5000 to 364963. The first 136 (i up to 135, which gives -5) are
    // negative, the rest positive, so both signs are covered.
    for (int i = 0; i < 10000; ++i) list.Add(i * 37 - 5000);
    return {list.GetType(), rt::Object(list)};
}
Fixture Dict1k() {
    auto dict = rt::DictionaryOf<std::string, int32_t>::New(1000);
    // The keys key0 to key999 are all distinct, so no Set replaces an earlier entry and the
    // dictionary ends with 1000.
    for (int i = 0; i < 1000; ++i) dict.Set("key" + std::to_string(i), i);
    return {dict.GetType(), rt::Object(dict)};
}

// Takes a function that makes the fixture, not the fixture itself, so that no object is built and
// no type registered until the benchmark runs.
void Write(benchmark::State& state, Fixture (*make)()) {
    const Fixture f = make();
    size_t bytes = 0;
    for (auto _ : state) {
        zel::DefaultStream s(512);
        zel::BinarySerializable::WriteTo(f.type, f.value, s);
        // Adds up what each pass wrote, so the total goes to SetBytesProcessed without being
        // multiplied by the iteration count, unlike in Read and Merge.
        bytes += size_t(s.ReadSize());
        benchmark::DoNotOptimize(s.Buffer().data());
    }
    state.SetBytesProcessed(int64_t(bytes));
    state.SetItemsProcessed(state.iterations());
}

void Read(benchmark::State& state, Fixture (*make)()) {
    const Fixture f = make();
    const std::vector<uint8_t> data = zel::BinarySerializable::WriteToBytes(f.type, f.value);
    for (auto _ : state) {
        rt::Object o = zel::BinarySerializable::MergeFromBytes(f.type, data);
        benchmark::DoNotOptimize(o);
    }
    state.SetBytesProcessed(int64_t(data.size() * state.iterations()));
    state.SetItemsProcessed(state.iterations());
}

// Merging into an existing object of the same shape (lists of the stored
// length are filled in place).
void Merge(benchmark::State& state, Fixture (*make)()) {
    const Fixture f = make();
    const std::vector<uint8_t> data = zel::BinarySerializable::WriteToBytes(f.type, f.value);
    // The first target is decoded from the same bytes, so every timed merge meets an object of
    // matching shape.
    rt::Object target = zel::BinarySerializable::MergeFromBytes(f.type, data);
    for (auto _ : state) {
        zel::DefaultStream s = zel::DefaultStream::CreateReader(data);
        // The result is kept as the next target, so each pass merges into what the previous one
        // returned.
        target = zel::BinarySerializable::MergeFrom(f.type, target, s);
    }
    state.SetBytesProcessed(int64_t(data.size() * state.iterations()));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(Write, object20, &Object20)->Name("serializer/write/object20");
BENCHMARK_CAPTURE(Read, object20, &Object20)->Name("serializer/read/object20");
BENCHMARK_CAPTURE(Merge, object20, &Object20)->Name("serializer/merge/object20");
BENCHMARK_CAPTURE(Write, list10k, &List10k)->Name("serializer/write/list10k");
BENCHMARK_CAPTURE(Read, list10k, &List10k)->Name("serializer/read/list10k");
BENCHMARK_CAPTURE(Merge, list10k, &List10k)->Name("serializer/merge/list10k");
BENCHMARK_CAPTURE(Write, dict1k, &Dict1k)->Name("serializer/write/dict1k");
BENCHMARK_CAPTURE(Read, dict1k, &Dict1k)->Name("serializer/read/dict1k");

}  // namespace
