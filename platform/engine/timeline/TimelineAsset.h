#pragma once
// Timeline assets: tracks in order, each holding clips.
//
// A timeline asset, its tracks and its clips' assets are data assets
// (content/ScriptableObject.h): engine objects of registered classes whose
// stored fields load from JSON. Track and clip classes register like any data
// asset, with the timeline's base:
//
//   engine::DataAssetClass<FadeTrack>(m, "TQ.FadeTrack").Base<engine::TrackAsset>();
//   engine::DataAssetClass<FadeClip>(m, "TQ.FadeClip").Base<engine::PlayableAsset>().Field("end",
//   &FadeClip::end);
//
// A clip (TimelineClip) is a record on its track: start, duration, the clip
// asset and a display name. The track owns its clip records; the assets it
// names are engine objects of their own, held weakly (a destroyed asset reads
// as null and its clip is skipped). The timeline holds its tracks the same way.
//
// The JSON form of a timeline (TimelineAsset::FromJson):
//
//   {"type": "OrrinEngine.Timeline.TimelineAsset",
//    "tracks": [{"type": "TQ.FadeTrack", "name": "Fade", "fields": {...},
//                "clips": [{"start": 0, "duration": 1.5, "displayName": "In",
//                           "asset": {"type": "TQ.FadeClip", "fields": {"end": 1}}}]}]}
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/content/ScriptableObject.h"
#include "engine/objects/Object.h"

namespace engine {

class Playable;
class PlayableGraph;
class SceneObject;
class TimelineAsset;
class TrackAsset;

// What a clip supports, as the clip asset reports it. The runtime blends
// overlapping clips whatever the flags say; they are for editors and callers.
enum class ClipCaps : uint32_t {
    None = 0,
    Looping = 1 << 0,
    Extrapolation = 1 << 1,
    ClipIn = 1 << 2,
    SpeedMultiplier = 1 << 3,
    Blending = 1 << 4,
    AutoScale = 1 << 5,
    All = Looping | Extrapolation | ClipIn | SpeedMultiplier | Blending | AutoScale,
};
constexpr ClipCaps operator|(ClipCaps a, ClipCaps b) noexcept {
    return static_cast<ClipCaps>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr ClipCaps operator&(ClipCaps a, ClipCaps b) noexcept {
    return static_cast<ClipCaps>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr ClipCaps operator~(ClipCaps a) noexcept {
    return static_cast<ClipCaps>(~static_cast<uint32_t>(a) & static_cast<uint32_t>(ClipCaps::All));
}
constexpr bool HasCaps(ClipCaps set, ClipCaps wanted) noexcept {
    return (set & wanted) == wanted;
}

// An asset that makes playables: the base of clip assets, tracks and timelines.
class PlayableAsset : public ScriptableObject {
public:
    // The length a new clip of this asset gets, in seconds.
    static constexpr double kDefaultClipDuration = 5.0;

    // The playable of this asset in `graph`; `owner` is the scene object of
    // the director that plays it. By default an empty playable with no inputs.
    virtual Playable* CreatePlayable(PlayableGraph& graph, SceneObject* owner);
    // The asset's natural length (a new clip's duration); kDefaultClipDuration here.
    virtual double duration() const { return kDefaultClipDuration; }
    // By default none.
    virtual ClipCaps clipCaps() const { return ClipCaps::None; }

protected:
    PlayableAsset() = default;

private:
    friend class TimelineAsset;
    // The load callback after the timeline reader set the fields; false
    // (reported) when it throws.
    bool AfterLoad(std::string_view file);
};

// One clip of a track. Starts and durations are seconds, finite and not
// negative: a value that is not is refused with an error line and the old one kept.
class TimelineClip {
public:
    TimelineClip(const TimelineClip&) = delete;
    TimelineClip& operator=(const TimelineClip&) = delete;

    double start() const noexcept { return start_; }
    bool start(double seconds);
    double duration() const noexcept { return duration_; }
    bool duration(double seconds);
    double end() const noexcept { return start_ + duration_; }

    // The clip asset; null when none or destroyed.
    PlayableAsset* asset() const noexcept;
    void asset(PlayableAsset* value) noexcept;
    template <class T>
    T* GetAsset() const noexcept {
        return dynamic_cast<T*>(asset());
    }

    std::string displayName;

    // The track holding the clip; null once the track was destroyed.
    TrackAsset* parentTrack() const noexcept;

private:
    friend class TimelineAsset;
    friend class TrackAsset;
    explicit TimelineClip(TrackAsset* track);
    Handle<TrackAsset> track_;
    Handle<PlayableAsset> asset_;
    double start_ = 0.0;
    double duration_ = 0.0;
};

class TrackAsset : public PlayableAsset {
public:
    ~TrackAsset() override;

    // The clips in the order they were added (a mixer's inputs follow it).
    const std::vector<TimelineClip*>& GetClips() const noexcept { return clips_; }
    bool hasClips() const noexcept { return !clips_.empty(); }

    // A new clip for `asset` (which may be null: the clip is then skipped when
    // evaluated). The track's clip-creation hook runs first; then the runtime
    // fills what the hook left: an empty display name becomes the asset's
    // name (or its class's short name), and the clip starts at the end of the
    // track's last clip with the asset's duration. The second form sets start
    // and duration after the hook; bad values are refused (reported) and no
    // clip is made (null).
    TimelineClip* CreateClip(PlayableAsset* asset);
    TimelineClip* CreateClip(PlayableAsset* asset, double start, double duration);
    // A new clip with a new asset of class T (a registered data-asset class,
    // or any default-constructible PlayableAsset made in code).
    template <class T>
    TimelineClip* CreateClip() {
        static_assert(std::is_base_of_v<PlayableAsset, T>, "a clip asset is a playable asset");
        return CreateClip(NewAsset<T>());
    }
    // Removes a clip of this track (its asset stays); false when it is not one.
    bool DeleteClip(TimelineClip* clip);

    // The timeline holding the track; null when none or destroyed.
    TimelineAsset* timelineAsset() const noexcept { return timeline_.get(); }

    // The track's mixer in `graph`: `binding` is the object the director
    // binds to the track (null when none), `inputCount` the track's clip
    // count. By default an empty playable with that many inputs.
    virtual Playable* CreateTrackMixer(PlayableGraph& graph, Object* binding, int32_t inputCount);

    // The length of the track: the end of its last clip (0 without clips).
    double duration() const override;

    // Counts changes of the clip list and of clip starts, durations and assets.
    uint64_t clipVersion() const noexcept { return clipVersion_; }

    // Makes a playable asset of class T and hands it to the engine.
    template <class T>
    static T* NewAsset(std::string name = {}) {
        auto p = std::make_unique<T>();
        T* raw = p.get();
        AdoptAsset(std::move(p), &TypeGetter<T>, std::move(name));
        return raw;
    }

protected:
    TrackAsset() = default;
    // The clip-creation hook: runs on a new clip before the runtime's own
    // handling (above); the clip's asset is already set.
    virtual void OnCreateClip(TimelineClip& clip) {}

private:
    friend class TimelineAsset;
    friend class TimelineClip;
    template <class T>
    static const rt::Type* TypeGetter() {
        return rt::TypeOf<T>();
    }
    static void AdoptAsset(std::unique_ptr<PlayableAsset> asset, const rt::Type* (*getter)(),
                           std::string name);
    TimelineClip* AddClip(PlayableAsset* asset, bool runHook);
    std::vector<std::unique_ptr<TimelineClip>> owned_;
    std::vector<TimelineClip*> clips_;
    Handle<TimelineAsset> timeline_;
    uint64_t clipVersion_ = 0;
};

class TimelineAsset : public PlayableAsset {
public:
    TimelineAsset() = default;

    // A new timeline asset handed to the engine.
    static TimelineAsset* Create(std::string name = {});
    // Reads the JSON form (above). A track or clip asset whose class is
    // unknown or no track / playable asset, a clip with a bad start or
    // duration, and fields that cannot be read are reported naming `file` and
    // left out; the rest loads. Null (reported) when the text is no JSON
    // object or names no timeline class.
    static TimelineAsset* FromJson(std::string_view text, std::string_view file, std::string name = {});

    // The tracks in order (live ones only).
    std::vector<TrackAsset*> GetOutputTracks() const;
    int32_t outputTrackCount() const noexcept { return static_cast<int32_t>(tracks_.size()); }
    // The track at `index`; null out of range or when destroyed.
    TrackAsset* GetOutputTrack(int32_t index) const noexcept;

    // A new track of class T (as TrackAsset::NewAsset) at the end of the list.
    template <class T>
    T* CreateTrack(std::string name = {}) {
        static_assert(std::is_base_of_v<TrackAsset, T>, "CreateTrack needs a track class");
        T* t = TrackAsset::NewAsset<T>(std::move(name));
        AddTrack(t);
        return t;
    }
    // A new track of a registered track class; null (reported) for a type
    // that is not one.
    TrackAsset* CreateTrack(const rt::Type* type, std::string name = {});
    // Puts a track made elsewhere at the end (once; a track of another
    // timeline is refused). False, reported, when refused.
    bool AddTrack(TrackAsset* track);
    // Takes a track out of the list and destroys it; false when it is not one.
    bool DeleteTrack(TrackAsset* track);

    // The end of the last clip over all tracks (0 when there is none).
    double duration() const override;
    // Counts changes of the track list.
    uint64_t trackVersion() const noexcept { return trackVersion_; }

private:
    std::vector<Handle<TrackAsset>> tracks_;
    uint64_t trackVersion_ = 0;
};

}  // namespace engine
