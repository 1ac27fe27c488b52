// A message broadcast down a tree of receivers: time per broadcast and heap
// allocations per broadcast (expected 0 once the receiver list has grown).
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

#include "../support/AllocCounter.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"


namespace {

// Each broadcast that reaches a Receiver adds one to its own counter. The message table is a
// function-local static, so it is built on the first call, starting from the Behaviour table, and
// the returned pointer stays valid for later calls.
struct Receiver : engine::Behaviour {
    int64_t heard = 0;
    void Changed() { ++heard; }
    const engine::MessageTable* messageTable() const override {
        static const engine::MessageTable table = engine::MessageTable::Builder<Receiver>(Behaviour::messageTable())
                                                      .Add("OnCanvasGroupChanged", &Receiver::Changed)
                                                      .Build();
        return &table;
    }
};

// 100 groups of 100 objects under one root, a receiver on each: 10^4 receivers.
engine::SceneObject* Tree(int64_t receivers) {
    auto* root = engine::SceneObject::Create("root");
    // With 10000 receivers this gives 100 groups of 100 leaves. Below 100 there are no groups, so
    // the loop that divides by groups never runs. A count that doesn't divide evenly loses some:
    // 350 gives 3 groups of 116, or 348 receivers, while Run still reports 350 items.
    int64_t groups = receivers / 100;
    for (int64_t g = 0; g < groups; ++g) {
        auto* group = engine::SceneObject::Create("group");
        group->transform()->SetParent(root->transform(), false);
        for (int64_t i = 0; i < receivers / groups; ++i) {
            auto* leaf = engine::SceneObject::Create("leaf");
            leaf->transform()->SetParent(group->transform(), false);
            leaf->AddComponent<Receiver>();
        }
    }
    return root;
}

template <class Broadcast>
void Run(benchmark::State& state, Broadcast broadcast) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    engine::SceneObject* root = Tree(state.range(0));
    broadcast(root);  // the receiver list reaches its size
    // Read after the tree is built and the first broadcast is done, so the difference below leaves
    // out set-up allocations.
    long before = benchsupport::g_allocs.load();
    for (auto _ : state) broadcast(root);
    long allocs = benchsupport::g_allocs.load() - before;
    // Divided as doubles, so a rare allocation still shows: 5 in 1000 broadcasts reads 0.005, not
    // 0.
    state.counters["allocs_per_broadcast"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
    // An item is one receiver, not one broadcast.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    player.reset();
}

void BroadcastById(benchmark::State& state) {
    Run(state, [](engine::SceneObject* root) {
        root->BroadcastMessage(engine::messages::OnCanvasGroupChanged, {},
                               engine::SendMessageOptions::DontRequireReceiver);
    });
}
BENCHMARK(BroadcastById)->Name("engine/Message/BroadcastById")->Arg(10000)->Unit(benchmark::kMicrosecond);

// Differs from BroadcastById only in passing the message as a string, so the gap between the two
// times is the price of using the name.
void BroadcastByName(benchmark::State& state) {
    Run(state, [](engine::SceneObject* root) {
        root->BroadcastMessage("OnCanvasGroupChanged", {}, engine::SendMessageOptions::DontRequireReceiver);
    });
}
BENCHMARK(BroadcastByName)->Name("engine/Message/BroadcastByName")->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
