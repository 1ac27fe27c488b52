// Endless yoyo colour sequences (a wait, a colour tween, a wait, looped back
// and forth for ever, as a pulsing highlight is built) stepped beside the
// same count of plain colour tweens, in one run. Allocations per step.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../support/AllocCounter.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/math/Color.h"
#include "engine/tween/Tween.h"

namespace {

using engine::Color;
using engine::TweenDriver;

// Shared set-up for both benchmarks. The clock is declared before the player because members are
// initialised in that order and the player is built on the clock. The tweens hold pointers into
// values, so that vector must not be resized while they run.
struct Colors {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    std::vector<Color> values;
    explicit Colors(size_t n) : values(n, Color(1, 1, 1, 1)) { TweenDriver::SetManualUpdate(true); }
    ~Colors() {
        // The tweens go first, while the colours they point to still exist. Manual stepping is
        // then switched off so the setting doesn't carry over to the next benchmark.
        TweenDriver::KillAll();
        TweenDriver::SetManualUpdate(false);
        player.reset();
    }
    engine::Tween Fade(Color& c, float time) {
        // The lambdas outlive this call, so they capture a pointer to the colour by value rather
        // than the reference parameter.
        Color* p = &c;
        return TweenDriver::To([p] { return *p; }, [p](Color v) { *p = v; }, Color(1, 0.3f, 0.3f, 1), time);
    }
};

void Measure(benchmark::State& state, Colors& w) {
    TweenDriver* driver = TweenDriver::Current();
    // 120 steps make 2 seconds. A sequence pass lasts 0.3 + 0.3 + 0.1 = 0.7 seconds, so each has
    // turned twice; a plain tween of 0.3 seconds has turned six times.
    for (int i = 0; i < 120; ++i) driver->ManualUpdate(1.0f / 60, 1.0f / 60);  // warm: past the first turns
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) driver->ManualUpdate(1.0f / 60, 1.0f / 60);
    const long allocs = benchsupport::g_allocs.load() - before;
    state.counters["allocs_per_step"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * state.range(0));
    benchmark::DoNotOptimize(w.values.data());
}

void YoyoColorSequences(benchmark::State& state) {
    Colors w(static_cast<size_t>(state.range(0)));
    for (Color& c : w.values) {
        engine::Sequence s = TweenDriver::NewSequence();
        // The loop count of -1 never runs out, so every sequence is still active however many
        // steps are timed.
        s.AppendInterval(0.3f)
            .Append(w.Fade(c, 0.3f))
            .AppendInterval(0.1f)
            .SetLoops(-1, engine::LoopType::Yoyo);
    }
    Measure(state, w);
}
BENCHMARK(YoyoColorSequences)->Name("tween/Yoyo/ColorSequences")->Arg(10000)->Unit(benchmark::kMicrosecond);

void PlainColorTweens(benchmark::State& state) {
    Colors w(static_cast<size_t>(state.range(0)));
    // Same fade, duration and endless yoyo without the sequence and its waits, so the difference
    // from YoyoColorSequences shows what those add.
    for (Color& c : w.values) w.Fade(c, 0.3f).SetLoops(-1, engine::LoopType::Yoyo);
    Measure(state, w);
}
BENCHMARK(PlainColorTweens)->Name("tween/Yoyo/PlainColorTweens")->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
