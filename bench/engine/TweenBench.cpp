// Tween stepping against a plain interpolation loop, and the cost of one
// easing call per family.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#include "../support/AllocCounter.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/tween/EaseEquations.h"
#include "engine/tween/Tween.h"

namespace {

// Manual stepping, and one linear tween a value, far from its end.
engine::TweenDriver* StartFloatTweens(std::vector<float>& values) {
    engine::TweenDriver::SetManualUpdate(true);
    for (float& value : values) {
        float* v = &value;
        engine::TweenDriver::To([v] { return *v; }, [v](float x) { *v = x; }, 1.0f, 1e9f)
            .SetEase(engine::Ease::Linear);
    }
    return engine::TweenDriver::Current();
}

// One step of N float tweens (linear, far from their end).
void StepFloatTweens(benchmark::State& state) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    const int64_t n = state.range(0);
    std::vector<float> values(static_cast<size_t>(n), 0.0f);
    engine::TweenDriver* driver = StartFloatTweens(values);
    driver->ManualUpdate(1.0f / 60, 1.0f / 60);
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) driver->ManualUpdate(1.0f / 60, 1.0f / 60);
    const long allocs = benchsupport::g_allocs.load() - before;
    state.counters["allocs_per_step"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * n);
    benchmark::DoNotOptimize(values.data());
    engine::TweenDriver::SetManualUpdate(false);
    player.reset();
}
BENCHMARK(StepFloatTweens)->Name("tween/Step/FloatTweens")->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same work written as a plain loop: elapsed time, progress, lerp, store.
void PlainLerpLoop(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<float> values(n, 0.0f), from(n, 0.0f), to(n, 1.0f);
    std::vector<double> elapsed(n, 0.0);
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) {
            elapsed[i] += 1.0f / 60;
            const float p = static_cast<float>(elapsed[i] / 1e9);
            values[i] = from[i] + (to[i] - from[i]) * p;
        }
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PlainLerpLoop)->Name("tween/Step/PlainLerpLoop")->Arg(10000)->Unit(benchmark::kMicrosecond);

// The baseline the driver is held to: the same easing through the same
// kind of setter (a std::function per value), as a plain loop.
void PlainEaseSetterLoop(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<float> values(n, 0.0f), from(n, 0.0f), to(n, 1.0f);
    std::vector<double> elapsed(n, 0.0);
    std::vector<std::function<void(float)>> setters;
    setters.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        float* v = &values[i];
        setters.emplace_back([v](float x) { *v = x; });
    }
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) {
            elapsed[i] += 1.0f / 60;
            const float p = static_cast<float>(elapsed[i] / 1e9);
            const float e = engine::EvaluateEase(engine::Ease::Linear, p);
            setters[i](from[i] + (to[i] - from[i]) * e);
        }
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PlainEaseSetterLoop)->Name("tween/Step/PlainEaseSetterLoop")->Arg(10000)->Unit(benchmark::kMicrosecond);

// An empty late and fixed pass beside N tweens of the update group.
void EmptyOtherGroups(benchmark::State& state) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    const int64_t n = state.range(0);
    std::vector<float> values(static_cast<size_t>(n), 0.0f);
    engine::TweenDriver* driver = StartFloatTweens(values);
    for (auto _ : state) {
        driver->ManualLateUpdate(1.0f / 60, 1.0f / 60);
        driver->ManualFixedUpdate(1.0f / 60, 1.0f / 60);
    }
    state.SetItemsProcessed(state.iterations() * n);
    engine::TweenDriver::SetManualUpdate(false);
    player.reset();
}
BENCHMARK(EmptyOtherGroups)->Name("tween/Step/EmptyLateAndFixed")->Arg(100)->Arg(10000)->Unit(benchmark::kNanosecond);

// One call of each family's InOut form over progresses in [0, 1).
template <engine::easing::EaseFn F>
void EaseCall(benchmark::State& state) {
    float t = 0.0f, sum = 0.0f;
    for (auto _ : state) {
        sum += F(t, 0.0f, 1.0f, 1.0f);
        t += 0.001f;
        if (t >= 1.0f) t = 0.0f;
    }
    benchmark::DoNotOptimize(sum);
}
using namespace engine::easing;
BENCHMARK(EaseCall<QuadEaseInOut>)->Name("tween/Ease/Quad");
BENCHMARK(EaseCall<ExpoEaseInOut>)->Name("tween/Ease/Expo");
BENCHMARK(EaseCall<CubicEaseInOut>)->Name("tween/Ease/Cubic");
BENCHMARK(EaseCall<QuartEaseInOut>)->Name("tween/Ease/Quart");
BENCHMARK(EaseCall<QuintEaseInOut>)->Name("tween/Ease/Quint");
BENCHMARK(EaseCall<CircEaseInOut>)->Name("tween/Ease/Circ");
BENCHMARK(EaseCall<SineEaseInOut>)->Name("tween/Ease/Sine");
BENCHMARK(EaseCall<ElasticEaseInOut>)->Name("tween/Ease/Elastic");
BENCHMARK(EaseCall<BounceEaseInOut>)->Name("tween/Ease/Bounce");
BENCHMARK(EaseCall<BackEaseInOut>)->Name("tween/Ease/Back");

}  // namespace
