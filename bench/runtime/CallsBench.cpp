// Calls by name against direct calls: a looked-up method invoked with boxed
// arguments, field get/set by name, and the allocations each call makes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "../support/AllocCounter.h"
#include "../support/CallTargets.h"
#include "runtime/Builder.h"

namespace {

using benchsupport::g_allocs;

using benchsupport::MakeTarget;
using benchsupport::OtherTarget;
using benchsupport::Target;

// Registers Target with the runtime under "Bench.Target" and times its members reached directly
// and through the runtime's type data. The by-name benchmarks fetch their MethodInfo or FieldInfo
// before the loop, so only the invocation or field access is timed, while BM_Lookup times the
// search itself. Those that report allocations read g_allocs once setup is done and pass that
// value to ReportAllocations after the loop.
const rt::Type* TargetType() {
    static const rt::Type* type = [] {
        rt::ModuleBuilder m("CallsBench");
        rt::Class<Target>(m, "Bench.Target")
            .Field("value", &Target::value)
            .Method("Call0", &Target::Call0)
            .Method("Call1", &Target::Call1)
            .Method("Call4", &Target::Call4);
        // The static initialiser runs once, so the module is added a single time however many
        // benchmarks ask for the type. The builder is moved into Add, so the type is looked up in
        // the module that Add returns.
        return rt::Registry::Instance().Add(std::move(m)).module->FindType("Bench.Target");
    }();
    return type;
}

// `before` has to be read after setup and right before the loop, or setup allocations are spread
// over the calls. 2,000 new allocations over 1,000 iterations give 2.
void ReportAllocations(benchmark::State& state, size_t before) {
    state.counters["allocs/call"] =
        benchmark::Counter(double(g_allocs.load() - before) / double(state.iterations()));
}

void BM_Direct(benchmark::State& state, int args) {
    rt::Ref<Target> t = MakeTarget();
    // The pointer itself is volatile, so it is read again for each call and the compiler can't
    // carry what it knows of the object from MakeTarget into the loop. `t` keeps the object alive.
    Target* volatile p = t.get();
    size_t before = g_allocs.load();
    for (auto _ : state) {
        int r = args == 0 ? p->Call0() : args == 1 ? p->Call1(2) : p->Call4(1, 2, 3, 4);
        benchmark::DoNotOptimize(r);
    }
    ReportAllocations(state, before);
}

void BM_ByName(benchmark::State& state, int args) {
    const rt::Type* type = TargetType();
    rt::Object obj = type->CreateInstance();
    const rt::MethodInfo* m = type->GetMethod(args == 0 ? "Call0" : args == 1 ? "Call1" : "Call4");
    // Boxed once, ahead of the allocation count, so the loop measures Invoke alone. The span
    // passes the first `args` elements: none for 0, all four for 4, which is also the upper limit.
    const rt::Object argv[] = {rt::Object(1), rt::Object(2), rt::Object(3), rt::Object(4)};
    size_t before = g_allocs.load();
    for (auto _ : state) {
        rt::Object r = m->Invoke(obj, std::span<const rt::Object>(argv, size_t(args)));
        benchmark::DoNotOptimize(r);
    }
    ReportAllocations(state, before);
}

// Boxes its arguments on every call, as a caller with plain values does.
void BM_ByNameBoxing(benchmark::State& state) {
    const rt::Type* type = TargetType();
    rt::Object obj = type->CreateInstance();
    const rt::MethodInfo* m = type->GetMethod("Call4");
    size_t before = g_allocs.load();
    // Changes on each call, so the first argument is a new value to box every time.
    int i = 0;
    for (auto _ : state) {
        rt::Object r = m->Call(obj, i, 2, 3, 4);
        benchmark::DoNotOptimize(r);
        ++i;
    }
    ReportAllocations(state, before);
}

void BM_Lookup(benchmark::State& state) {
    const rt::Type* type = TargetType();
    for (auto _ : state) benchmark::DoNotOptimize(type->GetMethod("Call4"));
}

void BM_FieldGet(benchmark::State& state) {
    const rt::Type* type = TargetType();
    rt::Object obj = type->CreateInstance();
    const rt::FieldInfo* f = type->GetField("value");
    size_t before = g_allocs.load();
    for (auto _ : state) {
        rt::Object v = f->GetValue(obj);
        benchmark::DoNotOptimize(v);
    }
    ReportAllocations(state, before);
}

void BM_FieldSet(benchmark::State& state) {
    const rt::Type* type = TargetType();
    rt::Object obj = type->CreateInstance();
    const rt::FieldInfo* f = type->GetField("value");
    rt::Object v(5);
    size_t before = g_allocs.load();
    for (auto _ : state) f->SetValue(obj, v);
    ReportAllocations(state, before);
}

void BM_DirectFieldGet(benchmark::State& state) {
    rt::Ref<Target> t = MakeTarget();
    // Volatile for the same reason as in BM_Direct: the pointer is re-read, so the field load
    // can't be moved out of the loop.
    Target* volatile p = t.get();
    for (auto _ : state) benchmark::DoNotOptimize(p->value);
}

// The last argument becomes `args`; `x` only labels the capture and is replaced by Name.
BENCHMARK_CAPTURE(BM_Direct, x, 0)->Name("calls/direct_virtual_0");
BENCHMARK_CAPTURE(BM_Direct, x, 1)->Name("calls/direct_virtual_1");
BENCHMARK_CAPTURE(BM_Direct, x, 4)->Name("calls/direct_virtual_4");
BENCHMARK_CAPTURE(BM_ByName, x, 0)->Name("calls/by_name_cached_0");
BENCHMARK_CAPTURE(BM_ByName, x, 1)->Name("calls/by_name_cached_1");
BENCHMARK_CAPTURE(BM_ByName, x, 4)->Name("calls/by_name_cached_4");
BENCHMARK(BM_ByNameBoxing)->Name("calls/by_name_cached_4_boxing");
BENCHMARK(BM_Lookup)->Name("calls/method_lookup_by_name");
BENCHMARK(BM_DirectFieldGet)->Name("calls/direct_field_get");
BENCHMARK(BM_FieldGet)->Name("calls/field_get_by_name");
BENCHMARK(BM_FieldSet)->Name("calls/field_set_by_name");

}  // namespace
