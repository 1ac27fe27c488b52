#pragma once
// The bases of the value timeline: clips that hold a start and an end value
// with a loop, an easing and a hold mode; tracks that make one mixer; and the
// generic mixer that turns its inputs' weights into one value for the bound
// object.
//
// Per evaluated frame, MixBehaviour:
//   - writes nothing without a bound object of its target class;
//   - one input: at a weight other than 0 the clip's value at its eased,
//     looped progress (the weight itself is not applied); at weight 0 the
//     clip's start value at or before the first clip's start, its end value
//     after it, as the clip's hold mode allows;
//   - two or more: the inputs of weight w other than 0 blend in order from
//     the zero value, acc = Lerp(acc, v, w) (so one such input alone yields
//     w x v);
//   - no input counted: the hold rule over the track's clips sorted by
//     start: before the first clip its start value, in a gap or after the
//     last the end value of the clip before (never the next clip's start).
// A clip that is missing, of another class, not valid or fails to evaluate
// (an easing id outside the table, a path that cannot give a point) is
// skipped; the last is logged once per mixer.
//
// The timeline's types have no namespace; they register under their own
// names ("BaseClip", "PositionMoveTrack", ...). Main thread only.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

#include "anim/AnimatorSet.h"
#include "anim/Easing.h"
#include "anim/Path.h"
#include "anim/TimelineProgress.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Lifetime.h"
#include "engine/objects/Object.h"
#include "engine/objects/Transform.h"
#include "engine/timeline/Playable.h"
#include "engine/timeline/PlayableDirector.h"
#include "engine/timeline/TimelineAsset.h"
#include "runtime/Object.h"

namespace timelinedetail {
// Logs the exception being handled, thrown by a clip's evaluation on `track`;
// the caller logs once per mixer.
void LogEvaluationError(const engine::Object* track);
}  // namespace timelinedetail

// A clip asset of the value timeline (designer data).
class BaseClip : public engine::PlayableAsset {
public:
    // Hold mode: whether the start value holds before the clip and the end
    // value after it.
    enum class Type : int32_t { StartAndRange = 0, Range = 1, RangAndEnd = 2, All = 3 };

    zel::Animator::LoopType loopType = zel::Animator::LoopType::None;
    // Null reads as the default easing (id 2).
    rt::Ref<zel::Animator::EaseType> easing = rt::New<zel::Animator::EaseType>();
    int32_t loopCount = 1;
    Type type = Type::All;

    // The engine's playable-creation call: CreatePlayableBehaviour.
    engine::Playable* CreatePlayable(engine::PlayableGraph& graph, engine::SceneObject* owner) override;
    // Every capability but speed multiplication and automatic scaling.
    engine::ClipCaps clipCaps() const override;

    virtual bool isVaild() { return true; }
    // A playable with a BasePlayableBehaviour for this clip and no inputs;
    // OnCreatePlayable runs when a director plays the graph.
    virtual engine::Playable* CreatePlayableBehaviour(engine::PlayableGraph& graph,
                                                      engine::SceneObject* owner);
    virtual void OnCreatePlayable(engine::PlayableDirector* director) {}

    // The easing at the looped progress; `time` is clip-local, `duration` the
    // clip's length (seconds). Raises what the easing raises.
    float GetProgress(float time, float duration) const;
    float GetProgressByLoop(float time, float duration) const {
        return zel::Animator::TimelineProgressByLoop(loopType, loopCount, time, duration);
    }

    bool HoldsStart() const noexcept { return type == Type::StartAndRange || type == Type::All; }
    bool HoldsEnd() const noexcept { return type == Type::RangAndEnd || type == Type::All; }

protected:
    BaseClip() = default;
};

// The behaviour of a clip's playable.
class BasePlayableBehaviour : public engine::PlayableBehaviour {
public:
    engine::Handle<BaseClip> clip;
};

template <class Data, class Target>
class TValueClip : public BaseClip {
public:
    using DataType = Data;
    using TargetType = Target;
    Data start{};
    Data end{};

protected:
    TValueClip() = default;
};

template <class T>
using FloatClip = TValueClip<float, T>;
template <class T>
using ColorClip = TValueClip<engine::Color, T>;
template <class T>
using Vector2Clip = TValueClip<engine::Vector2, T>;
using Vector3Clip = TValueClip<engine::Vector3, engine::Transform>;

// A clip that moves along a path (designer data).
class CurveMoveClip final : public BaseClip {
public:
    rt::Ref<zel::Animator::Path> path = rt::New<zel::Animator::Path>();

    // A path with at least one waypoint.
    bool isVaild() override { return path && path->points && path->points.Count() > 0; }
    // Checks the path's caches and returns it.
    zel::Animator::Path* Path();
};

// A track of the value timeline.
class BaseTrack : public engine::TrackAsset {
protected:
    BaseTrack() = default;
};

class BaseTrackMixerBehaviour : public engine::PlayableBehaviour {
public:
    engine::Handle<BaseTrack> track;
};

// The track whose mixer is a T. (BaseTrack<T> in designer terms; C++ cannot
// give a class and a template one name.)
template <class T>
class BaseTrackOf : public BaseTrack {
public:
    using Mixer = T;
    // The engine's mixer-creation call: CreatePlayableBehaviour.
    engine::Playable* CreateTrackMixer(engine::PlayableGraph& graph, engine::Object* binding,
                                       int32_t inputCount) override {
        return CreatePlayableBehaviour(graph, binding, inputCount);
    }
    // A playable with a T behaviour and `inputCount` inputs; its track is this one.
    virtual engine::Playable* CreatePlayableBehaviour(engine::PlayableGraph& graph, engine::Object* go,
                                                      int32_t inputCount) {
        engine::Playable* p = graph.CreatePlayable<T>(inputCount);
        if (p)
            if (T* m = p->template GetBehaviour<T>()) m->track = engine::Handle<BaseTrack>(this);
        return p;
    }

protected:
    BaseTrackOf() = default;
};

template <class Data, class Clip, class Target>
class MixBehaviour : public BaseTrackMixerBehaviour {
public:
    // The track's clips sorted by start, for the hold rule (kept between
    // frames while the track's clips do not change).
    std::vector<engine::TimelineClip*> sTimelineClip;

    void ProcessFrame(engine::Playable& playable, const engine::FrameData& info,
                      engine::Object* playerData) override {
        Target* target = Bound(playerData);
        if (!target) return;
        // Clips are skipped one by one in Mix; this catches what the hold
        // rule or a write throws.
        try {
            Mix(playable, *target);
        } catch (...) {
            Failed();
        }
    }

    virtual Data GetValueByProgress(Clip& clip, float progress) = 0;
    virtual Data Lerp(const Data& x, const Data& y, float progress) = 0;
    virtual void SetValue(Target& target, const Data& value) = 0;

    void SetProgress(Clip& clip, Target& target, float progress) {
        SetValue(target, GetValueByProgress(clip, progress));
    }
    void ResetStart(Clip& clip, Target& target) { SetProgress(clip, target, 0.0f); }
    void ResetEnd(Clip& clip, Target& target) { SetProgress(clip, target, 1.0f); }
    // Orders timeline clips by start, earliest first.
    static bool Sort(const engine::TimelineClip* x, const engine::TimelineClip* y) {
        return x->start() < y->start();
    }

private:
    Target* Bound(engine::Object* o) {
        if (o != bound_ || (o && o->GetInstanceID() != boundId_)) {
            bound_ = o;
            boundId_ = o ? o->GetInstanceID() : 0;
            boundTarget_ = dynamic_cast<Target*>(o);
        }
        return boundTarget_;
    }

    // The clip an input plays, when it is of this mixer's class and valid.
    // The class checks are kept per input slot: a slot's playable keeps its
    // behaviour, and a clip asset its class, so they are redone only when
    // the slot's playable or the behaviour's clip changes.
    Clip* InputClip(int32_t slot, engine::Playable* input) {
        if (!input) return nullptr;
        if (static_cast<size_t>(slot) >= inputs_.size()) inputs_.resize(static_cast<size_t>(slot) + 1);
        InputCache& c = inputs_[static_cast<size_t>(slot)];
        if (c.input != input) {
            c = InputCache{};
            c.input = input;
            c.behaviour = input->GetBehaviour<BasePlayableBehaviour>();
        }
        if (!c.behaviour) return nullptr;
        // The clip is looked up again only when the behaviour names another
        // one or an engine object was destroyed since the last lookup.
        const uint64_t now = engine::DestroyedObjectCount();
        if (now != c.checkedAt || c.behaviour->clip.id() != c.baseId) {
            BaseClip* base = c.behaviour->clip.get();
            c.base = base;
            c.baseId = base ? base->GetInstanceID() : c.behaviour->clip.id();
            c.clip = dynamic_cast<Clip*>(base);
            c.checkedAt = now;
        }
        return c.clip && c.clip->isVaild() ? c.clip : nullptr;
    }
    static Clip* ValidClip(engine::PlayableAsset* asset) {
        Clip* c = dynamic_cast<Clip*>(asset);
        return c && c->isVaild() ? c : nullptr;
    }
    Data ValueAt(Clip& clip, engine::Playable& input) {
        return GetValueByProgress(clip, clip.GetProgress(static_cast<float>(input.GetTime()),
                                                         static_cast<float>(input.GetDuration())));
    }
    // The clip's value into `out`; false when its evaluation throws (the
    // clip is skipped, the first failure logged for the mixer).
    bool Evaluated(Clip& clip, engine::Playable& input, Data& out) {
        try {
            out = ValueAt(clip, input);
            return true;
        } catch (...) {
            Failed();
            return false;
        }
    }
    void Failed() {
        if (reported_) return;
        reported_ = true;
        timelinedetail::LogEvaluationError(track.get());
    }
    // The director's time, when a director plays the graph.
    static bool TimelineTime(engine::Playable& playable, double& time) {
        engine::PlayableDirector* d = playable.graph().director();
        if (!d) return false;
        time = d->time();
        return true;
    }

    void Mix(engine::Playable& playable, Target& target) {
        const int32_t n = playable.GetInputCount();
        if (n == 1) {
            engine::Playable* input = playable.GetInput(0);
            Clip* clip = InputClip(0, input);
            if (!clip) return;
            if (playable.GetInputWeight(0) != 0.0f) {
                Data v{};
                if (Evaluated(*clip, *input, v)) SetValue(target, v);
                return;
            }
            BaseTrack* t = track.get();
            double time = 0.0;
            if (!t || !t->hasClips() || !TimelineTime(playable, time)) return;
            if (time <= t->GetClips().front()->start()) {
                if (clip->HoldsStart()) ResetStart(*clip, target);
            } else if (clip->HoldsEnd()) {
                ResetEnd(*clip, target);
            }
            return;
        }
        Data acc{};
        bool counted = false;
        for (int32_t i = 0; i < n; ++i) {
            const float w = playable.GetInputWeight(i);
            if (w == 0.0f) continue;
            engine::Playable* input = playable.GetInput(i);
            Clip* clip = InputClip(i, input);
            Data v{};
            if (!clip || !Evaluated(*clip, *input, v)) continue;
            acc = Lerp(acc, v, w);
            counted = true;
        }
        if (counted) {
            SetValue(target, acc);
            return;
        }
        Hold(playable, target);
    }

    // No input counted: the start value before the first clip, else the end
    // value of the last clip that started at or before the time.
    void Hold(engine::Playable& playable, Target& target) {
        BaseTrack* t = track.get();
        double time = 0.0;
        if (!t || !TimelineTime(playable, time)) return;
        if (t->GetInstanceID() != sortedTrackId_ || t->clipVersion() != sortedVersion_ ||
            sTimelineClip.size() != t->GetClips().size()) {
            sTimelineClip.clear();
            for (engine::TimelineClip* c : t->GetClips()) sTimelineClip.push_back(c);
            std::stable_sort(sTimelineClip.begin(), sTimelineClip.end(), &Sort);
            sortedTrackId_ = t->GetInstanceID();
            sortedVersion_ = t->clipVersion();
        }
        if (sTimelineClip.empty()) return;
        const auto after =
            std::upper_bound(sTimelineClip.begin(), sTimelineClip.end(), time,
                             [](double v, const engine::TimelineClip* c) { return v < c->start(); });
        if (after == sTimelineClip.begin()) {
            Clip* first = ValidClip((*after)->asset());
            if (first && first->HoldsStart()) SetValue(target, GetValueByProgress(*first, 0.0f));
            return;
        }
        Clip* before = ValidClip((*(after - 1))->asset());
        if (before && before->HoldsEnd()) SetValue(target, GetValueByProgress(*before, 1.0f));
    }

    struct InputCache {
        engine::Playable* input = nullptr;
        BasePlayableBehaviour* behaviour = nullptr;
        BaseClip* base = nullptr;
        int32_t baseId = 0;
        Clip* clip = nullptr;
        uint64_t checkedAt = UINT64_MAX;
    };
    std::vector<InputCache> inputs_;
    engine::Object* bound_ = nullptr;
    int32_t boundId_ = 0;
    Target* boundTarget_ = nullptr;
    int32_t sortedTrackId_ = 0;
    uint64_t sortedVersion_ = 0;
    bool reported_ = false;
};

// The value mixers: the clip's start to its end, unclamped.
template <class Data, class Clip, class Target>
class ValueTrackMixerBehaviour : public MixBehaviour<Data, Clip, Target> {
public:
    Data GetValueByProgress(Clip& clip, float p) override { return Lerp(clip.start, clip.end, p); }
    Data Lerp(const Data& x, const Data& y, float p) override {
        return zel::Animator::timeline::LerpUnclamped(x, y, p);
    }
};

template <class Clip, class Target>
using FloatTrackMixerBehaviour = ValueTrackMixerBehaviour<float, Clip, Target>;
template <class Clip, class Target>
using ColorTrackMixerBehaviour = ValueTrackMixerBehaviour<engine::Color, Clip, Target>;
template <class Clip, class Target>
using Vector2TrackMixerBehaviour = ValueTrackMixerBehaviour<engine::Vector2, Clip, Target>;
template <class Clip, class Target>
using Vector3TrackMixerBehaviour = ValueTrackMixerBehaviour<engine::Vector3, Clip, Target>;
