// Effects ("effects" group): one staggered driving step over 200 item sets
// against the same 200 sets stepped alone, and 1,000 animator players with
// pending end checks against the same animators advanced alone. Run with
// --benchmark_enable_random_interleaving=true so each pair shares the
// machine's state.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../support/AllocCounter.h"
#include "anim/AnimatorSet.h"
#include "anim/AnimatorWrappers.h"
#include "anim/EffectSteps.h"
#include "anim/UpdateFactory.h"
#include "anim/ValueSteps.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/animation/Animator.h"
#include "engine/objects/SceneObject.h"

namespace {

using namespace zel::Animator;
constexpr float kFrame = 1.0f / 60;

// An item set: one section, its own object as the target, one linear move
// that lasts far longer than any run.
AnimatorSet* ItemSet(int i) {
    auto* go = engine::SceneObject::Create("item" + std::to_string(i));
    // Passed in as null and used without a check below, so GetOrCreate has to fill it in along
    // with returning the step.
    AnimatorSet* set = nullptr;
    auto* move = AnimatorSet::GetOrCreate<PositionLXMoveStep>(go->transform(), set);
    move->froms = rt::ArrayOf<float>::New(1);
    move->tos = rt::ArrayOf<float>::New(1);
    move->tos.Set(0, 10.0f);
    // At 1/60 s a frame, 1e6 s takes 60 million frames, so the measured frames hold running moves
    // and no endings.
    move->duration->SetValue(1e6f);
    move->easing->type = 1;
    set->stateByEnable = 0;
    set->StopPlay();
    // Comes after the duration is changed; DrivenByOneStep keeps the same order for its delays.
    set->ResetTimeLength();
    return set;
}

// Holds the item sets of one run and, if there is one, the set driving them. Automatic updates are
// switched off so that the sets move by the benchmark's own ManualUpdate calls.
struct Sets {
    explicit Sets(int n) {
        UpdateFactory::DestroyAll();
        UpdateFactory::isAutoUpdate = false;
        for (int i = 0; i < n; ++i) items.push_back(ItemSet(i));
    }
    // Destroys the scene objects, not just the set components, and checks each set first because
    // it may already be gone. The static factory is emptied last.
    ~Sets() {
        for (AnimatorSet* s : items)
            if (engine::IsAlive(s)) engine::Object::DestroyImmediate(s->sceneObject());
        if (driver && engine::IsAlive(driver)) engine::Object::DestroyImmediate(driver->sceneObject());
        UpdateFactory::DestroyAll();
    }
    std::vector<AnimatorSet*> items;
    // Stays null in SteppedAlone, hence the null test in the destructor.
    AnimatorSet* driver = nullptr;
};

// The least of the repetitions, reported beside the median.
double Least(const std::vector<double>& v) {
    // On an empty vector min_element returns end(), which must not be dereferenced.
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// Shared by all four benchmarks, so each pair gets the same warm-up of 20 frames, a third of a
// second of animation time. The allocation count is read after it and divided by the timed
// iterations.
template <class Frame>
void Measure(benchmark::State& state, Frame&& frame) {
    for (int warm = 0; warm < 20; ++warm) frame();
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) frame();
    state.counters["allocs_per_frame"] =
        static_cast<double>(benchsupport::g_allocs.load() - before) / static_cast<double>(state.iterations());
}

void DrivenByOneStep(benchmark::State& state) {
    Sets sets(int(state.range(0)));
    auto* go = engine::SceneObject::Create("list");
    auto* play = AnimatorSet::GetOrCreate<PlayAnimatorSets>(go->transform(), sets.driver);
    play->animatorSets = rt::ArrayOf<engine::Handle<AnimatorSet>>::New(sets.items.size());
    for (size_t k = 0; k < sets.items.size(); ++k) play->animatorSets.Set(k, sets.items[k]);
    // The starts are spread 0.01 s apart: with 200 sets the last one starts at 1.99 s, about frame
    // 120.
    play->animatorDelays->SetOffsetType(0.0f, 0.01f);
    sets.driver->stateByEnable = 0;
    sets.driver->ResetTimeLength();
    sets.driver->BeginPlay();
    // Most item sets start after the warm-up, within the measured frames.
    Measure(state, [&] { sets.driver->ManualUpdate(kFrame); });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(DrivenByOneStep)
    ->Name("effects/PlayAnimatorSets/Driven")
    ->Arg(50)
    ->Arg(200)
    ->Arg(800)
    ->ComputeStatistics("min", Least)
    ->Unit(benchmark::kMicrosecond);

// Begins every set at once and steps each with a direct call, without delays. What DrivenByOneStep
// costs beyond this is the price of the driving step.
void SteppedAlone(benchmark::State& state) {
    Sets sets(int(state.range(0)));
    for (AnimatorSet* s : sets.items) s->BeginPlay();
    Measure(state, [&] {
        for (AnimatorSet* s : sets.items) s->ManualUpdate(kFrame);
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SteppedAlone)
    ->Name("effects/PlayAnimatorSets/AloneBaseline")
    ->Arg(50)
    ->Arg(200)
    ->Arg(800)
    ->ComputeStatistics("min", Least)
    ->Unit(benchmark::kMicrosecond);

// ---- animator players ----

struct Figures {
    // Creates the timer manager that the destructor tears down, so two of these must not be alive
    // at once. The 1e6 s Attack state doesn't finish within a run, which keeps the end checks
    // pending.
    explicit Figures(int n) {
        BF::TimerMgrObj::CreateInstance();
        controller = engine::AnimatorController::Create("c", {{"Idle", 1.0f, true}, {"Attack", 1e6f, false}});
        for (int i = 0; i < n; ++i) {
            auto* a = engine::SceneObject::Create("figure")->AddComponent<engine::Animator>();
            a->runtimeAnimatorController(controller);
            // Leaves Advance as the one place that moves the animators, in both benchmarks.
            a->autoAdvance = false;
            animators.push_back(a);
        }
    }
    // Takes things down in order of use: the players while their animators still exist, then the
    // animators, then the controller they share, and the timer manager last.
    ~Figures() {
        for (auto& p : players) p->Release();
        players.clear();
        for (engine::Animator* a : animators) engine::Object::DestroyImmediate(a->sceneObject());
        engine::Object::DestroyImmediate(controller);
        BF::TimerMgrObj::Instance()->DestroySelf();
    }
    void Advance() {
        for (engine::Animator* a : animators) a->Step(kFrame);
    }
    engine::AnimatorController* controller = nullptr;
    std::vector<engine::Animator*> animators;
    std::vector<rt::Ref<BF::IAnimator>> players;
};

void PlayersWithEndChecks(benchmark::State& state) {
    Figures f(int(state.range(0)));
    long ended = 0;
    for (engine::Animator* a : f.animators) {
        f.players.push_back(BF::AnimatorFactory::Create(a->sceneObject()));
        // The callback would count a finished Attack; until then each player has an end check
        // waiting, and that waiting is what gets timed.
        f.players.back()->Play("Attack", 0, [&ended] { ++ended; });
    }
    // The animators step first, so the timers' LateUpdate sees this frame's positions and not the
    // last one's.
    Measure(state, [&] {
        f.Advance();
        BF::TimerMgrObj::Instance()->LateUpdate();
    });
    benchmark::DoNotOptimize(ended);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PlayersWithEndChecks)
    ->Name("effects/AnimatorEndChecks/Players")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(4000)
    ->ComputeStatistics("min", Least)
    ->Unit(benchmark::kMicrosecond);

// Plays the same state directly on the animators, with no players and no LateUpdate, so the
// difference from PlayersWithEndChecks is the cost of the pending checks.
void AnimatorsAlone(benchmark::State& state) {
    Figures f(int(state.range(0)));
    for (engine::Animator* a : f.animators) a->Play("Attack");
    Measure(state, [&] { f.Advance(); });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(AnimatorsAlone)
    ->Name("effects/AnimatorEndChecks/AloneBaseline")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(4000)
    ->ComputeStatistics("min", Least)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
