// Registration of the timeline classes: the asset bases as data-asset
// classes (tracks and clips of other areas derive from them) and the director
// as a component.
#include "engine/content/EngineTypes.h"
#include "engine/content/ScriptableObject.h"
#include "engine/timeline/PlayableDirector.h"
#include "engine/timeline/TimelineAsset.h"
#include "runtime/Registry.h"

namespace engine {

struct PlayableDirectorFields {
    static constexpr auto asset = &PlayableDirector::asset_;
};

DURU_REGISTER_TYPES(RegisterTimeline) {
    rt::Enum<DirectorWrapMode>(m, "OrrinEngine.Playables.DirectorWrapMode")
        .Value("Hold", DirectorWrapMode::Hold)
        .Value("Loop", DirectorWrapMode::Loop)
        .Value("None", DirectorWrapMode::None);
    rt::Enum<DirectorUpdateMode>(m, "OrrinEngine.Playables.DirectorUpdateMode")
        .Value("GameTime", DirectorUpdateMode::GameTime)
        .Value("UnscaledGameTime", DirectorUpdateMode::UnscaledGameTime)
        .Value("Manual", DirectorUpdateMode::Manual);
    rt::Enum<PlayState>(m, "OrrinEngine.Playables.PlayState")
        .Value("Paused", PlayState::Paused)
        .Value("Playing", PlayState::Playing);
    DataAssetClass<PlayableAsset>(m, "OrrinEngine.Playables.PlayableAsset").Base<ScriptableObject>();
    DataAssetClass<TrackAsset>(m, "OrrinEngine.Timeline.TrackAsset").Base<PlayableAsset>();
    DataAssetClass<TimelineAsset>(m, "OrrinEngine.Timeline.TimelineAsset").Base<PlayableAsset>();
    ComponentClass<PlayableDirector>(m, "OrrinEngine.Playables.PlayableDirector")
        .Base<Behaviour>()
        .Field("m_PlayableAsset", PlayableDirectorFields::asset)
        .NonPublic()
        .Attr<SerializeField>()
        .Field("m_WrapMode", &PlayableDirector::extrapolationMode)
        .NonPublic()
        .Attr<SerializeField>()
        .Field("m_DirectorUpdateMode", &PlayableDirector::timeUpdateMode)
        .NonPublic()
        .Attr<SerializeField>()
        .Field("m_PlayOnAwake", &PlayableDirector::playOnAwake)
        .NonPublic()
        .Attr<SerializeField>()
        .Field("m_InitialTime", &PlayableDirector::initialTime)
        .NonPublic()
        .Attr<SerializeField>()
        .Method(
            "Play", +[](PlayableDirector& d) { d.Play(); })
        .Method("Pause", &PlayableDirector::Pause)
        .Method("Resume", &PlayableDirector::Resume)
        .Method("Stop", &PlayableDirector::Stop)
        .Method("Evaluate", &PlayableDirector::Evaluate)
        .Method(
            "get_time", +[](PlayableDirector& d) { return d.time(); })
        .Method(
            "set_time", +[](PlayableDirector& d, double t) { d.time(t); })
        .Method(
            "get_duration", +[](PlayableDirector& d) { return d.duration(); })
        .Method(
            "get_state", +[](PlayableDirector& d) { return d.state(); });
}

}  // namespace engine
