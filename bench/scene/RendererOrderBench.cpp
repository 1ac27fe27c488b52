// Renderer orders (group "order"): one RendererSortingOrder over 10^3
// renderers given the order it holds already (nothing to do) beside one
// given a new order every time (every renderer touched).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Renderer.h"
#include "grids/sorting/RendererSortingOrder.h"

namespace {

// Times the sortingOrder setter over one group of renderers, once with a value it already holds
// and once with a value that differs on every iteration. Each benchmark builds its own Group,
// whose constructor parents the renderers under one root and makes a first assignment, so setup
// stays outside the timed loop.
struct Group {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    rt::Ref<BF::RendererSortingOrder> order;

    explicit Group(int32_t count) {
        engine::SceneObject* root = engine::SceneObject::Create("root");
        for (int32_t i = 0; i < count; ++i) {
            engine::SceneObject* c = engine::SceneObject::Create("r" + std::to_string(i));
            c->transform()->SetParent(root->transform(), false);
            c->AddComponent<engine::SpriteRenderer>();
        }
        order = rt::MakeRef<BF::RendererSortingOrder>(engine::Handle<engine::Component>(root->transform()));
        order->sortingOrder(5);  // collects
    }
    // The order holds a handle to the root's transform, so it is dropped before the player.
    ~Group() {
        order.reset();
        player.reset();
    }
};

void BM_Order_Unchanged(benchmark::State& state) {
    Group g(int32_t(state.range(0)));
    for (auto _ : state) {
        g.order->sortingOrder(5);
        benchmark::ClobberMemory();
    }
}

void BM_Order_Changed(benchmark::State& state) {
    Group g(int32_t(state.range(0)));
    int32_t v = 5;
    for (auto _ : state) {
        // Flips between 6 and 5. The constructor left 5, so the first timed write is 6 and no
        // write repeats the one before it.
        v = v == 5 ? 6 : 5;
        g.order->sortingOrder(v);
        benchmark::ClobberMemory();
    }
}

// Dereferences the result of min_element, so v must hold at least one sample.
double Min(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

BENCHMARK(BM_Order_Unchanged)->Arg(1000)->ComputeStatistics("min", Min);
BENCHMARK(BM_Order_Changed)->Arg(1000)->ComputeStatistics("min", Min);

}  // namespace
