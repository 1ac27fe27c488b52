// Frame-loop overhead and component lookup of the engine layer.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"

namespace {

struct Counter : engine::Behaviour {
    int64_t n = 0;
    void Update() override { ++n; }
};
struct LateCounter : engine::Behaviour {
    int64_t n = 0;
    void LateUpdate() override { ++n; }
};
struct A : engine::Behaviour {};
struct B : engine::Behaviour {};
struct C : engine::Behaviour {};
struct IMarker {
    virtual ~IMarker() = default;
};
struct D : engine::Behaviour, IMarker {};

// One frame with N components that take Update, one per object.
void FrameWithUpdatingComponents(benchmark::State& state) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    const int64_t n = state.range(0);
    for (int64_t i = 0; i < n; ++i) engine::SceneObject::Create("o")->AddComponent<Counter>();
    player->Step();  // Start runs once
    for (auto _ : state) {
        clock.AdvanceTicks(166'666);
        player->Step();
    }
    state.SetItemsProcessed(state.iterations() * n);
    player.reset();
}
BENCHMARK(FrameWithUpdatingComponents)->Name("core/Frame/UpdatingComponents")->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

// The same number of components split over Update and LateUpdate, three per object.
void FrameMixed(benchmark::State& state) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    const int64_t n = state.range(0);
    for (int64_t i = 0; i < n / 2; ++i) {
        auto* go = engine::SceneObject::Create("o");
        go->AddComponent<Counter>();
        go->AddComponent<LateCounter>();
    }
    player->Step();
    for (auto _ : state) {
        clock.AdvanceTicks(166'666);
        player->Step();
    }
    state.SetItemsProcessed(state.iterations() * n);
    player.reset();
}
BENCHMARK(FrameMixed)->Name("core/Frame/UpdateAndLateUpdate")->Arg(10000)->Unit(benchmark::kMicrosecond);

// GetComponent<T> on an object with a transform and four behaviours; T is the last.
void GetComponentByType(benchmark::State& state) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    auto* go = engine::SceneObject::Create("o");
    go->AddComponent<A>();
    go->AddComponent<B>();
    go->AddComponent<C>();
    go->AddComponent<D>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(go->GetComponent<D>());
        benchmark::DoNotOptimize(go->GetComponent<IMarker>());
    }
    state.SetItemsProcessed(state.iterations() * 2);
    player.reset();
}
BENCHMARK(GetComponentByType)->Name("core/GetComponent/ByTypeAndInterface");

// GetComponentInChildren over a chain of N objects; the component is on the deepest.
void GetComponentInChildren(benchmark::State& state) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    auto* root = engine::SceneObject::Create("root");
    engine::Transform* at = root->transform();
    for (int64_t i = 0; i < state.range(0); ++i) {
        auto* go = engine::SceneObject::Create("c");
        go->transform()->SetParent(at, false);
        at = go->transform();
    }
    at->sceneObject()->AddComponent<D>();
    for (auto _ : state) benchmark::DoNotOptimize(root->GetComponentInChildren<D>());
    player.reset();
}
BENCHMARK(GetComponentInChildren)->Name("core/GetComponent/InChildren")->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
