#include "engine/audio/AudioSource.h"

#include "engine/content/EngineTypes.h"
#include "engine/loop/Time.h"
#include "runtime/Registry.h"

namespace engine {

namespace {
std::deque<AudioSource::LogEntry>& Log() {
    static std::deque<AudioSource::LogEntry> log;
    return log;
}
}  // namespace

const std::deque<AudioSource::LogEntry>& AudioSource::PlayLog() { return Log(); }
void AudioSource::ClearPlayLog() { Log().clear(); }

void AudioSource::Note(LogEntry::Kind kind, int32_t source, const AudioClip* c) {
    auto& log = Log();
    if (log.size() >= kLogSize) log.pop_front();
    log.push_back({kind, source, c ? c->name() : std::string()});
}

void AudioSource::Awake() {
    if (playOnAwake && clip) Play();
}

void AudioSource::Play() {
    AudioClip* c = clip.get();
    if (!c || !isActiveAndEnabled()) return;
    playing_ = true;
    paused_ = false;
    time_ = 0.0f;
    Note(LogEntry::Kind::Play, GetInstanceID(), c);
}

void AudioSource::PlayOneShot(AudioClip* oneShot, float) {
    if (!oneShot || !isActiveAndEnabled()) return;
    Note(LogEntry::Kind::OneShot, GetInstanceID(), oneShot);
}

void AudioSource::Stop() {
    const bool was = playing_;
    playing_ = paused_ = false;
    time_ = 0.0f;
    if (was) Note(LogEntry::Kind::Stop, GetInstanceID(), clip.get());
}

void AudioSource::Pause() {
    if (playing_) paused_ = true;
}
void AudioSource::UnPause() { paused_ = false; }

void AudioSource::Update() {
    if (!playing_ || paused_) return;
    AudioClip* c = clip.get();
    const float length = c ? c->length() : 0.0f;
    time_ += Time::unscaledDeltaTime() * (pitch > 0.0f ? pitch : 0.0f);
    if (time_ < length) return;
    if (loop && length > 0.0f) {
        while (time_ >= length) time_ -= length;
        return;
    }
    playing_ = false;
    time_ = 0.0f;
}

// A source that goes inactive stops, as a sound cannot play from nowhere.
void AudioSource::OnDisable() {
    playing_ = paused_ = false;
    time_ = 0.0f;
}

}  // namespace engine

DURU_REGISTER_TYPES(RegisterAudioSource) {
    using namespace engine;
    ComponentClass<AudioSource>(m, "OrrinEngine.AudioSource")
        .Base<Behaviour>()
        .Field("clip", &AudioSource::clip)
        .Field("volume", &AudioSource::volume)
        .Field("pitch", &AudioSource::pitch)
        .Field("loop", &AudioSource::loop)
        .Field("mute", &AudioSource::mute)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Method("Play", &AudioSource::Play)
        .Method("Stop", &AudioSource::Stop)
        .Method("Pause", &AudioSource::Pause)
        .Method("UnPause", &AudioSource::UnPause)
        .Method("get_isPlaying", +[](AudioSource& s) { return s.isPlaying(); })
        .Method("get_time", +[](AudioSource& s) { return s.time(); });
}
