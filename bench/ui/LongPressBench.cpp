// Held presses: 200 LongPressEvent components held through 600 frames of
// 1/60 s (the long press starts at 0.8 s, then beats, reports its time every
// frame and runs a NormalFM rate curve), against 200 CustomMonoUpdate
// components that do nothing, in the same run. Counters: microseconds per
// frame and heap allocations per frame (after a warm-up press). The held
// components run with three listeners each, and with none.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "../support/AllocCounter.h"
#include "core/timers/CustomMonoUpdate.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/events/EventData.h"
#include "ui/screen/NormalFM.h"
#include "ui/widgets/LongPressBtn.h"

namespace {

using namespace engine;

constexpr int kComponents = 200;
constexpr int kFrames = 600;
constexpr float kFrame = 1.0f / 60;

class Idle final : public BF::CustomMonoUpdate {
protected:
    void CustomUpdate() override {}
};

struct World {
    ManualClock clock;
    std::unique_ptr<Player> player = std::make_unique<Player>(clock);
    std::vector<SceneObject*> objects;
    World() {
        BF::TimerMgrObj::CreateInstance();
        BF::TimeReal::SetFrameSource([] { return BF::FrameTimes{kFrame, kFrame, 0.0f}; });
    }
    ~World() {
        for (SceneObject* go : objects) Object::DestroyImmediate(go);
        BF::TimerMgrObj::Instance()->DestroySelf();
        BF::TimeReal::SetFrameSource({});
        BF::TimeReal::Update();
        BF::TimeReal::SetFrameSource(nullptr);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            BF::TimeReal::Update();
            BF::TimerMgrObj::Instance()->Update();
        }
    }
};

// The least of the repetitions, reported beside the median.
double Least(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

void Report(benchmark::State& state, double us, long allocs, long frames) {
    state.counters["us_per_frame"] = us / double(frames);
    state.counters["allocs_per_frame"] = double(allocs) / double(frames);
}

void HeldLongPressEvent(benchmark::State& state, bool listeners) {
    World w;
    std::vector<BF::LongPressEvent*> presses;
    float sink = 0;
    for (int i = 0; i < kComponents; ++i) {
        SceneObject* go = SceneObject::CreateUI("p");
        w.objects.push_back(go);
        auto* e = go->AddComponent<BF::LongPressEvent>();
        // With listeners: as templates set them (persistent; the
        // engine's events copy their run-time listener list on every call).
        // Without: the component's own work alone.
        if (!listeners) {
            e->SetFM(rt::MakeRef<BF::NormalFM>());
            presses.push_back(e);
            continue;
        }
        e->onLongPressTime.AddPersistentListener([&sink](float t) { sink += t; });
        e->onLongPress.AddPersistentListener([&sink] { sink += 1; });
        e->onLongPressFMTrigger.AddPersistentListener([&sink](int32_t n) { sink += float(n); });
        e->SetFM(rt::MakeRef<BF::NormalFM>());
        presses.push_back(e);
    }
    PointerEventData down, up;
    auto press = [&] {
        for (auto* e : presses) e->OnPointerDown(down);
    };
    auto release = [&] {
        for (auto* e : presses) e->OnPointerUp(up);
    };
    press();  // warm: lists and listener copies at their size
    w.Frames(kFrames);
    release();
    double us = 0;
    long allocs = 0, frames = 0;
    for (auto _ : state) {
        press();
        const long before = benchsupport::g_allocs.load();
        const auto t0 = std::chrono::steady_clock::now();
        w.Frames(kFrames);
        us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        allocs += benchsupport::g_allocs.load() - before;
        frames += kFrames;
        release();
    }
    benchmark::DoNotOptimize(sink);
    Report(state, us, allocs, frames);
}

void IdleCustomMonoUpdate(benchmark::State& state) {
    World w;
    for (int i = 0; i < kComponents; ++i) {
        SceneObject* go = SceneObject::CreateUI("p");
        w.objects.push_back(go);
        go->AddComponent<Idle>();
    }
    w.Frames(kFrames);
    double us = 0;
    long allocs = 0, frames = 0;
    for (auto _ : state) {
        const long before = benchsupport::g_allocs.load();
        const auto t0 = std::chrono::steady_clock::now();
        w.Frames(kFrames);
        us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        allocs += benchsupport::g_allocs.load() - before;
        frames += kFrames;
    }
    Report(state, us, allocs, frames);
}

}  // namespace

BENCHMARK_CAPTURE(HeldLongPressEvent, listeners, true)
    ->Name("widgets/Held200For600Frames/LongPressEvent/listeners")
    ->ComputeStatistics("min", Least)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HeldLongPressEvent, bare, false)
    ->Name("widgets/Held200For600Frames/LongPressEvent/bare")
    ->ComputeStatistics("min", Least)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(IdleCustomMonoUpdate)
    ->Name("widgets/Held200For600Frames/IdleCustomMonoUpdate")
    ->ComputeStatistics("min", Least)
    ->Unit(benchmark::kMillisecond);
