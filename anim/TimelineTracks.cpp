/*
 * Implements the activation track and registers the timeline's clip and track types by name. The
 * activation track keeps a raw pointer to the mixer it made last, while the mixer holds a handle
 * back to the track. Post-playback state flows from track to mixer by copying, and the mixer
 * applies its copy when its playable is destroyed. The value tracks live wholly in header
 * templates, so here they need only registration.
 */
#include "anim/TimelineTracks.h"

#include "engine/content/EngineTypes.h"
#include "engine/content/ScriptableObject.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

// ---- activation -----------------------------------------------------------------------

void BehaviourActivationTrack::postPlaybackState(PostPlaybackState value) {
    m_PostPlaybackState = value;
    // The mixer reads its own copy at teardown, so a change made during playback has to be pushed
    // to it.
    if (mixer_) mixer_->m_PostPlaybackState = value;
}

engine::Playable* BehaviourActivationTrack::CreateTrackMixer(engine::PlayableGraph& graph, engine::Object*,
                                                             int32_t inputCount) {
    engine::Playable* p = graph.CreatePlayable<BehaviourActivationMixerPlayable>(inputCount);
    if (!p) return nullptr;
    if (auto* m = p->GetBehaviour<BehaviourActivationMixerPlayable>()) {
        // Lets OnPlayableDestroy find the track and clear mixer_, which would otherwise dangle
        // once the graph is gone.
        m->track_ = engine::Handle<BehaviourActivationTrack>(this);
        // A second graph made from the same track replaces the pointer; the earlier mixer keeps
        // running but gets no further state changes.
        mixer_ = m;
        // Without this first copy the mixer would stay at its default, LeaveAsIs, whatever the
        // track says.
        UpdateTrackMode();
    }
    return p;
}

// Needed after m_PostPlaybackState is written directly, since that bypasses the setter. Does
// nothing before a mixer exists.
void BehaviourActivationTrack::UpdateTrackMode() {
    if (mixer_) mixer_->m_PostPlaybackState = m_PostPlaybackState;
}

engine::Behaviour* BehaviourActivationTrack::GetBehaviourBinding(engine::PlayableDirector* director) const {
    if (!engine::IsAlive(director)) return nullptr;
    return dynamic_cast<engine::Behaviour*>(director->GetGenericBinding(this));
}

void BehaviourActivationTrack::OnCreateClip(engine::TimelineClip& clip) {
    clip.displayName = "Active";
}

void BehaviourActivationMixerPlayable::ProcessFrame(engine::Playable& playable, const engine::FrameData&,
                                                    engine::Object* playerData) {
    // Binds on the first frame that brings a behaviour and then keeps it, even if playerData
    // changes later. The enabled state has to be read here, before the write at the end of this
    // method, or Revert would restore the track's own value.
    if (!m_BoundBehaviour) {
        auto* b = dynamic_cast<engine::Behaviour*>(playerData);
        m_BoundBehaviour = engine::Handle<engine::Behaviour>(b);
        m_BoundBehaviourInitialStateIsActive = b && b->enabled();
    }
    engine::Behaviour* b = m_BoundBehaviour.get();
    if (!b) return;
    bool any = false;
    const int32_t n = playable.GetInputCount();
    // Stops at the first weight above 0: weights 0, 0.3, 0 enable the component, while all zeros,
    // or no inputs, disable it. The size of the weight does not matter.
    for (int32_t i = 0; i < n && !any; ++i) any = playable.GetInputWeight(i) > 0.0f;
    b->enabled(any);
}

// The pointer is cleared only if it still names this mixer; a newer graph's mixer may have taken
// its place and must stay reachable.
void BehaviourActivationMixerPlayable::OnPlayableDestroy(engine::Playable&) {
    // The track keeps no mixer of a graph that is gone.
    if (BehaviourActivationTrack* t = track_.get())
        if (t->mixer_ == this) t->mixer_ = nullptr;
    // Null when no frame ever bound a component; the post-playback state then has nothing to act
    // on.
    engine::Behaviour* b = m_BoundBehaviour.get();
    if (!b) return;
    switch (m_PostPlaybackState) {
        case BehaviourActivationTrack::PostPlaybackState::Active:
            b->enabled(true);
            break;
        case BehaviourActivationTrack::PostPlaybackState::Inactive:
            b->enabled(false);
            break;
        case BehaviourActivationTrack::PostPlaybackState::Revert:
            // A component that was disabled before its first processed frame is disabled again,
            // even if a clip had it enabled at the end.
            b->enabled(m_BoundBehaviourInitialStateIsActive);
            break;
        // The component keeps what the last ProcessFrame wrote, so stopping in a gap between clips
        // leaves it disabled. Values outside the enumeration end here too.
        case BehaviourActivationTrack::PostPlaybackState::LeaveAsIs:
        default:
            break;
    }
}

engine::Playable* BehaviourActivationPlayableAsset::CreatePlayable(engine::PlayableGraph& graph,
                                                                   engine::SceneObject*) {
    // No behaviour and no inputs: the mixer looks only at this playable's input weight, never at
    // its content.
    return graph.CreatePlayable(nullptr, 0);
}

// ---- registration -------------------------------------------------------------------

namespace {

// Clip must have start and end members, as the TValueClip classes do; the loop, easing and hold
// fields come with the BaseClip registration.
template <class Clip>
void ValueClip(rt::ModuleBuilder& m, std::string_view name) {
    engine::DataAssetClass<Clip>(m, name)
        .template Base<BaseClip>()
        .Field("start", &Clip::start)
        .Field("end", &Clip::end);
}
// For tracks that add no fields of their own to BaseTrack.
template <class T>
void TrackClass(rt::ModuleBuilder& m, std::string_view name) {
    engine::DataAssetClass<T>(m, name).template Base<BaseTrack>();
}

}  // namespace

// Each base declared here is registered ahead of the classes that name it. A new value track needs
// two entries, one for its clip and one for its track; mixers have none, as the track's template
// creates them.
DURU_REGISTER_TYPES(RegisterTimelineTracks) {
    rt::Enum<BaseClip::Type>(m, "BaseClip+Type")
        .Value("StartAndRange", BaseClip::Type::StartAndRange)
        .Value("Range", BaseClip::Type::Range)
        .Value("RangAndEnd", BaseClip::Type::RangAndEnd)
        .Value("All", BaseClip::Type::All);
    engine::DataAssetClass<BaseClip>(m, "BaseClip")
        .Base<engine::PlayableAsset>()
        .Abstract()
        .Field("loopType", &BaseClip::loopType)
        .Field("easing", &BaseClip::easing)
        .Field("loopCount", &BaseClip::loopCount)
        .Field("type", &BaseClip::type)
        .Method("GetProgress", &BaseClip::GetProgress)
        .Method("GetProgressByLoop", &BaseClip::GetProgressByLoop);
    // Has a path instead of start and end, so ValueClip does not fit it.
    engine::DataAssetClass<CurveMoveClip>(m, "CurveMoveClip")
        .Base<BaseClip>()
        .Field("path", &CurveMoveClip::path);
    engine::DataAssetClass<BaseTrack>(m, "BaseTrack").Base<engine::TrackAsset>().Abstract();
    // The target class of CustomFloatTrack, whose mixer passes the blended value to SetFloat.
    engine::ComponentClass<CustomSetFloat>(m, "CustomSetFloat")
        .Base<engine::Behaviour>()
        .Abstract()
        .Method("SetFloat", &CustomSetFloat::SetFloat);

    ValueClip<CameraFieldOfViewClip>(m, "CameraFieldOfViewClip");
    ValueClip<CameraOrthographicSizeClip>(m, "CameraOrthographicSizeClip");
    ValueClip<CanvasGroupAlphaClip>(m, "CanvasGroupAlphaClip");
    ValueClip<CustomFloatClip>(m, "CustomFloatClip");
    // The per-axis clips and their tracks are generated by DURU_TIMELINE_AXIS_TRACK, so a text
    // search for their class definitions finds nothing.
    ValueClip<EulerAnglesXClip>(m, "EulerAnglesXClip");
    ValueClip<EulerAnglesYClip>(m, "EulerAnglesYClip");
    ValueClip<EulerAnglesZClip>(m, "EulerAnglesZClip");
    ValueClip<LocalEulerAnglesXClip>(m, "LocalEulerAnglesXClip");
    ValueClip<LocalEulerAnglesYClip>(m, "LocalEulerAnglesYClip");
    ValueClip<LocalEulerAnglesZClip>(m, "LocalEulerAnglesZClip");
    // One float for all three axes; LocalScaleXYZClip below holds a separate value for each.
    ValueClip<LocalScaleClip>(m, "LocalScaleClip");
    ValueClip<LocalScaleXClip>(m, "LocalScaleXClip");
    ValueClip<LocalScaleYClip>(m, "LocalScaleYClip");
    ValueClip<LocalScaleZClip>(m, "LocalScaleZClip");
    ValueClip<GraphColorClip>(m, "GraphColorClip");
    ValueClip<RTAnchoredPositionClip>(m, "RTAnchoredPositionClip");
    ValueClip<RTSizeClip>(m, "RTSizeClip");
    ValueClip<PositionMoveClip>(m, "PositionMoveClip");
    ValueClip<LocalPositionMoveClip>(m, "LocalPositionMoveClip");
    ValueClip<EulerAnglesClip>(m, "EulerAnglesClip");
    ValueClip<LocalEulerAnglesClip>(m, "LocalEulerAnglesClip");
    ValueClip<LocalScaleXYZClip>(m, "LocalScaleXYZClip");

    TrackClass<CameraFieldOfViewTrack>(m, "CameraFieldOfViewTrack");
    TrackClass<CameraOrthographicSizeTrack>(m, "CameraOrthographicSizeTrack");
    TrackClass<CanvasGroupTrack>(m, "CanvasGroupTrack");
    TrackClass<CustomFloatTrack>(m, "CustomFloatTrack");
    TrackClass<EulerAnglesXTrack>(m, "EulerAnglesXTrack");
    TrackClass<EulerAnglesYTrack>(m, "EulerAnglesYTrack");
    TrackClass<EulerAnglesZTrack>(m, "EulerAnglesZTrack");
    TrackClass<LocalEulerAnglesXTrack>(m, "LocalEulerAnglesXTrack");
    TrackClass<LocalEulerAnglesYTrack>(m, "LocalEulerAnglesYTrack");
    TrackClass<LocalEulerAnglesZTrack>(m, "LocalEulerAnglesZTrack");
    TrackClass<LocalScaleTrack>(m, "LocalScaleTrack");
    TrackClass<LocalScaleXTrack>(m, "LocalScaleXTrack");
    TrackClass<LocalScaleYTrack>(m, "LocalScaleYTrack");
    TrackClass<LocalScaleZTrack>(m, "LocalScaleZTrack");
    TrackClass<GraphColorTrack>(m, "GraphColorTrack");
    TrackClass<RTAnchoredPositionTrack>(m, "RTAnchoredPositionTrack");
    TrackClass<RTSizeTrack>(m, "RTSizeTrack");
    TrackClass<PositionMoveTrack>(m, "PositionMoveTrack");
    TrackClass<LocalPositionMoveTrack>(m, "LocalPositionMoveTrack");
    TrackClass<EulerAnglesTrack>(m, "EulerAnglesTrack");
    TrackClass<LocalEulerAnglesTrack>(m, "LocalEulerAnglesTrack");
    TrackClass<LocalScaleXYZTrack>(m, "LocalScaleXYZTrack");
    // Both path tracks play CurveMoveClip and differ only in whether the mixer writes world or
    // local position.
    TrackClass<CurveMoveTrack>(m, "CurveMoveTrack");
    TrackClass<LocalCurveMoveTrack>(m, "LocalCurveMoveTrack");

    rt::Enum<BehaviourActivationTrack::PostPlaybackState>(m, "BehaviourActivationTrack+PostPlaybackState")
        .Value("Active", BehaviourActivationTrack::PostPlaybackState::Active)
        .Value("Inactive", BehaviourActivationTrack::PostPlaybackState::Inactive)
        .Value("Revert", BehaviourActivationTrack::PostPlaybackState::Revert)
        .Value("LeaveAsIs", BehaviourActivationTrack::PostPlaybackState::LeaveAsIs);
    // The field is bound to the member, not to the setter, so a write through it does not reach a
    // live mixer until UpdateTrackMode is called.
    engine::DataAssetClass<BehaviourActivationTrack>(m, "BehaviourActivationTrack")
        .Base<engine::TrackAsset>()
        .Field("m_PostPlaybackState", &BehaviourActivationTrack::m_PostPlaybackState)
        .Method("UpdateTrackMode", &BehaviourActivationTrack::UpdateTrackMode);
    engine::DataAssetClass<BehaviourActivationPlayableAsset>(m, "BehaviourActivationPlayableAsset")
        .Base<engine::PlayableAsset>();
}
