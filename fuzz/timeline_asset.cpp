// Timelines arrive as JSON text. Any text gives a timeline whose tracks are
// live and whose clips have finite starts and durations of 0 or more, or a
// refusal; playing what loads, by hand and over frames, never fails.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "engine/content/ScriptableObject.h"
#include "engine/log/Report.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/timeline/Playable.h"
#include "engine/timeline/PlayableDirector.h"
#include "engine/timeline/TimelineAsset.h"
#include "runtime/Registry.h"

using fuzz::Check;

namespace {

// A mixer that reads what a mixer reads and checks what it was given.
struct Reader : engine::PlayableBehaviour {
    // Null until CreateTrackMixer fills it in, just after the playable is created.
    engine::TrackAsset* track = nullptr;
    void ProcessFrame(engine::Playable& p, const engine::FrameData&, engine::Object*) override {
        for (int32_t i = 0; i < p.GetInputCount(); ++i) {
            const float w = p.GetInputWeight(i);
            Check(w >= 0.0f && w <= 1.0f);
            // An input slot may be empty, though its weight is still checked. A NaN duration fails
            // the comparison with 0, while an infinite one passes.
            if (engine::Playable* in = p.GetInput(i))
                Check(!std::isnan(in->GetTime()) && in->GetDuration() >= 0.0);
        }
        // The track may be unset or already destroyed when a frame is processed. The end is
        // checked by itself because two finite values can add up to infinity, as 1e308 and 1e308
        // do.
        if (engine::IsAlive(track))
            for (const engine::TimelineClip* c : track->GetClips()) Check(std::isfinite(c->end()));
        Check(p.graph().director() != nullptr);
    }
};

class FuzzTrack : public engine::TrackAsset {
public:
    float gain = 0;
    // Passes the input count on unchanged and links the mixer to its track. If the graph gives no
    // playable, null goes back to the caller.
    engine::Playable* CreateTrackMixer(engine::PlayableGraph& graph, engine::Object*,
                                       int32_t inputCount) override {
        engine::Playable* p = graph.CreatePlayable<Reader>(inputCount);
        if (p) p->GetBehaviour<Reader>()->track = this;
        return p;
    }
};

class FuzzClip : public engine::PlayableAsset {
public:
    float value = 0;
    // A clip asset whose text sets no length lasts 1. The field is registered, so the text can
    // also set a negative or huge value, which duration() hands on unchanged.
    double length = 1;
    double duration() const override { return length; }
};

// Registers both types so that timeline text can name them. It must run before the first FromJson,
// which the static in the entry point ensures.
bool Setup() {
    engine::SetReportSink([](engine::LogType, std::string_view) {});
    rt::ModuleBuilder m("FuzzTimeline");
    engine::DataAssetClass<FuzzTrack>(m, "Fuzz.Track")
        .Base<engine::TrackAsset>()
        .Field("gain", &FuzzTrack::gain);
    engine::DataAssetClass<FuzzClip>(m, "Fuzz.Clip")
        .Base<engine::PlayableAsset>()
        .Field("value", &FuzzClip::value)
        .Field("length", &FuzzClip::length);
    return bool(rt::Registry::Instance().Add(std::move(m)));
}

}  // namespace

// Checks what loaded, evaluates it at chosen times, then plays it over frames. Tracks and clips
// are checked before a director touches them, so a bad value is caught at loading and not during
// playback.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    static engine::ManualClock clock;
    static std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::TimelineAsset* t = engine::TimelineAsset::FromJson(text, "fuzz.playable");
    if (t) {
        for (engine::TrackAsset* track : t->GetOutputTracks()) {
            Check(engine::IsAlive(track) && track->timelineAsset() == t);
            for (const engine::TimelineClip* c : track->GetClips())
                Check(std::isfinite(c->start()) && c->start() >= 0.0 && std::isfinite(c->duration()) &&
                      c->duration() >= 0.0);
        }
        const double end = t->duration();
        Check(std::isfinite(end) && end >= 0.0);
        engine::SceneObject* go = engine::SceneObject::Create("Director");
        auto* d = go->AddComponent<engine::PlayableDirector>();
        // Manual mode is set before the asset is given, so the times evaluated below are the ones
        // set by hand.
        d->timeUpdateMode = engine::DirectorUpdateMode::Manual;
        d->playableAsset(t);
        // Covers the start, middle, end and a point past the end: 0, 2, 4 and 5 for a timeline of
        // length 4. An empty one of length 0 gives 0 three times, then 1.
        for (double at : {0.0, end * 0.5, end, end + 1.0}) {
            d->time(at);
            d->Evaluate();
        }
        d->timeUpdateMode = engine::DirectorUpdateMode::GameTime;
        d->extrapolationMode = engine::DirectorWrapMode::Loop;
        d->Play();
        // Three steps of 0.3 advance the clock by 0.9, enough to carry a looping timeline of
        // length 0.5 across its end.
        for (int i = 0; i < 3; ++i) {
            clock.Advance(0.3);
            player->Step();
        }
    }
    // Everything goes each round: objects, assets, tracks and clip assets.
    player.reset();
    // Built after the reset so that two players do not exist at once.
    player = std::make_unique<engine::Player>(clock);
    return 0;
}
