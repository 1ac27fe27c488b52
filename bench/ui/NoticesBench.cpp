// The UI root's overlays per frame: a bullet-screen band with n comments in
// flight (their scroll tweens stepped and n row choices) against n plain
// local-x tweens; n AddBulletData calls in one frame; and collect units of 20
// icons in flight against the same number of plain path tweens. Counters:
// heap allocations per frame (or per call batch).
//
// Run the project and the baselines interleaved:
//   bench_ui --benchmark_filter='overlays/' --benchmark_repetitions=5
//            --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../support/AllocCounter.h"
#include "../support/UiChild.h"
#include "app/host/App.h"
#include "core/events/EventSet.h"
#include "core/tasks/MainCoroutine.h"
#include "core/timers/MainTimer.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/layout/LayoutGroup.h"
#include "engine/ui/layout/Text.h"
#include "ui/effects/BulletScreenDisplayer.h"
#include "ui/effects/BulletScreenShow.h"
#include "ui/effects/BulletScreenTextElement.h"
#include "ui/effects/CollectEffectItem.h"
#include "ui/effects/CollectEffectManager.h"
#include "ui/effects/CollectEffectUnit.h"

namespace {

using namespace engine;

// One frame's length, used both for the frame times reported to TimeReal and for the tween steps,
// so the two agree.
constexpr float kDt = 1.0f / 60;

// Sets up the global services the overlays rely on and a root of 1000 x 1000 for their objects.
// These services outlive a single benchmark unless released, so whatever the constructor creates
// or switches needs its counterpart in the destructor.
struct World {
    ManualClock clock;
    std::unique_ptr<Player> player = std::make_unique<Player>(clock);
    std::unique_ptr<BF::App> app = std::make_unique<BF::App>();
    RectTransform* root = nullptr;
    World() {
        app->eventSet(std::make_shared<BF::EventSet>());
        BF::MainTimer::CreateInstance();
        app->mainTimer(BF::MainTimer::Instance());
        BF::TimerMgrObj::CreateInstance();
        BF::MainCoroutine::CreateInstance();
        // Replaces measured time with constant frame times. The Update that follows reads them
        // once, so they are in place before any overlay is built.
        BF::TimeReal::SetFrameSource([] { return BF::FrameTimes{kDt, kDt, 1.0f}; });
        BF::TimeReal::Update();
        // From here on tweens advance only through StepTweens, so a measured frame contains
        // exactly one step.
        TweenDriver::SetManualUpdate(true);
        root = static_cast<RectTransform*>(SceneObject::CreateUI("Root")->transform());
        root->sizeDelta = Vector2{1000, 1000};
    }
    ~World() {
        // The tweens must die first: their setters hold raw pointers to transforms under the root,
        // which is destroyed two lines below.
        TweenDriver::KillAll();
        // A global switch, put back for whatever runs next in this process.
        TweenDriver::SetManualUpdate(false);
        Object::DestroyImmediate(root->sceneObject());
        BF::MainCoroutine::ReleaseInstance();
        BF::TimerMgrObj::Instance()->DestroySelf();
        BF::TimeReal::SetFrameSource({});
        // The app was given the main timer, so it goes before the timer is released.
        app.reset();
        BF::MainTimer::ReleaseInstance();
    }
    // Passes kDt for both time arguments. It needs no World object, but manual update must be on.
    static void StepTweens() { TweenDriver::Instance()->ManualUpdate(kDt, kDt); }
};

// A band of two rows, 1000 wide, with a comment template of a text and a box.
struct Band {
    BF::BulletScreenShow* show = nullptr;
    BF::BulletScreenDisplayer* displayer = nullptr;
    explicit Band(World& w, float duration) {
        SceneObject* host = w.root->sceneObject();
        show = host->AddComponent<BF::BulletScreenShow>();
        // Two separate grid groups: this one is passed as the band, the other becomes
        // TopScreenRoot.
        auto* band =
            bench::UiChild(w.root, {1000, 200}, {0, 0})->sceneObject()->AddComponent<GridLayoutGroup>();
        auto* top =
            bench::UiChild(w.root, {1000, 100}, {0, 0})->sceneObject()->AddComponent<GridLayoutGroup>();
        SceneObject* prefab = bench::UiChild(w.root, {100, 40}, {0, 0})->sceneObject();
        // The name must equal the last string given to the displayer info below.
        bench::UiChild(prefab->transform(), {100, 40}, {0, 0})->sceneObject()->name("Box");
        bench::UiChild(prefab->transform(), {100, 40}, {0, 0})
            ->sceneObject()
            ->AddComponent<Text>()
            ->SetText("x");
        // The template is switched off once it is complete, so it doesn't show up as a comment
        // itself.
        prefab->SetActive(false);
        BF::BulletScreenDisplayerInfo info(host->transform(), prefab, band, 2, 50, "Box");
        info.TopScreenRoot = top;
        // Decides how long comments live: 1e6 s for the in-flight case and 8 s for the batch.
        info.ScrollDuration = duration;
        displayer = BF::BulletScreenDisplayer::Create(info);
        show->Displayer = displayer;
        // Called by hand, and only after show and displayer are connected.
        displayer->OnShowEnable();
    }
};

// Shared by the four cases that step tweens. Everything in flight has to exist before the call,
// since the frame function is run straight away for warm-up.
template <class Frame>
void PerFrame(benchmark::State& state, Frame frame) {
    for (int warm = 0; warm < 4; ++warm) frame();
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) frame();
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(benchsupport::g_allocs.load() - before) / double(state.iterations()));
    // range(0) is the number of comments, icons or plain tweens, so a case and its baseline with
    // the same argument have the same item count.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// n comments scrolling (a long scroll, so none ends while measured): each
// frame steps their tweens and makes n row choices.
void BandInFlight(benchmark::State& state) {
    World w;
    Band b(w, 1e6f);
    const int n = int(state.range(0));
    std::vector<Handle<BF::BulletScreenTextElement>> elements;
    for (int i = 0; i < n; ++i) {
        BF::BulletTextInfo info{40, 0};
        // The row is chosen first because the start position depends on it; StartMove comes last,
        // when both ends of the path are set.
        BF::BulletRowInfo row = b.displayer->GetRowRoot(info);
        auto* e = BF::BulletScreenTextElement::Create(b.displayer, "comment", true,
                                                      BF::ScrollDirection::RightToLeft);
        e->SetTweenStartPosition(row);
        e->SetTweenEndPosition();
        e->StartMove(1);
        elements.emplace_back(e);
    }
    PerFrame(state, [&] {
        // One step moves all comments. The n row choices after it stand for n comments looking for
        // a place in the same frame.
        World::StepTweens();
        for (int i = 0; i < n; ++i) {
            BF::BulletTextInfo info{40, 0};
            // Keeps the compiler from dropping a choice whose result isn't used.
            benchmark::DoNotOptimize(b.displayer->GetRowRoot(info).rowIndex);
        }
    });
}

void PlainLocalXTweens(benchmark::State& state) {
    World w;
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
        // The lambdas hold this pointer raw. That works because World kills the tweens before it
        // destroys the root.
        Transform* t = bench::UiChild(w.root, {40, 40}, {0, 0});
        TweenDriver::To([t] { return t->localPosition().x; },
                        [t](float x) {
                            // Reads the position back so that only x changes and y and z keep
                            // their values.
                            Vector3 p = t->localPosition();
                            t->localPosition({x, p.y, p.z});
                        },
                        -1000.0f, 1e6f)
            .SetEase(Ease::Linear)
            .SetTarget(t);
    }
    // At 1/60 s per step a 1e6 s tween needs 60 million frames, so none finishes while being
    // measured.
    PerFrame(state, [] { World::StepTweens(); });
}

// n AddBulletData calls in one frame: each restarts the display task, which
// takes the comment and makes its element at once.
void AddBulletDataBatch(benchmark::State& state) {
    World w;
    Band b(w, 8);
    const int n = int(state.range(0));
    // One data object serves all calls, so building it isn't part of the batch.
    const BF::BulletScreenData data("comment", true, BF::ScrollDirection::RightToLeft);
    long allocs = 0;
    for (auto _ : state) {
        // Counted per batch rather than around the whole loop, because the cleanup below must not
        // enter the sum.
        const long before = benchsupport::g_allocs.load();
        for (int i = 0; i < n; ++i) b.show->AddBulletData(&data);
        allocs += benchsupport::g_allocs.load() - before;
        // Removing the elements is neither timed nor counted, yet it is needed: otherwise every
        // batch would start with more children than the last.
        state.PauseTiming();
        // The loop below takes child 0 each time, as the immediate destruction shortens the list
        // and moves the next child to the front.
        Transform* row0 = b.displayer->GetTempRoot();
        while (row0->childCount() > 0) Object::DestroyImmediate(row0->GetChild(0)->sceneObject());
        state.ResumeTiming();
    }
    // The average for a whole batch of n calls, not for one call.
    state.counters["allocs_per_batch"] = benchmark::Counter(double(allocs) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations() * n);
}

// Units of 20 icons each flying a 1e6 s path, stepped one frame at a time.
void CollectUnits(benchmark::State& state) {
    World w;
    auto* mgr = w.root->sceneObject()->AddComponent<BF::CollectEffectManager>();
    SceneObject* unit = bench::UiChild(w.root, {10, 10}, {0, 0})->sceneObject();
    auto* u = unit->AddComponent<BF::CollectEffectUnit>();
    // The icon is part of the unit template, and the unit is told about it on the next line,
    // before anything is copied from it.
    SceneObject* icon = bench::UiChild(unit->transform(), {55, 55}, {0, 0})->sceneObject();
    u->collectItem = icon->AddComponent<BF::CollectEffectItem>();
    unit->SetActive(false);
    // The template has to be set before Init, and the pool is asked for units only after it.
    mgr->unitGo = unit;
    mgr->Init();
    mgr->sceneObject()->SetActive(true);
    // The argument counts icons: 100 gives 5 units and 1000 gives 50, which matches the number of
    // tweens in PlainPathTweens.
    const int units = int(state.range(0)) / 20;
    for (int i = 0; i < units; ++i) {
        auto d = std::make_shared<BF::CollectEffectData>();
        d->SetFrom(Vector3(0, 0, 0), BF::CollectEffectData::TransType::UI);
        d->SetTarget(Vector3(300, 200, 0), BF::CollectEffectData::TransType::UI);
        // Long enough that no unit arrives, so all icons stay in flight throughout the
        // measurement.
        d->MoveTime = 1e6f;
        // Each unit comes from the manager's pool and is given its own data and 20 icons.
        SceneObject* go = mgr->pool()->Get();
        go->GetComponent<BF::CollectEffectUnit>()->OnSetData(d, 20, nullptr);
    }
    PerFrame(state, [] { World::StepTweens(); });
}

void PlainPathTweens(benchmark::State& state) {
    World w;
    const int n = int(state.range(0));
    // Starts and ends at the same points as the units, (0, 0) and (300, 200). The third point lies
    // beyond the target in x, so the curve swings past it and returns.
    const std::vector<Vector3> points = {{0, 0, 0}, {100, 80, 0}, {310, 190, 0}, {300, 200, 0}};
    for (int i = 0; i < n; ++i) {
        auto* r = bench::UiChild(w.root, {55, 55}, {0, 0});
        // Writes the position straight to the child, so the baseline holds the cost of path tweens
        // without units or manager.
        TweenDriver::Path([r](Vector3 p) { r->anchoredPosition3D(p); }, points, 1e6f, PathType::CatmullRom,
                          PathMode::Full3D, 10)
            .SetEase(Ease::Linear)
            .SetTarget(r);
    }
    PerFrame(state, [] { World::StepTweens(); });
}

}  // namespace

// The minimum is the value least disturbed by other load. The library computes such statistics
// only over repetitions, so a single run doesn't show it.
BENCHMARK(BandInFlight)
    ->Name("overlays/Band/Comments")
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
BENCHMARK(PlainLocalXTweens)
    ->Name("overlays/Band/PlainLocalXTweens")
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
// Only one size and no baseline row; the figure stands on its own as the cost of 1000 calls in a
// frame.
BENCHMARK(AddBulletDataBatch)
    ->Name("overlays/Band/AddBulletData")
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
// The argument is the total of icons, not of units, despite the name; it should stay a multiple of
// 20, since the division drops the rest.
BENCHMARK(CollectUnits)
    ->Name("overlays/Collect/Units20Icons")
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
BENCHMARK(PlainPathTweens)
    ->Name("overlays/Collect/PlainPathTweens")
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
