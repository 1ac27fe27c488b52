#include "engine/timeline/PlayableDirector.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <numeric>
#include <utility>

#include "engine/log/Report.h"
#include "engine/objects/Lifetime.h"
#include "engine/objects/World.h"
#include "engine/timeline/TimelineAsset.h"

namespace engine {

// One track of the current graph: its asset, its mixer, the bound object and
// a copy of the track's clip spans in start order, laid out for the per-frame
// pass (rebuilt when the track's clip version moves; a frame allocates nothing).
struct PlayableDirector::TrackRun {
    // One input with a playable and a clip, in clip start order (stable).
    struct Span {
        Playable* input = nullptr;
        double start = 0.0;
        double end = 0.0;
        double duration = 0.0;
        double maxEndBefore = 0.0;  // the latest end of the spans before this one (-inf for the first)
        int32_t index = 0;          // the mixer's input slot
        int32_t assetId = 0;        // the clip asset (0: none)
        PlayableAsset* asset = nullptr;
        bool alive = false;  // the asset was alive at the last check
    };
    Handle<TrackAsset> track;
    Playable* mixer = nullptr;
    // Per input slot, the clip and clip asset its playable was made from.
    struct Built {
        const TimelineClip* clip = nullptr;  // compared, never read: it may have been deleted
        int32_t assetId = 0;
    };
    std::vector<Built> built;
    // The track's bound object, looked up again after a binding changed.
    Handle<Object> bound;
    uint64_t boundVersion = 0;
    // The spans, valid while the track's clip version and list are as recorded.
    std::vector<Span> spans;
    uint64_t clipVersion = 0;
    const TimelineClip* const* clipData = nullptr;
    size_t clipCount = 0;
    bool spansValid = false;
    // The track, the bound object and the clip assets as last looked up, and
    // the world's destroyed-object count then: while it has not moved, all
    // of them still stand and no lookup is needed.
    uint64_t checkedAt = UINT64_MAX;
    TrackAsset* trackSeen = nullptr;
    Object* boundSeen = nullptr;

    void Check(uint64_t now) noexcept {
        trackSeen = track.get();
        boundSeen = bound.get();
        for (Span& s : spans) s.alive = s.asset && Object::FindByInstanceID(s.assetId) == s.asset;
        checkedAt = now;
    }

    void Refresh(const std::vector<TimelineClip*>& clips, uint64_t version);
};

void PlayableDirector::TrackRun::Refresh(const std::vector<TimelineClip*>& clips, uint64_t version) {
    spans.clear();
    const int32_t inputs = mixer->GetInputCount();
    // Each input's clip found by identity (the list may have changed since
    // the build): a clip that left the track gives no span; one whose asset
    // changed plays nothing (its playable is of the old asset) until rebuilt.
    size_t next = 0;
    for (int32_t i = 0; i < inputs && static_cast<size_t>(i) < built.size(); ++i) {
        Playable* in = mixer->GetInput(i);
        const Built& b = built[static_cast<size_t>(i)];
        if (!in || !b.clip) continue;
        size_t at = clips.size();
        if (next < clips.size() && clips[next] == b.clip)
            at = next;
        else
            at = static_cast<size_t>(std::find(clips.begin(), clips.end(), b.clip) - clips.begin());
        if (at == clips.size()) continue;
        next = at + 1;
        const TimelineClip* c = clips[at];
        Span s;
        s.input = in;
        s.start = c->start();
        s.end = c->end();
        s.duration = c->duration();
        s.index = i;
        PlayableAsset* asset = c->asset();
        if (asset && asset->GetInstanceID() == b.assetId) {
            s.asset = asset;
            s.assetId = b.assetId;
            s.alive = true;
        }
        spans.push_back(s);
    }
    std::stable_sort(spans.begin(), spans.end(),
                     [](const Span& a, const Span& b) { return a.start < b.start; });
    double maxEnd = -std::numeric_limits<double>::infinity();
    for (Span& s : spans) {
        s.maxEndBefore = maxEnd;
        maxEnd = std::max(maxEnd, s.end);
    }
    clipVersion = version;
    clipData = clips.data();
    clipCount = clips.size();
    spansValid = true;
}

namespace {

// Marks the director busy for a scope.
struct Busy {
    explicit Busy(int32_t& n) : n_(n) { ++n_; }
    ~Busy() { --n_; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    int32_t& n_;
};

}  // namespace

PlayableDirector::PlayableDirector() = default;

PlayableDirector::~PlayableDirector() {
    dying_ = true;
    DestroyGraph();
}

TimelineAsset* PlayableDirector::playableAsset() const noexcept {
    return asset_.get();
}

void PlayableDirector::playableAsset(TimelineAsset* asset) {
    if (asset_.get() == asset) return;
    if (graph_) Stop();
    asset_ = Handle<TimelineAsset>(asset);
    assetSeenAt_ = UINT64_MAX;
}

void PlayableDirector::time(double seconds) {
    if (!std::isfinite(seconds)) {
        ReportError("PlayableDirector '{0}': a time of {1} is refused (finite seconds)", name(), seconds);
        return;
    }
    time_ = seconds;
    timeSet_ = true;
}

double PlayableDirector::duration() const {
    const TimelineAsset* a = asset_.get();
    return a ? a->duration() : 0.0;
}

void PlayableDirector::Play(TimelineAsset* asset) {
    playableAsset(asset);
    Play();
}

void PlayableDirector::Play() {
    if (dying_) return;
    if (busy_ > 0) {
        // From inside a mixer: the running graph goes on playing; a graph
        // already asked to go cannot be replaced until the evaluation returns.
        if (graph_ && !destroyPending_)
            state_ = PlayState::Playing;
        else
            ReportError("PlayableDirector '{0}': Play from inside its own evaluation after a stop is refused",
                        name());
        return;
    }
    if (!asset_) {
        ReportError("PlayableDirector '{0}': Play without a timeline asset", name());
        return;
    }
    if (!graph_) {
        StartAtInitialTime();
        BuildGraph();
    }
    if (Settle() || !graph_) return;
    state_ = PlayState::Playing;
    {
        Busy b(busy_);
        graph_->Play();
    }
    if (Settle()) return;
    EvaluateFrame(0.0, FrameEvaluationType::Evaluate, false, false);
}

void PlayableDirector::Pause() {
    state_ = PlayState::Paused;
}

void PlayableDirector::Resume() {
    if (graph_ && !destroyPending_) state_ = PlayState::Playing;
}

void PlayableDirector::StartAtInitialTime() {
    if (timeSet_) return;
    time_ = std::isfinite(initialTime) ? initialTime : 0.0;
    timeSet_ = true;
}

void PlayableDirector::Stop() {
    state_ = PlayState::Paused;
    time_ = std::isfinite(initialTime) ? initialTime : 0.0;
    timeSet_ = true;
    if (busy_ > 0)
        destroyPending_ = graph_ != nullptr;
    else
        DestroyGraph();
}

void PlayableDirector::Evaluate() {
    if (dying_) return;
    if (busy_ > 0) {
        ReportError("PlayableDirector '{0}': Evaluate from inside its own evaluation is refused", name());
        return;
    }
    if (!graph_) {
        StartAtInitialTime();
        BuildGraph();
    }
    if (Settle()) return;
    EvaluateFrame(0.0, FrameEvaluationType::Evaluate, false, false);
}

void PlayableDirector::Evaluate(double seconds) {
    if (!std::isfinite(seconds)) {
        ReportError("PlayableDirector '{0}': a time of {1} is refused (finite seconds)", name(), seconds);
        return;
    }
    time_ = seconds;
    timeSet_ = true;
    Evaluate();
}

void PlayableDirector::RebuildGraph() {
    if (dying_) return;
    if (busy_ > 0) {
        ReportError("PlayableDirector '{0}': RebuildGraph from inside its own evaluation is refused", name());
        return;
    }
    const bool wasPlaying = graph_ && state_ == PlayState::Playing;
    const bool started = graph_ && graph_->IsPlaying();
    DestroyGraph();
    BuildGraph();
    if (Settle()) return;
    if (graph_ && started) {
        Busy b(busy_);
        graph_->Play();
    }
    if (Settle()) return;
    state_ = wasPlaying && graph_ ? PlayState::Playing : PlayState::Paused;
}

void PlayableDirector::SetGenericBinding(const Object* key, Object* value) {
    if (!engine::IsAlive(static_cast<const Object*>(key))) {
        ReportError("PlayableDirector '{0}': a binding needs a track", name());
        return;
    }
    const int32_t id = key->GetInstanceID();
    ++bindingVersion_;
    for (Binding& b : bindings_)
        if (b.key == id) {
            b.value = Handle<Object>(value);
            return;
        }
    bindings_.push_back(Binding{id, Handle<Object>(value)});
}

Object* PlayableDirector::GetGenericBinding(const Object* key) const noexcept {
    if (!key) return nullptr;
    const int32_t id = key->GetInstanceID();
    for (const Binding& b : bindings_)
        if (b.key == id) return b.value.get();
    const size_t stored = sceneBindings.Count();
    if (stored == 0) return nullptr;
    const std::string& name = key->name();
    for (size_t i = 0; i < stored; ++i) {
        rt::Ref<DirectorBinding> b = sceneBindings[i];
        if (b && b->track == name) return b->value.get();
    }
    return nullptr;
}

void PlayableDirector::ClearGenericBinding(const Object* key) {
    if (!key) return;
    const int32_t id = key->GetInstanceID();
    std::erase_if(bindings_, [&](const Binding& b) { return b.key == id; });
    ++bindingVersion_;
}

void PlayableDirector::Awake() {
    if (playOnAwake && asset_) Play();
}

void PlayableDirector::Update() {
    if (timeUpdateMode == DirectorUpdateMode::Manual) return;
    const detail::TimeState& t = detail::World::Get().time;
    Advance(timeUpdateMode == DirectorUpdateMode::UnscaledGameTime ? t.unscaledDeltaTime : t.deltaTime);
}

void PlayableDirector::OnDestroy() {
    dying_ = true;
    if (busy_ > 0)
        destroyPending_ = graph_ != nullptr;
    else
        DestroyGraph();
}

void PlayableDirector::Advance(double seconds) {
    if (state_ != PlayState::Playing || !graph_ || busy_ > 0) return;
    if (!std::isfinite(seconds) || seconds < 0.0) seconds = 0.0;
    const double end = duration();
    double t = time_ + seconds;
    bool looped = false, held = false;
    if (t >= end) {
        switch (extrapolationMode) {
            case DirectorWrapMode::Hold:
                t = end;
                held = true;
                break;
            case DirectorWrapMode::Loop:
                t = end > 0.0 ? std::fmod(t, end) : 0.0;
                looped = true;
                break;
            case DirectorWrapMode::None:
            default:
                // The end frame is shown, then playback ends.
                time_ = end;
                EvaluateFrame(seconds, FrameEvaluationType::Playback, false, false);
                if (graph_ && !dying_) Stop();
                return;
        }
    }
    time_ = t;
    EvaluateFrame(seconds, FrameEvaluationType::Playback, looped, held);
}

void PlayableDirector::BuildGraph() {
    TimelineAsset* asset = asset_.get();
    if (!asset || dying_) return;
    Busy b(busy_);
    graph_ = std::make_unique<PlayableGraph>(this);
    graphFrames_ = 0;
    runs_.clear();
    runs_.reserve(static_cast<size_t>(std::max(asset->outputTrackCount(), 0)));
    SceneObject* owner = sceneObject();
    for (int32_t i = 0; i < asset->outputTrackCount() && !destroyPending_; ++i) {
        TrackAsset* track = asset->GetOutputTrack(i);
        if (!track) continue;
        const std::vector<TimelineClip*>& clips = track->GetClips();
        const auto count =
            static_cast<int32_t>(std::min<size_t>(clips.size(), PlayableGraph::kMaxInputCount));
        Object* bound = GetGenericBinding(track);
        Playable* mixer = nullptr;
        try {
            mixer = track->CreateTrackMixer(*graph_, bound, count);
        } catch (...) {
            ReportException(std::current_exception());
        }
        if (!engine::IsAlive(track) || destroyPending_) break;
        if (!mixer || &mixer->graph() != graph_.get()) {
            Report(LogType::Warning, "PlayableDirector '{0}': the track '{1}' made no mixer; it is left out",
                   name(), track->name());
            continue;
        }
        // Clip playables by index: the clip list is read afresh, as a clip's
        // call may change it.
        TrackRun run;
        run.built.resize(static_cast<size_t>(mixer->GetInputCount()));
        for (int32_t j = 0; j < mixer->GetInputCount(); ++j) {
            const std::vector<TimelineClip*>& now = track->GetClips();
            if (static_cast<size_t>(j) >= now.size()) break;
            const TimelineClip* clip = now[static_cast<size_t>(j)];
            PlayableAsset* clipAsset = clip->asset();
            if (!clipAsset) continue;
            run.built[static_cast<size_t>(j)] = TrackRun::Built{clip, clipAsset->GetInstanceID()};
            Playable* p = nullptr;
            try {
                p = clipAsset->CreatePlayable(*graph_, owner);
            } catch (...) {
                ReportException(std::current_exception());
            }
            if (destroyPending_ || !engine::IsAlive(track)) break;
            if (p && &p->graph() == graph_.get() && !p->GetOutput() && p != mixer)
                graph_->Connect(p, mixer, j);
        }
        run.track = Handle<TrackAsset>(track);
        run.mixer = mixer;
        run.bound = Handle<Object>(GetGenericBinding(track));
        run.boundVersion = bindingVersion_;
        runs_.push_back(std::move(run));
    }
}

bool PlayableDirector::Settle() {
    if (!destroyPending_) return false;
    state_ = PlayState::Paused;
    DestroyGraph();
    return true;
}

void PlayableDirector::DestroyGraph() {
    if (!graph_) return;
    // Taken out first: a notice that plays again builds a graph of its own.
    std::unique_ptr<PlayableGraph> graph = std::move(graph_);
    runs_.clear();
    destroyPending_ = false;
    if (!retired_) retired_ = std::make_shared<std::vector<std::unique_ptr<PlayableGraph>>>();
    // Held here: a notice may destroy the director, after which `this` is not touched.
    std::shared_ptr<std::vector<std::unique_ptr<PlayableGraph>>> retired = retired_;
    const bool idle = busy_ == 0;
    graph->Destroy();
    // The shell is kept (kept references read it as invalid); the behaviours
    // go now unless a call of theirs is still running.
    if (idle) graph->Release();
    retired->push_back(std::move(graph));
}

void PlayableDirector::EvaluateFrame(double deltaTime, FrameEvaluationType type, bool looped, bool held) {
    if (!graph_ || !graph_->IsValid() || busy_ > 0) return;
    {
        Busy b(busy_);
        ++frames_;
        ++graphFrames_;
        FrameData info;
        info.frameId = graphFrames_;
        info.deltaTime = deltaTime;
        info.evaluationType = type;
        info.timeLooped = looped;
        info.timeHeld = held;
        const double t = time_;
        for (size_t r = 0; r < runs_.size() && !destroyPending_; ++r) {
            // The asset destroyed (also by a mixer of this frame): the frame
            // ends and playback stops.
            const uint64_t now = DestroyedObjectCount();
            if (now != assetSeenAt_) {
                assetSeen_ = asset_.get();
                assetSeenAt_ = now;
            }
            if (!assetSeen_) {
                Stop();
                break;
            }
            TrackRun& run = runs_[r];
            if (run.checkedAt != now) run.Check(now);
            TrackAsset* track = run.trackSeen;
            Playable* mixer = run.mixer;
            if (!track) continue;  // destroyed: its mixer would read a dead track
            const std::vector<TimelineClip*>& clips = track->GetClips();
            if (!run.spansValid || run.clipVersion != track->clipVersion() || run.clipData != clips.data() ||
                run.clipCount != clips.size())
                run.Refresh(clips, track->clipVersion());
            // Every weight 0, then the spans that hold the time. Local times
            // and durations of every input with a clip.
            for (Playable::Input& in : mixer->inputs_) in.weight = 0.0f;
            const size_t n = run.spans.size();
            for (size_t k = 0; k < n; ++k) {
                const TrackRun::Span& s = run.spans[k];
                s.input->SetTime(t - s.start);
                s.input->SetDuration(s.duration);
                // 0 outside the clip or without a clip asset.
                if (!(t >= s.start && t <= s.end) || !s.alive) continue;
                double w = 1.0;
                // Fading in across the overlap with the nearest earlier clip
                // that has an asset, when any earlier one reaches past the start.
                if (s.maxEndBefore > s.start) {
                    for (size_t j = k; j-- > 0;) {
                        const TrackRun::Span& p = run.spans[j];
                        if (!p.alive) continue;
                        const double in = std::clamp(p.end - s.start, 0.0, s.duration);
                        if (in > 0.0) w = std::min(w, (t - s.start) / in);
                        break;
                    }
                }
                // Fading out across the overlap with the nearest later one;
                // starts are in order, so none overlaps when the next starts at the end.
                if (k + 1 < n && run.spans[k + 1].start < s.end) {
                    for (size_t j = k + 1; j < n; ++j) {
                        const TrackRun::Span& q = run.spans[j];
                        if (!q.alive) continue;
                        const double out = std::clamp(s.end - q.start, 0.0, s.duration);
                        if (out > 0.0) w = std::min(w, (s.end - t) / out);
                        break;
                    }
                }
                mixer->inputs_[static_cast<size_t>(s.index)].weight =
                    static_cast<float>(std::clamp(w, 0.0, 1.0));
            }
            PlayableBehaviour* behaviour = mixer->behaviour();
            if (!behaviour) continue;
            if (run.boundVersion != bindingVersion_) {
                run.bound = Handle<Object>(GetGenericBinding(track));
                run.boundSeen = run.bound.get();
                run.boundVersion = bindingVersion_;
            }
            Object* bound = run.boundSeen;
            try {
                behaviour->ProcessFrame(*mixer, info, bound);
            } catch (...) {
                ReportException(std::current_exception());
            }
        }
    }
    Settle();
}

}  // namespace engine
