// Creating lists and dictionaries, as decoding threads do: the closed type is
// found through its element type without a lock, so the cost per container
// stays the same from 1 to 4 threads (no growth from a shared lock).
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/Collections.h"
#include "runtime/Registry.h"

namespace {

void BM_NewList(benchmark::State& state) {
    const rt::Type* element = rt::TypeOf<int32_t>();
    for (auto _ : state) {
        auto list = rt::List::New(element);
        benchmark::DoNotOptimize(list.get());
    }
}
BENCHMARK(BM_NewList)->Name("collections/new_list")->Threads(1)->Threads(4)->UseRealTime();

void BM_NewDictionary(benchmark::State& state) {
    const rt::Type* key = rt::TypeOf<std::string>();
    const rt::Type* value = rt::TypeOf<int32_t>();
    for (auto _ : state) {
        auto dict = rt::Dictionary::New(key, value);
        benchmark::DoNotOptimize(dict.get());
    }
}
BENCHMARK(BM_NewDictionary)->Name("collections/new_dictionary")->Threads(1)->Threads(4)->UseRealTime();

// By the closed type's capacity constructor, as the serializer makes a list.
void BM_ListByConstructor(benchmark::State& state) {
    const rt::Type* type = rt::Registry::Instance().ListOf(rt::TypeOf<int32_t>());
    const rt::Type* params[] = {rt::TypeOf<int32_t>()};
    const rt::ConstructorInfo* ctor = type->GetConstructor(params);
    const rt::Object args[] = {rt::Object(int32_t(4))};
    for (auto _ : state) benchmark::DoNotOptimize(ctor->Invoke(args));
}
BENCHMARK(BM_ListByConstructor)->Name("collections/list_by_constructor")->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
