// World placement reads down a chain of transforms, with and without a change
// above the read transform between reads.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"

namespace {

// A chain of `depth` transforms, each a little moved, turned and scaled; returns the deepest.
engine::Transform* Chain(int64_t depth) {
    engine::Transform* parent = nullptr;
    for (int64_t i = 0; i < depth; ++i) {
        auto* t = engine::SceneObject::Create("t")->transform();
        if (parent) t->SetParent(parent, false);
        t->localPosition({1.0f, 0.5f, 0.25f});
        t->localRotation(engine::Quaternion::Euler(0, 5, 0));
        t->localScale({1.01f, 1.0f, 0.99f});
        parent = t;
    }
    return parent;
}

void WorldPositionRead(benchmark::State& state) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    engine::Transform* leaf = Chain(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(leaf->position());
    state.SetItemsProcessed(state.iterations());
    player.reset();
}
BENCHMARK(WorldPositionRead)->Name("engine/Transform/WorldPosition")->Arg(1)->Arg(8)->Arg(64);

// The root moves before every read: the whole chain is worked out again.
void WorldPositionReadAfterRootChange(benchmark::State& state) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    engine::Transform* leaf = Chain(state.range(0));
    engine::Transform* root = leaf->root();
    float x = 0;
    for (auto _ : state) {
        root->localPosition({x += 1.0f, 0, 0});
        benchmark::DoNotOptimize(leaf->position());
    }
    state.SetItemsProcessed(state.iterations());
    player.reset();
}
BENCHMARK(WorldPositionReadAfterRootChange)->Name("engine/Transform/WorldPositionAfterRootChange")
    ->Arg(1)->Arg(8)->Arg(64);

// The read transform itself moves before every read: only its own matrix is new.
void WorldPositionReadAfterLeafChange(benchmark::State& state) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    engine::Transform* leaf = Chain(state.range(0));
    float x = 0;
    for (auto _ : state) {
        leaf->localPosition({x += 1.0f, 0, 0});
        benchmark::DoNotOptimize(leaf->position());
    }
    state.SetItemsProcessed(state.iterations());
    player.reset();
}
BENCHMARK(WorldPositionReadAfterLeafChange)->Name("engine/Transform/WorldPositionAfterLeafChange")
    ->Arg(1)->Arg(8)->Arg(64);

}  // namespace
