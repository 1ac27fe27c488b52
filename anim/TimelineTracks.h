#pragma once
// The timeline's tracks, each with its clip and mixer, and the activation
// track that switches one component on and off.
//
// Float tracks (clip FloatClip<T>, mixer FloatTrackMixerBehaviour):
//   CameraFieldOfViewTrack, CameraOrthographicSizeTrack (camera),
//   CanvasGroupTrack (canvas-group alpha), CustomFloatTrack (SetFloat),
//   EulerAnglesX/Y/ZTrack, LocalEulerAnglesX/Y/ZTrack (one angle, the other
//   two read back and kept), LocalScaleTrack (uniform), LocalScaleX/Y/ZTrack
//   (one axis, the other two kept).
// GraphColorTrack (UI graphic colour); RTAnchoredPositionTrack (the rect
// transform's world position (x, y, 0), not its anchored position) and
// RTSizeTrack (size delta).
// 3D tracks on a transform: PositionMoveTrack (world position, unclamped),
// LocalPositionMoveTrack (local position, start to end clamped to 0..1),
// EulerAnglesTrack, LocalEulerAnglesTrack, LocalScaleXYZTrack, and the path
// tracks CurveMoveTrack (world) and LocalCurveMoveTrack (local) that place
// the transform at Path.GetPoint(progress) (the raw progress), blending
// between clips clamped.
#include <cstdint>

#include "anim/CustomSetFloat.h"
#include "anim/TimelineBase.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/canvas/Graphic.h"

// ---- float tracks ------------------------------------------------------------------

class CameraFieldOfViewClip final : public FloatClip<engine::Camera> {};
class CameraFieldOfViewTrackTrackMixBehaviour final
    : public FloatTrackMixerBehaviour<CameraFieldOfViewClip, engine::Camera> {
public:
    void SetValue(engine::Camera& t, const float& v) override { t.fieldOfView(v); }
};
class CameraFieldOfViewTrack final : public BaseTrackOf<CameraFieldOfViewTrackTrackMixBehaviour> {};

class CameraOrthographicSizeClip final : public FloatClip<engine::Camera> {};
class CameraOrthographicSizeTrackMixBehaviour final
    : public FloatTrackMixerBehaviour<CameraOrthographicSizeClip, engine::Camera> {
public:
    void SetValue(engine::Camera& t, const float& v) override { t.orthographicSize(v); }
};
class CameraOrthographicSizeTrack final : public BaseTrackOf<CameraOrthographicSizeTrackMixBehaviour> {};

class CanvasGroupAlphaClip final : public FloatClip<engine::CanvasGroup> {};
class CanvasGroupMixBehaviour final
    : public FloatTrackMixerBehaviour<CanvasGroupAlphaClip, engine::CanvasGroup> {
public:
    void SetValue(engine::CanvasGroup& t, const float& v) override { t.alpha(v); }
};
class CanvasGroupTrack final : public BaseTrackOf<CanvasGroupMixBehaviour> {};

class CustomFloatClip final : public FloatClip<CustomSetFloat> {};
class CustomFloatMixBehaviour final : public FloatTrackMixerBehaviour<CustomFloatClip, CustomSetFloat> {
public:
    void SetValue(CustomSetFloat& t, const float& v) override { t.SetFloat(v); }
};
class CustomFloatTrack final : public BaseTrackOf<CustomFloatMixBehaviour> {};

// One axis of a 3D value of a transform, the other two read back and kept.
#define DURU_TIMELINE_AXIS_TRACK(Prefix, Axis, member, Getter, Setter)             \
    class Prefix##Axis##Clip final : public FloatClip<engine::Transform> {};       \
    class Prefix##Axis##MixBehaviour final                                         \
        : public FloatTrackMixerBehaviour<Prefix##Axis##Clip, engine::Transform> { \
    public:                                                                        \
        void SetValue(engine::Transform& t, const float& v) override {             \
            engine::Vector3 e = t.Getter();                                        \
            e.member = v;                                                          \
            t.Setter(e);                                                           \
        }                                                                          \
    };                                                                             \
    class Prefix##Axis##Track final : public BaseTrackOf<Prefix##Axis##MixBehaviour> {};
#define DURU_TIMELINE_AXIS_TRACKS(Prefix, Getter, Setter)  \
    DURU_TIMELINE_AXIS_TRACK(Prefix, X, x, Getter, Setter) \
    DURU_TIMELINE_AXIS_TRACK(Prefix, Y, y, Getter, Setter) \
    DURU_TIMELINE_AXIS_TRACK(Prefix, Z, z, Getter, Setter)

DURU_TIMELINE_AXIS_TRACKS(EulerAngles, eulerAngles, eulerAngles)
DURU_TIMELINE_AXIS_TRACKS(LocalEulerAngles, localEulerAngles, localEulerAngles)
DURU_TIMELINE_AXIS_TRACKS(LocalScale, localScale, localScale)
#undef DURU_TIMELINE_AXIS_TRACKS
#undef DURU_TIMELINE_AXIS_TRACK

class LocalScaleClip final : public FloatClip<engine::Transform> {};
class LocalScaleMixBehaviour final : public FloatTrackMixerBehaviour<LocalScaleClip, engine::Transform> {
public:
    void SetValue(engine::Transform& t, const float& v) override { t.localScale({v, v, v}); }
};
class LocalScaleTrack final : public BaseTrackOf<LocalScaleMixBehaviour> {};

// ---- colour and 2D tracks -------------------------------------------------------------

class GraphColorClip final : public ColorClip<engine::Graphic> {};
class GraphColorMixBehaviour final : public ColorTrackMixerBehaviour<GraphColorClip, engine::Graphic> {
public:
    void SetValue(engine::Graphic& t, const engine::Color& v) override { t.color(v); }
};
class GraphColorTrack final : public BaseTrackOf<GraphColorMixBehaviour> {};

class RTAnchoredPositionClip final : public Vector2Clip<engine::RectTransform> {};
class RTAnchoredPositionMixBehaviour final
    : public Vector2TrackMixerBehaviour<RTAnchoredPositionClip, engine::RectTransform> {
public:
    void SetValue(engine::RectTransform& t, const engine::Vector2& v) override {
        t.position({v.x, v.y, 0.0f});
    }
};
class RTAnchoredPositionTrack final : public BaseTrackOf<RTAnchoredPositionMixBehaviour> {};

class RTSizeClip final : public Vector2Clip<engine::RectTransform> {};
class RTSizeMixBehaviour final : public Vector2TrackMixerBehaviour<RTSizeClip, engine::RectTransform> {
public:
    void SetValue(engine::RectTransform& t, const engine::Vector2& v) override { t.sizeDelta = v; }
};
class RTSizeTrack final : public BaseTrackOf<RTSizeMixBehaviour> {};

// ---- 3D tracks ------------------------------------------------------------------------

#define DURU_TIMELINE_V3_TRACK(Track, Clip, Mixer, Setter)                                      \
    class Clip final : public Vector3Clip {};                                                   \
    class Mixer final : public Vector3TrackMixerBehaviour<Clip, engine::Transform> {            \
    public:                                                                                     \
        void SetValue(engine::Transform& t, const engine::Vector3& v) override { t.Setter(v); } \
    };                                                                                          \
    class Track final : public BaseTrackOf<Mixer> {};
DURU_TIMELINE_V3_TRACK(PositionMoveTrack, PositionMoveClip, PositionMixBehaviour, position)
DURU_TIMELINE_V3_TRACK(EulerAnglesTrack, EulerAnglesClip, EulerAnglesMixBehaviour, eulerAngles)
DURU_TIMELINE_V3_TRACK(LocalEulerAnglesTrack, LocalEulerAnglesClip, LocalEulerAnglesMixBehaviour,
                       localEulerAngles)
DURU_TIMELINE_V3_TRACK(LocalScaleXYZTrack, LocalScaleXYZClip, LocalScaleXYZMixBehaviour, localScale)
#undef DURU_TIMELINE_V3_TRACK

// Local position, start to end clamped to 0..1: an overshooting easing stops
// at the ends.
class LocalPositionMoveClip final : public Vector3Clip {};
class LocalPositionMixBehaviour final
    : public MixBehaviour<engine::Vector3, LocalPositionMoveClip, engine::Transform> {
public:
    engine::Vector3 GetValueByProgress(LocalPositionMoveClip& clip, float p) override {
        return Lerp(clip.start, clip.end, p);
    }
    engine::Vector3 Lerp(const engine::Vector3& x, const engine::Vector3& y, float p) override {
        return engine::Vector3::Lerp(x, y, p);
    }
    void SetValue(engine::Transform& t, const engine::Vector3& v) override { t.localPosition(v); }
};
class LocalPositionMoveTrack final : public BaseTrackOf<LocalPositionMixBehaviour> {};

// Along a curve-move clip's path at the raw progress; blends clamped.
class CurveMixBehaviour : public MixBehaviour<engine::Vector3, CurveMoveClip, engine::Transform> {
public:
    engine::Vector3 GetValueByProgress(CurveMoveClip& clip, float p) override {
        return clip.Path()->GetPoint(p);
    }
    engine::Vector3 Lerp(const engine::Vector3& x, const engine::Vector3& y, float p) override {
        return engine::Vector3::Lerp(x, y, p);
    }
    void SetValue(engine::Transform& t, const engine::Vector3& v) override { t.position(v); }
};
class LocalCurveMixBehaviour final : public CurveMixBehaviour {
public:
    void SetValue(engine::Transform& t, const engine::Vector3& v) override { t.localPosition(v); }
};
class CurveMoveTrack final : public BaseTrackOf<CurveMixBehaviour> {};
class LocalCurveMoveTrack final : public BaseTrackOf<LocalCurveMixBehaviour> {};

// ---- activation -----------------------------------------------------------------------

class BehaviourActivationMixerPlayable;

// A track that switches its bound component on while any of its clips plays.
class BehaviourActivationTrack final : public engine::TrackAsset {
public:
    // What the component is left as when the graph is destroyed.
    enum class PostPlaybackState : int32_t { Active = 0, Inactive = 1, Revert = 2, LeaveAsIs = 3 };

    PostPlaybackState m_PostPlaybackState = PostPlaybackState::LeaveAsIs;

    PostPlaybackState postPlaybackState() const noexcept { return m_PostPlaybackState; }
    // Also sets the kept mixer's.
    void postPlaybackState(PostPlaybackState value);
    // The mixer made for the current graph; null when none (or its graph is gone).
    BehaviourActivationMixerPlayable* m_ActivationMixer() const noexcept { return mixer_; }

    engine::Playable* CreateTrackMixer(engine::PlayableGraph& graph, engine::Object* binding,
                                       int32_t inputCount) override;
    // Copies the post-playback state into the kept mixer again.
    void UpdateTrackMode();
    // The director's binding for this track when it is a behaviour, else null.
    engine::Behaviour* GetBehaviourBinding(engine::PlayableDirector* director) const;

protected:
    void OnCreateClip(engine::TimelineClip& clip) override;

private:
    friend class BehaviourActivationMixerPlayable;
    BehaviourActivationMixerPlayable* mixer_ = nullptr;
};

class BehaviourActivationMixerPlayable final : public engine::PlayableBehaviour {
public:
    BehaviourActivationTrack::PostPlaybackState m_PostPlaybackState =
        BehaviourActivationTrack::PostPlaybackState::LeaveAsIs;
    bool m_BoundBehaviourInitialStateIsActive = false;
    engine::Handle<engine::Behaviour> m_BoundBehaviour;

    void ProcessFrame(engine::Playable& playable, const engine::FrameData& info,
                      engine::Object* playerData) override;
    void OnPlayableDestroy(engine::Playable& playable) override;

private:
    friend class BehaviourActivationTrack;
    engine::Handle<BehaviourActivationTrack> track_;
};

// The clip of an activation track: no fields, an empty playable.
class BehaviourActivationPlayableAsset final : public engine::PlayableAsset {
public:
    engine::Playable* CreatePlayable(engine::PlayableGraph& graph, engine::SceneObject* owner) override;
    engine::ClipCaps clipCaps() const override { return engine::ClipCaps::None; }
};
