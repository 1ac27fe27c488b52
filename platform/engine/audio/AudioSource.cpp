/*
 * Models playback without making sound. Play and Awake go through Begin, which resets the position
 * and logs a start; Update then moves the position by unscaled frame time until the clip ends or
 * wraps. Each source has its own flags and position, while the log is one static ring shared by
 * all sources. Stop is the one ending that is logged: a clip running out, a lost clip and
 * disabling change the state silently.
 */
#include "engine/audio/AudioSource.h"

#include "engine/content/EngineTypes.h"
#include "engine/loop/Time.h"
#include "runtime/Registry.h"

namespace engine {

namespace {
// A ring, so a busy frame's plays take no heap memory once it is full.
rt::RingQueue<AudioSource::LogEntry>& Log() {
    static rt::RingQueue<AudioSource::LogEntry> log;
    return log;
}
}  // namespace

const rt::RingQueue<AudioSource::LogEntry>& AudioSource::PlayLog() {
    return Log();
}
void AudioSource::ClearPlayLog() {
    Log().clear();
}

void AudioSource::Note(LogEntry::Kind kind, const AudioClip* c, float noteVolume) {
    auto& log = Log();
    // The oldest entry leaves before the new one is added, so the ring stays within kLogSize.
    if (log.size() >= kLogSize) log.pop_front();
    LogEntry e{kind, GetInstanceID(), c ? c->name() : std::string()};
    e.time = Time::unscaledTime();
    e.volume = noteVolume;
    e.mute = mute;
    e.loop = loop;
    log.push_back(std::move(e));
}

void AudioSource::Awake() {
    if (playOnAwake && clip) Begin(LogEntry::Event::Awake);
}

void AudioSource::Play() {
    Begin(LogEntry::Event::Call);
}

void AudioSource::Begin(LogEntry::Event event) {
    AudioClip* c = clip.get();
    // Returns before any write, so a refused start leaves the flags, position and log as they
    // were.
    if (!c || !isActiveAndEnabled()) return;
    playing_ = true;
    paused_ = false;
    time_ = 0.0f;
    Note(LogEntry::Kind::Play, c, volume);
    // Note leaves the event at its default, Call; the entry it just pushed is the last one, so it
    // is stamped here.
    Log().back().event = event;
}

bool AudioSource::isPlaying() const noexcept {
    return playing_ && !paused_ && clip.get() != nullptr && isActiveAndEnabled();
}

void AudioSource::PlayOneShot(AudioClip* oneShot, float volumeScale) {
    if (!oneShot || !isActiveAndEnabled()) return;
    Note(LogEntry::Kind::OneShot, oneShot, volume * volumeScale);
}

void AudioSource::Stop() {
    // Read before the flags are cleared. A paused source still counts as playing and gets its
    // entry; a second Stop does not.
    const bool was = playing_;
    playing_ = paused_ = false;
    time_ = 0.0f;
    if (was) Note(LogEntry::Kind::Stop, clip.get(), volume);
}

void AudioSource::Pause() {
    if (playing_) paused_ = true;
}
void AudioSource::UnPause() {
    paused_ = false;
}

void AudioSource::Update() {
    if (!playing_ || paused_) return;
    AudioClip* c = clip.get();
    if (!c) {
        playing_ = false;
        time_ = 0.0f;
        return;
    }
    const float length = c->length();
    // Pitch scales the step: pitch 2 moves a 0.25 s frame by 0.5 s. Zero or negative pitch holds
    // the position.
    time_ += Time::unscaledDeltaTime() * (pitch > 0.0f ? pitch : 0.0f);
    if (time_ < length) return;
    // The length check keeps the subtraction below from running forever on an empty clip.
    // Subtracting keeps the overshoot: 1.25 s in a 1 s clip goes on at 0.25 s.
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
        .Method(
            "get_isPlaying", +[](AudioSource& s) { return s.isPlaying(); })
        .Method(
            "get_time", +[](AudioSource& s) { return s.time(); });
}
