// The animator sets' update driver: one step of N items while 5 % of them
// leave and come back each frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "../support/AllocCounter.h"
#include "anim/UpdateFactory.h"

namespace {

struct BenchItem final : zel::Animator::IUpdate {
    float t = 0.0f;
    void UpdateNow(float dt) override { t += dt; }
};
using Driver = zel::Animator::IUpdateFactory<BenchItem>;

void UpdateNowWithToggles(benchmark::State& state) {
    Driver::DestroyAll();
    Driver::isAutoUpdate = false;
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<BenchItem> items(n);
    for (auto& i : items) Driver::AddUpdate(&i);
    const size_t toggled = n / 20;
    size_t next = 0;
    auto frame = [&] {
        // 5 % of the items are disabled and enabled again, spread over the list.
        for (size_t k = 0; k < toggled; ++k) {
            BenchItem* item = &items[(next + k * 20) % n];
            Driver::Remove(item);
            Driver::AddUpdate(item);
        }
        next = (next + 7) % n;
        Driver::UpdateNow(1.0f / 60);
    };
    for (int warm = 0; warm < 10; ++warm) frame();
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) frame();
    const long allocs = benchsupport::g_allocs.load() - before;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Driver::DestroyAll();
}
BENCHMARK(UpdateNowWithToggles)->Name("animator/UpdateNow/Toggle5Percent")->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
