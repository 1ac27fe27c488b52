#include "engine/timeline/TimelineAsset.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/log/Report.h"
#include "engine/objects/World.h"
#include "engine/timeline/Playable.h"
#include "runtime/Type.h"

namespace engine {

namespace {

bool GoodTime(double seconds) noexcept {
    return std::isfinite(seconds) && seconds >= 0.0;
}

// "TQ.Ui.FadeClip" → "FadeClip"; nested classes keep their last part too.
std::string ShortTypeName(const Object& o) {
    const rt::Type* t = o.RuntimeType();
    std::string full = t ? t->FullName() : std::string();
    size_t cut = full.find_last_of(".+");
    return cut == std::string::npos ? full : full.substr(cut + 1);
}

}  // namespace

// ---- PlayableAsset

Playable* PlayableAsset::CreatePlayable(PlayableGraph& graph, SceneObject* /*owner*/) {
    return graph.CreatePlayable(nullptr, 0);
}

// ---- TimelineClip

TimelineClip::TimelineClip(TrackAsset* track) : track_(track) {}

bool TimelineClip::start(double seconds) {
    if (!GoodTime(seconds)) {
        ReportError("TimelineClip '{0}': a start of {1} is refused (seconds, finite, 0 or more)", displayName,
                    seconds);
        return false;
    }
    start_ = seconds;
    if (TrackAsset* t = track_.get()) ++t->clipVersion_;
    return true;
}

bool TimelineClip::duration(double seconds) {
    if (!GoodTime(seconds)) {
        ReportError("TimelineClip '{0}': a duration of {1} is refused (seconds, finite, 0 or more)",
                    displayName, seconds);
        return false;
    }
    duration_ = seconds;
    if (TrackAsset* t = track_.get()) ++t->clipVersion_;
    return true;
}

PlayableAsset* TimelineClip::asset() const noexcept {
    return asset_.get();
}
void TimelineClip::asset(PlayableAsset* value) noexcept {
    asset_ = Handle<PlayableAsset>(value);
}
TrackAsset* TimelineClip::parentTrack() const noexcept {
    return track_.get();
}

// ---- TrackAsset

TrackAsset::~TrackAsset() = default;

void TrackAsset::AdoptAsset(std::unique_ptr<PlayableAsset> asset, const rt::Type* (*getter)(),
                            std::string name) {
    asset->SetRuntimeTypeGetter(getter);
    asset->name(std::move(name));
    detail::World::Get().AdoptObject(std::move(asset));
}

TimelineClip* TrackAsset::AddClip(PlayableAsset* asset, bool runHook) {
    owned_.push_back(std::unique_ptr<TimelineClip>(new TimelineClip(this)));
    TimelineClip* clip = owned_.back().get();
    clips_.push_back(clip);
    ++clipVersion_;
    clip->asset(asset);
    if (!runHook) return clip;
    // The end of the clips before this one, taken before the hook can move anything.
    double end = 0.0;
    for (const TimelineClip* c : clips_)
        if (c != clip) end = std::max(end, c->end());
    try {
        OnCreateClip(*clip);
    } catch (...) {
        ReportException(std::current_exception());
    }
    // The hook may have deleted the clip.
    if (std::find(clips_.begin(), clips_.end(), clip) == clips_.end()) return nullptr;
    if (clip->displayName.empty()) {
        if (PlayableAsset* a = clip->asset())
            clip->displayName = a->name().empty() ? ShortTypeName(*a) : a->name();
    }
    clip->start_ = end;
    double d = kDefaultClipDuration;
    if (PlayableAsset* a = clip->asset()) {
        try {
            d = a->duration();
        } catch (...) {
            ReportException(std::current_exception());
        }
    }
    clip->duration_ = GoodTime(d) ? d : kDefaultClipDuration;
    ++clipVersion_;
    return clip;
}

TimelineClip* TrackAsset::CreateClip(PlayableAsset* asset) {
    return AddClip(asset, true);
}

TimelineClip* TrackAsset::CreateClip(PlayableAsset* asset, double start, double duration) {
    if (!GoodTime(start) || !GoodTime(duration)) {
        ReportError("TrackAsset '{0}': a clip at {1} s for {2} s is refused (seconds, finite, 0 or more)",
                    name(), start, duration);
        return nullptr;
    }
    TimelineClip* clip = AddClip(asset, true);
    if (!clip) return nullptr;
    clip->start_ = start;
    clip->duration_ = duration;
    ++clipVersion_;
    return clip;
}

bool TrackAsset::DeleteClip(TimelineClip* clip) {
    auto it = std::find(clips_.begin(), clips_.end(), clip);
    if (it == clips_.end() || !clip) return false;
    clips_.erase(it);
    ++clipVersion_;
    // The record itself stays until the track goes: a mixer running now may
    // still hold it.
    return true;
}

Playable* TrackAsset::CreateTrackMixer(PlayableGraph& graph, Object* /*binding*/, int32_t inputCount) {
    return graph.CreatePlayable(nullptr, inputCount);
}

double TrackAsset::duration() const {
    double end = 0.0;
    for (const TimelineClip* c : clips_) end = std::max(end, c->end());
    return end;
}

// ---- TimelineAsset

TimelineAsset* TimelineAsset::Create(std::string name) {
    return TrackAsset::NewAsset<TimelineAsset>(std::move(name));
}

std::vector<TrackAsset*> TimelineAsset::GetOutputTracks() const {
    std::vector<TrackAsset*> out;
    out.reserve(tracks_.size());
    for (const Handle<TrackAsset>& h : tracks_)
        if (TrackAsset* t = h.get()) out.push_back(t);
    return out;
}

TrackAsset* TimelineAsset::GetOutputTrack(int32_t index) const noexcept {
    if (index < 0 || index >= outputTrackCount()) return nullptr;
    return tracks_[static_cast<size_t>(index)].get();
}

TrackAsset* TimelineAsset::CreateTrack(const rt::Type* type, std::string name) {
    if (!type || !rt::TypeOf<TrackAsset>() || !rt::TypeOf<TrackAsset>()->IsAssignableFrom(type) ||
        !FindDataAssetFactory(type)) {
        ReportError("TimelineAsset.CreateTrack: '{0}' is not a track class",
                    type ? type->FullName() : std::string("null"));
        return nullptr;
    }
    auto* track = dynamic_cast<TrackAsset*>(ScriptableObject::CreateInstance(type, std::move(name)));
    if (!track) return nullptr;
    AddTrack(track);
    return track;
}

bool TimelineAsset::AddTrack(TrackAsset* track) {
    if (!engine::IsAlive(track)) {
        ReportError("TimelineAsset.AddTrack: no track");
        return false;
    }
    if (TimelineAsset* owner = track->timelineAsset()) {
        ReportError("TimelineAsset.AddTrack: the track '{0}' is already on the timeline '{1}'", track->name(),
                    owner->name());
        return false;
    }
    track->timeline_ = Handle<TimelineAsset>(this);
    tracks_.emplace_back(track);
    ++trackVersion_;
    return true;
}

bool TimelineAsset::DeleteTrack(TrackAsset* track) {
    auto it = std::find_if(tracks_.begin(), tracks_.end(),
                           [&](const Handle<TrackAsset>& h) { return track && h.get() == track; });
    if (it == tracks_.end()) return false;
    tracks_.erase(it);
    ++trackVersion_;
    Object::Destroy(track);
    return true;
}

double TimelineAsset::duration() const {
    double end = 0.0;
    for (const Handle<TrackAsset>& h : tracks_)
        if (const TrackAsset* t = h.get()) end = std::max(end, t->duration());
    return end;
}

TimelineAsset* TimelineAsset::FromJson(std::string_view /*text*/, std::string_view file,
                                       std::string /*name*/) {
    ReportError("{0}: timeline assets cannot be read yet", file);
    return nullptr;
}

}  // namespace engine
