/*
 * Holds the editable data a director plays: timelines list tracks, tracks own clips, and clips
 * point at playable assets through handles that read null once the object is destroyed. Edits to
 * clips raise a version on their track, which the director compares each frame to decide whether
 * its copied spans are stale. The lower half builds a whole timeline from JSON: fields are read
 * first, then the after-load hook runs, then children are attached. A bad track or clip is
 * reported and dropped on its own, while a fault in the timeline itself gives null.
 */
#include "engine/timeline/TimelineAsset.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "engine/content/StoredTree.h"
#include "engine/log/Report.h"
#include "engine/objects/World.h"
#include "engine/timeline/Playable.h"
#include "runtime/Registry.h"
#include "runtime/Type.h"

namespace engine {

namespace {

// NaN and both infinities fail the first test, so the comparison only sees real numbers; 0 is
// accepted.
bool GoodTime(double seconds) noexcept {
    return std::isfinite(seconds) && seconds >= 0.0;
}
// A start and a duration whose end is finite too.
bool GoodSpan(double start, double duration) noexcept {
    // Two finite times can still add up to infinity: 1e308 + 1e308 overflows a double.
    return GoodTime(start) && GoodTime(duration) && std::isfinite(start + duration);
}

// "TQ.Ui.FadeClip" → "FadeClip"; nested classes keep their last part too.
std::string ShortTypeName(const Object& o) {
    const rt::Type* t = o.RuntimeType();
    std::string full = t ? t->FullName() : std::string();
    // Cuts at whichever separator comes last, so "A.B+C" gives "C". An object without a runtime
    // type gives an empty text.
    size_t cut = full.find_last_of(".+");
    return cut == std::string::npos ? full : full.substr(cut + 1);
}

}  // namespace

// ---- PlayableAsset

Playable* PlayableAsset::CreatePlayable(PlayableGraph& graph, SceneObject* /*owner*/) {
    // The default playable has no behaviour and no inputs; it only fills the mixer's input slot,
    // so that the slot gets a weight and a local time.
    return graph.CreatePlayable(nullptr, 0);
}

// ---- TimelineClip

TimelineClip::TimelineClip(TrackAsset* track) : track_(track) {}

// The new start is checked together with the current duration, so a value that is fine alone is
// refused when the end would overflow. On refusal the clip keeps its old start.
bool TimelineClip::start(double seconds) {
    if (!GoodSpan(seconds, duration_)) {
        ReportError(
            "TimelineClip '{0}': a start of {1} is refused (seconds, finite, 0 or more, with a finite end)",
            displayName, seconds);
        return false;
    }
    start_ = seconds;
    // The director works from copied start and end times; without a new version a running graph
    // would go on using the old ones. A clip whose track is gone has nobody to tell.
    if (TrackAsset* t = track_.get()) ++t->clipVersion_;
    return true;
}

// A duration of 0 is allowed: such a clip is active only when the director's time equals its start
// exactly, as both ends count as inside.
bool TimelineClip::duration(double seconds) {
    if (!GoodSpan(start_, seconds)) {
        ReportError(
            "TimelineClip '{0}': a duration of {1} is refused (seconds, finite, 0 or more, with a finite "
            "end)",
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
// A running graph does not switch to the new asset. The playable in the slot was made from the old
// one, so the director gives the clip weight 0 until the graph is rebuilt.
void TimelineClip::asset(PlayableAsset* value) noexcept {
    asset_ = Handle<PlayableAsset>(value);
    // The director keeps the clip's asset beside its span: a new asset is a change of the clip.
    if (TrackAsset* t = track_.get()) ++t->clipVersion_;
}
TrackAsset* TimelineClip::parentTrack() const noexcept {
    return track_.get();
}

// ---- TrackAsset

TrackAsset::~TrackAsset() = default;

// The type getter and the name are set before the move, because afterwards the world owns the
// object and the local pointer is empty.
void TrackAsset::AdoptAsset(std::unique_ptr<PlayableAsset> asset, const rt::Type* (*getter)(),
                            std::string name) {
    asset->SetRuntimeTypeGetter(getter);
    asset->name(std::move(name));
    detail::World::Get().AdoptObject(std::move(asset));
}

// Creates the record, then optionally runs the creation hook and places the clip after the others.
// With clips ending at 2 and 5 and an asset 3 seconds long, the new clip runs from 5 to 8. Without
// the hook the caller must set the times itself. Returns null only when the hook removed the clip.
TimelineClip* TrackAsset::AddClip(PlayableAsset* asset, bool runHook) {
    // The track owns the record here, while clips_ is the plain list of current clips; a deleted
    // clip leaves only the latter.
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
        // A hook that throws is reported, and the clip is kept and placed as usual.
        ReportException(std::current_exception());
    }
    // The hook may have deleted the clip.
    if (std::find(clips_.begin(), clips_.end(), clip) == clips_.end()) return nullptr;
    // The name is filled in after the hook, so one chosen by the hook wins. Otherwise the asset's
    // name is used, or its short class name when that is empty.
    if (clip->displayName.empty()) {
        if (PlayableAsset* a = clip->asset())
            clip->displayName = a->name().empty() ? ShortTypeName(*a) : a->name();
    }
    // Start and duration are written directly, not through the setters, which would check each new
    // value against the other's old one. This also replaces any times the hook set.
    clip->start_ = end;
    double d = kDefaultClipDuration;
    if (PlayableAsset* a = clip->asset()) {
        try {
            d = a->duration();
        } catch (...) {
            ReportException(std::current_exception());
        }
    }
    // Covers an asset that reports a negative, infinite or NaN length; one that throws leaves the
    // default in place already.
    if (!GoodTime(d)) d = kDefaultClipDuration;
    // An end past the largest double: the clip starts at 0 instead.
    if (!GoodSpan(end, d)) clip->start_ = 0.0;
    clip->duration_ = d;
    // The direct writes above skip the setters' version change, and the hook may have let a
    // director copy the spans in between.
    ++clipVersion_;
    return clip;
}

TimelineClip* TrackAsset::CreateClip(PlayableAsset* asset) {
    return AddClip(asset, true);
}

// The pair is checked before anything is created, so a refusal leaves the track untouched and runs
// no hook.
TimelineClip* TrackAsset::CreateClip(PlayableAsset* asset, double start, double duration) {
    if (!GoodSpan(start, duration)) {
        ReportError(
            "TrackAsset '{0}': a clip at {1} s for {2} s is refused (seconds, finite, 0 or more, with a "
            "finite end)",
            name(), start, duration);
        return nullptr;
    }
    TimelineClip* clip = AddClip(asset, true);
    if (!clip) return nullptr;
    // The hook has already run, so the caller's times override both the automatic placement and
    // whatever the hook chose.
    clip->start_ = start;
    clip->duration_ = duration;
    ++clipVersion_;
    return clip;
}

// The pointer is looked up by identity before any use, so a clip of another track, or one already
// deleted, just returns false.
bool TrackAsset::DeleteClip(TimelineClip* clip) {
    auto it = std::find(clips_.begin(), clips_.end(), clip);
    if (it == clips_.end() || !clip) return false;
    clips_.erase(it);
    ++clipVersion_;
    // The record itself stays until the track goes: a mixer running now may
    // still hold it.
    return true;
}

// The default mixer has one input per clip but no behaviour: the director still sets its inputs'
// weights and times, then skips the ProcessFrame call.
Playable* TrackAsset::CreateTrackMixer(PlayableGraph& graph, Object* /*binding*/, int32_t inputCount) {
    return graph.CreatePlayable(nullptr, inputCount);
}

// The latest end, not the sum of lengths: clips over 0 to 2 and 1 to 5 give 5, and an empty track
// gives 0.
double TrackAsset::duration() const {
    double end = 0.0;
    for (const TimelineClip* c : clips_) end = std::max(end, c->end());
    return end;
}

// ---- TimelineAsset

TimelineAsset* TimelineAsset::Create(std::string name) {
    return TrackAsset::NewAsset<TimelineAsset>(std::move(name));
}

// Destroyed tracks are skipped, so positions in this list can differ from the indexes
// GetOutputTrack takes.
std::vector<TrackAsset*> TimelineAsset::GetOutputTracks() const {
    std::vector<TrackAsset*> out;
    out.reserve(tracks_.size());
    for (const Handle<TrackAsset>& h : tracks_)
        if (TrackAsset* t = h.get()) out.push_back(t);
    return out;
}

// Null for an index out of range and also for a slot whose track was destroyed, so a loop over the
// indexes must test each result.
TrackAsset* TimelineAsset::GetOutputTrack(int32_t index) const noexcept {
    if (index < 0 || index >= outputTrackCount()) return nullptr;
    return tracks_[static_cast<size_t>(index)].get();
}

TrackAsset* TimelineAsset::CreateTrack(const rt::Type* type, std::string name) {
    if (!type || !rt::TypeOf<TrackAsset>() || !rt::TypeOf<TrackAsset>()->IsAssignableFrom(type)) {
        ReportError("TimelineAsset.CreateTrack: '{0}' is not a track class",
                    type ? type->FullName() : std::string("null"));
        return nullptr;
    }
    // Checked apart from the class test so that an abstract track class gets its own message
    // before any instance is attempted.
    if (!FindDataAssetFactory(type)) {
        ReportError("TimelineAsset.CreateTrack: '{0}' is abstract (it has no factory)", type->FullName());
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
    // A track belongs to one timeline at a time, since it keeps a single handle back to its owner.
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
    // The null test matters: the slot of a destroyed track also reads null, and a null argument
    // would otherwise match it.
    auto it = std::find_if(tracks_.begin(), tracks_.end(),
                           [&](const Handle<TrackAsset>& h) { return track && h.get() == track; });
    if (it == tracks_.end()) return false;
    tracks_.erase(it);
    ++trackVersion_;
    Object::Destroy(track);
    return true;
}

// This is the end the director's wrap mode acts on. A timeline without live tracks or clips lasts
// 0 seconds, so a director playing it from 0 reaches the end on its first advance.
double TimelineAsset::duration() const {
    double end = 0.0;
    for (const Handle<TrackAsset>& h : tracks_)
        if (const TrackAsset* t = h.get()) end = std::max(end, t->duration());
    return end;
}

namespace {

using Json = nlohmann::json;

constexpr int kMaxDepth = 64;
constexpr size_t kMaxTracks = 1u << 16;
// Counted per track, whereas the track limit is per timeline.
constexpr size_t kMaxClips = 1u << 16;

// Whether a value nests at most `limit` deep, counted without recursion.
bool NestedAtMost(const Json& root, int limit) {
    std::vector<std::pair<const Json*, int>> stack{{&root, 0}};
    while (!stack.empty()) {
        // Copied out, not referenced, because the entry is popped before its children are pushed.
        auto [value, depth] = stack.back();
        stack.pop_back();
        // The root counts as depth 0, so with a limit of 64 a value 64 levels down passes and one
        // at 65 fails.
        if (depth > limit) return false;
        if (value->is_structured())
            for (const Json& child : *value) stack.emplace_back(&child, depth + 1);
    }
    return true;
}

// The registered class named by j["type"] when it is a data-asset class
// deriving from `base`; null (reported, naming `where`) otherwise.
const rt::Type* ClassOf(const Json& j, const rt::Type* base, std::string_view file, const std::string& where,
                        const char* what) {
    auto it = j.find("type");
    if (it == j.end() || !it->is_string()) {
        ReportError("{0}: {1} names no class (a \"type\" text); it is left out", file, where);
        return nullptr;
    }
    const std::string name = it->get<std::string>();
    const rt::Type* type = rt::Registry::Instance().FindType(name);
    // A null base, meaning an unregistered base class, refuses every name instead of letting any
    // class through.
    if (!type || !base || !base->IsAssignableFrom(type)) {
        ReportError("{0}: {1}: '{2}' is not {3}; it is left out", file, where, name, what);
        return nullptr;
    }
    if (!FindDataAssetFactory(type)) {
        ReportError("{0}: {1}: '{2}' is abstract (it has no factory); it is left out", file, where, name);
        return nullptr;
    }
    return type;
}

// Sets the stored fields in j["fields"] on `target`.
void ReadFields(const Json& j, Object* target, const rt::Type* type, std::string_view file,
                const std::string& where) {
    auto it = j.find("fields");
    // Absent or null fields are normal and leave the object with its defaults, unreported.
    if (it == j.end() || it->is_null()) return;
    if (!it->is_object()) {
        ReportError("{0}: {1}: \"fields\" is no JSON object; it is skipped", file, where);
        return;
    }
    detail::StoredFieldList fields;
    const std::string label = std::string(file) + ": " + where;
    // The field reader takes text, so the parsed part is written out again. When reading fails, no
    // field is set.
    if (detail::ReadFieldList(it->dump(), label, type, fields))
        detail::SetStoredFields(target, type, fields, label);
}

// A time in seconds read from j[key]: `fallback` when absent; false
// (reported) when it is no finite number of 0 or more.
bool ReadTime(const Json& j, const char* key, double fallback, double& out, std::string_view file,
              const std::string& where) {
    // Only a missing key takes the fallback. An explicit null, a boolean or a quoted "2" is
    // present but no number, so it is refused.
    auto it = j.find(key);
    if (it == j.end()) {
        out = fallback;
        return true;
    }
    if (it->is_number()) {
        const double v = it->get<double>();
        if (std::isfinite(v) && v >= 0.0) {
            out = v;
            return true;
        }
    }
    ReportError("{0}: {1}: \"{2}\" must be a number of seconds, 0 or more, but is {3}; the clip is left out",
                file, where, key, it->dump());
    return false;
}

}  // namespace

// True means only that the hook did not throw. The hook may still have destroyed objects, so
// callers test for life separately.
bool PlayableAsset::AfterLoad(std::string_view file) {
    try {
        OnAfterLoad();
        return true;
    } catch (...) {
        ReportException(std::current_exception());
        ReportError("{0}: the asset '{1}' failed after its fields were read", file, name());
        return false;
    }
}

TimelineAsset* TimelineAsset::FromJson(std::string_view text, std::string_view file, std::string name) {
    // Parsing is told not to throw: malformed text gives a discarded value, which is no object and
    // ends in the same report as a wrong root.
    Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
    if (!doc.is_object()) {
        ReportError("{0}: a timeline is a JSON object", file);
        return nullptr;
    }
    // Done before any field is read, because writing nested values back to text later recurses
    // once per level.
    if (!NestedAtMost(doc, kMaxDepth)) {
        ReportError("{0}: the timeline nests more than {1} deep", file, kMaxDepth);
        return nullptr;
    }
    const rt::Type* timelineType = rt::TypeOf<TimelineAsset>();
    if (doc.contains("type")) {
        timelineType = ClassOf(doc, rt::TypeOf<TimelineAsset>(), file, "the timeline", "a timeline class");
        // A wrong class for the timeline refuses the whole document; a document without "type"
        // uses the base class.
        if (!timelineType) return nullptr;
    }
    auto* timeline =
        dynamic_cast<TimelineAsset*>(ScriptableObject::CreateInstance(timelineType, std::move(name)));
    if (!timeline) return nullptr;
    // Hooks of tracks and assets run during the load and may destroy the timeline. The handle then
    // reads null, where the raw pointer would dangle.
    const Handle<TimelineAsset> keep(timeline);
    ReadFields(doc, timeline, timelineType, file, "the timeline");

    auto tracks = doc.find("tracks");
    if (tracks != doc.end() && !tracks->is_array()) {
        ReportError("{0}: \"tracks\" is no JSON array; the timeline has no tracks", file);
    } else if (tracks != doc.end()) {
        size_t index = 0;
        for (const Json& tj : *tracks) {
            const std::string where = "track " + std::to_string(index);
            // Entries left out still count, so the number in a report is the position in the JSON
            // array.
            if (index++ >= kMaxTracks) {
                ReportError("{0}: more than {1} tracks; the rest are left out", file, kMaxTracks);
                break;
            }
            if (!tj.is_object()) {
                ReportError("{0}: {1} is no JSON object; it is left out", file, where);
                continue;
            }
            const rt::Type* trackType = ClassOf(tj, rt::TypeOf<TrackAsset>(), file, where, "a track class");
            if (!trackType) continue;
            std::string trackName;
            if (auto n = tj.find("name"); n != tj.end() && n->is_string()) trackName = n->get<std::string>();
            auto* track = dynamic_cast<TrackAsset*>(ScriptableObject::CreateInstance(trackType, trackName));
            if (!track) continue;
            const Handle<TrackAsset> keepTrack(track);
            ReadFields(tj, track, trackType, file, where);
            // The track's hook runs after its fields but before its clips exist and before it
            // joins the timeline.
            if (!track->AfterLoad(file) || !keepTrack) {
                // A track that failed is on no timeline yet, so it is destroyed here unless its
                // own hook already did that.
                if (keepTrack) Object::DestroyImmediate(track);
                continue;
            }
            if (auto cs = tj.find("clips"); cs != tj.end() && !cs->is_array()) {
                ReportError("{0}: {1}: \"clips\" is no JSON array; the track has no clips", file, where);
            } else if (cs != tj.end()) {
                size_t ci = 0;
                for (const Json& cj : *cs) {
                    const std::string cwhere = where + " clip " + std::to_string(ci);
                    if (ci++ >= kMaxClips) {
                        ReportError("{0}: {1}: more than {2} clips; the rest are left out", file, where,
                                    kMaxClips);
                        break;
                    }
                    if (!cj.is_object()) {
                        ReportError("{0}: {1} is no JSON object; it is left out", file, cwhere);
                        continue;
                    }
                    PlayableAsset* asset = nullptr;
                    // A clip may have no asset, written as a missing key or as null; it keeps its
                    // place and times but plays with weight 0.
                    if (auto aj = cj.find("asset"); aj != cj.end() && !aj->is_null()) {
                        if (!aj->is_object()) {
                            ReportError("{0}: {1}: \"asset\" is no JSON object; the clip is left out", file,
                                        cwhere);
                            continue;
                        }
                        const rt::Type* assetType = ClassOf(*aj, rt::TypeOf<PlayableAsset>(), file,
                                                            cwhere + " asset", "a playable asset class");
                        if (!assetType) continue;
                        asset = dynamic_cast<PlayableAsset*>(ScriptableObject::CreateInstance(assetType));
                        if (!asset) continue;
                        ReadFields(*aj, asset, assetType, file, cwhere + " asset");
                        if (!asset->AfterLoad(file)) {
                            if (engine::IsAlive(asset)) Object::DestroyImmediate(asset);
                            continue;
                        }
                        if (!engine::IsAlive(asset)) continue;
                    }
                    // Asked only after the asset's fields and hook, so a length computed from
                    // stored fields is right. If the call throws, the default stays.
                    double fallback = kDefaultClipDuration;
                    if (asset) {
                        try {
                            fallback = asset->duration();
                        } catch (...) {
                            ReportException(std::current_exception());
                        }
                        if (!GoodTime(fallback)) fallback = kDefaultClipDuration;
                    }
                    double start = 0.0, length = 0.0;
                    // A bad start ends the test at once, so a clip gets one report even when both
                    // times are wrong.
                    if (!ReadTime(cj, "start", 0.0, start, file, cwhere) ||
                        !ReadTime(cj, "duration", fallback, length, file, cwhere)) {
                        // No clip refers to the asset yet, so leaving the clip out must also
                        // remove the asset from the world.
                        if (asset) Object::DestroyImmediate(asset);
                        continue;
                    }
                    if (!GoodSpan(start, length)) {
                        ReportError("{0}: {1}: the clip ends past the largest time; it is left out", file,
                                    cwhere);
                        if (asset) Object::DestroyImmediate(asset);
                        continue;
                    }
                    // Stored clips were made already: no clip-creation hook.
                    TimelineClip* clip = track->AddClip(asset, false);
                    // Both times were checked as a pair above, so they are written directly.
                    clip->start_ = start;
                    clip->duration_ = length;
                    if (auto dn = cj.find("displayName"); dn != cj.end() && dn->is_string())
                        clip->displayName = dn->get<std::string>();
                }
            }
            // Tested before each attachment, as a hook run for this track or its clips may have
            // destroyed the timeline.
            if (!keep) return nullptr;
            timeline->AddTrack(track);
        }
    }
    // The timeline's own hook runs last and so sees its tracks and clips in place.
    if (!keep || !timeline->AfterLoad(file)) {
        if (keep) Object::DestroyImmediate(timeline);
        return nullptr;
    }
    // Read through the handle again: a hook that destroyed the timeline without throwing makes
    // this null.
    return keep.get();
}

}  // namespace engine
