// The application's frame: App::Update plus App::LateUpdate with the built
// services (main timer, main-thread queue, event bus, frame callbacks,
// resumable tasks) and 0 to 10^4 frame callbacks that run every frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/host/App.h"
#include "core/timers/MainTimer.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"

namespace {

void BM_UpdateAndLateUpdate(benchmark::State& state) {
    engine::ManualClock clock;
    engine::Player player(clock);
    BF::App app;
    BF::MainTimer::CreateInstance();
    app.mainTimer(BF::MainTimer::Instance());
    app.mainDispatcher(std::make_shared<BF::MsgDispatcher>());
    app.eventSet(std::make_shared<BF::EventSet>());
    BF::TimerMgrObj::CreateInstance();
    app.frameMgr(BF::TimerMgrObj::Instance());
    BF::MainCoroutine::CreateInstance();
    app.coroutine(BF::MainCoroutine::Instance());

    const int64_t callbacks = state.range(0);
    // The callbacks hold this by reference, so it must outlive their registration; DestroySelf
    // below runs while it is still in scope.
    int64_t sum = 0;
    for (int64_t i = 0; i < callbacks; ++i) {
        // Even indexes go to Update and odd ones to LateUpdate: 100 callbacks make 50 of each, and
        // one frame adds 100 to sum. Each returns true, as sum is already positive after the
        // increment.
        if (i % 2 == 0)
            app.frameMgr()->AddUpdate([&sum] { return ++sum > 0; });
        else
            app.frameMgr()->AddLateUpdate([&sum] { return ++sum > 0; });
    }
    for (auto _ : state) {
        app.Update();
        app.LateUpdate();
    }
    benchmark::DoNotOptimize(sum);
    // With 0 callbacks this reports no items, so the frame rate below is the figure to read for
    // the empty case.
    state.SetItemsProcessed(state.iterations() * callbacks);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);

    // The manager is reached through app, so it is destroyed before app's pointer to it is
    // cleared.
    app.frameMgr()->DestroySelf();
    app.frameMgr(nullptr);
    app.coroutine()->Release();
    app.coroutine(nullptr);
}
BENCHMARK(BM_UpdateAndLateUpdate)->Name("frame/UpdateLateUpdate")->Arg(0)->Arg(100)->Arg(10000);

}  // namespace
