// Events: fire cost per subscriber as the number of subscribers per key grows,
// subscribe/disconnect pairs, and light-event invokes. Every fire benchmark
// counts heap allocations inside the timed loop (allocs_per_fire), which must
// stay 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/events/ActionEvent.h"
#include "core/events/EventSet.h"

#include "../support/AllocCounter.h"

using benchsupport::g_allocs;

namespace {

constexpr uint64_t kKey = 0x1234;

void ReportAllocs(benchmark::State& state, long before, long subscribers) {
    const long allocs = g_allocs.load(std::memory_order_relaxed) - before;
    state.counters["allocs_per_fire"] =
        benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * subscribers);  // items = subscriber calls
}

// No-argument actions, the common form.
void BM_Fire(benchmark::State& state) {
    const long n = state.range(0);
    BF::Ev::EventSet<uint64_t> set;
    long sum = 0;
    std::vector<rt::Ref<BF::Ev::IConnection>> keep;
    for (long i = 0; i < n; ++i)
        keep.push_back(set.Subscribe(kKey, static_cast<int32_t>(i % 3), [&] { ++sum; }));
    set.fireEvent(kKey);  // warms the snapshot stack
    const long before = g_allocs.load(std::memory_order_relaxed);
    for (auto _ : state) set.fireEvent(kKey);
    ReportAllocs(state, before, n);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_Fire)->Name("events/fire")->Arg(1)->Arg(10)->Arg(1000);

// Typed one-argument predicates: each call checks the argument's type.
void BM_FireTyped(benchmark::State& state) {
    const long n = state.range(0);
    BF::Ev::EventSet<uint64_t> set;
    long sum = 0;
    std::vector<rt::Ref<BF::Ev::IConnection>> keep;
    for (long i = 0; i < n; ++i)
        keep.push_back(set.subscribe<int>(kKey, [&](int v) {
            sum += v;
            return true;
        }));
    set.fireEvent(kKey, 1);
    const long before = g_allocs.load(std::memory_order_relaxed);
    for (auto _ : state) set.fireEvent(kKey, 1);
    ReportAllocs(state, before, n);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FireTyped)->Name("events/fire_typed")->Arg(1)->Arg(10)->Arg(1000);

// Typed pointer subscribers: the fired pointer is the subscriber's exact
// type, a derived class (passed as its base), or a base whose object is of
// the subscriber's class (matched by the object's own class).
struct PadBase {
    virtual ~PadBase() = default;
    long pad = 0;
};
struct EvBase {
    virtual ~EvBase() = default;
    long value = 1;
};
struct EvDerived : PadBase, EvBase {};

template <class Sub, class Fired>
void BM_FirePointer(benchmark::State& state) {
    const long n = state.range(0);
    BF::Ev::EventSet<uint64_t> set;
    long sum = 0;
    EvDerived object;
    Fired fired = &object;
    std::vector<rt::Ref<BF::Ev::IConnection>> keep;
    for (long i = 0; i < n; ++i)
        keep.push_back(set.subscribe<Sub>(kKey, [&](Sub p) {
            sum += p->value;
            return true;
        }));
    set.fireEvent(kKey, fired);
    const long before = g_allocs.load(std::memory_order_relaxed);
    for (auto _ : state) set.fireEvent(kKey, fired);
    ReportAllocs(state, before, n);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FirePointer<EvDerived*, EvDerived*>)
    ->Name("events/fire_pointer_exact")
    ->Arg(1)
    ->Arg(10)
    ->Arg(1000);
BENCHMARK(BM_FirePointer<EvBase*, EvDerived*>)
    ->Name("events/fire_pointer_to_base")
    ->Arg(1)
    ->Arg(10)
    ->Arg(1000);
BENCHMARK(BM_FirePointer<EvDerived*, EvBase*>)
    ->Name("events/fire_pointer_by_object_class")
    ->Arg(1)
    ->Arg(10)
    ->Arg(1000);

// A subscription made and ended on a key that already has n subscribers.
void BM_SubscribeDisconnect(benchmark::State& state) {
    const long n = state.range(0);
    BF::Ev::EventSet<uint64_t> set;
    std::vector<rt::Ref<BF::Ev::IConnection>> keep;
    for (long i = 0; i < n; ++i) keep.push_back(set.Subscribe(kKey, static_cast<int32_t>(i % 3), [] {}));
    const long before = g_allocs.load(std::memory_order_relaxed);
    for (auto _ : state) {
        auto c = set.Subscribe(kKey, 1, [] {});
        c->disconnect();
    }
    // The connection itself: shows the counter is live.
    state.counters["allocs_per_pair"] =
        benchmark::Counter(static_cast<double>(g_allocs.load(std::memory_order_relaxed) - before),
                           benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations());  // items = pairs
}
BENCHMARK(BM_SubscribeDisconnect)->Name("events/subscribe_disconnect")->Arg(0)->Arg(10)->Arg(1000);

void BM_LightInvoke(benchmark::State& state) {
    const long n = state.range(0);
    BF::Ev::ActionEvent<int> ev;
    long sum = 0;
    std::vector<rt::Ref<BF::Ev::IEventLink>> keep;
    for (long i = 0; i < n; ++i) keep.push_back(ev.Add([&](int v) { sum += v; }));
    const long before = g_allocs.load(std::memory_order_relaxed);
    for (auto _ : state) ev.Invoke(1);
    ReportAllocs(state, before, n);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_LightInvoke)->Name("events/light_invoke")->Arg(1)->Arg(10)->Arg(1000);

}  // namespace
