// Layout passes of the framework's layouts over n children (10, 100, 1000)
// against the engine's grid layout group over the same children, and one
// drag step of the carousel with 50 cards. Every iteration changes a
// setting back and forth, so each pass moves every child. Counters: heap
// allocations per pass (after warm-up passes).
//
// Run the project and the baseline interleaved:
//   bench_ui --benchmark_filter='layouts/' --benchmark_repetitions=5
//            --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/AllocCounter.h"
#include "../support/UiChild.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/layout/LayoutGroup.h"
#include "engine/ui/layout/LayoutRebuilder.h"
#include "ui/widgets/CircleLayout.h"
#include "ui/widgets/GridGroupLayout.h"
#include "ui/widgets/SectorLayout.h"
#include "ui/widgets/UIOverlayScroll.h"

namespace {

using namespace engine;

// One group object that the benchmarked layout component is added to, with its children below it.
// Each benchmark function builds its own World, so no layout or child carries over between runs.
struct World {
    ManualClock clock;
    std::unique_ptr<Player> player = std::make_unique<Player>(clock);
    RectTransform* group = nullptr;
    World() {
        // The timer manager is a global instance, so it is made before any widget is added and
        // destroyed by hand in the destructor. The destructor body runs before the members go, so
        // the player still exists at that point.
        BF::TimerMgrObj::CreateInstance();
        group = static_cast<RectTransform*>(SceneObject::CreateUI("Group")->transform());
        group->sizeDelta = Vector2{2000, 2000};
    }
    ~World() { BF::TimerMgrObj::Instance()->DestroySelf(); }
    void Children(int n) {
        for (int i = 0; i < n; ++i) bench::UiChild(group, {20, 20}, {0, 0});
    }
};

// Runs `pass(flip)` with flip alternating; allocations counted after warm-up.
template <class Pass>
void Run(benchmark::State& state, Pass pass) {
    // The four warm passes see true, false, true, false, so the first timed pass gets true again.
    // The setting therefore differs from the previous pass every time, including across the border
    // between warm-up and measurement.
    bool flip = false;
    for (int warm = 0; warm < 4; ++warm) pass(flip = !flip);
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) pass(flip = !flip);
    state.counters["allocs_per_pass"] =
        benchmark::Counter(double(benchsupport::g_allocs.load() - before) / double(state.iterations()));
    // Items are children times passes: 1000 children over 500 passes count as 500000, which makes
    // the per-item rates of different sizes comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The baseline. With ten fixed columns, 100 children form ten rows, and the flip changes the step
// between cells from 22 to 23 units (cell 20 plus spacing 2 or 3).
void EngineGrid(benchmark::State& state) {
    World w;
    w.Children(int(state.range(0)));
    auto* grid = w.group->sceneObject()->AddComponent<GridLayoutGroup>();
    grid->m_CellSize = {20, 20};
    grid->m_Constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    grid->m_ConstraintCount = 10;
    Run(state, [&](bool flip) {
        grid->m_Spacing = flip ? Vector2{2, 2} : Vector2{3, 3};
        // The rebuild runs within this call, so the whole layout falls inside the timed iteration
        // and the player needs no step.
        LayoutRebuilder::ForceRebuildLayoutImmediate(w.group);
    });
}

// The radius swaps between 200 and 210, and the pass goes through the rebuilder just as the engine
// grid's does, so the two rows compare directly.
void Sector(benchmark::State& state) {
    World w;
    w.Children(int(state.range(0)));
    auto* s = w.group->sceneObject()->AddComponent<BF::SectorLayout>();
    Run(state, [&](bool flip) {
        s->_radius = flip ? 200.0f : 210.0f;
        LayoutRebuilder::ForceRebuildLayoutImmediate(w.group);
    });
}

// The layout's own placement, without the rebuilder's walk.
void SectorOwn(benchmark::State& state) {
    World w;
    w.Children(int(state.range(0)));
    auto* s = w.group->sceneObject()->AddComponent<BF::SectorLayout>();
    Run(state, [&](bool flip) {
        // The same radii as in Sector, so the difference between the two results is the share of
        // the rebuilder.
        s->_radius = flip ? 200.0f : 210.0f;
        s->CalculateRadial();
    });
}

void Circle(benchmark::State& state) {
    World w;
    w.Children(int(state.range(0)));
    auto* c = w.group->sceneObject()->AddComponent<BF::CircleLayout>();
    // Both options are switched on once, before the warm-up, so every pass, warm or timed, does
    // the same kind of work.
    c->m_angleFitter = true;
    c->m_rotation = true;
    Run(state, [&](bool flip) {
        c->m_radiu = flip ? 100.0f : 110.0f;
        c->CalculateLayout();
    });
}

void GroundGrid(benchmark::State& state) {
    World w;
    w.Children(int(state.range(0)));
    auto* g = w.group->sceneObject()->AddComponent<BF::GridGroupLayout>();
    // Ten, like the engine grid's constraint count. Set is called directly, without the rebuilder.
    g->XCount = 10;
    Run(state, [&](bool flip) {
        g->XSpace = flip ? 1.0f : 1.5f;
        g->Set();
    });
}

// Here range(0) is the number of cards. All of them are built before Init, which takes the
// complete list.
void CarouselDrag(benchmark::State& state) {
    World w;
    const int n = int(state.range(0));
    std::vector<rt::Ref<BF::UIOverlayScroll::ScrollItem>> items;
    for (int i = 0; i < n; ++i) {
        RectTransform* card = bench::UiChild(w.group, {80, 90}, {0, 0});
        auto it = rt::New<BF::UIOverlayScroll::ScrollItem>(card);
        // Scaling gets a transform of its own below the card, while the alpha group sits on the
        // card itself.
        it->scaleTrans = Handle<Transform>(bench::UiChild(card, {80, 90}, {0, 0}));
        it->alphaCanvas = Handle<CanvasGroup>(card->sceneObject()->AddComponent<CanvasGroup>());
        items.push_back(it);
    }
    auto* u = w.group->sceneObject()->AddComponent<BF::UIOverlayScroll>();
    u->itemSize = 80;
    u->space = 10;
    u->overlay_space = 12;
    u->space_step_reduce = 1;
    u->showCount = 5;
    u->Init(&items, false);
    // Starts at card 25 of 50, so there are cards on both sides. The drag steps of 3 and -3 cancel
    // in pairs, so even a long run doesn't wander towards an end.
    u->ScrollTo(n / 2);
    // Small moves right and back: every card blends, the window stays.
    Run(state, [&](bool flip) { u->DragStep(flip ? 3.0f : -3.0f); });
}

}  // namespace

// The shared "layouts/" prefix lets one filter select the baseline and the project's layouts
// together; the library appends the child count to each name.
BENCHMARK(EngineGrid)
    ->Name("layouts/Pass/EngineGridLayoutGroup")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Sector)
    ->Name("layouts/Pass/SectorLayout")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(SectorOwn)
    ->Name("layouts/Pass/SectorLayout.CalculateRadial")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Circle)
    ->Name("layouts/Pass/CircleLayout")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(GroundGrid)
    ->Name("layouts/Pass/GridGroupLayout")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(CarouselDrag)->Name("layouts/CarouselDragStep")->Arg(50)->Unit(benchmark::kMicrosecond);
