// Timeline tracks: one evaluated frame of N custom float tracks of 4 clips
// each, inside a clip, against the same values computed and written through
// the same setter in a plain loop; and a frame in a gap of a track of 200
// clips, where the hold rule finds the clip before the time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../support/AllocCounter.h"
#include "anim/Easing.h"
#include "anim/TimelineTracks.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/timeline/PlayableDirector.h"
#include "engine/timeline/TimelineAsset.h"

namespace {

class Sink final : public CustomSetFloat {
public:
    float value = 0.0f;
    void SetFloat(float v) override { value = v; }
};

struct Scene {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    engine::TimelineAsset* timeline = engine::TimelineAsset::Create("Bench");
    engine::PlayableDirector* director = nullptr;
    std::vector<Sink*> sinks;

    // `tracks` tracks of `clips` clips of 1 s each, `gap` s apart.
    Scene(int tracks, int clips, double gap) {
        director = engine::SceneObject::Create("Director")->AddComponent<engine::PlayableDirector>();
        director->timeUpdateMode = engine::DirectorUpdateMode::Manual;
        director->playableAsset(timeline);
        auto* holder = engine::SceneObject::Create("Sinks");
        for (int t = 0; t < tracks; ++t) {
            auto* track = timeline->CreateTrack<CustomFloatTrack>();
            for (int c = 0; c < clips; ++c) {
                auto* clip = engine::TrackAsset::NewAsset<CustomFloatClip>();
                clip->start = static_cast<float>(c);
                clip->end = static_cast<float>(c + t);
                track->CreateClip(clip, c * (1.0 + gap), 1.0);
            }
            Sink* sink = holder->AddComponent<Sink>();
            sinks.push_back(sink);
            director->SetGenericBinding(track, sink);
        }
    }
    ~Scene() {
        director->Stop();
        player.reset();
    }
};

double Least(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

void Counters(benchmark::State& state, long before) {
    const long allocs = benchsupport::g_allocs.load() - before;
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocs) / static_cast<double>(state.iterations());
}

// Inside the second clip of each track.
void TimelineFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Scene scene(n, 4, 0.0);
    scene.director->time(1.5);
    for (int warm = 0; warm < 10; ++warm) scene.director->Evaluate();
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        scene.director->Evaluate();
        benchmark::DoNotOptimize(scene.sinks.back()->value);
    }
    Counters(state, before);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(TimelineFrame)
    ->Name("timeline/Frame/Tracks")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);

// The mixers' share of the same frame: each track's mixer called with its
// bound object, the weights and local times left from one evaluation.
void MixerCalls(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Scene scene(n, 4, 0.0);
    scene.director->time(1.5);
    scene.director->Evaluate();
    engine::PlayableGraph* graph = scene.director->playableGraph();
    std::vector<engine::Playable*> mixers;
    for (int32_t i = 0; i < graph->GetPlayableCount(); ++i)
        if (engine::Playable* p = graph->GetPlayable(i); p && p->GetInputCount() == 4) mixers.push_back(p);
    const engine::FrameData info;
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        for (size_t t = 0; t < mixers.size(); ++t)
            mixers[t]->behaviour()->ProcessFrame(*mixers[t], info, scene.sinks[t]);
        benchmark::DoNotOptimize(scene.sinks.back()->value);
    }
    Counters(state, before);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(MixerCalls)
    ->Name("timeline/Frame/MixersOnly")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);

// The same values, eased and interpolated per target from its own clip
// time, written through the same setter.
void DirectWrites(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Scene scene(n, 4, 0.0);
    const zel::Animator::EaseType easing;
    std::vector<CustomSetFloat*> targets(scene.sinks.begin(), scene.sinks.end());
    std::vector<float> starts(n), ends(n);
    for (int t = 0; t < n; ++t) starts[t] = 1.0f, ends[t] = static_cast<float>(1 + t);
    std::vector<float> times(n, 0.5f), durations(n, 1.0f);
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        for (int t = 0; t < n; ++t) {
            const float p = easing.Get(times[t] / durations[t]);
            targets[t]->SetFloat(starts[t] + (ends[t] - starts[t]) * p);
        }
        benchmark::DoNotOptimize(scene.sinks.back()->value);
    }
    Counters(state, before);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(DirectWrites)
    ->Name("timeline/Frame/Direct")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);

// A gap in the middle of a track of 200 clips: every weight is 0 and the
// hold rule writes the end of the clip before.
void GapFrame(benchmark::State& state) {
    Scene scene(1, 200, 1.0);
    scene.director->time(100 * 2.0 + 1.5);
    for (int warm = 0; warm < 10; ++warm) scene.director->Evaluate();
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        scene.director->Evaluate();
        benchmark::DoNotOptimize(scene.sinks.back()->value);
    }
    Counters(state, before);
}
BENCHMARK(GapFrame)
    ->Name("timeline/Gap/Clips200")
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);

}  // namespace
