// The animator sets' update driver: one step of N items while 5 % of them
// leave and come back each frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "../support/AllocCounter.h"
#include "anim/UpdateFactory.h"

namespace {

// The update is a single addition, so the measured time is mostly the driver's own list handling.
struct BenchItem final : zel::Animator::IUpdate {
    float t = 0.0f;
    void UpdateNow(float dt) override { t += dt; }
};
using Driver = zel::Animator::IUpdateFactory<BenchItem>;

// The driver's list and flag are static and outlive a run, so the list is emptied before the items
// are added and again at the end, before the local vector holding them goes away. The vector gets
// its full size at once because the driver is given the items' addresses, which a later growth
// would change.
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
            // With n = 10000, toggled is 500 and k * 20 runs from 0 to 9980, so no item is picked
            // twice in a frame. The first frame takes 0, 20, 40 and so on, the next 7, 27, 47,
            // because next moves on by 7.
            BenchItem* item = &items[(next + k * 20) % n];
            Driver::Remove(item);
            Driver::AddUpdate(item);
        }
        next = (next + 7) % n;
        Driver::UpdateNow(1.0f / 60);
    };
    for (int warm = 0; warm < 10; ++warm) frame();
    // Read after the ten warm-up frames, so allocations made while the lists first grow stay out
    // of allocs_per_frame.
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) frame();
    const long allocs = benchsupport::g_allocs.load() - before;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Driver::DestroyAll();
}
BENCHMARK(UpdateNowWithToggles)->Name("animator/UpdateNow/Toggle5Percent")->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---- animator sets and paths -------------------------------------------------

#include <chrono>
#include <memory>

#include "anim/AnimatorSet.h"
#include "anim/Path.h"
#include "anim/ValueSteps.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"

namespace {

using namespace zel::Animator;

// One set: 2 sections x 2 targets x 3 lists x 2 steps, looping forever.
AnimatorSet* MakeBenchSet(int index) {
    auto* go = engine::SceneObject::Create("Set" + std::to_string(index));
    engine::SceneObject* targets[2];
    for (auto*& t : targets) {
        t = engine::SceneObject::Create("Target");
        t->transform()->SetParent(go->transform());
    }
    auto* set = go->AddComponent<AnimatorSet>();
    set->stateByEnable = 0;
    set->animatorData = rt::New<AnimatorData>();
    set->animatorData->sections = rt::ListOf<rt::Ref<AnimatorSection>>::New();
    for (int s = 0; s < 2; ++s) {
        auto target = rt::New<AnimationTarget>();
        // Both sections animate the same two objects, and each step works on both of them, which
        // is why the value arrays below have two entries.
        target->targets = Target::To(std::span<engine::SceneObject* const>(targets, 2));
        target->steps = rt::ListOf<rt::Ref<StepList>>::New();
        for (int l = 0; l < 3; ++l) {
            auto list = rt::New<StepList>();
            list->steps = rt::ListOf<engine::Handle<StepBase>>::New();
            // The steps are components of the set's own object, not of the targets, and the lists
            // hold handles to them. One set carries 2 sections x 3 lists x 2 steps = 12 step
            // components.
            auto* move = go->AddComponent<PositionLXMoveStep>();
            auto* scale = go->AddComponent<TransformLS>();
            move->froms = rt::ArrayOf<float>::New(2);
            move->tos = rt::ArrayOf<float>::New(2);
            // Entry k belongs to target k: the first target moves to 10, the second to 20.
            move->tos.Set(0, 10.0f), move->tos.Set(1, 20.0f);
            scale->froms = rt::ArrayOf<float>::New(2);
            scale->tos = rt::ArrayOf<float>::New(2);
            scale->froms.Set(0, 1.0f), scale->froms.Set(1, 1.0f);
            scale->tos.Set(0, 2.0f), scale->tos.Set(1, 3.0f);
            // l runs from 0 to 2, so lists 0 and 2 get true and list 1 gets false.
            move->isSetFrom = (l % 2) == 0;  // half of them remember their starts
            list->steps.Add(engine::Handle<StepBase>(move));
            list->steps.Add(engine::Handle<StepBase>(scale));
            target->steps.Add(list);
        }
        auto section = rt::New<AnimatorSection>();
        section->instances = rt::ListOf<rt::Ref<AnimationTarget>>::New();
        section->instances.Add(target);
        set->animatorData->sections.Add(section);
    }
    // Play starts last, once the sections, targets, lists and steps are all attached.
    set->PlayLoop(LoopType::Restart, -1);
    return set;
}

// Builds n looping sets and times one UpdateNow over all of them. The factory is static, so sets
// left by an earlier benchmark are dropped first; at the end the sets go before the player does,
// and isAutoUpdate is put back to true for whatever runs next in the process.
void AnimatorSetsFrame(benchmark::State& state) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    UpdateFactory::DestroyAll();
    UpdateFactory::SetManualUpdate();
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) MakeBenchSet(i);
    // 400 frames of 1/60 s are about 6.7 s of animation time.
    for (int warm = 0; warm < 400; ++warm) UpdateFactory::UpdateNow(1.0f / 60);  // past a whole cycle
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) UpdateFactory::UpdateNow(1.0f / 60);
    const long allocs = benchsupport::g_allocs.load() - before;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
    // An item here is a whole set, not a step, so this rate can't be compared directly with that
    // of StepsFrame.
    state.SetItemsProcessed(state.iterations() * n);
    UpdateFactory::DestroyAll();
    UpdateFactory::isAutoUpdate = true;
    player.reset();
}
BENCHMARK(AnimatorSetsFrame)->Name("animator/Sets/Frame")->Arg(1000)->Unit(benchmark::kMicrosecond);

// One local-x move step on each of `steps` targets: in one set (one section,
// one target list a target, one step a list) or in as many one-step sets,
// looping forever; against a plain loop of the same steps in the same run.
AnimatorSet* MakeStepsSet(int index, int steps) {
    auto* go = engine::SceneObject::Create("Steps" + std::to_string(index));
    auto* set = go->AddComponent<AnimatorSet>();
    set->stateByEnable = 0;
    set->animatorData = rt::New<AnimatorData>();
    set->animatorData->sections = rt::ListOf<rt::Ref<AnimatorSection>>::New();
    auto section = rt::New<AnimatorSection>();
    section->instances = rt::ListOf<rt::Ref<AnimationTarget>>::New();
    // Every step gets its own target, target entry and list, all in the one section. With steps =
    // 1000 that is one set of 1000 entries; with steps = 1 it is the smallest set that still
    // plays.
    for (int k = 0; k < steps; ++k) {
        engine::SceneObject* t = engine::SceneObject::Create("Target");
        t->transform()->SetParent(go->transform());
        auto target = rt::New<AnimationTarget>();
        target->targets = Target::To(std::span<engine::SceneObject* const>(&t, 1));
        target->steps = rt::ListOf<rt::Ref<StepList>>::New();
        auto list = rt::New<StepList>();
        list->steps = rt::ListOf<engine::Handle<StepBase>>::New();
        // Added to the set's object, so the one-set layout puts all its move components on a
        // single object.
        auto* move = go->AddComponent<PositionLXMoveStep>();
        move->froms = rt::ArrayOf<float>::New(1);
        move->tos = rt::ArrayOf<float>::New(1);
        move->tos.Set(0, 10.0f);
        list->steps.Add(engine::Handle<StepBase>(move));
        target->steps.Add(list);
        section->instances.Add(target);
    }
    set->animatorData->sections.Add(section);
    set->PlayLoop(LoopType::Restart, -1);
    return set;
}

// Times the same number of move steps in two layouts, chosen by the second argument: 1 puts them
// all in one set, anything else makes one set for each step. The difference between the two is the
// cost of a set itself.
void StepsFrame(benchmark::State& state) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    UpdateFactory::DestroyAll();
    UpdateFactory::SetManualUpdate();
    const int steps = static_cast<int>(state.range(0));
    const bool oneSet = state.range(1) == 1;
    if (oneSet)
        MakeStepsSet(0, steps);
    else
        for (int i = 0; i < steps; ++i) MakeStepsSet(i, 1);
    for (int warm = 0; warm < 60; ++warm) UpdateFactory::UpdateNow(1.0f / 60);  // past a whole cycle
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) UpdateFactory::UpdateNow(1.0f / 60);
    const long allocs = benchsupport::g_allocs.load() - before;
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocs) / static_cast<double>(state.iterations());
    // Counts steps in both layouts, so the rates compare with each other and with PlainStepsLoop.
    state.SetItemsProcessed(state.iterations() * steps);
    UpdateFactory::DestroyAll();
    UpdateFactory::isAutoUpdate = true;
    player.reset();
}
// The first pair is one set of 1000 steps, the second 1000 sets of one step.
BENCHMARK(StepsFrame)
    ->Name("animator/Steps/Frame/steps/oneSet")
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Unit(benchmark::kMicrosecond);

// The baseline: the same steps as a plain loop over the targets, with the
// step's default easing and 0.5 s cycle, through the transforms' setter.
void PlainStepsLoop(benchmark::State& state) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<engine::Transform*> targets;
    // Start and end values are kept per target in arrays, and the end value of 10 matches the one
    // in MakeStepsSet.
    std::vector<float> time(n, 0.0f), from(n, 0.0f), to(n, 10.0f);
    auto* root = engine::SceneObject::Create("Plain");
    for (size_t k = 0; k < n; ++k) {
        engine::SceneObject* t = engine::SceneObject::Create("Target");
        t->transform()->SetParent(root->transform());
        targets.push_back(t->transform());
    }
    const EaseType ease;
    for (auto _ : state) {
        for (size_t k = 0; k < n; ++k) {
            time[k] += 1.0f / 60;
            // Subtracting the cycle keeps the overshoot, where setting zero would lose it: 0.49 +
            // 0.0167 = 0.5067 becomes 0.0067. One subtraction is enough because a step of 1/60 s
            // is far shorter than the cycle, so the ratio passed to the easing stays below 1.
            if (time[k] >= 0.5f) time[k] -= 0.5f;
            const float e = ease.Get(time[k] / 0.5f);
            // Reads the whole position and writes it back, so y and z are kept and each step pays
            // for one getter and one setter call.
            engine::Vector3 p = targets[k]->localPosition();
            p.x = from[k] + (to[k] - from[k]) * e;
            targets[k]->localPosition(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    player.reset();
}
BENCHMARK(PlainStepsLoop)->Name("animator/Steps/PlainLoop")->Arg(1000)->Unit(benchmark::kMicrosecond);

// 100k constant-speed lookups on 1,000 Catmull-Rom waypoints: the binary
// search the path uses against the plain walk from the start of the table.
rt::Ref<Path> BenchPath() {
    auto p = rt::New<Path>();
    p->pathType = PathType::CatmullRom;
    // x rises by 1 a point while y and z jump about (y runs 0, 2, 4, ... 12, 1, ...), so the
    // segments differ in length and equal distances are not equal shares of the points.
    for (int i = 0; i < 1000; ++i)
        p->points.Add({static_cast<float>(i), static_cast<float>((i * 7919) % 13), static_cast<float>(i % 5)});
    // The points went straight into the list, so the path is marked as changed after the last one
    // and before ConstantPerc asks for its tables.
    p->SetDirty();
    return p;
}

// Walk picks the lookup at compile time, so the two versions differ in nothing but the function
// called. The tables and the total length are fetched before the timed loop, which leaves only the
// lookups in the measurement.
template <bool Walk>
void ConstantPerc(benchmark::State& state) {
    auto p = BenchPath();
    const auto times = p->timesTable();
    const auto lengths = p->lengthsTable();
    const float total = p->Length();
    float sink = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i) {
            // The half puts each target in the middle of one of 100000 equal slices, from 0.000005
            // to 0.999995 of the length, so neither end of the table is hit exactly. The targets
            // cover the whole length evenly, so the walk is timed on near and far entries alike.
            const float target = total * (static_cast<float>(i) + 0.5f) / 100000.0f;
            sink += Walk ? Path::WalkConstantPerc(times, lengths, target) : Path::LookUpConstantPerc(times, lengths, target);
        }
        // The sum of the results is used here so that the compiler can't drop the lookups.
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(ConstantPerc<false>)->Name("path/ConstantPerc/Search")->Unit(benchmark::kMillisecond);
BENCHMARK(ConstantPerc<true>)->Name("path/ConstantPerc/Walk")->Unit(benchmark::kMillisecond);

}  // namespace
