// Registration of the timeline classes: the asset bases as data-asset
// classes (tracks and clips of other areas derive from them) and the director
// as a component.
#include "engine/content/EngineTypes.h"
#include "engine/content/ScriptableObject.h"
#include "engine/timeline/PlayableDirector.h"
#include "engine/timeline/TimelineAsset.h"
#include "runtime/Registry.h"

namespace engine {

// Publishes the timeline classes to the runtime type registry, so that stored data and calls by
// name can reach them. Enums go in by value name, the asset bases as data-asset classes, and the
// director as a component whose stored fields and methods carry registry names. Timeline text
// takes a separate path: a reader set on the timeline's type passes it to TimelineAsset::FromJson.
// The small free functions adapt director members to plain signatures for the method table.
struct PlayableDirectorFields {
    static constexpr auto asset = &PlayableDirector::asset_;
};

namespace {
void DirectorPlay(PlayableDirector& d) {
    d.Play();
}
// Pins the form without a time argument; Evaluate is also called with one.
void DirectorEvaluate(PlayableDirector& d) {
    d.Evaluate();
}
// time is both getter and setter, so a bare member pointer would be ambiguous; this wrapper and
// the next pick one each.
double DirectorTime(PlayableDirector& d) {
    return d.time();
}
// Goes through the director's setter, so a NaN is refused and the old time stays.
void DirectorSetTime(PlayableDirector& d, double t) {
    d.time(t);
}
double DirectorDuration(PlayableDirector& d) {
    return d.duration();
}
PlayState DirectorState(PlayableDirector& d) {
    return d.state();
}
}  // namespace

DURU_REGISTER_TYPES(RegisterTimeline) {
    // Templates store these enums as numbers: m_WrapMode 1 loads as Loop, so renumbering the
    // enumerators changes what stored data means.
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
    // Kept in a variable because the reader below is attached to this class's type object.
    auto timelineClass = DataAssetClass<TimelineAsset>(m, "OrrinEngine.Timeline.TimelineAsset");
    timelineClass.Base<PlayableAsset>();
    // Timeline files read through the data-asset loader (bundles) take the timeline's own form.
    SetDataAssetReader(
        &timelineClass.type(),
        [](std::string_view text, std::string_view file, std::string name) -> ScriptableObject* {
            return TimelineAsset::FromJson(text, file, std::move(name));
        });
    // One entry of m_SceneBindings: track holds the track's name, such as "Fade", and value the
    // object bound to it.
    rt::Class<DirectorBinding>(m, "OrrinEngine.Playables.DirectorBinding")
        .Serializable()
        .Field("track", &DirectorBinding::track)
        .Field("value", &DirectorBinding::value);
    // NonPublic and Attr qualify the Field just before them, so keep each group together. A field
    // absent from stored data keeps its C++ default.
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
        .Field("m_SceneBindings", &PlayableDirector::sceneBindings)
        .NonPublic()
        .Attr<SerializeField>()
        .Method("Play", &DirectorPlay)
        .Method("Pause", &PlayableDirector::Pause)
        .Method("Resume", &PlayableDirector::Resume)
        .Method("Stop", &PlayableDirector::Stop)
        .Method("Evaluate", &DirectorEvaluate)
        .Method("get_time", &DirectorTime)
        .Method("set_time", &DirectorSetTime)
        .Method("get_duration", &DirectorDuration)
        .Method("get_state", &DirectorState);
}

}  // namespace engine
