// Calls by name through hot-instance handles against direct calls: methods
// with 0, 1 and 4 arguments and field reads and writes, with the heap
// allocations per call (counted in AllocCounter.cpp).
#include <benchmark/benchmark.h>

#include <atomic>

#include "app/host/ILHelp.h"
#include "app/host/RefType.h"
#include "../support/AllocCounter.h"
#include "../support/CallTargets.h"
#include "runtime/Builder.h"


namespace {

using benchsupport::MakeTarget;
using benchsupport::OtherTarget;
using benchsupport::Target;

// The hot-type registry holding the benchmark's type, and a handle on an instance.
rt::Ref<zel::RefType> Handle() {
    // A function-local static runs its initializer once, so the module is registered a single time
    // however many benchmarks ask for a handle.
    static bool ready = [] {
        rt::ModuleBuilder m("AppCallsBench");
        rt::Class<Target>(m, "Bench.Target")
            .Field("value", &Target::value)
            .Method("Call0", &Target::Call0)
            .Method("Call1", &Target::Call1)
            .Method("Call4", &Target::Call4);
        auto r = rt::Registry::Instance().Add(std::move(m));
        // Must run before the Create below, which looks the type up by name.
        zel::IL::Help::Init(r.module->Types());
        return true;
    }();
    (void)ready;
    // Each call makes a new handle, and the caller gives it back with RefType::Free.
    return zel::RefType::Create("Bench.Target");
}

// Call it straight after the timed loop and before freeing a handle, so that only the loop's
// allocations are divided by the iterations. 500 allocations over 250 iterations report 2.
void Report(benchmark::State& state, long before) {
    state.counters["allocs/call"] =
        benchmark::Counter(double(benchsupport::g_allocs.load() - before) / double(state.iterations()));
}

void Direct(benchmark::State& state, int args) {
    rt::Ref<Target> t = MakeTarget();
    // The pointer itself is volatile, so it is read again at each use and the compiler can't tie
    // the calls to a known object.
    Target* volatile p = t.get();
    long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        // Any count other than 0 or 1 takes the four-argument call. ByName makes the same choice
        // inside its loop, so both sides pay for it.
        int r = args == 0 ? p->Call0() : args == 1 ? p->Call1(2) : p->Call4(1, 2, 3, 4);
        benchmark::DoNotOptimize(r);
    }
    Report(state, before);
}

void ByName(benchmark::State& state, int args) {
    rt::Ref<zel::RefType> h = Handle();
    h->InvokeMethodReturn("Call4", 1, 2, 3, 4);  // fills the caches and the array pool
    h->InvokeMethodReturn("Call1", 2);
    // Read after the warm-up calls, which keeps their allocations out of the result.
    long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        rt::Object r = args == 0   ? h->InvokeMethodReturn("Call0")
                       : args == 1 ? h->InvokeMethodReturn("Call1", 2)
                                   : h->InvokeMethodReturn("Call4", 1, 2, 3, 4);
        benchmark::DoNotOptimize(r);
    }
    Report(state, before);
    zel::RefType::Free(h);
}

void FieldDirect(benchmark::State& state) {
    rt::Ref<Target> t = MakeTarget();
    Target* volatile p = t.get();
    long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        // One iteration is a read plus a write, whereas FieldByName times one or the other.
        p->value = p->value + 1;
        benchmark::DoNotOptimize(p->value);
    }
    Report(state, before);
}

void FieldByName(benchmark::State& state, bool write) {
    rt::Ref<zel::RefType> h = Handle();
    // Warms the field lookup for the write case too.
    h->GetField("value");
    long before = benchsupport::g_allocs.load();
    int i = 0;
    for (auto _ : state) {
        if (write) {
            // Writes 1, 2, 3 and so on, a different value each time.
            h->SetField("value", ++i);
        } else {
            rt::Object v = h->GetField("value");
            benchmark::DoNotOptimize(v);
        }
    }
    Report(state, before);
    zel::RefType::Free(h);
}

// The first 0 only names the capture; the second is the value passed as args.
BENCHMARK_CAPTURE(Direct, 0, 0)->Name("calls/direct/0");
BENCHMARK_CAPTURE(Direct, 1, 1)->Name("calls/direct/1");
BENCHMARK_CAPTURE(Direct, 4, 4)->Name("calls/direct/4");
BENCHMARK_CAPTURE(ByName, 0, 0)->Name("calls/byname/0");
BENCHMARK_CAPTURE(ByName, 1, 1)->Name("calls/byname/1");
BENCHMARK_CAPTURE(ByName, 4, 4)->Name("calls/byname/4");
BENCHMARK(FieldDirect)->Name("calls/field/direct");
BENCHMARK_CAPTURE(FieldByName, get, false)->Name("calls/field/get");
BENCHMARK_CAPTURE(FieldByName, set, true)->Name("calls/field/set");

}  // namespace
